#include "platform/WorkFolderUse.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace nimbus::platform {

namespace {

int RemoveWorkFolders(const fs::path& temp) {
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("~nimbOCR", 0) == 0 && it->is_directory(error) && !it->is_symlink(error)) {
            stale.push_back(it->path());
        }
    }
    int removed = 0;
    for (const fs::path& folder : stale) {
        std::error_code ignored;
        if (fs::remove_all(folder, ignored) != static_cast<std::uintmax_t>(-1) &&
            !fs::exists(folder, ignored)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

WorkFolderUse::WorkFolderUse(bool removeStale) {
    const fs::path temp = PrivateTempFolder();
    if (temp.empty()) {
        return;
    }
    fd_ = ::open((temp / ".work-folders.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        return;
    }
    if (removeStale && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        removed_ = RemoveWorkFolders(temp);
    }
    // From exclusive (or nothing) to shared, which waits only while another process cleans up.
    ::flock(fd_, LOCK_SH);
}

WorkFolderUse::~WorkFolderUse() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace nimbus::platform
