/*
 * Exercises SocketWrapper, ScopedSocket and the socket functions beneath them over real loopback
 * connections. A typical test makes a LoopbackPair, gives its client end to a wrapper, plays the
 * peer on the server end and checks the returned count together with lastSocketError. The pair and
 * the wrapper would both close the client end, so tests that close or hand over the wrapper's
 * socket also set pair.client to kInvalidSocket. Where a test depends on bytes having arrived, it
 * calls awaitQueued first, so short time-outs do not race with delivery.
 */
#include "foundation/socket_wrapper.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/scoped_socket.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;
using plat::SystemError;

namespace {

// F_GETFD fails on a closed number. The answer means something only while nothing has been opened
// since, because the kernel hands out freed numbers again.
bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A connected loopback TCP pair made through a real listener.
struct LoopbackPair {
  LoopbackPair() {
    std::uint16_t port = 0;
    // Port 0 lets the kernel choose a free port, which comes back through the last argument;
    // parallel runs do not collide.
    const int listener = plat::listenTcp("127.0.0.1", 0, 4, &port);
    // EXPECT rather than ASSERT, because the ASSERT macros return from the function and a
    // constructor does not allow that.
    EXPECT_NE(listener, plat::kInvalidSocket);
    client = plat::connectTcp("127.0.0.1", port, 5000);
    EXPECT_NE(client, plat::kInvalidSocket);
    // One thread is enough: the kernel completes the handshake into the listener's backlog, so the
    // connect above returns before this accept runs.
    server = plat::acceptSocket(listener, 5000);
    EXPECT_NE(server, plat::kInvalidSocket);
    plat::closeSocket(listener);
  }
  ~LoopbackPair() {
    // An end set to kInvalidSocket belongs to someone else or is closed already. Closing its
    // number again could hit an unrelated descriptor that has since received it.
    if (client != plat::kInvalidSocket) plat::closeSocket(client);
    if (server != plat::kInvalidSocket) plat::closeSocket(server);
  }
  void closeServer() {
    plat::closeSocket(server);
    server = plat::kInvalidSocket;
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(plat::socketSend(server, bytes.data(), bytes.size(), 0), static_cast<int>(bytes.size()));
  }
  // Waits until n bytes sit in the client's receive queue.
  void awaitQueued(int n) const {
    while (plat::bytesAvailable(client) < n) plat::sleepMs(1);
  }
  int client = plat::kInvalidSocket;
  int server = plat::kInvalidSocket;
};

TEST(SocketWrapperTest, ReceiveAllCollectsPartialReceives) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  std::thread peer([&] {
    // Ten bytes in four pieces (2 + 3 + 1 + 4) with pauses, so one receive call is unlikely to see
    // them all and RecvAll has to keep collecting.
    for (const char* piece : {"ab", "cde", "f", "ghij"}) {
      pair.send(piece);
      plat::sleepMs(10);
    }
  });
  char buffer[10] = {};
  EXPECT_EQ(wrapper.RecvAll(buffer, 10, 0, nullptr, 10000), 10);
  peer.join();
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, TimeOutReturnsPartialCountOrTimedOut) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  pair.send("xyz");
  pair.awaitQueued(3);
  char buffer[10] = {};
  // Three of ten bytes are there when the 30 ms run out, so the count so far is returned, not an
  // error.
  EXPECT_EQ(wrapper.Recv(buffer, 10, 0, 30), 3);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  // Nothing at all within the time-out is not "peer closed" (0) but an error
  // the caller can tell apart.
  EXPECT_EQ(wrapper.Recv(buffer, 10, 0, 30), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::TimedOut);
  // A time-out of 0 asks once without waiting and reports the same error.
  EXPECT_EQ(wrapper.Recv(buffer, 1, 0, 0), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::TimedOut);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, PeerCloseGivesZeroEvenAfterPartialReceive) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  pair.send("abc");
  pair.closeServer();
  char buffer[10] = {};
  // Unlike a time-out, the end of the stream outranks a partial result: three bytes arrive, yet
  // the answer is 0, not 3.
  EXPECT_EQ(wrapper.RecvAll(buffer, 10, 0, nullptr, 10000), 0);
  // The end is reported again, and the three bytes taken before are not offered a second time;
  // otherwise this would return 1.
  EXPECT_EQ(wrapper.RecvAll(buffer, 1, 0, nullptr, 10000), 0);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, PeekKeepsBytesForTheNextReceive) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  pair.send("0123456789");
  pair.awaitQueued(10);
  char buffer[16] = {};
  // The wrapper does the peeking itself: it takes four bytes off the socket and keeps them, so
  // later calls must look in its buffer first.
  ASSERT_EQ(wrapper.RecvAll(buffer, 4, MSG_PEEK, nullptr, 1000), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The peeked bytes were taken from the socket once.
  EXPECT_EQ(plat::bytesAvailable(pair.client), 6);
  ASSERT_EQ(wrapper.RecvAll(buffer, 4, MSG_PEEK, nullptr, 1000), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(wrapper.RecvAll(buffer, 2, 0, nullptr, 1000), 2);
  EXPECT_EQ(std::string(buffer, 2), "01");
  // Two peeked bytes are left: they come first, eight more from the socket.
  pair.send("ab");
  // Six bytes never left the socket and two are new, which makes eight; with the two kept in the
  // wrapper the next receive can fill all ten.
  pair.awaitQueued(8);
  ASSERT_EQ(wrapper.RecvAll(buffer, 10, 0, nullptr, 1000), 10);
  EXPECT_EQ(std::string(buffer, 10), "23456789ab");
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, ClearedKeepWaitingFlagEndsTheWait) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  std::atomic<bool> keepWaiting{true};
  pair.send("ab");
  pair.awaitQueued(2);
  std::thread stopper([&] {
    plat::sleepMs(20);
    keepWaiting = false;
  });
  char buffer[10] = {};
  // The flag is cleared after about 20 ms, far before the ten-minute limit. As with a time-out,
  // bytes already collected are returned as a count.
  EXPECT_EQ(wrapper.RecvAll(buffer, 10, 0, &keepWaiting, 600000), 2);
  stopper.join();
  // With the flag already cleared and nothing collected, the call gives an error of its own kind,
  // distinct from TimedOut.
  EXPECT_EQ(wrapper.RecvAll(buffer, 10, 0, &keepWaiting, 600000), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::Interrupted);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, CloseFromAnotherThreadWakesAWaitingReceive) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  // Given up before the threads start, since here the wrapper's Close is the one that closes the
  // descriptor.
  pair.client = plat::kInvalidSocket;
  // 99 is no possible result of a four-byte receive, so a receiver that never stored its result
  // fails the check below.
  std::atomic<int> result{99};
  std::thread receiver([&] {
    char buffer[4];
    result = wrapper.RecvAll(buffer, 4, 0, nullptr, 600000);
  });
  // Whether the receiver already waits or not, it must end long before its
  // ten-minute time-out.
  plat::sleepMs(20);
  EXPECT_EQ(wrapper.Close(), 0);
  receiver.join();
  // Either 0 or -1 will do: which one comes depends on whether the receive was already waiting
  // when the socket closed.
  EXPECT_LE(result.load(), 0);
  EXPECT_FALSE(wrapper.IsValid());
  // A second Close finds nothing to close and says so.
  EXPECT_EQ(wrapper.Close(), -1);
}

