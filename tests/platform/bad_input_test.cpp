// The line driver under a caller who floods the line: every byte arrives,
// in order, while the door goes on sending, and the driver holds no more
// than its own fixed buffer of what is still to be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/fossil.h"
#include "machine/machine.h"
#include "platform/line_driver.h"
#include "support/scratch_dir.h"

namespace ashtrek::linux_platform {
namespace {

// The process's peak resident memory in kilobytes (VmHWM), 0 if unknown.
long PeakKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// Byte i of the flood: every value, never in a plain run.
std::uint8_t FloodByte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 256); }

TEST(LineFlood, MegabytesFromTheCallerArriveWholeAndInOrderWithoutGrowingMemory) {
  constexpr std::size_t kFlood = 4 * 1024 * 1024;
  constexpr std::size_t kOutput = 1024 * 1024;  // screen files sent meanwhile
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    close(master);
    ashtrek::test::SetDoorSetting("ASHTREK_COM1", name);
    auto driver = MakeLineDriver(nullptr);
    TheMachine().TheDriver = driver.get();
    FossilRegisters activate;
    activate.AX = 0x0400;  // port 1: DX 0
    FossilInterrupt(activate);
    if (activate.AX != kFossilSignature) _exit(1);
    FossilSetLine(1, 19200, 8, 'N', 1);
    // The peak from here on: what the flood costs.
    if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      (void)!write(fd, "5", 1);
      close(fd);
    }
    const long before = PeakKb();
    // The door shows a screen file while the flood comes in, reading none of it.
    for (std::size_t i = 0; i < kOutput; ++i) {
      while (!FossilCanSend(1)) driver->WaitToSend(1000);
      FossilSendChar(1, static_cast<std::uint8_t>('A' + i % 26));
    }
    driver->Flush();
    // Then it sits at a prompt and takes byte after byte.
    for (std::size_t i = 0; i < kFlood;) {
      if (!FossilCarrier(1)) _exit(2);
      if (!FossilCharReady(1)) {
        driver->Flush();
        pollfd p{driver->WaitFd(), POLLIN, 0};
        poll(&p, 1, 1000);
        continue;
      }
      if (FossilReceiveChar(1) != FloodByte(i)) _exit(3);
      ++i;
    }
    const long grown = PeakKb() - before;
    _exit(before > 0 && grown > 1024 ? 4 : 0);
  }

  // The caller: floods while it reads what the door sends, from the first
  // byte it sends on (the line is raw by then).
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string chunk(16384, '\0');
  std::size_t sent = 0, received = 0;
  bool outputIntact = true;
  while (sent < kFlood || received < kOutput) {
    const bool flooding = received > 0 && sent < kFlood;
    pollfd p{master, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 10000) <= 0) break;
    if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) break;  // the door has gone
    if (p.revents & POLLIN) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t k = 0; k < n; ++k, ++received)
        outputIntact &= buf[k] == static_cast<char>('A' + received % 26);
    }
    if (flooding && (p.revents & POLLOUT)) {
      std::size_t n = std::min(chunk.size(), kFlood - sent);
      for (std::size_t k = 0; k < n; ++k) chunk[k] = static_cast<char>(FloodByte(sent + k));
      ssize_t w = write(master, chunk.data(), n);
      if (w > 0) sent += static_cast<std::size_t>(w);
    }
  }
  EXPECT_EQ(sent, kFlood);
  EXPECT_EQ(received, kOutput);
  EXPECT_TRUE(outputIntact);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // 1: no line; 2: the carrier was lost; 3: a byte was lost, doubled or out of order;
  // 4: memory grew with the flood.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ashtrek::linux_platform
