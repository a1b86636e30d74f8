// How a (single-threaded) process has used the processors so far: its time
// on one, in nanoseconds, from /proc/<pid>/schedstat where the kernel keeps
// it, else user and system time from /proc/<pid>/stat (in clock ticks);
// and from schedstat only, its time ready to run but kept waiting for a
// processor (by others). -1 for what cannot be read.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ashtrek::test {

struct ProcessCpu {
  std::int64_t RunNs = -1;
  std::int64_t WaitNs = -1;
};

inline ProcessCpu ReadProcessCpu(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  ProcessCpu cpu;
  {
    std::ifstream in(proc + "/schedstat");
    long long run = -1, wait = -1;
    if (in >> run >> wait && run >= 0) return {run, wait};
  }
  std::ifstream in(proc + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t paren = all.rfind(')');
  if (paren == std::string::npos) return cpu;
  std::istringstream rest(all.substr(paren + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoll(field);
  cpu.RunNs = ticks * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
  return cpu;
}

}  // namespace ashtrek::test
