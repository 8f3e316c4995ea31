// Keep-alive, silent-peer detection, the authentication deadline, resume and
// the end of a session, all on the virtual clock.
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/support/recording_module.h"
#include "unifiedprotocol/support/session_hosts.h"
#include "unifiedprotocol/support/session_pair.h"

#include <gtest/gtest.h>

namespace unifiedprotocol::test {
namespace {

// The length is given explicitly because the bytes include zeros; built from the literal alone,
// the string would end at the first of them.
const std::string kKeepAlive("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);

size_t countKeepAlives(const std::string& bytes)
{
    size_t count = 0;
    // The search resumes 16 bytes after each match, so one packet is not counted twice through
    // overlapping matches.
    for (size_t at = bytes.find(kKeepAlive); at != std::string::npos; at = bytes.find(kKeepAlive, at + 16))
        ++count;
    return count;
}

// Lets the server's bytes reach the client only when asked: a silent peer.
void runServerOnly(SessionPair& pair, uint32_t milliseconds)
{
    // Time moves in 100 ms steps with a pump after each, so timers fire in between. A duration
    // that is no multiple of 100 is rounded up.
    for (uint32_t t = 0; t < milliseconds; t += 100) {
        pair.platform.advance(100);
        pumpUntilIdle({pair.serverEnd});
    }
}

TEST(LivenessTest, KeepAlivesOnlyWhenConnected)
{
    SessionPair pair;
    pair.open();
    pair.authenticate();
    pair.run(4000);
    // Checks every 2 s give two per side in 4 s, and both sides log to the one shared platform,
    // hence 4. Before CONNECTED a check only logs and writes no packet.
    EXPECT_EQ(pair.platform.countLog("Not connected: Not checking if connection is still alive."), 4u);
    EXPECT_EQ(countKeepAlives(pair.clientEnd->written()), 0u);

    pair.connect();
    // Marks the end of the handshake bytes, so that only what is written from here on is searched.
    const size_t before = pair.clientEnd->written().size();
    pair.run(10000);
    // 10 s at one check every 2 s gives five packets.
    EXPECT_EQ(countKeepAlives(pair.clientEnd->written().substr(before)), 5u);
    EXPECT_EQ(pair.platform.countLog("No alive messages"), 0u);
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
}

TEST(LivenessTest, SilentPeerIsDetectedAfterTwoMisses)
{
    SessionPair pair;
    pair.establish();
    // Drops what the handshake logged, so the counts below start from zero.
    pair.platform.clearLog();
    // Checks run every 2 s from AUTHENTICATION_VERIFIED; the last packet came
    // with the connect result at t = 0. The first check more than 5 s after it
    // (t = 6 s) is a miss; the first check more than 5 s after that (t = 12 s)
    // closes the channel.
    runServerOnly(pair, 5900);
    EXPECT_EQ(pair.platform.countLog("No alive messages for more than 5000 milli-seconds!"), 0u);
    runServerOnly(pair, 100);
    EXPECT_EQ(pair.platform.countLog("No alive messages for more than 5000 milli-seconds!"), 1u);
    // A single miss is only logged; the channel stays open until the second one in a row.
    EXPECT_TRUE(pair.clientEnd->isOpen());
    runServerOnly(pair, 5900);
    EXPECT_TRUE(pair.clientEnd->isOpen());
    runServerOnly(pair, 100);
    EXPECT_EQ(pair.platform.countLog("KEEPALIVE_TIMEOUT_TRESHOLD; channel will now disconnect!!"), 1u);
    EXPECT_FALSE(pair.clientEnd->isOpen());
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.clientListener.count("channelDisconnected"), 1u);
    // An id of 0 stands for a timer that is not running.
    EXPECT_EQ(pair.client->getKeepAliveTimerId(), 0);
}

TEST(LivenessTest, OnePacketBetweenMissesResetsTheCount)
{
    SessionPair pair;
    pair.establish();
    runServerOnly(pair, 6000);
    EXPECT_EQ(pair.platform.countLog("No alive messages"), 1u);
    // One packet reaches the client.
    pair.pump();
    EXPECT_TRUE(pair.platform.hasLog("packetReceived: KEEPALIVE_TIMEOUT_TRESHOLD reset to zero!"));
    // The packet arrived at t = 6 s, so the checks at 8 s and 10 s pass and the one at 12 s is a
    // miss. It counts as the first again, which is why the channel stays open although two misses
    // have been logged in total.
    runServerOnly(pair, 6000);
    EXPECT_TRUE(pair.clientEnd->isOpen());
    EXPECT_EQ(pair.platform.countLog("No alive messages"), 2u);
    // The check at t = 18 s is the second miss without a packet in between, and it closes the
    // channel.
    runServerOnly(pair, 6000);
    EXPECT_FALSE(pair.clientEnd->isOpen());
}

TEST(LivenessTest, TickWrapCausesNoFalseMiss)
{
    // The tick wraps about 4 s after the session starts.
    SessionPair pair(0xFFFFF000u);
    // 0x1000 ticks, 4096 ms, remain before the wrap. Elapsed time has to come out right across it:
    // a plain comparison of the two ticks would see a huge gap or a negative one.
    pair.establish();
    pair.run(30000);
    EXPECT_EQ(pair.platform.countLog("No alive messages"), 0u);
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
    // Proves that the wrap took place during the run; otherwise the test would pass without having
    // tried it.
    EXPECT_LT(pair.platform.getTickCount(), 0xFFFFF000u);
}

TEST(LivenessTest, SilentPeerIsDetectedWhenTheTickStartsAtZero)
{
    // A tick of 0 at the start of the keep-alive and at the last packet is a
    // tick like any other: the silence is measured from it.
    SessionPair pair(0);
    pair.establish();
    // Establishing the session takes no virtual time, so the last packet really carries tick 0.
    // Without this the test could miss the case it is meant for.
    ASSERT_EQ(pair.platform.getTickCount(), 0u);
    runServerOnly(pair, 12000);
    // The misses fall at 6 s and 12 s, the same times as with any other starting tick.
    EXPECT_EQ(pair.platform.countLog("No alive messages for more than 5000 milli-seconds!"), 2u);
    EXPECT_FALSE(pair.clientEnd->isOpen());
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
}

TEST(LivenessTest, AuthenticationDeadlineClosesTheChannel)
{
    SessionPair pair;
    pair.open();
    // The deadline is 120 s after opening: 119.9 s pass here without effect, and the 100 ms
    // further down complete it.
    pair.run(119900);
    EXPECT_TRUE(pair.clientEnd->isOpen());
    EXPECT_EQ(pair.client->getStateName(), "CHANNEL_ESTABLISHED");
    pair.run(100);
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::timerEvent] authentication timer has expired."));
    EXPECT_FALSE(pair.clientEnd->isOpen());
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.server->getStateName(), "COMPLETED");
    // The listener hears of the lost channel only; the expired deadline has no event of its own
    // here.
    EXPECT_EQ(pair.clientListener.joined(), "channelConnected,channelDisconnected");
    EXPECT_EQ(pair.client->getAuthenticationTimerId(), 0);
}

