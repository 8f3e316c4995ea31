// Tablet pairing over real sockets: on loopback with kernel-chosen ports,
// and with socat as the tablet in another network namespace on the protocol's
// own ports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "discovery/services/do_tabwing_broadcast_thread.h"
#include "discovery/services/do_tabwing_listen_thread.h"
#include "discovery/services/tabwing_controller.h"
#include "app_log_recorder.h"
#include "support/support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Answer {
    std::string text;
    bool closedByPeer = false;
    long long answerMs = -1;  // first byte
    long long closedMs = -1;  // end of stream
};

// A connected command connection from source (a loopback address), or -1.
int connectFrom(std::uint16_t port, const char* source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One command connection as a tablet makes it: send, then read until the PC
// closes (bounded).
Answer command(std::uint16_t port, const std::string& text, bool sendNothing = false,
               const char* source = "127.0.0.1")
{
    Answer answer;
    const int fd = connectFrom(port, source);
    if (fd < 0)
        return answer;
    const auto start = Clock::now();
    if (!sendNothing)
        (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    while (msSince(start) < 20000 && ::poll(&p, 1, 100) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (answer.answerMs < 0)
                answer.answerMs = msSince(start);
            answer.text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        answer.closedByPeer = n == 0;
        answer.closedMs = msSince(start);
        break;
    }
    ::close(fd);
    return answer;
}

class UdpTablet {
public:
    UdpTablet() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    ~UdpTablet() { ::close(fd_); }

    void send(std::uint16_t port, const QByteArray& datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, datagram.constData(), static_cast<size_t>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    // The next reply, or nothing within the bound.
    std::optional<QByteArray> reply(std::chrono::milliseconds limit = 5s)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
            return std::nullopt;
        char buffer[256];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n < 0 ? std::nullopt : std::optional<QByteArray>(QByteArray(buffer, static_cast<int>(n)));
    }

private:
    int fd_;
};

// The controller with both listener threads, as the client engine runs them;
// the addresses of accepted starts are recorded on this (the owner's) thread.
class Pairing {
public:
    Pairing(std::uint16_t discoveryPort, std::uint16_t commandPort, const QString& bindAddress)
        : controller_(std::make_unique<TabwingController>(discoveryPort, commandPort, bindAddress))
    {
        listen_ = std::make_unique<DoTabwingListenThread>(controller_.get());
        command_ = std::make_unique<DoTabwingBroadcastThread>(controller_.get());
        QObject::connect(listen_.get(), &DoTabwingListenThread::connectTabwing,
                         [this](QHostAddress address) { starts_.push_back(address.toString().toStdString()); });
        listen_->start();
        command_->start();
    }
    ~Pairing() { stop(); }

    bool ready()
    {
        return testsupport::waitUntil(
            [this] { return controller_->boundDiscoveryPort() != 0 && controller_->boundCommandPort() != 0; }, 5s);
    }
    void stop()
    {
        listen_.reset();
        command_.reset();
    }
    TabwingController& controller() { return *controller_; }
    std::uint16_t udpPort() const { return controller_->boundDiscoveryPort(); }
    std::uint16_t tcpPort() const { return controller_->boundCommandPort(); }
    // The starts delivered so far (queued signals are delivered first).
    std::vector<std::string> starts()
    {
        QCoreApplication::processEvents();
        return starts_;
    }
    bool running() const { return (listen_ && listen_->isRunning()) || (command_ && command_->isRunning()); }

private:
    std::unique_ptr<TabwingController> controller_;
    std::unique_ptr<DoTabwingListenThread> listen_;
    std::unique_ptr<DoTabwingBroadcastThread> command_;
    std::vector<std::string> starts_;
};

// The responder reads the user's name when it starts: set before any pairing
// thread runs.
void setUserName()
{
    ::setenv("USER", "presenter", 1);
}

class TabwingLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUserName(); }
    void SetUp() override
    {
        ASSERT_TRUE(pairing_.ready());
        pairing_.controller().setEnabled(true);
    }

    Pairing pairing_{0, 0, "127.0.0.1"};
};

