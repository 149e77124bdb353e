#pragma once
// A zip package held in memory, as Office Open XML documents are: read whole, changed,
// written whole.

#include <string>
#include <vector>

namespace nimbus::wordwright {

struct ZipEntry {
    std::string name;  // folders end in "/"
    std::string data;
};

// False with a reason when the bytes are not a readable zip archive.
bool ReadZip(const std::string& bytes, std::vector<ZipEntry>& entries, std::string& error);

// Deflates the entries, in the given order, into a new archive.
bool WriteZip(const std::vector<ZipEntry>& entries, std::string& bytes, std::string& error);

}  // namespace nimbus::wordwright
