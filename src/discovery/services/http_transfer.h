#pragma once
// One HTTP(S) GET over libcurl on a thread of its own, so that the Qt
// objects that start it keep their event loop running. Redirects are never
// followed here: the caller sees the target and decides. TLS always verifies
// the peer's chain and host name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace updatehttp {

struct HttpRequest {
    std::string url;
    std::string caFile;       // trust anchors (PEM); empty: the system's store
    bool httpsOnly = false;   // refuse every other scheme
    bool tls12Only = false;   // TLS 1.2 and nothing else
    std::int64_t maxBytes = 1 << 20;
    long connectTimeoutSeconds = 30;
    // A transfer that moves no byte for this long fails; 0: no limit.
    long stallSeconds = 0;
    // Body bytes, on the transfer's thread; returning false ends the
    // transfer. Without it the body is collected into HttpResult::body.
    std::function<bool(const char* data, size_t size)> onBody;
    // Progress, on the transfer's thread (total 0 while unknown).
    std::function<void(std::int64_t received, std::int64_t total)> onProgress;
};

struct HttpResult {
    enum Outcome { Ok, TlsFailure, Aborted, Failed };
    Outcome outcome = Failed;
    int curlCode = 0;
    long status = 0;            // HTTP status, 0 when none arrived
    std::string redirectUrl;    // absolute target of a 3xx answer
    std::string error;          // libcurl's text for a failure
    bool encrypted = false;     // a TLS session was set up
    std::string peerCertificate;  // subject, issuer and validity of the server's certificate
    std::string body;           // without onBody
};

class HttpTransfer {
public:
    HttpTransfer() = default;
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Starts the request (ending one still running first). onDone runs once,
    // on the transfer's thread, when it ends for whatever reason.
    void start(HttpRequest request, std::function<void(HttpResult)> onDone);
    // Ends a running transfer and waits for its thread: its onDone has run
    // (with Aborted) when this returns.
    void abort();

private:
    void run(HttpRequest request, std::function<void(HttpResult)> onDone);

    std::thread thread_;
    std::mutex multiMutex_;
    void* multi_ = nullptr;  // CURLM* while the thread runs
    std::atomic<bool> abort_{false};
};

}  // namespace updatehttp
