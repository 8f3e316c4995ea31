// AsioSocket against real peers on 127.0.0.1: openssl s_server, a TLS
// server of our own that hands out encrypted bytes piece by piece, and
// plain TCP listeners.
#include "unifiedprotocol/engine/asio_socket.h"
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/support/test_pki.h"
#include "unifiedprotocol/support/tls_test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>

#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using uptest::testPki;

namespace {

// Keeps each callback as text so that a test can compare the whole sequence at once, including
// reports that should not be there. Certificates go to a list of their own and so don't disturb
// the expected connection events. Both lists are guarded by m.
struct RecordingDelegate : AsioSocketDelegate {
    std::mutex m;
    std::vector<std::string> events;
    void onConnected() override
    {
        std::lock_guard<std::mutex> l(m);
        events.push_back("connected");
    }
    void onDisconnected(const std::string& reason) override
    {
        std::lock_guard<std::mutex> l(m);
        events.push_back("disconnected:" + reason);
    }
    void onCertificateChecked(bool preverified, const std::string& subject) override
    {
        std::lock_guard<std::mutex> l(m);
        certificates.push_back((preverified ? "trusted " : "refused ") + subject);
    }
    std::vector<std::string> certificates;
    // Returns a copy made under the lock, so the caller can compare it without holding m. Calling
    // this with m already held would deadlock, as the mutex isn't recursive.
    std::vector<std::string> list()
    {
        std::lock_guard<std::mutex> l(m);
        return events;
    }
};

// A TCP listener on 127.0.0.1 that completes connections in the kernel but
// never accepts or answers them.
struct SilentListener {
    int fd = -1;
    int port = 0;
    explicit SilentListener(int backlog = 4)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the kernel for a free one.
        // getsockname() below reads back which port it chose, so tests running side by side don't
        // compete for a fixed number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, backlog);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd); }
};

// Starts a connection and leaves it to the kernel; the result of connect is ignored because a
// non-blocking attempt normally reports that it is still in progress. The caller owns the returned
// descriptor and has to close it.
int connectRaw(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Non-blocking: a connection the listener's full queue drops must not
    // hold the test up.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

// Polls bytesAvailable until it reaches at least n (the peer's bytes travel
// through the kernel meanwhile); gives up after many rounds.
int waitForAvailable(AsioSocket& socket, int n)
{
    // The 2000 rounds sleep 1 ms each, so a missing byte costs at least two seconds before the
    // helper gives up. It then returns the last count, which makes the caller's assertion show how
    // far the data got. The result can exceed n when more has arrived.
    int got = 0;
    for (int i = 0; i < 2000 && got < n; ++i) {
        got = socket.bytesAvailable();
        if (got < n)
            std::this_thread::sleep_for(1ms);
    }
    return got;
}

bool waitForFailure(AsioSocket& socket)
{
    for (int i = 0; i < 2000; ++i) {
        // The count is dropped on purpose: asking for it makes the socket look at the connection,
        // and that look is what records a failure for hasPendingFailure() to show.
        socket.bytesAvailable();
        if (socket.hasPendingFailure())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class AsioSocketTls : public ::testing::Test {
protected:
    // Has to come before makeSocket(), which creates the TLS context that checks the server's
    // chain against this authority.
    void SetUp() override { unifiedprotocol::setReceiverAuthorityFile(testPki().caPem); }
    void TearDown() override { unifiedprotocol::setReceiverAuthorityFile(""); }

    std::unique_ptr<AsioSocket> makeSocket()
    {
        auto s = std::make_unique<AsioSocket>(&delegate, unifiedprotocol::createClientTlsContext());
        s->setCipherList(unifiedprotocol::ClientTlsContext::kCipherList);
        return s;
    }
    // The sockets get a pointer to this delegate. They are locals of the test bodies, so they are
    // gone before the fixture destroys it.
    RecordingDelegate delegate;
};

TEST_F(AsioSocketTls, HandshakeWithOpensslServerUsesTheOneCipherAndTls12AndCarriesBytes)
{
    uptest::TlsServer server(testPki().serverCert, testPki().serverKey, "");
    auto socket = makeSocket();
    // The chain's certificates reach the delegate (and so the log), never
    // standard output.
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(socket->connect("127.0.0.1", server.port(), 5000ms));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    {
        // The certificates have no locked accessor like list(), so the test takes the mutex
        // itself. The authority is expected first and the receiver's own certificate after it.
        std::lock_guard<std::mutex> l(delegate.m);
        EXPECT_EQ(delegate.certificates, (std::vector<std::string>{"trusted /CN=Test Receivers CA",
                                                                   "trusted /CN=Test Receivers CA receiver"}));
    }
    EXPECT_EQ(socket->negotiatedCipher(), "ECDHE-ECDSA-AES256-GCM-SHA384");
    EXPECT_EQ(socket->negotiatedProtocol(), "TLSv1.2");
    EXPECT_EQ(socket->remoteAddress(), "127.0.0.1");

    // A TLS record carries at most 16384 bytes of text, so 100000 bytes need at least seven
    // records and the write has to continue across them. The byte pattern repeats only every 256
    // positions, which exposes most lost or shifted pieces.
    std::string big(100000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + 3);
    std::string sent = "hello\n" + big;
    EXPECT_EQ(socket->write(sent.data(), 6, 5000ms), 6);
    EXPECT_EQ(socket->write(big.data(), static_cast<int>(big.size()), 5000ms), static_cast<int>(big.size()));
    socket->disconnect("done");
    // Waiting for the exit lets the server finish taking in the stream before the test compares
    // it.
    ASSERT_TRUE(server.waitForExit(5000ms));
    std::string received = server.received();
    EXPECT_EQ(received.size(), sent.size());
    // Compared as a plain truth value, so a mismatch doesn't print two strings of 100006 bytes.
    // The size check before it tells whether bytes were lost or changed.
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"connected", "disconnected:done"}));
}

// One server the client must turn away. otherAuthority selects certificate and key together, since
// a key from the other pair would not fit the certificate, and options is passed on to the server.
struct RefusedPeer {
    const char* name;
    bool otherAuthority;
    const char* options;
};

// The base fixture is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class AsioSocketTlsRefused : public AsioSocketTls, public ::testing::WithParamInterface<RefusedPeer> {};

TEST_P(AsioSocketTlsRefused, EndsWithHandshakeFail)
{
    const RefusedPeer& peer = GetParam();
    const auto& pki = testPki();
    uptest::TlsServer server(peer.otherAuthority ? pki.otherServerCert : pki.serverCert,
                             peer.otherAuthority ? pki.otherServerKey : pki.serverKey, peer.options);
    auto socket = makeSocket();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(socket->connect("127.0.0.1", server.port(), 5000ms));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(socket->isConnected());
    // The TCP connection itself succeeds here, yet no "connected" is reported: that event waits
    // for the handshake.
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"disconnected:handshake fail"}));
}

