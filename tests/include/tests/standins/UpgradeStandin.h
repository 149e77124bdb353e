#pragma once
// What tests of upgrades need beside the service stand-in: an https server on 127.0.0.1 for
// the package download (its certificate is made at test time), the upgrade reply in the
// service's shape, and real Debian packages built with dpkg-deb.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/standins/ServiceStandin.h"

namespace nimbus::test {

class HttpsFileStandin {
public:
    HttpsFileStandin();  // listening when it returns (Ok() tells)
    ~HttpsFileStandin();
    HttpsFileStandin(const HttpsFileStandin&) = delete;
    HttpsFileStandin& operator=(const HttpsFileStandin&) = delete;

    bool Ok() const;
    // "https://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // The server's certificate, its own authority (PEM): what a client must trust.
    std::string CertificatePem() const;

    // Serves the file at the path, as ServiceStandin::AddFile does.
    void AddFile(const std::string& path, StandinFile file);
    // How many requests for files have been received.
    std::size_t FileRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// {"success":true,"url":...,"size":...,"msg":...} and "sha256" when it is not empty.
std::string UpgradeReplyBody(const std::string& url, std::int64_t size, const std::string& message,
                             const std::string& sha256 = "");

// Builds <folder>/<name>_<version>.deb holding one small file, with dpkg-deb --build. Returns
// the path, or an empty path when dpkg-deb failed.
std::filesystem::path BuildTestPackage(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& version);

std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace nimbus::test