TEST_F(TabwingLoopback, DiscoveryIsAnsweredWithTheRequestersAddressAndTheUserName)
{
    UdpTablet tablet;
    for (const QByteArray& ignored : {QByteArray("LMCX"), QByteArray("LMCV2 "), QByteArray("lmc"), QByteArray()})
        tablet.send(pairing_.udpPort(), ignored);
    tablet.send(pairing_.udpPort(), "LMC");
    // Datagrams are answered in order: the first reply is the one to "LMC".
    EXPECT_EQ(tablet.reply(), QByteArray("LMCBACK127.0.0.1"));
    // Taken once the reply has gone out.
    EXPECT_TRUE(testsupport::waitUntil([&] { return pairing_.controller().getSenderAddress() == "127.0.0.1"; }, 5s));
    tablet.send(pairing_.udpPort(), "LMCV2");
    EXPECT_EQ(tablet.reply(), QByteArray("LMC2BACK;presenter"));
}

TEST_F(TabwingLoopback, StartsWithoutACodeAreAnsweredAfterASecondAndTheConnectionClosed)
{
    struct Case {
        std::string text;
        std::string answer;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"STARTSECUREDSENDER10.0.0.9|anything", "OK", {"10.0.0.9"}},
        {"STARTSENDER10.0.0.10", "OK", {"10.0.0.10"}},
        {"STARTSENDER2001:db8::7", "OK", {"2001:db8::7"}},
        {"LOGOUT", "OK", {}},
        {"HELLO", "", {}},
        {"STARTSENDERreceiver.local", "", {}},  // not an IP address: no login
        {"STARTSENDER10.0.0.11\n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = pairing_.starts().size();
        const Answer a = command(pairing_.tcpPort(), c.text);
        EXPECT_EQ(a.text, c.answer);
        EXPECT_TRUE(a.closedByPeer) << "the PC closes the connection after answering";
        if (c.answer == "OK" && !c.starts.empty()) {
            EXPECT_GE(a.answerMs, TabwingController::kStartAnswerDelayMs - 50);
            EXPECT_LT(a.answerMs, TabwingController::kStartAnswerDelayMs + 5000);
        }
        const auto starts = pairing_.starts();
        EXPECT_EQ(std::vector<std::string>(starts.begin() + static_cast<long>(before), starts.end()), c.starts);
    }
}

