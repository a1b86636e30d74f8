// How many descriptors the test process has open, counted in /proc/self/fd
// (the count includes the one reading it): the same before and after an
// operation when it leaves no file open behind it.
#pragma once

#include <dirent.h>

namespace ashtrek::test {

inline int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace ashtrek::test
