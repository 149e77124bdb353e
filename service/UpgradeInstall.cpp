#include "service/UpgradeInstall.h"

#include <system_error>

#include "platform/StringUtil.h"

namespace fs = std::filesystem;

namespace nimbus::service {

UpgradeResult InstallUpgrade(const fs::path& saved, const UpgradeOffer& offer, PackageInstaller& installer,
                             const PackageIdentity& program) {
    if (VerifyPackage(saved, offer, program) != PackageFault::None) {
        return UpgradeResult::Refused;  // VerifyPackage removed the file
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(saved, error);
    const bool installed = !error && installer.Install(absolute);
    fs::remove(saved, error);
    return installed ? UpgradeResult::Installed : UpgradeResult::NotInstalled;
}

std::wstring UpgradeFailureText(const std::string& homePage) {
    return L"请点击确定到官网" + Utf8ToWide(homePage) + L"下载最新版";
}

}  // namespace nimbus::service
