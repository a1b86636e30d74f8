// The test's side of a caller's line in the line-driver tests: activating a
// port through the driver's interrupt, and reading and writing the far end
// of whatever carries the line (a terminal's master, a socket).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "link/fossil.h"

namespace ashtrek::test {

inline std::uint16_t ActivationAnswer(std::uint16_t dx) {
  FossilRegisters regs;
  regs.AX = 0x0400;
  regs.DX = dx;
  FossilInterrupt(regs);
  return regs.AX;
}
inline std::uint16_t ActivatePort(std::uint8_t port) {
  return ActivationAnswer(static_cast<std::uint16_t>(port - 1));
}

// Reads up to n bytes from fd, waiting at most timeoutMs for each piece.
inline std::string ReadBytes(int fd, std::size_t n, int timeoutMs = 2000) {
  std::string got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    char buf[512];
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

inline bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

inline std::string AllByteValues() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

}  // namespace ashtrek::test
