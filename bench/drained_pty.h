// A pseudo-terminal in raw mode, 80 x 25, whose master side a thread reads
// and counts: the caller's line, or the sysop's local screen, of a
// benchmark. The slave stays open here for the benchmark to hand out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ashtrek::bench {

class DrainedPty {
 public:
  DrainedPty() {
    char name[128];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty");
    slaveName_ = name;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    reader_ = std::thread([this] { Read(); });
  }
  ~DrainedPty() {
    char b = 0;
    (void)!write(stop_[1], &b, 1);
    reader_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(slave_);
    close(master_);
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;

  const std::string& SlaveName() const { return slaveName_; }
  int Slave() const { return slave_; }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ = 0;
  }
  void WaitFor(std::size_t total) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [&] { return received_ >= total; });
  }

 private:
  void Read() {
    static thread_local char buffer[1 << 16];
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) {
        // No slave open yet (a hang-up on the master); wait for one.
        poll(fds + 1, 1, 1);
        continue;
      }
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_ += static_cast<std::size_t>(n);
      arrived_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string slaveName_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t received_ = 0;
  std::thread reader_;
};

}  // namespace ashtrek::bench