TEST_F(TabwingLoopback, WithACodeOnlyTheSecuredStartWithThatCodeIsAccepted)
{
    tabwing::PairingGuard::Limits quick;
    quick.firstPenalty = 20ms;
    quick.longestPenalty = 100ms;
    pairing_.controller().setGuardLimits(quick);
    pairing_.controller().setCode("1234");
    pairing_.controller().setEnabled(true);
    struct Case {
        std::string text;
        std::string answer;
        bool starts;
    };
    const Case cases[] = {
        {"STARTSECUREDSENDER10.0.0.9|1235", "FAILAUTHEN", false},
        {"STARTSECUREDSENDER10.0.0.9|12345", "FAILAUTHEN", false},
        {"STARTSECUREDSENDER10.0.0.9|123", "FAILAUTHEN", false},
        {"STARTSECUREDSENDER10.0.0.9", "FAILAUTHEN", false},
        {"STARTSENDER10.0.0.9", "FAILAUTHEN", false},  // a plain start would bypass the code
        {"STARTSECUREDSENDERnot-an-address|1234", "", false},
        {"STARTSECUREDSENDER10.0.0.9|1234", "OK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = pairing_.starts().size();
        const Answer a = command(pairing_.tcpPort(), c.text);
        EXPECT_EQ(a.text, c.answer);
        EXPECT_TRUE(a.closedByPeer);
        EXPECT_EQ(pairing_.starts().size(), before + (c.starts ? 1 : 0));
        if (!c.starts) {
            EXPECT_EQ(pairing_.controller().getSenderAddress(), "") << "a refused start leaves no address behind";
        }
    }
    EXPECT_EQ(pairing_.starts().back(), "10.0.0.9");
}

TEST_F(TabwingLoopback, TheLoginGoesToTheCommandsAddressEvenWhenADiscoveryComesBetween)
{
    Answer answer;
    std::thread tablet([&] { answer = command(pairing_.tcpPort(), "STARTSENDER10.0.0.9"); });
    // While the start waits out its second, another tablet's discovery moves
    // the last address to itself.
    UdpTablet other;
    other.send(pairing_.udpPort(), "LMC");
    EXPECT_EQ(other.reply(), QByteArray("LMCBACK127.0.0.1"));
    tablet.join();
    EXPECT_EQ(answer.text, "OK");
    EXPECT_EQ(pairing_.starts(), std::vector<std::string>{"10.0.0.9"});
}

// A host on the LAN trying every code, one connection per guess from as many
// addresses as it likes: the guesses looked at are limited in all, after
// which even the right code is refused until the user sets another.
TEST_F(TabwingLoopback, GuessingTheCodeLocksSecuredStartsOut)
{
    auto& log = servicestest::AppLogRecorder::instance();
    const size_t mark = log.mark();
    pairing_.controller().setCode("4711");
    // Waves of guesses at once, each from an address of its own (so no
    // address ever waits), fewer at a time than the connections served.
    constexpr int kWaves = 4;
    constexpr int kWave = 10;
    std::vector<Answer> answers(kWaves * kWave);
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> tablets;
        for (int i = wave * kWave; i < (wave + 1) * kWave; ++i)
            tablets.emplace_back([&, i] {
                char code[8];
                std::snprintf(code, sizeof code, "%04d", i);
                const std::string source = "127.0.1." + std::to_string(i + 1);
                answers[static_cast<size_t>(i)] = command(
                    pairing_.tcpPort(), std::string("STARTSECUREDSENDER10.0.0.9|") + code, false, source.c_str());
            });
        for (auto& t : tablets)
            t.join();
    }
    EXPECT_EQ(pairing_.controller().wrongCodeCount(), tabwing::PairingGuard::Limits{}.totalLockout);
    for (const Answer& a : answers) {
        EXPECT_EQ(a.text, "FAILAUTHEN");
        EXPECT_TRUE(a.closedByPeer);
    }
    EXPECT_EQ(command(pairing_.tcpPort(), "STARTSECUREDSENDER10.0.0.9|4711", false, "127.0.2.1").text, "FAILAUTHEN");
    EXPECT_EQ(log.countSince(mark, "all secured starts are refused"), 1u);
    // Setting the same code again does not lift the lock-out.
    pairing_.controller().setCode("4711");
    EXPECT_EQ(command(pairing_.tcpPort(), "STARTSECUREDSENDER10.0.0.9|4711", false, "127.0.2.2").text, "FAILAUTHEN");
    EXPECT_TRUE(pairing_.starts().empty());
    EXPECT_EQ(pairing_.controller().getSenderAddress(), "");

    pairing_.controller().setCode("0815");
    EXPECT_EQ(command(pairing_.tcpPort(), "STARTSECUREDSENDER10.0.0.9|0815", false, "127.0.1.1").text, "OK");
    EXPECT_EQ(pairing_.starts(), std::vector<std::string>{"10.0.0.9"});
}

