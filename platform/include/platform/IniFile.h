#pragma once
// A small reader and writer for INI files that keeps the file's layout.
//
// Each key is read or written on its own. Reading an absent file, section or key gives the
// default. Writing creates what is missing and leaves every other line as it was; the new
// content is written to a new file that is then renamed over the old one, so a crash never
// leaves half a file. Lines are "key=value"; section and key names compare exactly.

#include <filesystem>
#include <string>

namespace nimbus::platform {

std::string ReadIniString(const std::filesystem::path& file, const std::string& section,
                          const std::string& key, const std::string& fallback = {});

// The value read as a decimal integer with an optional sign; a value that does not begin
// with a number reads as 0, an absent key as the fallback.
int ReadIniInt(const std::filesystem::path& file, const std::string& section, const std::string& key,
               int fallback);

// Returns false when the file could not be written (the old file is then unchanged).
bool WriteIniString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                    const std::string& value);

}  // namespace nimbus::platform
