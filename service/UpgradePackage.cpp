#include "service/UpgradePackage.h"

#include <QCryptographicHash>
#include <QFile>

#include <cctype>
#include <cstdio>
#include <system_error>

#include "platform/BuildConfig.h"
#include "platform/Json.h"
#include "platform/ProcessOutput.h"

namespace fs = std::filesystem;

namespace nimbus::service {

namespace {

constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* kDpkg = "/usr/bin/dpkg";

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A JSON number or a decimal string; anything else (or out of range) is 0, "not announced".
std::int64_t SizeOf(const Json::Value& value) {
    if (value.isInt64()) {
        return value.asInt64();
    }
    if (value.isUInt64() || (value.isDouble() && value.asDouble() >= 9.2e18)) {
        return INT64_MAX;  // larger than anything we accept
    }
    if (value.isDouble()) {
        return static_cast<std::int64_t>(value.asDouble());
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            return 0;
        }
        return text.size() > 18 ? INT64_MAX : std::stoll(text);
    }
    return 0;
}

// Debian version syntax, checked before the text reaches dpkg: it starts with a digit (so it
// can never read as an option) and uses only the characters a version may hold.
bool LooksLikeVersion(const std::string& text) {
    if (text.empty() || text.size() > 128 || !std::isdigit(static_cast<unsigned char>(text.front()))) {
        return false;
    }
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '.' && c != '+' && c != '~' && c != '-' && c != ':') {
            return false;
        }
    }
    return true;
}

struct ControlFields {
    std::string package;
    std::string version;
};

// "Package: x\nVersion: y\n" as dpkg-deb --field prints several fields.
bool ReadControlFields(const fs::path& file, ControlFields& fields) {
    const platform::ProcessOutput run =
        platform::RunForOutput({kDpkgDeb, "--field", file.string(), "Package", "Version"}, 4096);
    if (run.startError != 0) {
        std::fprintf(stderr, "nimbus: cannot run %s to check an upgrade\n", kDpkgDeb);
        return false;
    }
    if (run.exitCode != 0 || run.truncated) {
        return false;
    }
    std::size_t start = 0;
    while (start < run.out.size()) {
        std::size_t end = run.out.find('\n', start);
        if (end == std::string::npos) {
            end = run.out.size();
        }
        const std::string line = run.out.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, colon);
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "Package") {
            fields.package = value;
        } else if (key == "Version") {
            fields.version = value;
        }
    }
    return !fields.package.empty();
}

PackageFault Check(const fs::path& file, const UpgradeOffer& offer, const PackageIdentity& program) {
    if (file.empty()) {
        return PackageFault::Missing;
    }
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return PackageFault::Missing;
    }
    const std::uintmax_t saved = fs::file_size(file, error);
    if (error) {
        return PackageFault::Missing;
    }
    if (saved > static_cast<std::uintmax_t>(kMaxPackageBytes)) {
        return PackageFault::TooLarge;
    }
    if (offer.size > 0 && saved != static_cast<std::uintmax_t>(offer.size)) {
        return PackageFault::Incomplete;
    }
    if (!offer.sha256.empty() && FileSha256(file) != Lower(offer.sha256)) {
        return PackageFault::ChecksumMismatch;
    }
    ControlFields fields;
    if (!ReadControlFields(file, fields)) {
        return PackageFault::NotAPackage;
    }
    if (fields.package != program.name) {
        return PackageFault::WrongPackage;
    }
    if (!IsNewerVersion(fields.version, program.version)) {
        return PackageFault::NotNewer;
    }
    return PackageFault::None;
}

}  // namespace

UpgradeOffer ReadUpgradeOffer(const Json::Value& reply) {
    UpgradeOffer offer;
    offer.offered = JsonFieldIsTrue(reply, "success");
    offer.url = JsonFieldText(reply, "url");
    offer.size = SizeOf(JsonMember(reply, "size"));
    offer.sha256 = JsonFieldText(reply, "sha256");
    offer.message = JsonFieldText(reply, "msg");
    return offer;
}

const char* FaultName(PackageFault fault) {
    switch (fault) {
        case PackageFault::None:
            return "none";
        case PackageFault::NotHttps:
            return "the address is not https";
        case PackageFault::TooLarge:
            return "the package is too large";
        case PackageFault::Missing:
            return "no file was saved";
        case PackageFault::Incomplete:
            return "the file is not of the announced size";
        case PackageFault::ChecksumMismatch:
            return "the SHA-256 does not match";
        case PackageFault::NotAPackage:
            return "the file is no Debian package";
        case PackageFault::WrongPackage:
            return "the package is not this program's";
        case PackageFault::NotNewer:
            return "the package is not newer than the running version";
    }
    return "unknown";
}

PackageIdentity ThisProgramPackage() {
    return PackageIdentity{NIMBUS_DEBIAN_PACKAGE, NIMBUS_PACKAGE_VERSION};
}

PackageFault CheckOffer(const UpgradeOffer& offer) {
    // "https://" and at least one character of host; the scheme is compared without case,
    // as URL schemes are.
    const std::string scheme = "https://";
    if (offer.url.size() <= scheme.size() || Lower(offer.url.substr(0, scheme.size())) != scheme ||
        offer.url[scheme.size()] == '/') {
        return PackageFault::NotHttps;
    }
    for (unsigned char c : offer.url) {
        if (c <= 0x20 || c == 0x7f) {
            return PackageFault::NotHttps;  // no address a transfer would take as given
        }
    }
    if (offer.size > kMaxPackageBytes) {
        return PackageFault::TooLarge;
    }
    return PackageFault::None;
}

PackageFault VerifyPackage(const fs::path& file, const UpgradeOffer& offer, const PackageIdentity& program) {
    PackageFault fault = Check(file, offer, program);
    if (fault != PackageFault::None) {
        std::fprintf(stderr, "nimbus: upgrade refused: %s\n", FaultName(fault));
        if (!file.empty()) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    return fault;
}

bool IsNewerVersion(const std::string& candidate, const std::string& running) {
    if (!LooksLikeVersion(candidate) || !LooksLikeVersion(running)) {
        return false;
    }
    const platform::ProcessOutput run =
        platform::RunForOutput({kDpkg, "--compare-versions", candidate, "gt", running}, 1024);
    if (run.startError != 0) {
        std::fprintf(stderr, "nimbus: cannot run %s to compare versions\n", kDpkg);
    }
    return run.startError == 0 && run.exitCode == 0;
}

std::string FileSha256(const fs::path& file) {
    QFile input(QFile::decodeName(file.c_str()));
    if (!input.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&input)) {
        return {};
    }
    return hash.result().toHex().toStdString();
}

}  // namespace nimbus::service
