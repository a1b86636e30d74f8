// The processor time a (single-threaded) process has used so far, in
// nanoseconds: its time on a CPU from /proc/<pid>/schedstat where the
// kernel keeps it, else user and system time from /proc/<pid>/stat (in
// clock ticks). -1 when neither can be read.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ashtrek::test {

inline std::int64_t ProcessCpuNs(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  {
    std::ifstream in(proc + "/schedstat");
    long long ns = -1;
    if (in >> ns && ns >= 0) return ns;
  }
  std::ifstream in(proc + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t paren = all.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream rest(all.substr(paren + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoll(field);
  return ticks * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
}

}  // namespace ashtrek::test
