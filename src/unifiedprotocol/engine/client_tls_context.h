#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct ssl_ctx_st;

namespace unifiedprotocol {

// The TLS client settings of the control channel: TLS 1.2 at most, no
// compression, no renegotiation, one cipher suite and peer verification
// against the receivers' certificate authority. A socket takes what it
// needs from the context when it is created, so a context may be dropped
// right after.
class ClientTlsContext {
public:
    // The one suite the receivers speak.
    static const char* const kCipherList;

    explicit ClientTlsContext(ssl_ctx_st* handle);  // takes ownership
    ClientTlsContext(ClientTlsContext&&) noexcept;
    ClientTlsContext& operator=(ClientTlsContext&&) noexcept;
    ~ClientTlsContext();

    ssl_ctx_st* handle() const { return handle_.get(); }

private:
    struct Free {
        void operator()(ssl_ctx_st* ctx) const;
    };
    std::unique_ptr<ssl_ctx_st, Free> handle_;
};

// The build setting that names the receivers' authority file.
extern const char* const kReceiverAuthoritySetting;

// No usable receivers' authority: what() says plainly which setting is
// missing or which file could not be used.
class ReceiverAuthorityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the client context. The authority is read from the PEM file set
// with setReceiverAuthorityFile, else from the file the build names
// (LUMACAST_RECEIVER_CA_FILE). Raises ReceiverAuthorityError when no usable
// certificate is found and boost::system::system_error ("context") when the
// context cannot be made; a secure channel never runs unverified.
ClientTlsContext createClientTlsContext();

// "" when the configured authority file gives at least one certificate;
// otherwise the text ReceiverAuthorityError would carry.
std::string receiverAuthorityProblem();

// Replaces the build's authority file for every context made afterwards;
// an empty path returns to the build setting.
void setReceiverAuthorityFile(const std::string& pemPath);
std::string receiverAuthorityFile();

}  // namespace unifiedprotocol
