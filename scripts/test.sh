#!/usr/bin/env bash
# Runs every test suite: host unit tests (CTest), frontend unit tests (Vitest),
# browser tests (Playwright + Debian's chromium) and whole-app tests (each starts
# its own Xvfb). The phases that do not depend on each other run side by side:
#
#   C++ build (host and tests) --+--> host unit tests
#                                +--> whole-app tests
#   frontend unit tests
#   browser tests (need only the built frontend; their setup builds the
#                  simulated mouse's page script once)
#   then, once all of these have ended: the whole-app tests tagged @alone,
#   which hold the program to a device's reply windows and so must not share
#   the machine with the other suites' load
#
# The frontend must be built already (make test does that first). Each suite
# writes to its own log in tests/artifacts/logs; when a suite ends, its result
# is printed with the end of its log, or with the whole log when it failed.
# Every suite runs even when another one failed; the summary at the end gives
# each suite's result and time, and the exit code says whether all passed.
set -uo pipefail
build="${1:-build}"
cd "$(dirname "$0")/.."
. scripts/node-env.sh && use_build_node "$build"
export CHROMIUM_PATH="${CHROMIUM_PATH:-/usr/bin/chromium}"
export ZKV_BUILD_DIR="$PWD/$build"
logs="tests/artifacts/logs"
mkdir -p "$logs"
rm -f "$logs"/*.log

if [ ! -f build/web/index.html ]; then
  echo "test: no frontend build in build/web; run \`make test\` (or \`make build\` first)" >&2
  exit 2
fi

cxx_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILDTYPE:-RelWithDebInfo}" \
    -DNODE_EXECUTABLE="$(command -v node)" >/dev/null &&
    cmake --build "$build" -j "$(nproc)"
}

declare -A pid_of=() name_of=() started=() result=() seconds=()
order=()

# start NAME COMMAND...: runs a suite in the background, its output in its log.
start() {
  local name="$1"
  shift
  local log="$logs/${name// /-}.log"
  "$@" >"$log" 2>&1 </dev/null &
  pid_of[$name]=$!
  name_of[$!]="$name"
  started[$name]=$SECONDS
  order+=("$name")
  echo "--- started: $name"
}

# finish NAME CODE: prints the suite's result and what of its log matters.
finish() {
  local name="$1" code="$2"
  local log="$logs/${name// /-}.log"
  seconds[$name]=$((SECONDS - started[$name]))
  echo
  if [ "$code" -eq 0 ]; then
    result[$name]="ok"
    echo "=== $name: ok (${seconds[$name]} s) ==="
    tail -n 6 "$log" | sed 's/^/    /'
  else
    result[$name]="FAILED"
    echo "=== $name: FAILED (${seconds[$name]} s), its whole output follows ==="
    cat "$log"
    echo "=== end of $name: FAILED ==="
  fi
}

# failures_in LOG: the failed tests of a suite's log, one or two short lines
# each, so that the last lines of a run name what failed and how. Playwright
# numbers its failures ("  1) file:line › title"), Vitest marks them "FAIL",
# CTest lists them after "The following tests FAILED:", the compiler says
# "file:line:column: error:".
failures_in() {
  sed 's/\x1b\[[0-9;]*m//g' "$1" | awk '
    /^  [0-9]+\) / { sub(/ *[─]+ *$/, ""); print substr($0, 1, 200); want = 1; next }
    want && /Error/ { sub(/^ +/, "      "); print substr($0, 1, 200); want = 0; next }
    /^ *(FAIL|×) / { print substr($0, 1, 200); next }
    /The following tests FAILED:/ { ctest = 1; next }
    ctest && /^[ \t]+[0-9]+ - / { print substr($0, 1, 200); next }
    /:[0-9]+(:[0-9]+)?: (fatal )?error: / { print substr($0, 1, 200) }
  '
}

skip() {
  local name="$1" why="$2"
  order+=("$name")
  result[$name]="FAILED"
  seconds[$name]=0
  echo
  echo "=== $name: not run, $why ==="
}

start "C++ build" cxx_build
start "frontend unit tests" npx vitest run
start "browser tests" npx playwright test -c tests/browser/playwright.config.ts --pass-with-no-tests

while [ ${#name_of[@]} -gt 0 ]; do
  done_pid=""
  wait -n -p done_pid "${!name_of[@]}"
  code=$?
  [ -n "$done_pid" ] || continue
  name="${name_of[$done_pid]}"
  unset "name_of[$done_pid]"
  finish "$name" "$code"
  if [ "$name" = "C++ build" ]; then
    if [ "$code" -eq 0 ]; then
      start "host unit tests" ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
      start "whole-app tests" npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests --grep-invert @alone
    else
      skip "host unit tests" "the C++ build failed"
      skip "whole-app tests" "the C++ build failed"
      skip "whole-app tests, alone" "the C++ build failed"
    fi
  fi
done

if [ "${result[C++ build]}" = ok ]; then
  start "whole-app tests, alone" npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests --grep @alone
  wait "${pid_of[whole-app tests, alone]}"
  finish "whole-app tests, alone" $?
fi

echo
echo "=== summary (logs in $logs) ==="
failed=()
for name in "${order[@]}"; do
  printf '  %-22s %-7s %5s s\n' "$name" "${result[$name]}" "${seconds[$name]}"
  [ "${result[$name]}" = ok ] || failed+=("$name")
done
echo "  wall time: ${SECONDS} s"
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  for name in "${failed[@]}"; do
    log="$logs/${name// /-}.log"
    [ -f "$log" ] || continue
    echo "--- what failed in $name:"
    failures_in "$log" | head -n 12
  done
  exit 1
fi
echo "all suites passed"