// Each peer differs from the accepted server in one respect, so a failing case points to one
// check. The names become part of the test names, where only letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(Peers, AsioSocketTlsRefused,
                         ::testing::Values(RefusedPeer{"CertificateOfAnotherAuthority", true, ""},
                                           RefusedPeer{"Tls13Only", false, "-tls1_3"},
                                           RefusedPeer{"OtherCipherOnly", false, "-cipher ECDHE-ECDSA-AES128-GCM-SHA256"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsioSocketTls, PeerThatNeverSpeaksTlsTimesOutTheHandshake)
{
    // The kernel completes the TCP connection although nobody accepts it, so the connect step
    // passes and the handshake is what waits. Its own limit of 200 ms ends the attempt, well
    // before the 5000 ms given to connect(). Two reports follow, the timeout first and then the
    // failed handshake.
    SilentListener listener;
    auto socket = makeSocket();
    socket->setHandshakeTimeout(200ms);
    EXPECT_FALSE(socket->connect("127.0.0.1", listener.port, 5000ms));
    EXPECT_EQ(delegate.list(),
              (std::vector<std::string>{"disconnected:operation time out", "disconnected:handshake fail"}));
}

TEST_F(AsioSocketTls, CountsOnlyDecryptedBytesAndNeverWaitsOnAPartialRecord)
{
    uptest::TlsTestServer server(testPki().serverCert, testPki().serverKey);
    bool accepted = false;
    // Both ends have to take part in the handshake at the same time, so the server side runs in a
    // thread. The flag accepted is read only after join(), which makes the plain bool sufficient.
    std::thread acceptor([&] { accepted = server.accept(5000ms); });
    auto socket = makeSocket();
    ::testing::internal::CaptureStdout();
    bool connected = socket->connect("127.0.0.1", server.port(), 5000ms);
    ::testing::internal::GetCapturedStdout();
    acceptor.join();
    ASSERT_TRUE(connected && accepted);

    std::string wire = server.encrypt("0123456789");
    // Half a record can't be decrypted or authenticated, so the 10 characters must not count yet.
    // The repeated looks below also show that the bytes already received don't make
    // bytesAvailable() block.
    server.sendRaw(wire.substr(0, wire.size() / 2));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(socket->bytesAvailable(), 0);
        std::this_thread::sleep_for(1ms);
    }
    server.sendRaw(wire.substr(wire.size() / 2));
    ASSERT_EQ(waitForAvailable(*socket, 10), 10);
    char buf[16] = {};
    // Reading less than a record holds must keep the rest: 10 decrypted bytes minus 4 leave 6.
    ASSERT_EQ(socket->read(buf, 4, 5000ms), 4);
    EXPECT_EQ(socket->bytesAvailable(), 6);
    ASSERT_EQ(socket->read(buf + 4, 6, 5000ms), 6);
    EXPECT_EQ(std::string(buf, 10), "0123456789");

    // Two records in one burst: once the first is read, the second counts
    // although nothing more arrives on the network.
    std::string burst = server.encrypt("abc");
    burst += server.encrypt("defg");
    server.sendRaw(burst);
    // The expected count is exactly 3, not 7: the second record doesn't count while text of the
    // first is unread.
    ASSERT_EQ(waitForAvailable(*socket, 3), 3);
    ASSERT_EQ(socket->read(buf, 3, 5000ms), 3);
    EXPECT_EQ(socket->bytesAvailable(), 4);
    ASSERT_EQ(socket->read(buf, 4, 5000ms), 4);
    EXPECT_EQ(std::string(buf, 4), "defg");
    EXPECT_FALSE(socket->hasPendingFailure());

    // The peer going away is noticed by the next look at the socket.
    server.closeTcp();
    ASSERT_TRUE(waitForFailure(*socket));
    // Finding the failure and reporting it are separate steps. The owner passes the pending text
    // to disconnect(), and that is when it reaches the delegate.
    socket->disconnect(socket->pendingFailure());
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(delegate.list().back(), "disconnected:" + socket->pendingFailure());
}

