// up_test_receiver: a unified-protocol receiver for tests, assembled from the
// library's receiver roles. It listens for senders on 127.0.0.1 (TLS control
// channel, null or PIN authentication, base module, compositor receiver
// role; the moderation, pointer and resource server roles of feature_roles.h)
// and for their media connections (the data plane's receiving end),
// and reports sessions, sources, requests and every received frame as JSON
// lines on standard output.
//
//   up_test_receiver --port P --cert FILE --key FILE [--pin CODE]
//                    [--version 1.0|1.1] [--verbose]
//
// The media port is chosen by the kernel; the first line reports both ports.
#include "json_lines.h"
#include "media_connection.h"
#include "peer_platform.h"
#include "peer_tls.h"
#include "receiver_session.h"

#include "unifiedprotocol/support/tcp_test_channel.h"

#include <poll.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace peers;

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

struct Arguments {
    int port = 0;
    std::string cert;
    std::string key;
    ReceiverOptions options;
    bool verbose = false;
};

bool parse(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--verbose") {
            a.verbose = true;
        } else if (name == "--port" && hasValue) {
            a.port = std::atoi(argv[++i]);
        } else if (name == "--cert" && hasValue) {
            a.cert = argv[++i];
        } else if (name == "--key" && hasValue) {
            a.key = argv[++i];
        } else if (name == "--pin" && hasValue) {
            a.options.passcode = argv[++i];
        } else if (name == "--version" && hasValue) {
            const std::string v = argv[++i];
            if (v == "1.0")
                a.options.version = unifiedprotocol::Version(1, 0);
            else if (v != "1.1")
                return false;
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
        std::fprintf(stderr, "usage: %s --port P --cert FILE --key FILE [--pin CODE] [--version 1.0|1.1] "
                             "[--verbose]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, onStopSignal);
    signal(SIGINT, onStopSignal);

    PeerPlatform platform(arguments.verbose);
    std::unique_ptr<TlsListener> control;
    std::unique_ptr<unifiedprotocol::test::TcpTestListener> media;
    try {
        control = std::make_unique<TlsListener>(arguments.port, arguments.cert, arguments.key);
        media = std::make_unique<unifiedprotocol::test::TcpTestListener>();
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

    while (!stopRequested) {
        std::vector<pollfd> fds{{control->fd(), POLLIN, 0}};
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
