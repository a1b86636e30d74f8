/*
 * Registers benchmarks at run time, then runs those the flags select.
 */
#include <benchmark/benchmark.h>

namespace ashtrek::bench {
void RegisterAnsiBenchmarks();
}

int main(int argc, char** argv) {
  ashtrek::bench::RegisterAnsiBenchmarks();
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
