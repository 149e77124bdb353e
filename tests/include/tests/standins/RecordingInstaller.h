#pragma once
// An installer for upgrade tests: installs nothing, remembers what it was handed and what the
// file held at that moment, and answers as told.

#include <filesystem>
#include <string>
#include <vector>

#include "service/PackageInstaller.h"
#include "tests/standins/UpgradeStandin.h"

namespace nimbus::test {

struct RecordingInstaller : service::PackageInstaller {
    bool Install(const std::filesystem::path& package) override {
        calls.push_back(package);
        contents.push_back(ReadWholeFile(package));
        return answer;
    }
    bool answer = true;
    std::vector<std::filesystem::path> calls;
    std::vector<std::string> contents;
};

}  // namespace nimbus::test
