/*
 * Runs one HTTP transfer at a time on a thread of its own, with libcurl's multi interface, whose
 * wait can be woken from another thread. start() ends any earlier transfer; run() then sets up the
 * handles, drives them, turns the ending into an HttpResult and calls onDone as its last act,
 * still on that thread. abort() sets abort_, wakes the wait and joins, so no callback runs after
 * it. multiMutex_ guards multi_, the handle that abort() reaches from the caller's thread.
 */
#include "discovery/services/http_transfer.h"

#include <curl/curl.h>

#include <mutex>

namespace updatehttp {
namespace {

// curl_global_init() must be complete before a transfer makes its handles; call_once holds back a
// second caller until the first is through.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

// Points to run()'s locals and the transfer's flag, which works because libcurl calls back only
// from inside run()'s own calls to it.
struct Context {
    const HttpRequest* request = nullptr;
    HttpResult* result = nullptr;
    const std::atomic<bool>* abort = nullptr;
    std::int64_t received = 0;
    bool tooLarge = false;
};

// Returns the byte count to go on; a smaller one makes libcurl end with a write error. With onBody
// set, the body goes there alone and result->body stays empty.
size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    auto* c = static_cast<Context*>(user);
    const size_t bytes = size * count;
    c->received += static_cast<std::int64_t>(bytes);
    // Checked before the bytes are passed on, so the block that crosses the limit is dropped
    // whole: with a limit of 100, blocks of 60 and 50 bytes deliver 60.
    if (c->received > c->request->maxBytes) {
        c->tooLarge = true;
        return 0;
    }
    if (c->request->onBody)
        return c->request->onBody(data, bytes) ? bytes : 0;
    c->result->body.append(data, bytes);
    return bytes;
}

int onProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* c = static_cast<Context*>(user);
    // A nonzero return ends the transfer, so a stop also takes effect inside a perform call.
    if (c->abort->load())
        return 1;
    if (c->request->onProgress)
        c->request->onProgress(received, total);
    return 0;
}

std::string certificateSummary(CURL* easy)
{
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return {};
    std::string summary;
    // Entry 0 is the server's own certificate; those of its issuers follow it.
    for (curl_slist* field = info->certinfo[0]; field; field = field->next) {
        const std::string line = field->data;
        for (const char* key : {"Subject:", "Issuer:", "Start date:", "Expire date:"})
            if (line.rfind(key, 0) == 0)
                summary += (summary.empty() ? "" : ", ") + line;
    }
    return summary;
}

}  // namespace

HttpTransfer::~HttpTransfer()
{
    abort();
}

// onDone must not call start() or abort() itself: both join the thread it runs on.
void HttpTransfer::start(HttpRequest request, std::function<void(HttpResult)> onDone)
{
    abort();
    initialiseCurlOnce();
    abort_.store(false);
    thread_ = std::thread(&HttpTransfer::run, this, std::move(request), std::move(onDone));
}

void HttpTransfer::abort()
{
    if (!thread_.joinable())
        return;
    // Set before the wake-up: a thread woken first could find the flag still false and wait again.
    abort_.store(true);
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        if (multi_)
            curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    thread_.join();
}

void HttpTransfer::run(HttpRequest request, std::function<void(HttpResult)> onDone)
{
    HttpResult result;
    Context context{&request, &result, &abort_};
    char error[CURL_ERROR_SIZE] = {};

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        result.error = "libcurl could not be set up";
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        onDone(std::move(result));
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    // Redirections are not followed but handed back in redirectUrl, which leaves each target to
    // the caller.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    // Refuses an answer whose announced length is too large; the count in onWrite() covers those
    // that announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (!request.caFile.empty()) {
        // The given anchors replace the system's store (its folder included).
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (request.tls12Only)
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2);
    if (request.stallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    }
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        multi_ = multi;
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!abort_.load()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        if (finished || running == 0)
            break;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        // Taken back under the lock before the cleanup below, so abort() cannot wake a handle
        // already freed.
        multi_ = nullptr;
    }
    result.curlCode = code;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    // libcurl owns the string, so it is copied before the handle is cleaned up.
    if (char* target = nullptr; curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
        result.redirectUrl = target;
    curl_off_t appConnect = 0;
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &appConnect);
    result.encrypted = appConnect > 0;
    if (result.encrypted)
        result.peerCertificate = certificateSummary(easy);

    // A transfer that had already finished well stays Ok even when abort() came in between;
    // otherwise a stop outranks any error it caused.
    if (abort_.load() && !(finished && code == CURLE_OK)) {
        result.outcome = HttpResult::Aborted;
        result.error = "the transfer was stopped";
    } else if (!finished) {
        result.outcome = HttpResult::Failed;
        result.error = "the transfer could not run";
    } else if (code == CURLE_OK) {
        result.outcome = HttpResult::Ok;
    } else {
        result.outcome = isTlsFailure(code) ? HttpResult::TlsFailure : HttpResult::Failed;
        result.error = error[0] ? error : curl_easy_strerror(code);
        if (context.tooLarge)
            result.error = "the answer is larger than allowed";
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    onDone(std::move(result));
}

}  // namespace updatehttp