TEST(AsioSocketConnect, RefusesAHostName)
{
    RecordingDelegate delegate;
    AsioSocket socket(&delegate);
    // Only a numeric address is taken. A name raises an exception instead of returning false, and
    // the delegate hears nothing, so callers have to resolve names beforehand.
    EXPECT_THROW(socket.connect("localhost", 9, 1000ms), boost::system::system_error);
    EXPECT_TRUE(delegate.list().empty());
}

TEST(AsioSocketConnect, ClosedPortReportsTheSocketLayersText)
{
    RecordingDelegate delegate;
    AsioSocket socket(&delegate);
    // Nothing listens on this port, so the kernel refuses the attempt at once and the 1000 ms
    // limit plays no part.
    int port = uptest::freeLoopbackPort();
    EXPECT_FALSE(socket.connect("127.0.0.1", port, 1000ms));
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"disconnected:Connection refused"}));
}

TEST(AsioSocketConnect, UnansweredConnectEndsOnceWithOperationTimeOut)
{
    // A listener whose queue is full drops further connection attempts
    // without an answer.
    SilentListener listener(0);
    // On Linux a backlog of 0 still leaves room for one waiting connection. The first attempt
    // takes that place and the second makes sure the queue is full. Both stay open until the
    // checks are done, or the socket under test might get through.
    int first = connectRaw(listener.port);
    int second = connectRaw(listener.port);
    RecordingDelegate delegate;
    AsioSocket socket(&delegate);
    EXPECT_FALSE(socket.connect("127.0.0.1", listener.port, 300ms));
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"disconnected:operation time out"}));
    close(first);
    close(second);
}

