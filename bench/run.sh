#!/usr/bin/env bash
# Builds the door and its benchmarks in build-bench (optimised) and prints
# every figure with the command that reproduces it:
#   - the local ANSI emulator on the door's art beside libvterm with its
#     screen layer, in MB/s and as a ratio;
#   - a 100 KB screen file to a caller's pseudo-terminal, beside cat;
#   - the CPU the door uses while it waits at its menu (1 and 100 doors);
#   - start-up time to the first byte, and the peak memory of a game;
#   - a whole door delivering a 1 MiB screen file to a caller's
#     pseudo-terminal, beside cat; the CPU a caller's flood of input costs.
#
#   bench/run.sh                  # everything (about five minutes)
#   bench/run.sh micro            # the Google Benchmark part only
#   bench/run.sh doors            # the whole-process part only
# Figures vary with the machine and its load; run it on a quiet one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ASHTREK_BENCH_BUILD_DIR:-$top/build-bench}
what=${1:-all}

"$top/scripts/setup"  # clang, its fuzzer runtime, Google Benchmark, libvterm
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DASHTREK_BENCH=ON -DASHTREK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if [ "$what" = all ] || [ "$what" = micro ]; then
  json=$(mktemp)
  trap 'rm -f "$json"' EXIT
  # Nine repetitions each, interleaved at random so that every figure and
  # its yardstick see the same machine; the figures below are medians.
  "$build/bench/ashtrek_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json
  python3 - "$json" "$build" "$top" <<'EOF'
import json, os, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
build = os.path.relpath(sys.argv[2], sys.argv[3])  # reproduce from the top of the repository
print()
for piece in ("texts_of_255", "texts_of_1"):
    door = runs.get(f"LocalAnsiWrite/door/{piece}")
    vterm = runs.get(f"LocalAnsiWrite/libvterm/{piece}")
    if not door:
        continue
    line = f"emulator, {piece.replace('_', ' ')}: {door['bytes_per_second'] / 1e6:.1f} MB/s"
    if vterm:
        ratio = door["bytes_per_second"] / vterm["bytes_per_second"]
        verdict = "meets" if ratio >= 3 else "MISSES"
        line += (f", libvterm {vterm['bytes_per_second'] / 1e6:.1f} MB/s (medians): {ratio:.2f} x libvterm; "
                 f"goal >= 3 x: {verdict}")
    print(line)
print(f"  reproduce: {build}/bench/ashtrek_bench --benchmark_filter=LocalAnsiWrite --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true")
door = runs.get("OutputPath/DoorShowFile_100KB_to_pty/real_time")
cat = runs.get("OutputPath/cat_100KB_to_pty/real_time")
local = runs.get("OutputPath/DoorShowFile_100KB_local_mode/real_time")
if door and cat:
    ratio = door["real_time"] / cat["real_time"]
    verdict = "meets" if ratio <= 1.5 else "MISSES"
    print(f"output path (medians): DoorShowFile of 100 KB to a pty {door['real_time']:.2f} ms, "
          f"cat of it {cat['real_time']:.2f} ms: {ratio:.2f} x cat; goal <= 1.5 x: {verdict}")
    if local:
        print(f"  the same file in local mode (no line): {local['real_time']:.2f} ms")
    print(f"  reproduce: {build}/bench/ashtrek_bench --benchmark_filter=OutputPath --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true")
EOF
fi

if [ "$what" = all ] || [ "$what" = doors ]; then
  python3 "$top/bench/doors.py" --binary "$build/ashtrek"
fi
