#pragma once
// The last step of an upgrade: the downloaded package is checked and, only when every check
// holds, installed.

#include <filesystem>
#include <string>

#include "service/PackageInstaller.h"
#include "service/UpgradePackage.h"

namespace nimbus::service {

enum class UpgradeResult {
    Installed,     // the new version is installed; the program should end
    Refused,       // a check failed; nothing was run
    NotInstalled,  // the checks held, but the installation was refused or failed
};

// Verifies the saved file (see VerifyPackage) and hands it to the installer. The file is
// removed afterwards in every case: a refused one at once, an installed one is no longer
// needed, and a failed installation is not retried from it.
UpgradeResult InstallUpgrade(const std::filesystem::path& saved, const UpgradeOffer& offer,
                             PackageInstaller& installer,
                             const PackageIdentity& program = ThisProgramPackage());

// What the user is told when an upgrade cannot be installed: the home page has the new version.
std::wstring UpgradeFailureText(const std::string& homePage);
inline constexpr const wchar_t* kUpgradeFailureTitle = L"更新出现新错误";

}  // namespace nimbus::service
