#pragma once
// The codes that travel between the engine and the controller in the
// engine's signals. They are 4-byte enumerations registered as meta types
// under these exact names ("LoginResultCode", ...) before any engine object
// exists, so that they pass through queued connections.
#include <QMetaType>

// Outcome of a login (the signal loginResult).
enum LoginResultCode : int {
  LOGIN_SUCCESS = 101,
  // The receiver refused the login (a wrong code included).
  LOGIN_FAILED = 102,
  // A code of digits is needed and none was given.
  LOGIN_CODE_REQUIRED = 103,
  // As 103, with letters, digits and ! ? # in the code.
  LOGIN_ALPHANUMERIC_CODE_REQUIRED = 104,
  // No connection to the receiver could be made.
  LOGIN_CONNECT_FAILED = 105,
  // The sender property, the receiver's records or a host name look-up failed.
  LOGIN_PREPARE_FAILED = 106,
};

// Outcome of a mirroring start (the signal mirrorResult, carried as int
// beside the SDK's negative error codes).
enum MirrorResultCode : int {
  MIRROR_STARTED = 201,
  MIRROR_NOT_CONNECTED = 202,
};

// The SDK's error codes the controller acts on when they come in mirrorResult.
constexpr int kMirrorCompositionFull = -6529002;
constexpr int kMirrorConferenceMode = -6528316;
// The SDK's code for a screen capture that cannot be opened: a start (or a
// receiver's new parameters) that cannot capture the screen ends with it.
constexpr int kMirrorCaptureFailed = -6528201;

// The argument of keyDown; the system defines and sends no value.
enum HardwareKeyCode : int {};

Q_DECLARE_METATYPE(LoginResultCode)
Q_DECLARE_METATYPE(MirrorResultCode)
Q_DECLARE_METATYPE(HardwareKeyCode)

// Registers the three codes under their names, and the pointer types the
// engine's signals carry ("Device*", "QImage*"). Safe to call again, from
// any thread.
void registerEngineMetaTypes();