TEST(LivenessTest, VerifiedAuthenticationStopsTheDeadline)
{
    SessionPair pair;
    pair.open();
    pair.authenticate();
    EXPECT_EQ(pair.client->getAuthenticationTimerId(), 0);
    pair.connect();
    // 130 s goes beyond the 120 s deadline, so a timer still running would have fired.
    pair.run(130000, 1000);
    EXPECT_FALSE(pair.platform.hasLog("authentication timer has expired"));
    EXPECT_EQ(pair.client->getStateName(), "CONNECTED");
}

// Gives the client both halves of the agreement to resume: its own capability and the one
// announced by its peer. Call it on an established session, since the base module must exist. A
// failed ASSERT leaves only this helper, not the calling test.
void allowResume(SessionPair& pair)
{
    CapsNotificationParams caps;
    caps.canResumeSession = true;
    ASSERT_NE(pair.client->getBaseModule(), nullptr);
    // Announcing capabilities needs a listener; this one outlives every pair.
    static BaseEvents listener;
    pair.client->getBaseModule()->setEventListener(&listener);
    pair.client->getBaseModule()->setCapability(caps);
    // The notification is built by hand and sent through the server's Protocol, so the server's
    // own base module is not configured for resuming.
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod("base.capsNotification");
    Json::Value params(Json::objectValue);
    params["canResumeSession"] = true;
    params["canShowMessages"] = false;
    notification.setParams(params);
    pair.server->sendResponseMessage(notification);
    pair.pump();
    ASSERT_TRUE(pair.client->getBaseModule()->getRemoteCapabilities().canResumeSession);
}

