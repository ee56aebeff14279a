#!/usr/bin/env bash
# Builds the fuzz targets (CMake preset "fuzz", clang) and runs each for a bounded time
# on its corpus: the seeds made from data/ and the tests, plus what earlier runs found.
# A crash, a leak, a timeout or an input over the memory limit stops with a non-zero
# status; the input that did it is kept in build/fuzz/artifacts/<target>/.
#
#     fuzz/run.sh [seconds per target, default 30] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene script png wav store)
jobs="${JOBS:-$(nproc)}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

work=build/fuzz
python3 fuzz/make_seeds.py "$work/seeds"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  echo "fuzz_$t: ${seconds} s"
  # -malloc_limit_mb: no single allocation may reach 1 GB, whatever the input says.
  if ! "$work/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/" \
      "$work/corpus/$t" "$work/seeds/$t" >"$work/artifacts/$t/log.txt" 2>&1; then
    echo "fuzz_$t FAILED; the reproducer and log are in $work/artifacts/$t/:" >&2
    ls "$work/artifacts/$t" >&2
    tail -40 "$work/artifacts/$t/log.txt" >&2
    status=1
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov: " "$work/artifacts/$t/log.txt" |
    tail -3 | sed "s/^/  /"
done
exit $status
