#pragma once
// The receiver-SDK result codes the unified-protocol generation client and
// send stream report (the error record's message table gives their texts).
namespace Lumacast2 {

constexpr int kCreateFailed = -6527004;    // "Failed to init object: %s"
constexpr int kBusy = -6527007;            // "System is busy now. Please retry later!"
constexpr int kRejected = -6527009;        // "Connection rejected by receiver!"
constexpr int kConnectFailed = -6527010;   // "Connection Failed!"
constexpr int kNotImplemented = -6527011;  // "This function is not implemented!"
constexpr int kSendTimedOut = -6527012;    // a frame found no credit in its time
constexpr int kTooBig = -6527014;          // a frame more than a media message carries
constexpr int kLoginRejected = -6528301;   // the receiver rejected the log-in
constexpr int kCompositionFull = -6529002; // "Composition is full!"
constexpr int kUpdateInProgress = -6529004;
constexpr int kUserLocked = -6529005;

// Level of the clients' routine log lines (Logger::LEVEL_INFO).
constexpr int kRoutineLogLevel = 600;

} // namespace Lumacast2
