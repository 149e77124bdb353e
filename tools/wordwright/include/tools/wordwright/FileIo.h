#pragma once
// Reading a document whole, and replacing it without ever leaving a half-written file.

#include <filesystem>
#include <string>

namespace nimbus::wordwright {

// False with a reason in `error` when the file cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

// Writes the bytes to a new file in the target's folder, flushes it to disk and renames it
// over the target, so readers see either the old document or the new one. An existing
// target keeps its permission bits; a symbolic link is followed, not replaced.
bool ReplaceFile(const std::filesystem::path& target, const std::string& bytes, std::string& error);

}  // namespace nimbus::wordwright
