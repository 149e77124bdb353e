#pragma once
// A self-signed certificate for 127.0.0.1, made at test time, so no key material is kept in
// the repository. It is its own CA: a client that trusts its PEM trusts the server.

#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace nimbus::test {

class TestCertificate {
public:
    TestCertificate();  // generates a P-256 key and a certificate valid for one day
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    bool Ok() const { return key_ != nullptr && cert_ != nullptr; }
    X509* Certificate() const { return cert_; }
    EVP_PKEY* Key() const { return key_; }
    std::string CertificatePem() const;

private:
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

}  // namespace nimbus::test