TEST(AsioSocketConnect, ClosingANeverConnectedSocketReportsNothing)
{
    RecordingDelegate delegate;
    AsioSocket socket(&delegate);
    // Both ways of closing run before any connect(), so there is no connection or attempt whose
    // end could be reported.
    socket.cancelAndClose();
    socket.disconnect("");
    EXPECT_TRUE(delegate.list().empty());
    EXPECT_EQ(socket.remoteAddress(), "");
}

class AsioSocketPlain : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket = std::make_unique<AsioSocket>(&delegate);
        // Without a TLS context connect() is done once TCP is up. The kernel completes that from
        // the listener's queue, so a single thread can connect first and accept afterwards.
        ASSERT_TRUE(socket->connect("127.0.0.1", listener.port, 1000ms));
        peer = accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        // A test that closes the peer itself sets it to -1. Closing the old number again could hit
        // a descriptor that has been reused since.
        if (peer >= 0)
            close(peer);
    }
    SilentListener listener;
    RecordingDelegate delegate;
    // Declared after the delegate and so destroyed before it, which keeps the delegate pointer
    // valid for the socket's whole life.
    std::unique_ptr<AsioSocket> socket;
    int peer = -1;
};

TEST_F(AsioSocketPlain, ReadsWhatIsAvailableAndWrites)
{
    EXPECT_EQ(socket->bytesAvailable(), 0);
    ASSERT_EQ(::send(peer, "abcdef", 6, 0), 6);
    ASSERT_EQ(waitForAvailable(*socket, 6), 6);
    char buf[8] = {};
    EXPECT_EQ(socket->read(buf, 6, 1000ms), 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(socket->write("xyz", 3, 1000ms), 3);
    char got[3];
    // TCP may deliver the three bytes in pieces; MSG_WAITALL keeps recv from returning with the
    // first of them.
    ASSERT_EQ(recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), "xyz");
}

TEST_F(AsioSocketPlain, ReadPastItsDeadlineEndsTheConnectionWithOneReport)
{
    char buf[4];
    EXPECT_EQ(socket->read(buf, 4, 100ms), -1);
    EXPECT_FALSE(socket->isConnected());
    // The timed-out read has already closed and reported, so this second reason must not appear in
    // the list.
    socket->disconnect("again");
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"connected", "disconnected:operation time out"}));
}

TEST_F(AsioSocketPlain, PeerCloseIsNoticedAtOnce)
{
    ASSERT_EQ(::send(peer, "z", 1, 0), 1);
    close(peer);
    peer = -1;
    // Bytes sent before the close are still delivered first.
    ASSERT_EQ(waitForAvailable(*socket, 1), 1);
    // The close may already have arrived, but it stays hidden while a byte is unread. Showing it
    // earlier would let the owner disconnect and lose that byte.
    EXPECT_FALSE(socket->hasPendingFailure());
    char c;
    ASSERT_EQ(socket->read(&c, 1, 1000ms), 1);
    ASSERT_TRUE(waitForFailure(*socket));
    EXPECT_EQ(socket->pendingFailure(), "End of file");
    socket->disconnect(socket->pendingFailure());
    // Just two events: noticing the closed peer added none of its own before disconnect() was
    // called.
    EXPECT_EQ(delegate.list(), (std::vector<std::string>{"connected", "disconnected:End of file"}));
}

}  // namespace
