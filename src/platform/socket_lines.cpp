/*
 * Judges whether an inherited descriptor can carry a caller, or makes a stream connection of its
 * own under one time limit. ConnectTo tries the resolved addresses in turn without blocking, and
 * Connected waits on each against the same deadline. The reason for a failed connection travels in
 * errno.
 */
#include "platform/socket_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace ashtrek::linux_platform {
namespace {

constexpr int kConnectTimeoutMs = 5000;

// Monotonic, so setting the system's clock neither stretches nor cuts a wait.
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for a connection under way to be made or refused.
bool Connected(int fd, std::int64_t deadline) {
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    // A signal ends poll early; the time left is then worked out afresh, so signals cannot prolong
    // the wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) errno = ETIMEDOUT;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    // Being writable only means the attempt is over; SO_ERROR holds 0 if it succeeded, otherwise
    // the reason.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
    errno = error;
    return error == 0;
  }
}

}  // namespace

HandedKind HandedDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HandedKind::None;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return HandedKind::None;
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return HandedKind::None;
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    // This fails for a listening or unconnected stream socket, which has no peer.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return HandedKind::None;
    return HandedKind::Socket;
  }
  if (S_ISCHR(st.st_mode) && isatty(fd) == 1) return HandedKind::Terminal;
  return HandedKind::None;
}

int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
    errno = EHOSTUNREACH;
    return -1;
  }
  // Counted from after the look-up and shared: if the first address takes 3000 ms to fail, 2000 ms
  // remain for the others.
  const std::int64_t deadline = NowMs() + kConnectTimeoutMs;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && Connected(fd, deadline)))
      break;
    // close may overwrite errno, so the connection's own error is put back after it.
    const int err = errno;
    close(fd);
    errno = err;
    fd = -1;
  }
  const int err = errno;
  freeaddrinfo(found);
  errno = err;
  if (fd >= 0) {
    // Prompts and echoes are small writes: each goes out at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

}  // namespace ashtrek::linux_platform
