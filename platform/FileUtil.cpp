#include "platform/FileUtil.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace nimbus {

namespace fs = std::filesystem;

bool IsPdfFile(const fs::path& path) {
    const std::string name = path.string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".pdf") {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    char head[5] = {};
    in.read(head, 4);
    return in.gcount() == 4 && std::string(head, 4) == "%PDF";
}

bool CreateDirectoryTree(const fs::path& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) {
        return true;
    }
    if (path == path.root_path()) {
        return true;
    }
    fs::path trimmed = path;
    if (!trimmed.has_filename()) {  // one trailing separator
        trimmed = trimmed.parent_path();
    }
    fs::path parent = trimmed.parent_path();
    if (parent == path || parent == trimmed) {
        return false;
    }
    if (!parent.empty() && !CreateDirectoryTree(parent)) {
        return false;
    }
    return fs::create_directory(trimmed, error) || fs::is_directory(trimmed, error);
}

bool DeleteDirectoryTree(const fs::path& path) {
    if (path.empty()) {
        return true;
    }
    std::error_code error;
    fs::directory_iterator entries(path, error);
    if (error) {
        return false;
    }
    for (const fs::directory_entry& entry : entries) {
        // Symbolic links are removed, never followed into.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            DeleteDirectoryTree(entry.path());
        } else {
            fs::remove(entry.path(), error);
        }
    }
    fs::remove(path, error);
    return true;
}

}  // namespace nimbus
