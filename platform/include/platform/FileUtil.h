#pragma once
// Small file-system helpers.

#include <filesystem>
#include <string>

namespace nimbus {

// True when the name ends in ".pdf" (any case) and the file begins with "%PDF".
bool IsPdfFile(const std::filesystem::path& path);
// The file is a regular file whose first four bytes are "%PDF": how a PDF is told from a
// picture, whatever its name. Never blocks (a FIFO gives false).
bool HasPdfSignature(const std::filesystem::path& path);

// True when the path already exists (as anything) or was created with its missing parents.
bool CreateDirectoryTree(const std::filesystem::path& path);

// Deletes the folder and everything in it. The empty path gives true; a folder that cannot
// be listed (for example a missing one) gives false; failures inside are ignored.
bool DeleteDirectoryTree(const std::filesystem::path& path);

}  // namespace nimbus
