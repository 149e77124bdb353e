#pragma once
// Replacing a file's whole content safely: the bytes go to a new file in the same folder,
// which is then renamed over the old one. Readers see the old content or the new, never half
// of either, and a failure (a full disk, a crash) leaves the old file as it was.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace nimbus::platform {

enum class FileMode {
    KeepExisting,  // the old file's permissions, or `mode` for a new file
    Exactly,       // always `mode` (for files that must stay private)
};

// False when the file could not be written; no temporary file is left behind then.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode = 0644,
                           FileMode how = FileMode::KeepExisting);

}  // namespace nimbus::platform
