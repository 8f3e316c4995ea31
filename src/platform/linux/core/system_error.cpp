#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace lumacast::platform {
namespace {

struct ErrnoRow {
  int err;
  SystemError meaning;
};

// First row of a meaning is the errno that stands for it.
constexpr ErrnoRow kErrnoRows[] = {
    {EWOULDBLOCK, SystemError::WouldBlock},
    {EAGAIN, SystemError::WouldBlock},
    {EINPROGRESS, SystemError::InProgress},
    {EALREADY, SystemError::InProgress},
    {EINTR, SystemError::Interrupted},
    {ETIMEDOUT, SystemError::TimedOut},
    {ECONNREFUSED, SystemError::ConnectionRefused},
    {ECONNRESET, SystemError::ConnectionReset},
    {EPIPE, SystemError::ConnectionReset},
    {ENETRESET, SystemError::ConnectionReset},
    {ECONNABORTED, SystemError::ConnectionAborted},
    {ENOTCONN, SystemError::NotConnected},
    {EISCONN, SystemError::AlreadyConnected},
    {ESHUTDOWN, SystemError::Shutdown},
    {EHOSTUNREACH, SystemError::HostUnreachable},
    {EHOSTDOWN, SystemError::HostUnreachable},
    {ENETUNREACH, SystemError::NetworkUnreachable},
    {ENETDOWN, SystemError::NetworkDown},
    {EADDRINUSE, SystemError::AddressInUse},
    {EADDRNOTAVAIL, SystemError::AddressNotAvailable},
    {EAFNOSUPPORT, SystemError::AddressFamilyNotSupported},
    {EPFNOSUPPORT, SystemError::AddressFamilyNotSupported},
    {EBADF, SystemError::BadDescriptor},
    {ENOTSOCK, SystemError::BadDescriptor},
    {EINVAL, SystemError::InvalidArgument},
    {EFAULT, SystemError::InvalidArgument},
    {EDESTADDRREQ, SystemError::InvalidArgument},
    {EMFILE, SystemError::TooManyOpenFiles},
    {ENFILE, SystemError::TooManyOpenFiles},
    {ENOBUFS, SystemError::NoBufferSpace},
    {EMSGSIZE, SystemError::MessageTooLong},
    {EACCES, SystemError::AccessDenied},
    {EPERM, SystemError::AccessDenied},
    {ENOENT, SystemError::FileNotFound},
    {ENOTDIR, SystemError::PathNotFound},
    {ENOMEM, SystemError::OutOfMemory},
    {EOPNOTSUPP, SystemError::NotSupported},
    {ENOPROTOOPT, SystemError::NotSupported},
    {EPROTONOSUPPORT, SystemError::NotSupported},
    {ESOCKTNOSUPPORT, SystemError::NotSupported},
    {EPROTOTYPE, SystemError::NotSupported},
};

struct WindowsRow {
  int number;
  SystemError meaning;
};

// Win32 and Winsock numbers; first row of a meaning is the one reported.
constexpr WindowsRow kWindowsRows[] = {
    {10035, SystemError::WouldBlock},          // WSAEWOULDBLOCK
    {10036, SystemError::InProgress},          // WSAEINPROGRESS
    {10037, SystemError::InProgress},          // WSAEALREADY
    {10004, SystemError::Interrupted},         // WSAEINTR
    {995, SystemError::Interrupted},           // ERROR_OPERATION_ABORTED
    {10060, SystemError::TimedOut},            // WSAETIMEDOUT
    {1460, SystemError::TimedOut},             // ERROR_TIMEOUT
    {258, SystemError::TimedOut},              // WAIT_TIMEOUT
    {10061, SystemError::ConnectionRefused},   // WSAECONNREFUSED
    {1225, SystemError::ConnectionRefused},    // ERROR_CONNECTION_REFUSED
    {10054, SystemError::ConnectionReset},     // WSAECONNRESET
    {10052, SystemError::ConnectionReset},     // WSAENETRESET
    {10053, SystemError::ConnectionAborted},   // WSAECONNABORTED
    {1236, SystemError::ConnectionAborted},    // ERROR_CONNECTION_ABORTED
    {10057, SystemError::NotConnected},        // WSAENOTCONN
    {10056, SystemError::AlreadyConnected},    // WSAEISCONN
    {10058, SystemError::Shutdown},            // WSAESHUTDOWN
    {10065, SystemError::HostUnreachable},     // WSAEHOSTUNREACH
    {10064, SystemError::HostUnreachable},     // WSAEHOSTDOWN
    {10051, SystemError::NetworkUnreachable},  // WSAENETUNREACH
    {10050, SystemError::NetworkDown},         // WSAENETDOWN
    {10048, SystemError::AddressInUse},        // WSAEADDRINUSE
    {10049, SystemError::AddressNotAvailable}, // WSAEADDRNOTAVAIL
    {10047, SystemError::AddressFamilyNotSupported},  // WSAEAFNOSUPPORT
    {10046, SystemError::AddressFamilyNotSupported},  // WSAEPFNOSUPPORT
    {10038, SystemError::BadDescriptor},       // WSAENOTSOCK
    {10009, SystemError::BadDescriptor},       // WSAEBADF
    {6, SystemError::BadDescriptor},           // ERROR_INVALID_HANDLE
    {10022, SystemError::InvalidArgument},     // WSAEINVAL
    {87, SystemError::InvalidArgument},        // ERROR_INVALID_PARAMETER
    {10014, SystemError::InvalidArgument},     // WSAEFAULT
    {10039, SystemError::InvalidArgument},     // WSAEDESTADDRREQ
    {1, SystemError::InvalidArgument},         // ERROR_INVALID_FUNCTION (a host that is no address)
    {10024, SystemError::TooManyOpenFiles},    // WSAEMFILE
    {4, SystemError::TooManyOpenFiles},        // ERROR_TOO_MANY_OPEN_FILES
    {10055, SystemError::NoBufferSpace},       // WSAENOBUFS
    {10040, SystemError::MessageTooLong},      // WSAEMSGSIZE
    {5, SystemError::AccessDenied},            // ERROR_ACCESS_DENIED
    {10013, SystemError::AccessDenied},        // WSAEACCES
    {2, SystemError::FileNotFound},            // ERROR_FILE_NOT_FOUND
    {3, SystemError::PathNotFound},            // ERROR_PATH_NOT_FOUND
    {8, SystemError::OutOfMemory},             // ERROR_NOT_ENOUGH_MEMORY
    {14, SystemError::OutOfMemory},            // ERROR_OUTOFMEMORY
    {50, SystemError::NotSupported},           // ERROR_NOT_SUPPORTED
    {10045, SystemError::NotSupported},        // WSAEOPNOTSUPP
    {10042, SystemError::NotSupported},        // WSAENOPROTOOPT
    {10043, SystemError::NotSupported},        // WSAEPROTONOSUPPORT
    {10044, SystemError::NotSupported},        // WSAESOCKTNOSUPPORT
    {10041, SystemError::NotSupported},        // WSAEPROTOTYPE
};

struct NameRow {
  SystemError meaning;
  const char* name;
};

constexpr NameRow kNames[] = {
    {SystemError::None, "None"},
    {SystemError::WouldBlock, "WouldBlock"},
    {SystemError::InProgress, "InProgress"},
    {SystemError::Interrupted, "Interrupted"},
    {SystemError::TimedOut, "TimedOut"},
    {SystemError::ConnectionRefused, "ConnectionRefused"},
    {SystemError::ConnectionReset, "ConnectionReset"},
    {SystemError::ConnectionAborted, "ConnectionAborted"},
    {SystemError::NotConnected, "NotConnected"},
    {SystemError::AlreadyConnected, "AlreadyConnected"},
    {SystemError::Shutdown, "Shutdown"},
    {SystemError::HostUnreachable, "HostUnreachable"},
    {SystemError::NetworkUnreachable, "NetworkUnreachable"},
    {SystemError::NetworkDown, "NetworkDown"},
    {SystemError::AddressInUse, "AddressInUse"},
    {SystemError::AddressNotAvailable, "AddressNotAvailable"},
    {SystemError::AddressFamilyNotSupported, "AddressFamilyNotSupported"},
    {SystemError::BadDescriptor, "BadDescriptor"},
    {SystemError::InvalidArgument, "InvalidArgument"},
    {SystemError::TooManyOpenFiles, "TooManyOpenFiles"},
    {SystemError::NoBufferSpace, "NoBufferSpace"},
    {SystemError::MessageTooLong, "MessageTooLong"},
    {SystemError::AccessDenied, "AccessDenied"},
    {SystemError::FileNotFound, "FileNotFound"},
    {SystemError::PathNotFound, "PathNotFound"},
    {SystemError::OutOfMemory, "OutOfMemory"},
    {SystemError::NotSupported, "NotSupported"},
    {SystemError::Other, "Other"},
};

}  // namespace

SystemError errorFromErrno(int err) {
  if (err == 0) return SystemError::None;
  for (const auto& row : kErrnoRows)
    if (row.err == err) return row.meaning;
  return SystemError::Other;
}

int errnoFromError(SystemError error) {
  if (error == SystemError::None) return 0;
  for (const auto& row : kErrnoRows)
    if (row.meaning == error) return row.err;
  return EIO;
}

SystemError errorFromWindowsNumber(int number) {
  if (number == 0) return SystemError::None;
  for (const auto& row : kWindowsRows)
    if (row.number == number) return row.meaning;
  return SystemError::Other;
}

int windowsNumberFromError(SystemError error) {
  for (const auto& row : kWindowsRows)
    if (row.meaning == error) return row.number;
  return 0;
}

const char* errorName(SystemError error) {
  for (const auto& row : kNames)
    if (row.meaning == error) return row.name;
  return "Other";
}

std::string systemMessage(SystemError error) {
  if (error == SystemError::None || error == SystemError::Other) return {};
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(errnoFromError(error), buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

std::string systemMessageForWindowsNumber(int number) {
  return systemMessage(errorFromWindowsNumber(number));
}

}  // namespace lumacast::platform
