#include "service/DownloadFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "service/ServiceTag.h"

namespace nimbus::service {

std::string PlainFileName(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
    bool usable = !plain.empty() && plain.front() != '.' && plain.find("..") == std::string::npos &&
                  plain.size() < kTagFileNameSize;
    for (unsigned char c : plain) {
        if (c < 0x20 || c == 0x7f) {
            usable = false;
        }
    }
    return usable ? plain : std::string(kFallbackDownloadName);
}

bool WriteDownloadedFile(const std::filesystem::path& target, const char* data, std::size_t size) {
    std::string temp = (target.parent_path() / ".download-XXXXXX").string();
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
    std::size_t written = 0;
    while (ok && written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (fd >= 0) {
            unlink(temp.c_str());
        }
        // A stale file of the same name must not pass for this download.
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    return ok;
}

}  // namespace nimbus::service
