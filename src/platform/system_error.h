#pragma once
// Operating-system error numbers by meaning.
//
// The receiver transports were written against Windows error numbers; on
// Linux the same failures arrive as errno values. Code never compares raw
// numbers: both kinds are mapped to a SystemError, and the Windows number of
// a meaning is only produced where an error record stores it.
#include <string>

namespace lumacast::platform {

enum class SystemError {
  None,                 // no error
  WouldBlock,           // nothing ready on a non-blocking call
  InProgress,           // non-blocking connect still running
  Interrupted,          // call interrupted or stopped by the caller
  TimedOut,             // a time-out passed
  ConnectionRefused,    // peer refused the connection
  ConnectionReset,      // peer reset the connection
  ConnectionAborted,    // connection aborted locally
  NotConnected,         // socket not connected
  AlreadyConnected,     // socket already connected
  Shutdown,             // socket shut down for this direction
  HostUnreachable,
  NetworkUnreachable,
  NetworkDown,
  AddressInUse,
  AddressNotAvailable,
  AddressFamilyNotSupported,
  BadDescriptor,        // not a socket / closed handle
  InvalidArgument,
  TooManyOpenFiles,
  NoBufferSpace,
  MessageTooLong,
  AccessDenied,
  FileNotFound,
  PathNotFound,
  OutOfMemory,
  NotSupported,
  Other,                // an error without a meaning of its own here
};

// Meaning of an errno value (0 gives None, unknown values Other).
SystemError errorFromErrno(int err);
// errno value that stands for a meaning (0 for None, EIO for Other).
int errnoFromError(SystemError error);

// Meaning of a Windows error number (Win32 or Winsock), e.g. 5, 10060, 10061.
// Unknown numbers give Other.
SystemError errorFromWindowsNumber(int number);
// Windows number that stands for a meaning (0 for None, 0 for Other too).
int windowsNumberFromError(SystemError error);

// Short fixed name of a meaning ("TimedOut"), for logs and tests.
const char* errorName(SystemError error);

// The system's message text for a meaning (strerror wording), empty for
// None and Other.
std::string systemMessage(SystemError error);
// The system's message for a Windows error number, the stand-in for
// FormatMessage: empty when the number has no known meaning.
std::string systemMessageForWindowsNumber(int number);

}  // namespace lumacast::platform
