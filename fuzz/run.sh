#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# on a scratch copy of its seeds (the repository's corpus stays as it is).
# Fails when any target finds a crash, a hang or a broken check; the input
# that did it is kept under the build directory's artifacts/.
#
#   fuzz/run.sh                      # 30 s per target
#   ASHTREK_FUZZ_TIME=300 fuzz/run.sh
#   ASHTREK_FUZZ_TARGETS="ansi words" fuzz/run.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ASHTREK_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${ASHTREK_FUZZ_TIME:-30}
targets=${ASHTREK_FUZZ_TARGETS:-ansi dropfile dropformats telnet texttoint words}

"$top/scripts/setup"  # clang, its fuzzer runtime, Google Benchmark
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DASHTREK_FUZZ=ON -DASHTREK_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz -j"$(nproc)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ashtrek-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

failed=()
for t in $targets; do
  corpus=$scratch/$t
  mkdir -p "$corpus"
  cp "$top/fuzz/corpus/$t/"* "$corpus/"
  if [ "$t" = ansi ]; then
    # The door's own screen files as seeds: each in pieces of 4000 bytes
    # (whole screens make slow runs), each behind the two bytes that pick
    # the game's window and a cut of the stream into texts.
    for f in "$top"/art/*.ans; do
      split -b 4000 -d "$f" "$scratch/piece-"
      for p in "$scratch"/piece-*; do
        { printf '\001\007'; cat "$p"; } >"$corpus/$(basename "$f")-${p##*-}"
        rm "$p"
      done
    done
  fi
  echo "== fuzz_$t for ${seconds}s"
  if "$build/fuzz/fuzz_$t" -max_len=4096 -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$t-" "$corpus" >"$scratch/$t.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$t.log" || true
  else
    tail -n 60 "$scratch/$t.log"
    echo "fuzz_$t FAILED; reproduce with: $build/fuzz/fuzz_$t $artifacts/$t-<crash file>"
    ls "$artifacts" | grep "^$t-" || true
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no crash in ${targets// /, } (${seconds}s each)"
