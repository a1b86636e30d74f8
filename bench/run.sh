#!/usr/bin/env bash
# Builds the door and its benchmarks in build-bench (optimised) and prints
# every figure with the command that reproduces it:
#   - the local ANSI emulator on the Linux platform, headless and with the
#     local screen on a pty, on the door's art and on random ANSI art,
#     beside libvterm with its screen layer, in MB/s and as a ratio;
#   - a 100 KB screen file to a caller's pseudo-terminal, in process;
#   - the CPU and wake-ups of doors waiting at their menus (1 and 200);
#   - start-up time to the first byte, and the peak memory of a game;
#   - a whole door delivering a 1 MiB screen file to a caller's
#     pseudo-terminal, beside cat, with a fast and a slow reader; the CPU a
#     caller's flood of input costs on every kind of line.
#
#   bench/run.sh                  # everything (about fifteen minutes)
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
  # its yardstick see the same machine; the figures below are the medians of
  # the repetitions, with their lowest and highest.
  "$build/bench/ashtrek_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null
  python3 - "$json" "$build" "$top" <<'EOF'
import json, os, statistics, sys
reps = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        reps.setdefault(b["run_name"], []).append(b)
build = os.path.relpath(sys.argv[2], sys.argv[3])  # reproduce from the top of the repository

def rate(name):  # MB/s: median, lowest, highest
    r = [b["bytes_per_second"] / 1e6 for b in reps.get(name, [])]
    return (statistics.median(r), min(r), max(r)) if r else None

def ms(name):
    r = [b["real_time"] for b in reps.get(name, [])]
    return (statistics.median(r), min(r), max(r)) if r else None

def spread(f, unit):
    return f"{f[0]:.1f} {unit} ({f[1]:.1f}-{f[2]:.1f})"

print()
for corpus, what in (("art", "the door's art"), ("random", "random ANSI art (seed 19)")):
    for piece in ("texts_of_255", "texts_of_1"):
        vterm = rate(f"LocalAnsiWrite/libvterm/{corpus}/{piece}")
        for side, label in (("door_headless", "headless"), ("door_local_pty", "local screen on a pty")):
            door = rate(f"LocalAnsiWrite/{side}/{corpus}/{piece}")
            if not door:
                continue
            line = f"emulator on the Linux platform, {label}, {what}, {piece.replace('_', ' ')}: {spread(door, 'MB/s')}"
            if vterm:
                ratio = door[0] / vterm[0]
                verdict = "holds" if ratio >= 3 else "MISSES"
                line += f", libvterm {spread(vterm, 'MB/s')}: {ratio:.2f} x libvterm; goal >= 3 x: {verdict}"
            print(line)
print(f"  reproduce: {build}/bench/ashtrek_bench --benchmark_filter=LocalAnsiWrite --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true")
door = ms("OutputPath/DoorShowFile_100KB_to_pty/real_time")
cat = ms("OutputPath/cat_100KB_to_pty/real_time")
local = ms("OutputPath/DoorShowFile_100KB_local_mode/real_time")
if door and cat:
    ratio = door[0] / cat[0]
    print(f"output path in-process: DoorShowFile of 100 KB to a pty {spread(door, 'ms')}, "
          f"cat of it {spread(cat, 'ms')}: {ratio:.2f} x cat")
    if local:
        print(f"  the same file in local mode (no line): {spread(local, 'ms')}")
    print(f"  reproduce: {build}/bench/ashtrek_bench --benchmark_filter=OutputPath --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true")
EOF
fi

if [ "$what" = all ] || [ "$what" = doors ]; then
  python3 "$top/bench/doors.py" --binary "$build/ashtrek"
fi
