#pragma once
// Whether the local HTTP server's port accepts a TCP connection within the
// time-out (the publisher's start-up check).
namespace dlna {

bool ProbeLocalPort(int port, int timeoutSeconds);

}  // namespace dlna