// One host guessing: each wrong code makes it wait longer for the next to be
// looked at, then it is locked out (others are not) until pairing is
// switched on again.
TEST_F(TabwingLoopback, AGuessingHostWaitsLongerEachTimeThenIsLockedOut)
{
    auto& log = servicestest::AppLogRecorder::instance();
    const size_t mark = log.mark();
    tabwing::PairingGuard::Limits limits;
    limits.firstPenalty = 300ms;
    limits.longestPenalty = 600ms;
    limits.sourceLockout = 3;
    pairing_.controller().setGuardLimits(limits);
    pairing_.controller().setCode("4711");
    const std::string right = "STARTSECUREDSENDER10.0.0.9|4711";
    const std::string wrong = "STARTSECUREDSENDER10.0.0.9|4712";

    // A wrong code is answered once its host may try again.
    const Answer first = command(pairing_.tcpPort(), wrong, false, "127.0.3.1");
    EXPECT_EQ(first.text, "FAILAUTHEN");
    EXPECT_GE(first.answerMs, 300);
    // While a host waits out its wrong code, its right code is not looked at.
    Answer guess;
    std::thread guessing([&] { guess = command(pairing_.tcpPort(), wrong, false, "127.0.3.2"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return pairing_.controller().wrongCodeCount() == 2; }, 5s));
    const Answer early = command(pairing_.tcpPort(), right, false, "127.0.3.2");
    guessing.join();
    EXPECT_EQ(guess.text, "FAILAUTHEN");
    EXPECT_EQ(early.text, "FAILAUTHEN");
    EXPECT_TRUE(pairing_.starts().empty());

    // The waits grow: 300, then 600 ms.
    const Answer second = command(pairing_.tcpPort(), wrong, false, "127.0.3.1");
    EXPECT_EQ(second.text, "FAILAUTHEN");
    EXPECT_GE(second.answerMs, 600);
    EXPECT_EQ(command(pairing_.tcpPort(), wrong, false, "127.0.3.1").text, "FAILAUTHEN");
    EXPECT_EQ(log.countSince(mark, "wrong pairing codes from 127.0.3.1"), 1u);
    // Locked out: the right code from it is refused at once; another host is served.
    const Answer locked = command(pairing_.tcpPort(), right, false, "127.0.3.1");
    EXPECT_EQ(locked.text, "FAILAUTHEN");
    EXPECT_TRUE(pairing_.starts().empty());
    EXPECT_EQ(command(pairing_.tcpPort(), right, false, "127.0.3.3").text, "OK");

    pairing_.controller().setEnabled(false);
    pairing_.controller().setEnabled(true);
    EXPECT_EQ(command(pairing_.tcpPort(), right, false, "127.0.3.1").text, "OK");
    EXPECT_EQ(pairing_.starts(), (std::vector<std::string>{"10.0.0.9", "10.0.0.9"}));
}

// Connections are served side by side: a client that sends nothing holds up
// nobody, and one address cannot take every place.
TEST_F(TabwingLoopback, SilentConnectionsHoldUpNoOtherCommand)
{
    std::vector<int> idle;
    for (int i = 0; i < TabwingController::kMaxConnectionsPerSource; ++i)
        idle.push_back(connectFrom(pairing_.tcpPort(), "127.0.4.1"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return pairing_.controller().servedConnections() == TabwingController::kMaxConnectionsPerSource; },
        5s));
    // One more from the same address is closed unanswered at once (reset,
    // as its command was never read).
    const Answer extra = command(pairing_.tcpPort(), "LOGOUT", false, "127.0.4.1");
    EXPECT_EQ(extra.text, "");
    EXPECT_GE(extra.closedMs, 0);
    // Another address is answered while the silent ones still wait.
    EXPECT_EQ(command(pairing_.tcpPort(), "LOGOUT", false, "127.0.4.2").text, "OK");
    for (int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "the silent connection was closed before the other was answered";
    }
    // Each is closed once its own read time has passed.
    for (int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 20000), 1);
        char byte;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
        ::close(fd);
    }
}

TEST_F(TabwingLoopback, PairingOffAnswersNothing)
{
    pairing_.controller().setEnabled(false);
    const Answer a = command(pairing_.tcpPort(), "STARTSENDER10.0.0.9");
    EXPECT_EQ(a.text, "");
    EXPECT_TRUE(a.closedByPeer);
    UdpTablet tablet;
    tablet.send(pairing_.udpPort(), "LMC");
    EXPECT_FALSE(tablet.reply(300ms));
    EXPECT_TRUE(pairing_.starts().empty());
}

TEST_F(TabwingLoopback, SilentConnectionIsClosedAfterTheReadTimeOut)
{
    const Answer silent = command(pairing_.tcpPort(), "", true);
    EXPECT_TRUE(silent.closedByPeer);
    EXPECT_GE(silent.closedMs, TabwingController::kCommandReadTimeoutMs - 100);
    EXPECT_LT(silent.closedMs, TabwingController::kCommandReadTimeoutMs + 5000);
    EXPECT_EQ(command(pairing_.tcpPort(), "LOGOUT").text, "OK");
}

