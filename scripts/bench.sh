#!/usr/bin/env bash
# Benchmarks (not tests): `make bench`. Each prints its figures and, last, its
# ratios. The machine may be shared: the benchmarks that start the program
# take paired rounds that alternate the programs, and compare within a round.
#
#   ZKV_BENCH_BASELINE=<build folder>  an earlier build measured in the same
#                                      rounds, with the ratios new/earlier
#   ZKV_BENCH_ROUNDS=<n>               rounds (default 9)
#   ZKV_BENCH_ONLY="<name> ..."        only these of: packaged channel exchange connect startup
set -uo pipefail
build="${1:-build}"
cd "$(dirname "$0")/.."
. scripts/node-env.sh && use_build_node "$build"
export ZKV_BUILD_DIR="$PWD/$build"
only="${ZKV_BENCH_ONLY:-packaged channel exchange connect startup}"
status=0

bench() {
  local key="$1" title="$2"
  shift 2
  case " $only " in *" $key "*) ;; *) return 0 ;; esac
  echo
  echo "=== $title ==="
  if ! "$@"; then
    echo "=== $title: FAILED ==="
    status=1
  fi
}

# Host micro-benchmarks other than the packaged files (which packaged.ts runs).
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  [ "$(basename "$b")" = packaged_files_bench ] && continue
  bench packaged "$(basename "$b")" "$b"
done
bench packaged "packaged files" npx tsx tests/bench/packaged.ts
bench channel "device channel in Node (simulated mouse in process)" npx vitest bench --run --passWithNoTests
bench exchange "one exchange through the web view's HID bridge" npx tsx tests/bench/exchange.ts
bench exchange "the web engine's own road, the floor under an exchange" \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/engine_road" "${ZKV_BENCH_ROUNDS:-9}"
bench connect "connect in the web view" npx tsx tests/bench/connect.ts
bench startup "start-up against a bare web view" npx tsx tests/bench/startup.ts
exit $status
