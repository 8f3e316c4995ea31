#pragma once

#include <cstdint>
#include <string>

struct evp_pkey_st;
struct x509_st;

namespace unifiedprotocol {

// This end's EC private key and X.509 certificate, read from PEM files, and
// ECDSA signatures over SHA-1 that are checked against the certificate
// before they are handed out.
class Signer {
public:
    Signer() = default;
    ~Signer();
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // False when the file cannot be opened. A file that opens but holds no
    // PEM certificate still gives true and leaves no certificate.
    bool loadCertificate(const std::string& path);
    bool loadPrivateKey(const std::string& path);
    // Base64 of the certificate file's text, "" without one.
    std::string getCertificate() const;
    // Base64 of the DER signature, "" when there is no usable key pair or
    // the signature does not verify with the certificate.
    std::string sign(const uint8_t* data, int32_t length) const;

    bool hasCertificate() const { return certificate_ != nullptr; }
    // What went wrong last ("" when nothing did): the library prints
    // nothing, so the caller decides whether it is worth a log line.
    const std::string& problem() const { return problem_; }
    bool hasPrivateKey() const { return privateKey_ != nullptr; }

private:
    void releaseCertificate();
    void releaseKey();

    evp_pkey_st* privateKey_ = nullptr;
    evp_pkey_st* certificateKey_ = nullptr;
    x509_st* certificate_ = nullptr;
    std::string keyFileText_;
    std::string certificateFileText_;
    mutable std::string problem_;
};

// The peer's certificate as it was received; it is only parsed, never
// checked against an authority.
class PeerCertificate {
public:
    PeerCertificate() = default;
    ~PeerCertificate();
    PeerCertificate(const PeerCertificate&) = delete;
    PeerCertificate& operator=(const PeerCertificate&) = delete;

    // True when a public key could be taken from the PEM text.
    bool set(const std::string& pem);
    void release();
    bool hasKey() const { return publicKey_ != nullptr; }

private:
    evp_pkey_st* publicKey_ = nullptr;
    x509_st* certificate_ = nullptr;
};

}  // namespace unifiedprotocol
