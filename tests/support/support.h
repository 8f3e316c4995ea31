#pragma once
// Test support shared by every suite (target lumacast_test_support, linked
// into each lumacast_test; test peers link it by name).
//
// Starting a peer:
//     testsupport::ScratchDir dir("pulse");          // $TMPDIR/lumacast.<owner>.pulse.XXXXXX
//     testsupport::PeerOptions options;
//     options.logPath = dir.file("peer.log");        // stdout + stderr
//     options.env = {{"HOME", dir.path()}};
//     testsupport::PeerProcess peer({"socat", ...}, options);
//     if (!peer.started())
//         GTEST_SKIP() << peer.error();               // e.g. not installed
//     ASSERT_TRUE(testsupport::waitForLine(dir.file("peer.log"), "ready", 10s, &peer));
//
// Both are RAII members of the fixture (declare the folder first, so that
// the peer stops before its folder goes). What keeps the machine clean when
// a run is cut short:
// - every peer runs in a process group of its own; stop() (and the
//   destructor) sends SIGTERM to the group, SIGKILL after a grace period,
//   and reaps it;
// - a peer gets PR_SET_PDEATHSIG: it is told to go when the thread that
//   started it dies, even by SIGKILL (start peers from the test's thread);
// - ASan or TSan halting the process stops the registered peers and removes
//   the registered folders before it exits;
// - folders and namespaces carry the owner's PID and start time, and the
//   first ScratchDir / NetnsLab of a process sweeps away those of dead owners.
// How a peer ended is checked when the test stops it (stop(), finish(), the
// destructor): a crash, an exit code outside PeerOptions::cleanExitCodes, a
// hang that needed SIGKILL or a sanitizer report in its logs fails the test
// (gtest_peer_failures.cpp). A test that ends a peer on purpose uses
// sendSignal(); one that asked its peer to quit waits with finish().
// Readiness: waitForFile, waitForLine, waitForTcpPort, connectUnixSocket,
// readLine and waitUntil wait on a condition with a bound, never on a sleep.
// Fixed ports, broadcast and multicast: NetnsLab (root only; skip otherwise
// with lab.skipReason()) with namespaces named uniquely for the process.
// Tools run to their end: runTool / runCommand, toolAvailable to skip early.
// Every outside program started by name is named, with its Debian package, in
// tests/support/programs.list (support/programs.h); one missing there fails the
// test that starts it.
// LUMACAST_KEEP_SCRATCH=1 keeps the folders (peer logs) for a look, as
// $TMPDIR/lumacast-kept.*, which no sweep of a later test process touches.
#include "support/files.h"
#include "support/netns_lab.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"
#include "support/threads.h"
