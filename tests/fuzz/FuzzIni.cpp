// INI files: any file content is read without harm, and any value written reads back as it
// was, leaving the other keys of the file as they were.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/IniFile.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x01');
    const std::string content = input.substr(0, split);
    std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    value = value.substr(0, value.find('\0'));

    const auto file = fuzz::Scratch() / "config.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    platform::ReadIniString(file, "config", "SavePath");
    platform::ReadIniInt(file, "config", "outType", 1);

    // Only a file this program wrote is held to the round trip; a hand-made one may hold
    // lines that look like the keys in every way.
    std::filesystem::remove(file);
    fuzz::Check(platform::WriteIniString(file, "config", "outType", "2"), "write outType");
    fuzz::Check(platform::WriteIniString(file, "config", "SavePath", value), "write SavePath");
    fuzz::Check(platform::WriteIniString(file, "other", "SavePath", "x"), "write other");
    fuzz::Check(platform::ReadIniString(file, "config", "SavePath") == value, "value reads back");
    fuzz::Check(platform::ReadIniInt(file, "config", "outType", 1) == 2, "other key kept");
    fuzz::Check(platform::ReadIniString(file, "other", "SavePath") == "x", "other section kept");
    return 0;
}
