// up_test_receiver: a unified-protocol receiver for tests, assembled from the
// library's receiver roles. It listens for senders on 127.0.0.1 (TLS control
// channel, null or PIN authentication, base module, compositor receiver
// role; the moderation, pointer and resource server roles of feature_roles.h;
// optionally the base unit's extension module) and for their media
// connections (the data plane's receiving end, with alive messages, the
// alive check and statistics), and reports sessions, sources, requests and
// every received frame as JSON lines on standard output. Keys, PIN proofs and
// passcodes never appear in what it reports.
// `--help` lists the options (kUsage below).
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

// Printed as it stands by --help. The defaults it states live in Arguments and ReceiverOptions and
// the accepted spellings in parse(), so a change to an option has to be made in all of these
// places.
const char kUsage[] =
    "usage: up_test_receiver --port P --cert FILE --key FILE [OPTION]...\n"
    "A unified-protocol receiver for trying and testing Lumacast without a real one: it\n"
    "prints a JSON line for every session, source, request and frame it receives.\n"
    "SIGINT or SIGTERM ends it.\n"
    "\n"
    "  --port P         control port on 127.0.0.1 (0: chosen by the kernel)\n"
    "  --bind ADDR      listen on this loopback address (127.x.y.z) instead, for\n"
    "                   the control and the media connections\n"
    "  --cert, --key    the receiver's certificate and private key (PEM)\n"
    "  --pin CODE       ask for this PIN (PIN authentication); without it the\n"
    "                   null authentication runs\n"
    "  --version LIST   the protocol versions spoken, of 1.0 and 1.1, comma\n"
    "                   separated or repeated (default 1.0,1.1). A session runs\n"
    "                   the highest version the sender offers too; a sender that\n"
    "                   offers none of them gets an error reply (1004) to\n"
    "                   protocol.connect and the connection is closed\n"
    "  --no-resource    do not offer the resource module\n"
    "  --base-unit      offer the base unit's extension module \"vantaboard\"\n"
    "                   (server role, the session's version); once a sender sets\n"
    "                   it up, the receiver sends its base-unit notification\n"
    "                   (room name \"Test room\")\n"
    "  --verbose        the protocol library's log lines on standard error\n"
    "  -h, --help       show this and end\n"
    "\n"
    "Options that make the receiver answer as some real receivers do, for the\n"
    "sender's failure paths:\n"
    "  --wrong-pin HOW  a wrong PIN gets: notify:CODE (the failure notification\n"
    "                   with that code; the default is notify:5003), error:CODE\n"
    "                   (an error reply to the perform request) or answer (the\n"
    "                   perform reply as if it were right)\n"
    "  --certificate-box     the negotiation picks the certificate box (dcap),\n"
    "                   which a sender without certificates fails with 5002\n"
    "  --connect-error CODE  protocol.connect is answered with this error and\n"
    "                   the connection closed\n"
    "  --share-error CODE    every compositor.shareSource is answered with this\n"
    "                   error (3002 screen full, 3004 update in progress)\n"
    "  --no-source-state  (1.1) shares are accepted but the source's state is\n"
    "                   never told: it never shows (and a frame is refused)\n"
    "  --state-after-unshare  (1.1) \"stop sharing\" is answered first and the\n"
    "                   source's new state (\"connected\") follows in a second\n"
    "                   write (by default the state goes before the answer)\n"
    "  --decoy-keys     the encryption list is NULL, SALSA20, SALSA20: only the\n"
    "                   first SALSA20 entry carries the keys in use\n"
    "  --same-counters  every media connection starts with the same counters\n"
    "                   (a sender must refuse the second one of a session)\n"
    "  --feedback-delay MS  each frame's feedback message goes MS milliseconds\n"
    "                   after the frame: a slow receiver, whose sender must wait\n"
    "                   for its send credit (two frames ahead of the feedback)\n"
    "  --encryption-delay MEDIUM:MS  the encryption start of every audio (or\n"
    "                   video) connection goes MS milliseconds after its preamble:\n"
    "                   that medium cannot carry data until then\n"
    "  --offer-file N   (1.1, with --base-unit) the base unit offers a file of\n"
    "                   N bytes through the whiteboard module and pushes it to\n"
    "                   the sender's resource server role when asked for it\n"
    "  --thumbnail FILE the moderation thumbnails carry this file's bytes\n"
    "  --media-keys C,M every session's media keys (Base64 Salsa20 and VMAC keys)\n"
    "                   instead of fresh random ones (benchmarks)\n"
    "  --dump DIR       every received frame's and audio block's payload is\n"
    "                   appended to DIR/<session>-video.bin / -audio.bin, and\n"
    "                   every whole resource to DIR/<session>-resources.bin\n"
    "  --silent-after EVENT  once a line with this event was reported, the\n"
    "                   receiver stops reading and writing on every connection\n"
    "                   (they stay open): a peer that went silent. It then\n"
    "                   reports \"silence\" with the time (\"ms\", steady clock) the\n"
    "                   event was reported, before anything written after it,\n"
    "                   and \"closedWhileSilent\" (channel \"control\" or \"media\",\n"
    "                   \"ms\") for each connection the sender closes, so a test\n"
    "                   times the sender's windows on this clock\n"
    "\n"
    "The media port is chosen by the kernel; the first line reports both ports.\n"
    "In version 1.1 every share is followed by a source-state notification\n"
    "(\"sharing\") and every unshare by another (\"connected\").\n";

