#pragma once

#include <chrono>

// The faults a test asks for need the connection's socket itself, which the
// HTTP library keeps to itself: these find it and end it the hard way.
namespace testserver {

// The descriptor of this process's socket whose local port is `local_port`
// and whose peer's port is `remote_port`, both on the loopback address; -1
// when there is none. The thread serving that connection owns the socket, so
// the descriptor stays valid while that thread looks at it.
int FindConnectionSocket(int local_port, int remote_port);

// Ends the connection on `socket` now: with a reset (RST) or, without, with
// an orderly close (FIN). The descriptor number then refers to /dev/null, so
// whoever owns it may go on writing to it (which fails) and close it later,
// and no other file can take its number meanwhile.
bool DropConnection(int socket, bool reset);

// Waits until the peer has acknowledged every byte written to `socket`, or
// until `timeout`; on loopback that is as soon as the bytes are in the peer's
// receive buffer.
void WaitUntilDelivered(int socket, std::chrono::milliseconds timeout);

} // namespace testserver