TEST(LivenessTest, LostChannelResumesOnceThenTimesOut)
{
    SessionPair pair;
    pair.establish();
    allowResume(pair);
    // Closing the server's end makes the client see a loss it did not ask for, unlike a
    // disconnect.
    pair.serverChannel->close();
    pair.pump();
    EXPECT_EQ(pair.client->getStateName(), "RESUME_SESSION");
    EXPECT_EQ(pair.clientListener.count("resumeSessionStarted"), 1u);
    EXPECT_EQ(pair.clientListener.lastChannel, pair.clientChannel.get());
    EXPECT_EQ(pair.client->getResumeCounter(), 0u);
    const int32_t resumeTimer = pair.client->getResumeSessionTimerId();
    ASSERT_GT(resumeTimer, 0);
    // Stays false if the platform holds no timer with this id, so a missing registration fails the
    // test as well.
    bool oneShot15s = false;
    for (const auto& timer : pair.platform.timers())
        if (timer.id == resumeTimer)
            oneShot15s = timer.oneShot && timer.intervalMs == 15000;
    EXPECT_TRUE(oneShot15s);
    // The base module survives the wait for a resume.
    EXPECT_NE(pair.client->getBaseModule(), nullptr);

    // 14.9 s and then 100 ms more bring the wait to exactly the 15 s of the timer, showing that it
    // ends neither early nor late.
    pair.run(14900);
    EXPECT_EQ(pair.client->getStateName(), "RESUME_SESSION");
    pair.run(100);
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.clientListener.count("resumeSessionClosed"), 1u);
    EXPECT_EQ(pair.client->getBaseModule(), nullptr);
    // The end of the session also resets the negotiated version to its default.
    EXPECT_EQ(pair.client->getNegotiatedVersion(), Version());
}

TEST(LivenessTest, LostChannelWithoutResumeEndsTheSession)
{
    SessionPair pair;
    pair.establish();
    // The module leaves a request unanswered, to show what becomes of pending requests when the
    // channel is lost.
    RecordingModule module(&pair.platform, pair.client.get());
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod("vantaboard.x");
    pair.client->sendRequestMessage(request, &module, nullptr);
    pair.serverChannel->close();
    pair.pump();
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.clientListener.count("channelDisconnected"), 1u);
    EXPECT_EQ(pair.client->getBaseModule(), nullptr);
    EXPECT_EQ(pair.client->getPendingRequestCount(), 0u);
    // The pending request is dropped without a response being made up for it, so a module cannot
    // count on hearing back after a loss.
    EXPECT_TRUE(module.responses.empty());
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::decideOnResume]: unable to resume"));
}

TEST(LivenessTest, LossBeforeConnectedNeverResumes)
{
    SessionPair pair;
    // The channel is open but nobody has authenticated, so there is no session to resume.
    pair.open();
    pair.serverChannel->close();
    pair.pump();
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.client->getResumeCounter(), 0u);
}