TEST_F(TabwingLoopback, ShutdownEndsBothThreadsEvenWithAnIdleConnectionOpen)
{
    const int idle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(pairing_.tcpPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // The listener has taken it and waits for its command.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pairing_.controller().servingCommand(); }, 5s));
    const auto start = Clock::now();
    pairing_.stop();
    EXPECT_LT(msSince(start), 3000);
    EXPECT_FALSE(pairing_.running());
    char byte;
    EXPECT_EQ(::recv(idle, &byte, 1, 0), 0) << "the idle connection was closed";
    ::close(idle);
}

TEST(TabwingListeners, ASocketThatCannotBeSetUpEndsOnlyItsListener)
{
    Pairing first{0, 0, "127.0.0.1"};
    ASSERT_TRUE(first.ready());
    TabwingController second(first.udpPort(), first.tcpPort(), "127.0.0.1");
    EXPECT_FALSE(second.ListenBroadcast());
    EXPECT_FALSE(second.ListenCommand());
    TabwingController bad(0, 0, "not an address");
    EXPECT_FALSE(bad.ListenBroadcast());
    EXPECT_FALSE(bad.ListenCommand());
}

// socat plays the tablet from the receiver's namespace; the PC listens on
// the protocol's ports in the client namespace.
class TabwingNamespace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUserName(); }
    void SetUp() override
    {
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << "network namespaces unavailable: " << lab_.skipReason();
        if (!testsupport::toolAvailable("socat"))
            GTEST_SKIP() << "socat is not installed";
        {
            // Threads started here stay in the client namespace.
            testsupport::NetnsEntry inside(lab_.client());
            ASSERT_TRUE(inside.entered());
            pairing_ = std::make_unique<Pairing>(TabwingController::kDiscoveryPort, TabwingController::kCommandPort,
                                                 "0.0.0.0");
        }
        ASSERT_TRUE(pairing_->ready());
        pairing_->controller().setEnabled(true);
    }
    void TearDown() override { pairing_.reset(); }

    // Runs `printf %s TEXT | socat ARGS...` in the tablet's namespace.
    testsupport::RunResult tablet(const std::string& text, const std::string& socatArgs, long long* ms)
    {
        const auto start = Clock::now();
        auto r = testsupport::runTool(
            {"ip", "netns", "exec", lab_.receiver(1), "sh", "-c", "printf %s '" + text + "' | socat " + socatArgs},
            60s);
        *ms = msSince(start);
        EXPECT_FALSE(r.timedOut) << text << ": " << r.err;
        return r;
    }
    std::string pc() const { return testsupport::NetnsLab::clientAddress(1); }

    testsupport::NetnsLab lab_{1};
    std::unique_ptr<Pairing> pairing_;
};

TEST_F(TabwingNamespace, TabletFindsThePcAndStartsSendingWithTheCode)
{
    long long ms = 0;
    // socat ends half a second after its input: the reply comes well before.
    const std::string udp = "-t 0.5 - UDP:" + pc() + ":18676";
    const std::string tabletAddress = testsupport::NetnsLab::receiverAddress(1);
    EXPECT_EQ(tablet("LMC", udp, &ms).out, "LMCBACK" + tabletAddress);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return pairing_->controller().getSenderAddress().toStdString() == tabletAddress; }, 5s));
    EXPECT_EQ(tablet("LMCV2", udp, &ms).out, "LMC2BACK;presenter");

    pairing_->controller().setCode("4711");
    // socat would wait 30 s for more after its input ended: finishing far
    // sooner shows that the PC closed the connection after its answer.
    const std::string tcp = "-t 30 - TCP:" + pc() + ":18765";
    auto r = tablet("STARTSECUREDSENDER10.200.1.9|4711", tcp, &ms);
    EXPECT_EQ(r.out, "OK") << r.err;
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(pairing_->starts(), std::vector<std::string>{"10.200.1.9"});

    r = tablet("STARTSECUREDSENDER10.200.1.9|4712", tcp, &ms);
    EXPECT_EQ(r.out, "FAILAUTHEN");
    EXPECT_LT(ms, 20000);
    r = tablet("STARTSENDER10.200.1.9", tcp, &ms);
    EXPECT_EQ(r.out, "FAILAUTHEN");
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(pairing_->starts().size(), 1u);
}

}  // namespace