TEST(SocketWrapperTest, SendDeliversLargeBuffersWhole) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  std::string data(8 * 1024 * 1024, '\0');
  // The first term repeats every 256 bytes, so the second adds one every 2,048: byte 0 is 0 and
  // byte 2,048 is 1. Lost or swapped blocks therefore show up in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 11));
  std::string received;
  // The peer must read while Send runs; eight megabytes are more than the socket buffers normally
  // hold, and Send would wait for room.
  std::thread reader([&] {
    std::vector<char> chunk(65536);
    while (received.size() < data.size()) {
      const int n = plat::socketRecv(pair.server, chunk.data(), chunk.size(), 0);
      // Leaving on an end or an error lets the test fail on the comparison instead of looping for
      // ever.
      if (n <= 0) break;
      received.append(chunk.data(), static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(wrapper.Send(data.data(), static_cast<int>(data.size()), 0), static_cast<int>(data.size()));
  reader.join();
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
  EXPECT_TRUE(received == data);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

// Pieces larger than the socket takes at once (the send resumes inside a
// piece), an empty piece and a one-byte piece arrive as one stream in order.
TEST(SocketWrapperTest, SendPiecesDeliversThePiecesInOrder) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  std::string big(6 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + (i >> 9));
  const std::string head(46, 'h'), tail(42, 't');
  const plat::SendPiece pieces[] = {{head.data(), head.size()}, {nullptr, 0}, {big.data(), big.size()},
                                    {"!", 1}, {tail.data(), tail.size()}};
  // 46 + 6,291,456 + 1 + 42 = 6,291,545 bytes; the empty piece adds nothing and must not end the
  // send early.
  const std::string expected = head + big + "!" + tail;
  std::string received;
  std::thread reader([&] {
    std::vector<char> chunk(65536);
    while (received.size() < expected.size()) {
      const int n = plat::socketRecv(pair.server, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      received.append(chunk.data(), static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(wrapper.SendPieces(pieces, 5, 0), static_cast<int>(expected.size()));
  reader.join();
  EXPECT_TRUE(received == expected);
  // The array has only five pieces, so a count of 9 has to be refused before it is read.
  EXPECT_EQ(wrapper.SendPieces(pieces, 9, 0), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::InvalidArgument);
  // A null pointer is accepted only with length 0, as in the second piece above; with a length it
  // is an error.
  const plat::SendPiece missing[] = {{nullptr, 4}};
  EXPECT_EQ(wrapper.SendPieces(missing, 1, 0), -1);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
  EXPECT_EQ(wrapper.SendPieces(pieces, 1, 0), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::BadDescriptor);
}

// Fill takes what has arrived (no more than asked) for later receives,
// waits only while nothing is there, and tells a closed peer apart.
TEST(SocketWrapperTest, FillBuffersWhatArrivedForLaterReceives) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  // Nothing was sent yet, so a zero time-out fails at once and leaves the buffer empty.
  EXPECT_EQ(wrapper.Fill(16, 0), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::TimedOut);
  EXPECT_EQ(wrapper.Buffered(), 0u);
  std::thread late([&] {
    plat::sleepMs(50);
    pair.send("abcdefghij");
  });
  EXPECT_GT(wrapper.Fill(4, 10000), 0);  // woken by the bytes, not the time-out
  late.join();
  EXPECT_EQ(wrapper.Buffered(), 4u);
  // Four of the ten bytes are in the wrapper now, so six remain to be queued in the socket.
  pair.awaitQueued(6);
  EXPECT_EQ(wrapper.Fill(64, 0), 4);  // buffered bytes first: nothing more is read
  char buffer[10] = {};
  // Joins both sources in order: four buffered bytes, then six from the socket.
  ASSERT_EQ(wrapper.Recv(buffer, 10, 0, 1000), 10);
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
  EXPECT_EQ(wrapper.Buffered(), 0u);
  pair.closeServer();
  // With the buffer empty and the peer gone the result is 0, where a mere lack of data gave -1.
  EXPECT_EQ(wrapper.Fill(16, 1000), 0);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, SendToClosedPeerFailsWithoutSignal) {
  LoopbackPair pair;
  SocketWrapper wrapper(pair.client);
  pair.closeServer();
  const std::string data(65536, 'x');
  int result = 0;
  // The first sends may still be accepted; once the reset arrives, -1 (and
  // no SIGPIPE ends the process).
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = wrapper.Send(data.data(), static_cast<int>(data.size()), 0);
    if (result >= 0) plat::sleepMs(2);
  }
  EXPECT_EQ(result, -1);
  // The kernel may report a reset or a broken pipe here; both map to this meaning.
  EXPECT_EQ(plat::lastSocketError(), SystemError::ConnectionReset);
  wrapper.Close();
  pair.client = plat::kInvalidSocket;
}

TEST(SocketWrapperTest, AttachClosesTheOldSocketAndForgetsPeekedBytes) {
  LoopbackPair first, second;
  SocketWrapper wrapper(first.client);
  first.send("old");
  first.awaitQueued(3);
  char buffer[8] = {};
  ASSERT_EQ(wrapper.RecvAll(buffer, 3, MSG_PEEK, nullptr, 1000), 3);
  // The number is kept for the check after Attach, while the pair gives up its ownership.
  const int oldSocket = first.client;
  first.client = plat::kInvalidSocket;
  wrapper.Attach(second.client);
  second.client = plat::kInvalidSocket;
  EXPECT_FALSE(isOpenDescriptor(oldSocket));
  second.send("new");
  // Had the peeked bytes survived the change of socket, this would return "old" without touching
  // the new connection.
  ASSERT_EQ(wrapper.RecvAll(buffer, 3, 0, nullptr, 5000), 3);
  EXPECT_EQ(std::string(buffer, 3), "new");
  EXPECT_EQ(wrapper.Close(), 0);
}

TEST(SocketWrapperTest, BadArgumentsAndClosedWrapper) {
  SocketWrapper wrapper;
  char buffer[4];
  EXPECT_EQ(wrapper.Recv(buffer, 4, 0, 10), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::BadDescriptor);
  EXPECT_EQ(wrapper.Send(buffer, 4, 0), -1);
  // The length is checked before the socket: a negative one is InvalidArgument even on a closed
  // wrapper, and a zero one succeeds with 0.
  EXPECT_EQ(wrapper.Recv(buffer, -1, 0, 10), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::InvalidArgument);
  EXPECT_EQ(wrapper.Recv(buffer, 0, 0, 10), 0);
  EXPECT_EQ(wrapper.Send(buffer, 0, 0), 0);
}

TEST(ScopedSocketTest, ClosesUnlessReleased) {
  const int kept = plat::openTcpSocket();
  const int dropped = plat::openTcpSocket();
  const int moved = plat::openTcpSocket();
  {
    ScopedSocket keep(kept);
    ScopedSocket drop(dropped);
    EXPECT_EQ(keep.Release(), kept);
    ScopedSocket source(moved);
    // The move must empty source; otherwise both objects would close the same number at the end of
    // the block.
    ScopedSocket target(std::move(source));
    EXPECT_EQ(target.Get(), moved);
  }
  EXPECT_TRUE(isOpenDescriptor(kept));
  EXPECT_FALSE(isOpenDescriptor(dropped));
  EXPECT_FALSE(isOpenDescriptor(moved));
  // Release handed the descriptor back, so closing it is up to the test.
  plat::closeSocket(kept);
}

TEST(PlatformSocketTest, RefusedConnectNeverCountsAsConnected) {
  std::uint16_t port = 0;
  // Listening and closing again yields a port number that was free a moment ago, so a connect to
  // it should be refused.
  const int listener = plat::listenTcp("127.0.0.1", 0, 1, &port);
  ASSERT_NE(listener, plat::kInvalidSocket);
  plat::closeSocket(listener);  // nothing listens on the port now

  EXPECT_EQ(plat::connectTcp("127.0.0.1", port, 5000), plat::kInvalidSocket);
  EXPECT_EQ(plat::lastSocketError(), SystemError::ConnectionRefused);

  const int s = plat::openTcpSocket();
  sockaddr_storage address{};
  socklen_t length = 0;
  ASSERT_TRUE(plat::makeAddress("127.0.0.1", port, &address, &length));
  EXPECT_FALSE(plat::connectSocket(s, reinterpret_cast<sockaddr*>(&address), length, 5000));
  EXPECT_EQ(plat::lastSocketError(), SystemError::ConnectionRefused);
  // A socket whose connect was refused has no peer. The null outputs show that a caller may ask
  // only whether it is connected.
  EXPECT_FALSE(plat::peerAddress(s, nullptr, nullptr));
  plat::closeSocket(s);

  // Text that is not a numeric address is an argument error, not a failed connection.
  EXPECT_EQ(plat::connectTcp("not-an-address", port, 100), plat::kInvalidSocket);
  EXPECT_EQ(plat::lastSocketError(), SystemError::InvalidArgument);
}

TEST(PlatformSocketTest, ConnectRestoresBlockingModeAndReportsEndpoints) {
  LoopbackPair pair;
  // Later users of the descriptor expect blocking calls, so no O_NONBLOCK may be left over from a
  // connect with a time-out.
  EXPECT_EQ(::fcntl(pair.client, F_GETFL) & O_NONBLOCK, 0);
  std::string host;
  std::uint16_t serverPort = 0, peerPort = 0;
  ASSERT_TRUE(plat::localAddress(pair.server, &host, &serverPort));
  EXPECT_EQ(host, "127.0.0.1");
  ASSERT_TRUE(plat::peerAddress(pair.client, &host, &peerPort));
  EXPECT_EQ(peerPort, serverPort);
  // A connected socket is not a listener, so accepting on it must fail.
  EXPECT_EQ(plat::acceptSocket(pair.client, 0), plat::kInvalidSocket);
}

TEST(PlatformSocketTest, WaitSocketReportsReadinessAndTimeOut) {
  LoopbackPair pair;
  unsigned ready = 0;
  EXPECT_EQ(plat::waitSocket(pair.client, plat::kWaitReadable, 0, &ready), 0);
  EXPECT_EQ(plat::lastSocketError(), SystemError::TimedOut);
  EXPECT_EQ(plat::waitSocket(pair.client, plat::kWaitReadable | plat::kWaitWritable, 1000, &ready), 1);
  // Both conditions were asked for, but only the one that holds is reported: the send buffer has
  // room and nothing has arrived.
  EXPECT_EQ(ready, static_cast<unsigned>(plat::kWaitWritable));
  pair.send("z");
  EXPECT_EQ(plat::waitSocket(pair.client, plat::kWaitReadable, 5000, &ready), 1);
  EXPECT_EQ(ready, static_cast<unsigned>(plat::kWaitReadable));
  // poll() skips negative descriptors and would report a plain time-out, so a bad number needs its
  // own check.
  EXPECT_EQ(plat::waitSocket(-1, plat::kWaitReadable, 0), -1);
  EXPECT_EQ(plat::lastSocketError(), SystemError::BadDescriptor);
}

// select() cannot watch descriptors of 1,024 and above; poll() can.
TEST(PlatformSocketTest, WorksWithMoreThan1024Descriptors) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  const rlim_t wanted = 1400;
  // Without privileges a process can raise its soft limit only up to the hard one, so a lower hard
  // limit leaves nothing to test.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
    GTEST_SKIP() << "hard RLIMIT_NOFILE " << limit.rlim_max << " is below " << wanted;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  std::vector<int> fillers;
  // open() returns the lowest free number, so once 1,100 is reached the numbers below are taken
  // and the sockets opened next lie above 1,024.
  while (fillers.empty() || fillers.back() < 1100) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  {
    LoopbackPair pair;
    EXPECT_GT(pair.client, 1024);
    EXPECT_GT(pair.server, 1024);
    SocketWrapper wrapper(pair.client);
    char buffer[5] = {};
    // An empty wait must end in a normal time-out at these numbers too, before data is sent both
    // ways.
    EXPECT_EQ(wrapper.Recv(buffer, 5, 0, 10), -1);
    EXPECT_EQ(plat::lastSocketError(), SystemError::TimedOut);
    EXPECT_EQ(wrapper.Send("hello", 5, 0), 5);
    char echo[5] = {};
    SocketWrapper serverSide(pair.server);
    EXPECT_EQ(serverSide.Recv(echo, 5, 0, 5000), 5);
    EXPECT_EQ(serverSide.Send(echo, 5, 0), 5);
    EXPECT_EQ(wrapper.Recv(buffer, 5, 0, 5000), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
  }
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