TEST(LivenessTest, FailingResumeTimerEndsTheSession)
{
    SessionPair pair;
    pair.establish();
    allowResume(pair);
    // Set only after the session is up, so that its own timers were registered normally and the
    // failure hits the resume timer.
    pair.platform.setTimerRegistrationFails(true);
    pair.serverChannel->close();
    pair.pump();
    // The failed registration is caught inside decideOnResume, and the session then ends as it
    // does without resume.
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::decideOnResume]: exception handled"));
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.clientListener.count("channelDisconnected"), 1u);
}

TEST(LivenessTest, ModuleTimersReachTheirModule)
{
    SessionPair pair;
    pair.establish();
    RecordingModule module(&pair.platform, pair.client.get());
    // The third argument ties the timer to the module. It is passed as a Module pointer, the same
    // form that is handed to timerEvent below.
    const int32_t id = pair.platform.registerTimer(pair.client.get(), 1000, static_cast<Module*>(&module), false);
    pair.platform.advance(1000);
    ASSERT_EQ(module.timerIds.size(), 1u);
    EXPECT_EQ(module.timerIds[0], id);
    // A module timer is not taken for a protocol timer even with the same id.
    const size_t checks = pair.platform.countLog("Checking if connection is still alive.");
    // Called directly with the keep-alive timer's id but the module as context: the context
    // decides who gets the event, so the count of keep-alive checks must not move.
    pair.client->timerEvent(pair.client->getKeepAliveTimerId(), static_cast<Module*>(&module));
    EXPECT_EQ(module.timerIds.size(), 2u);
    EXPECT_EQ(pair.platform.countLog("Checking if connection is still alive."), checks);
    // The module is destroyed before the pair, so its timer must be gone by then.
    pair.platform.unregisterTimer(id);
}

TEST(LivenessTest, DisconnectExchangeEndsBothSides)
{
    SessionPair pair;
    pair.establish();
    pair.client->disconnect();
    // The call only starts the exchange; the state moves on once the peer's answer has been
    // pumped.
    EXPECT_EQ(pair.client->getStateName(), "DISCONNECTING");
    pair.pump();
    for (auto* listener : {&pair.clientListener, &pair.serverListener}) {
        EXPECT_EQ(listener->count("disconnected"), 1u);
        EXPECT_EQ(listener->count("channelDisconnected"), 1u);
    }
    EXPECT_EQ(pair.client->getStateName(), "COMPLETED");
    EXPECT_EQ(pair.server->getStateName(), "COMPLETED");
    EXPECT_TRUE(pair.platform.hasLog("[Protocol::disconnect] Invalid state: DISCONNECTED to send message."));
    EXPECT_EQ(pair.client->getPacketChannel(), nullptr);
    // No protocol timer is left running.
    for (const auto& timer : pair.platform.timers())
        EXPECT_TRUE(timer.listener != pair.client.get() && timer.listener != pair.server.get());
}

} // namespace
} // namespace unifiedprotocol::test

namespace unifiedprotocol::test {
namespace {

TEST(LivenessTest, DestroyedProtocolLeavesNoTimerBehind)
{
    SessionPair pair;
    pair.open();
    ASSERT_GT(pair.client->getAuthenticationTimerId(), 0);
    // The address is taken while the object lives and kept as a number, so nothing reads a
    // dangling pointer after the reset. The cast to the listener base comes first because a base
    // part may have another address than the whole object.
    const auto client = reinterpret_cast<uintptr_t>(static_cast<PlatformEventListener*>(pair.client.get()));
    pair.client.reset();
    for (const auto& timer : pair.platform.timers())
        EXPECT_NE(reinterpret_cast<uintptr_t>(timer.listener), client);
    // 200 s is well past the 120 s deadline: a timer left behind would call into the destroyed
    // client here.
    pair.platform.advance(200000);
}

} // namespace
} // namespace unifiedprotocol::test
