// Sockets as callers' lines: a descriptor the board left open for the door,
// or a connection to a port the board opened for it.
#pragma once

#include <string>

namespace ashtrek::linux_platform {

// What an inherited descriptor is, as a caller's line.
enum class HandedKind {
  None,      // closed, not open for reading and writing, or no line at all
  Socket,    // a connected stream socket
  Terminal,  // a terminal (a serial line or a pseudo-terminal)
};
HandedKind HandedDescriptor(int fd);

// Connects to the host's port; the socket (close-on-exec, not blocking),
// or -1 when no address of it answers within a few seconds, with errno
// saying why (ETIMEDOUT for no answer in time, EHOSTUNREACH for a host
// without an address).
int ConnectTo(const std::string& host, const std::string& port);

}  // namespace ashtrek::linux_platform
