// up_test_receiver: a unified-protocol receiver for tests, assembled from the
// library's receiver roles. It listens for senders on 127.0.0.1 (TLS control
// channel, null or PIN authentication, base module, compositor receiver
// role; the moderation, pointer and resource server roles of feature_roles.h;
// optionally the base unit's extension module) and for their media
// connections (the data plane's receiving end, with alive messages, the
// alive check and statistics), and reports sessions, sources, requests and
// every received frame as JSON lines on standard output. Keys, PIN proofs and
// passcodes never appear in what it reports.
//
//   up_test_receiver --port P --cert FILE --key FILE [--pin CODE]
//                    [--version V[,V...]] [--no-resource] [--base-unit]
//                    [--verbose]
//
//   --port P         control port on 127.0.0.1 (0: chosen by the kernel)
//   --bind ADDR      listen on this loopback address (127.x.y.z) instead, for
//                    the control and the media connections
//   --cert, --key    the receiver's certificate and private key (PEM)
//   --pin CODE       ask for this PIN (PIN authentication); without it the
//                    null authentication runs
//   --version LIST   the protocol versions spoken, of 1.0 and 1.1, comma
//                    separated or repeated (default 1.0,1.1). A session runs
//                    the highest version the sender offers too; a sender that
//                    offers none of them gets an error reply (1004) to
//                    protocol.connect and the connection is closed
//   --no-resource    do not offer the resource module
//   --base-unit      offer the base unit's extension module "vantaboard"
//                    (server role, the session's version); once a sender sets
//                    it up, the receiver sends its base-unit notification
//                    (room name "Test room")
//   --verbose        the protocol library's log lines on standard error
//
// Options that make the receiver answer as some real receivers do, for the
// sender's failure paths:
//   --wrong-pin HOW  a wrong PIN gets: notify:CODE (the failure notification
//                    with that code; the default is notify:5003), error:CODE
//                    (an error reply to the perform request) or answer (the
//                    perform reply as if it were right)
//   --certificate-box     the negotiation picks the certificate box (dcap),
//                    which a sender without certificates fails with 5002
//   --connect-error CODE  protocol.connect is answered with this error and
//                    the connection closed
//   --share-error CODE    every compositor.shareSource is answered with this
//                    error (3002 screen full, 3004 update in progress)
//   --no-source-state  (1.1) shares are accepted but the source's state is
//                    never told: it never shows (and a frame is refused)
//   --state-after-unshare  (1.1) "stop sharing" is answered first and the
//                    source's new state ("connected") follows in a second
//                    write (by default the state goes before the answer)
//   --decoy-keys     the encryption list is NULL, SALSA20, SALSA20: only the
//                    first SALSA20 entry carries the keys in use
//   --same-counters  every media connection starts with the same counters
//                    (a sender must refuse the second one of a session)
//   --feedback-delay MS  each frame's feedback message goes MS milliseconds
//                    after the frame: a slow receiver, whose sender must wait
//                    for its send credit (two frames ahead of the feedback)
//   --encryption-delay MEDIUM:MS  the encryption start of every audio (or
//                    video) connection goes MS milliseconds after its preamble:
//                    that medium cannot carry data until then
//   --offer-file N   (1.1, with --base-unit) the base unit offers a file of
//                    N bytes through the whiteboard module and pushes it to
//                    the sender's resource server role when asked for it
//   --thumbnail FILE the moderation thumbnails carry this file's bytes
//   --media-keys C,M every session's media keys (Base64 Salsa20 and VMAC keys)
//                    instead of fresh random ones (benchmarks)
//   --dump DIR       every received frame's and audio block's payload is
//                    appended to DIR/<session>-video.bin / -audio.bin, and
//                    every whole resource to DIR/<session>-resources.bin
//   --silent-after EVENT  once a line with this event was reported, the
//                    receiver stops reading and writing on every connection
//                    (they stay open): a peer that went silent. It then
//                    reports "silence" with the time ("ms", steady clock) the
//                    event was reported, before anything written after it,
//                    and "closedWhileSilent" (channel "control" or "media",
//                    "ms") for each connection the sender closes, so a test
//                    times the sender's windows on this clock
//
// The media port is chosen by the kernel; the first line reports both ports.
// In version 1.1 every share's answer is followed by a source-state
// notification ("sharing"), and every unshare's answer preceded by another
// ("connected").
#include "json_lines.h"
#include "media_connection.h"
#include "peer_platform.h"
#include "peer_tls.h"
#include "receiver_session.h"

#include "unifiedprotocol/support/tcp_test_channel.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <memory>
#include <string>
#include <vector>

using namespace peers;