// Written by the signal handler and read by the main loop. A volatile sig_atomic_t is what a
// handler may portably set; the loop tests it once a round, and its polls are bounded, so a stop
// takes effect within a round.
volatile sig_atomic_t stopRequested = 0;

// Milliseconds on the steady clock, which never jumps when the wall clock is set. The value has no
// meaning as a date; only the difference of two readings counts, such as a "closedWhileSilent"
// time minus the "silence" time.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only sets the flag, since little else is allowed inside a signal handler. The sessions and
// connections are then torn down by main's normal return.
void onStopSignal(int)
{
    stopRequested = 1;
}

// What the command line yields: the receiver's own settings, and in options those that each
// session gets. The initial values are the defaults of options that are not given.
struct Arguments {
    int port = 0;
    // In host byte order, the form that parse() stores for --bind and that both listeners are
    // given.
    uint32_t bind = 0x7F000001;
    std::string cert;
    std::string key;
    ReceiverOptions options;
    bool verbose = false;
    // Empty means the receiver never goes silent; main then installs no report observer.
    std::string silentAfter;
};

// Fills a from the arguments, left to right, so a repeated single-value option keeps its last
// value. It returns false at the first unknown option, missing value or refused value, leaving a
// partly filled; the caller must not use it then. Numbers go through atoi or strtoul, so text that
// does not start with digits counts as 0.
bool parse(int argc, char** argv, Arguments& a)
{
    bool versionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // An option that needs a value but stands last matches none of the branches that test
        // this, and so ends in the final else as an error. The value itself is taken whatever it
        // looks like, even when it starts with dashes.
        const bool hasValue = i + 1 < argc;
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            // Ends the process here, so help works without the required options, though an
            // argument refused earlier on the line still wins.
            std::exit(0);
        } else if (name == "--verbose") {
            a.verbose = true;
        } else if (name == "--port" && hasValue) {
            a.port = std::atoi(argv[++i]);
        } else if (name == "--bind" && hasValue) {
            in_addr address{};
            // Only loopback addresses: the receiver is a test peer.
            if (::inet_pton(AF_INET, argv[++i], &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
                return false;
            // inet_pton writes network byte order. The shift in the check above needs the first
            // number of the address in the top byte, hence the conversion there as well as here.
            a.bind = ntohl(address.s_addr);
        } else if (name == "--cert" && hasValue) {
            a.cert = argv[++i];
        } else if (name == "--key" && hasValue) {
            a.key = argv[++i];
        } else if (name == "--pin" && hasValue) {
            a.options.passcode = argv[++i];
        } else if (name == "--version" && hasValue) {
            // The first --version drops the default set and later ones add to it, so "--version
            // 1.0 --version 1.1" offers both, while a single "--version 1.0" offers only that one.
            if (!versionsGiven)
                a.options.versions.clear();
            versionsGiven = true;
            std::string list = argv[++i];
            // The bound includes list.size(), so an empty last entry is looked at and refused:
            // "1.0," fails, as does an empty list. For "1.0,1.1" (7 characters) the first comma is
            // at 3 and start becomes 4; the second round finds no comma, takes 7 as the end, and
            // start becomes 8, which ends the loop.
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
                // The two accepted prefixes differ in their first letter, so that letter is enough
                // to tell them apart. The code follows the colon: in "error:5003" the colon is at
                // 5 and atoi reads from 6, giving 5003.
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
            // Without a colon, find gives npos and substr returns the whole text, which the next
            // test refuses. "audio:250" has its colon at 5 and sets only the audio delay to 250;
            // giving the option once for each medium sets both.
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
            // The first comma splits the two keys, which is unambiguous because the Base64
            // alphabet has no comma. The text is not decoded here, so a malformed key is not
            // noticed at this point.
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
    // Checked after the loop because the options may come in any order. Port 0 passes, since it
    // asks the kernel for a free port.
    return !a.cert.empty() && !a.key.empty() && a.port >= 0 && a.port < 65536;
}

} // namespace

// Opens both listeners, reports their ports, then serves everything on this one thread until a
// stop signal. Each round waits for sockets, accepts newcomers, polls the sessions, pumps the
// media connections, fires due timers and drops what has ended. The exit status is 2 for a bad
// command line, 1 when a listener cannot be set up and 0 after a stop.
int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "up_test_receiver: an option is unknown, lacks its value or has a wrong one "
                             "(--port, --cert and --key are needed); --help lists them\n");
        return 2;
    }
    // Writing to a socket whose peer has gone would otherwise kill the process with SIGPIPE;
    // ignored, it shows up as a failed write instead.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, onStopSignal);
    signal(SIGINT, onStopSignal);

    // Sessions and media connections hold a pointer to the platform, so it is declared before them
    // and is destroyed after them.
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
    // Has to come before the first session is made: each session keeps its own copy of the
    // options, and this port is what it announces to its sender.
    arguments.options.mediaPort = media->port();
    Json::Value ready(Json::objectValue);
    ready["event"] = "listening";
    ready["port"] = control->port();
    ready["mediaPort"] = media->port();
    report(ready);

    // Declared before connections and therefore destroyed after them, because the media
    // connections are given callbacks that refer to this list.
    std::list<std::unique_ptr<ReceiverSession>> sessions;
    // The channel pointer is kept beside its connection because the loop needs the concrete type
    // for fd() and pump().
    std::list<std::pair<std::unique_ptr<MediaConnection>, unifiedprotocol::test::TcpTestChannel*>> connections;
    int sessionCount = 0;
    int connectionCount = 0;
    // Gives a media connection the keys of the session it names. An unknown id or a session that
    // is no longer open yields false and leaves keys untouched, so media can only join a live
    // control session.
    auto lookup = [&](const std::string& id, MediaConnection::Keys& keys) {
        for (const auto& session : sessions)
            if (session->sessionId() == id && session->isOpen()) {
                keys = {session->cipherKey(), session->macKey()};
                return true;
            }
        return false;
    };

    // Tells whether frames may come for a session id now. Unlike lookup it does not ask whether
    // the session is open, and an id that is no longer in the list counts as allowed, so frames
    // still arriving after their session was dropped are not held against the sender.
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
    // Installed after the "listening" line went out, so that event cannot start the silence.
    if (!arguments.silentAfter.empty())
        setReportObserver([&](const Json::Value& line) {
            // The !silent test keeps the time of the first match; the "silence" and
            // "closedWhileSilent" lines are themselves reported later. The main loop looks at the
            // flag only at the top of a round, so a round in progress still runs to its end.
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
                // Reported from the loop rather than from the observer, which runs while another
                // line is being reported. The time is the one taken at the event, not the time of
                // this line.
                Json::Value line(Json::objectValue);
                line["event"] = "silence";
                line["ms"] = Json::Int64(silentSince);
                report(line);
                silenceReported = true;
            }
            std::vector<pollfd> fds;
            // Runs parallel to fds: kinds[i] names the channel of fds[i], so the two must be
            // filled together.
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
            // With no descriptors left the poll above is a plain 20 ms sleep. If it fails, for
            // instance when a signal interrupts it, revents keep their initial 0 and nothing is
            // reported.
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                // A closed peer stays readable as closed, so without this set every round would
                // report it again and poll would return at once. Descriptor numbers can serve as
                // keys because nothing is accepted or destroyed during the silence, so none is
                // reused.
                closedWhileSilent.insert(fds[i].fd);
                Json::Value line(Json::objectValue);
                line["event"] = "closedWhileSilent";
                line["channel"] = kinds[i];
                line["ms"] = Json::Int64(steadyMs());
                report(line);
            }
            // Skips the rest of the round: no accepting, no polling or pumping, and no timers, so
            // delayed feedback and encryption starts do not go out either.
            continue;
        }
        // Media connections wake the loop too: a frame is answered as soon
        // as it is in, not at the next round.
        std::vector<pollfd> fds{{control->fd(), POLLIN, 0}};
        // The control listener stays at index 0, where it is tested after the poll. The sessions'
        // own sockets are not in the set; the 5 ms cap on the wait bounds how long their data lies
        // unread, and an earlier timer shortens it further.
        for (const auto& entry : connections)
            if (!entry.first->ended() && entry.second->fd() >= 0)
                fds.push_back({entry.second->fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), std::min(platform.msUntilNext(5), 5));
        if (fds[0].revents & POLLIN) {
            int fd = -1;
            // A null result means there is no new session this time. The count only rises, so a
            // session id such as "session-2" is never given twice in a run, and media connections
            // and dump files can rely on it.
            if (ssl_st* ssl = control->accept(fd))
                sessions.push_back(std::make_unique<ReceiverSession>(
                    &platform, new TlsChannel(ssl, fd), arguments.options, "session-" + std::to_string(++sessionCount)));
        }
        // Tried every round without waiting, since the media listener is not in the poll set; a
        // negative result means that nobody is connecting.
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
            // Comes after all the settings and the stream check, so that they are in place before
            // the connection has a channel to work on.
            connection->setChannel(channel);
            connections.emplace_back(std::move(connection), channel);
        }
        // Sessions go before media, so a share granted in this round already counts for frames
        // pumped in the same round.
        for (const auto& session : sessions)
            session->poll();
        for (auto& entry : connections)
            if (!entry.first->ended() && entry.first->channel())
                entry.second->pump(0);
        // Runs the timers that are due; the wait at the top of the round was shortened to meet
        // them.
        platform.fireDue();
        // Ended objects go here, outside every callback of theirs.
        sessions.remove_if([](const auto& session) { return !session->isOpen(); });
        connections.remove_if([](const auto& entry) { return entry.first->ended(); });
    }
    return 0;
}