namespace {

volatile sig_atomic_t stopRequested = 0;

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void onStopSignal(int)
{
    stopRequested = 1;
}

struct Arguments {
    int port = 0;
    uint32_t bind = 0x7F000001;
    std::string cert;
    std::string key;
    ReceiverOptions options;
    bool verbose = false;
    std::string silentAfter;
};

bool parse(int argc, char** argv, Arguments& a)
{
    bool versionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--verbose") {
            a.verbose = true;
        } else if (name == "--port" && hasValue) {
            a.port = std::atoi(argv[++i]);
        } else if (name == "--bind" && hasValue) {
            in_addr address{};
            // Only loopback addresses: the receiver is a test peer.
            if (::inet_pton(AF_INET, argv[++i], &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
                return false;
            a.bind = ntohl(address.s_addr);
        } else if (name == "--cert" && hasValue) {
            a.cert = argv[++i];
        } else if (name == "--key" && hasValue) {
            a.key = argv[++i];
        } else if (name == "--pin" && hasValue) {
            a.options.passcode = argv[++i];
        } else if (name == "--version" && hasValue) {
            if (!versionsGiven)
                a.options.versions.clear();
            versionsGiven = true;
            std::string list = argv[++i];
            for (size_t start = 0; start <= list.size();) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                const std::string v = list.substr(start, comma - start);
                if (v == "1.0")
                    a.options.versions.insert(unifiedprotocol::Version(1, 0));
                else if (v == "1.1")
                    a.options.versions.insert(unifiedprotocol::Version(1, 1));
                else
                    return false;
                start = comma + 1;
            }
        } else if (name == "--no-resource") {
            a.options.offerResource = false;
        } else if (name == "--base-unit") {
            a.options.offerBaseUnit = true;
        } else if (name == "--wrong-pin" && hasValue) {
            const std::string how = argv[++i];
            using unifiedprotocol::test::WrongPinAnswer;
            if (how == "answer") {
                a.options.wrongPin = WrongPinAnswer::AnswerAnyway;
            } else if (how.rfind("notify:", 0) == 0 || how.rfind("error:", 0) == 0) {
                a.options.wrongPin = how[0] == 'n' ? WrongPinAnswer::FailureNotification : WrongPinAnswer::ErrorReply;
                a.options.wrongPinCode =
                    static_cast<unifiedprotocol::ErrorCodes>(std::atoi(how.c_str() + how.find(':') + 1));
            } else {
                return false;
            }
        } else if (name == "--certificate-box") {
            a.options.certificateBox = true;
        } else if (name == "--connect-error" && hasValue) {
            a.options.connectError = std::atoi(argv[++i]);
        } else if (name == "--share-error" && hasValue) {
            a.options.shareError = std::atoi(argv[++i]);
        } else if (name == "--no-source-state") {
            a.options.noSourceState = true;
        } else if (name == "--state-after-unshare") {
            a.options.stateAfterUnshare = true;
        } else if (name == "--decoy-keys") {
            a.options.decoyKeys = true;
        } else if (name == "--same-counters") {
            a.options.sameCounters = true;
        } else if (name == "--feedback-delay" && hasValue) {
            a.options.feedbackDelayMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (name == "--encryption-delay" && hasValue) {
            // MEDIUM:MS, MEDIUM "audio" or "video"
            const std::string value = argv[++i];
            const size_t colon = value.find(':');
            const std::string medium = value.substr(0, colon);
            if (colon == std::string::npos || (medium != "audio" && medium != "video"))
                return false;
            const auto ms = static_cast<uint32_t>(std::strtoul(value.c_str() + colon + 1, nullptr, 10));
            (medium == "audio" ? a.options.audioEncryptionDelayMs : a.options.videoEncryptionDelayMs) = ms;
        } else if (name == "--offer-file" && hasValue) {
            a.options.offerFile = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (name == "--thumbnail" && hasValue) {
            a.options.thumbnailFile = argv[++i];
        } else if (name == "--media-keys" && hasValue) {
            const std::string keys = argv[++i];
            const size_t comma = keys.find(',');
            if (comma == std::string::npos)
                return false;
            a.options.cipherKey = keys.substr(0, comma);
            a.options.macKey = keys.substr(comma + 1);
        } else if (name == "--dump" && hasValue) {
            a.options.dumpDir = argv[++i];
        } else if (name == "--silent-after" && hasValue) {
            a.silentAfter = argv[++i];
        } else {
            return false;
        }
    }
    return !a.cert.empty() && !a.key.empty() && a.port >= 0 && a.port < 65536;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: %s --port P [--bind ADDR] --cert FILE --key FILE [--pin CODE] [--version V[,V...]] "
                             "[--no-resource] [--base-unit] [--verbose] [--wrong-pin HOW] [--certificate-box] "
                             "[--connect-error CODE] "
                             "[--share-error CODE] [--no-source-state] [--state-after-unshare] [--decoy-keys] [--same-counters] [--feedback-delay MS] "
                             "[--encryption-delay MEDIUM:MS] [--offer-file N] "
                             "[--thumbnail FILE] [--media-keys C,M] [--dump DIR] [--silent-after EVENT]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, onStopSignal);
    signal(SIGINT, onStopSignal);

    PeerPlatform platform(arguments.verbose);
    std::unique_ptr<TlsListener> control;
    std::unique_ptr<unifiedprotocol::test::TcpTestListener> media;
    try {
        control = std::make_unique<TlsListener>(arguments.port, arguments.cert, arguments.key, arguments.bind);
        media = std::make_unique<unifiedprotocol::test::TcpTestListener>(arguments.bind);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "up_test_receiver: %s\n", error.what());
        return 1;
    }
    arguments.options.mediaPort = media->port();
    Json::Value ready(Json::objectValue);
    ready["event"] = "listening";
    ready["port"] = control->port();
    ready["mediaPort"] = media->port();
    report(ready);

    std::list<std::unique_ptr<ReceiverSession>> sessions;
    std::list<std::pair<std::unique_ptr<MediaConnection>, unifiedprotocol::test::TcpTestChannel*>> connections;
    int sessionCount = 0;
    int connectionCount = 0;
    auto lookup = [&](const std::string& id, MediaConnection::Keys& keys) {
        for (const auto& session : sessions)
            if (session->sessionId() == id && session->isOpen()) {
                keys = {session->cipherKey(), session->macKey()};
                return true;
            }
        return false;
    };

    auto mayStream = [&](const std::string& id) {
        for (const auto& session : sessions)
            if (session->sessionId() == id)
                return session->streamingAllowed();
        return true;
    };

    bool silent = false;
    int64_t silentSince = -1;
    bool silenceReported = false;
    std::set<int> closedWhileSilent;
    if (!arguments.silentAfter.empty())
        setReportObserver([&](const Json::Value& line) {
            if (line["event"].asString() == arguments.silentAfter && !silent) {
                silent = true;
                silentSince = steadyMs();
            }
        });

    while (!stopRequested) {
        if (silent) {
            // Every connection stays open, and nothing is read or written;
            // a sender closing one is still seen (without reading it).
            if (!silenceReported) {
                Json::Value line(Json::objectValue);
                line["event"] = "silence";
                line["ms"] = Json::Int64(silentSince);
                report(line);
                silenceReported = true;
            }
            std::vector<pollfd> fds;
            std::vector<const char*> kinds;
            for (const auto& session : sessions)
                if (session->fd() >= 0 && !closedWhileSilent.count(session->fd())) {
                    fds.push_back({session->fd(), POLLRDHUP, 0});
                    kinds.push_back("control");
                }
            for (const auto& entry : connections)
                if (entry.second->fd() >= 0 && !closedWhileSilent.count(entry.second->fd())) {
                    fds.push_back({entry.second->fd(), POLLRDHUP, 0});
                    kinds.push_back("media");
                }
            ::poll(fds.data(), fds.size(), 20);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                closedWhileSilent.insert(fds[i].fd);
                Json::Value line(Json::objectValue);
                line["event"] = "closedWhileSilent";
                line["channel"] = kinds[i];
                line["ms"] = Json::Int64(steadyMs());
                report(line);
            }
            continue;
        }
        // Media connections wake the loop too: a frame is answered as soon
        // as it is in, not at the next round.
        std::vector<pollfd> fds{{control->fd(), POLLIN, 0}};
        for (const auto& entry : connections)
            if (!entry.first->ended() && entry.second->fd() >= 0)
                fds.push_back({entry.second->fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), std::min(platform.msUntilNext(5), 5));
        if (fds[0].revents & POLLIN) {
            int fd = -1;
            if (ssl_st* ssl = control->accept(fd))
                sessions.push_back(std::make_unique<ReceiverSession>(
                    &platform, new TlsChannel(ssl, fd), arguments.options, "session-" + std::to_string(++sessionCount)));
        }
        const int mediaFd = media->accept(0);
        if (mediaFd >= 0) {
            auto* channel = unifiedprotocol::test::TcpTestChannel::accepted(mediaFd);
            auto connection = std::make_unique<MediaConnection>(&platform, ++connectionCount, lookup);
            connection->setDumpFolder(arguments.options.dumpDir);
            connection->setSameCounters(arguments.options.sameCounters);
            connection->setFeedbackDelay(arguments.options.feedbackDelayMs);
            connection->setEncryptionDelays(arguments.options.audioEncryptionDelayMs,
                                            arguments.options.videoEncryptionDelayMs);
            connection->setStreamCheck(mayStream);
            connection->setChannel(channel);
            connections.emplace_back(std::move(connection), channel);
        }
        for (const auto& session : sessions)
            session->poll();
        for (auto& entry : connections)
            if (!entry.first->ended() && entry.first->channel())
                entry.second->pump(0);
        platform.fireDue();
        // Ended objects go here, outside every callback of theirs.
        sessions.remove_if([](const auto& session) { return !session->isOpen(); });
        connections.remove_if([](const auto& entry) { return entry.first->ended(); });
    }
    return 0;
}
