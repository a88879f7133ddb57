#!/usr/bin/env bash
# Runs every test suite: host unit tests (CTest), frontend unit tests (Vitest),
# browser tests (Playwright + the headless shell of Debian's chromium) and
# whole-app tests (each starts its own Xvfb), and the type check of the
# frontend and the tests. The phases
# that do not depend on each other run side by side:
#
#   C++ build of the program --+--> whole-app tests
#                              +--> C++ build of the tests and benchmarks
#                                     --> host unit tests
#   frontend unit tests
#   browser tests (need only the built frontend; their setup builds the
#                  simulated mouse's page script once)
#   type check
#   then, once all of these but the browser tests have ended: the whole-app
#   tests tagged @alone, which hold the program to a device's reply windows and
#   so must not share the machine with the builds and the other suites' full
#   load; beside the browser tests' last workers they run ahead of them in
#   priority where the run may raise it
#
# The phases share the machine's processors by one budget (run_budget in
# scripts/test-lib.sh): the build's jobs and the suites' workers are sized
# together, so that what runs at once asks for about as many processors as
# there are. ZKV_TEST_CPUS sets how many processors the run counts on.
#
# The frontend must be built already (make test does that first). Each suite
# writes to its own log in tests/artifacts/logs; when a suite ends, its result
# is printed with the end of its log, or with the whole log when it failed.
# Every suite runs even when another one failed; the summary at the end gives
# each suite's result and time, and the exit code says whether all passed.
# Every process the run starts carries a mark in its environment; one that is
# still running once the suites have ended is listed, ended, and fails the run.
set -uo pipefail
build="${1:-build}"
cd "$(dirname "$0")/.."
. scripts/node-env.sh && use_build_node "$build"
. scripts/test-lib.sh
# The host is built for the tests in a tree of its own, of the Testing build
# type (optimised as a release is, without debug information); the program
# that `make run` builds stays as it is.
tree="$build/testing"
export CHROMIUM_PATH="${CHROMIUM_PATH:-/usr/bin/chromium-headless-shell}"
export ZKV_BUILD_DIR="$PWD/$tree"
logs="tests/artifacts/logs"
mkdir -p "$logs"
rm -f "$logs"/*.log

if [ ! -f build/web/index.html ]; then
  echo "test: no frontend build in build/web; run \`make test\` (or \`make build\` first)" >&2
  exit 2
fi

export ZKV_TEST_RUN="run-$$-$(date +%s%N)"
run_budget "${ZKV_TEST_CPUS:-$(nproc)}"
echo "--- processors: build ${budget_build} jobs, unit tests ${budget_unit}, browser tests ${budget_browser}," \
  "whole-app tests ${budget_app} workers"

cxx_configure() {
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Testing -DNODE_EXECUTABLE="$(command -v node)" >/dev/null
}
# The program first, which the whole-app tests wait for; then everything else.
cxx_program() { cxx_configure && cmake --build "$tree" -j "$budget_build" --target zk-vorsel; }
cxx_rest() { cmake --build "$tree" -j "$budget_build"; }

declare -A pid_of=() name_of=() started=() result=() seconds=()
order=()

# start NAME COMMAND...: runs a suite in the background, its output in its log.
start() {
  local name="$1"
  shift
  local log="$logs/${name// /-}.log"
  log="${log//,/}"
  "$@" >"$log" 2>&1 </dev/null &
  pid_of[$name]=$!
  name_of[$!]="$name"
  started[$name]=$SECONDS
  order+=("$name")
  echo "--- started: $name"
}

log_of() {
  local log="$logs/${1// /-}.log"
  echo "${log//,/}"
}

# finish NAME CODE: prints the suite's result and what of its log matters.
finish() {
  local name="$1" code="$2"
  local log
  log="$(log_of "$name")"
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

skip() {
  local name="$1" why="$2"
  order+=("$name")
  result[$name]="FAILED"
  seconds[$name]=0
  echo
  echo "=== $name: not run, $why ==="
}

# The suite tagged @alone starts once nothing but the browser tests runs.
alone_started=false
alone_priority=()
[ "$(id -u)" -eq 0 ] && alone_priority=(nice -n -10)
start_alone_when_quiet() {
  local running
  "$alone_started" && return
  [ "${result[C++ build]:-}" = ok ] || return
  for running in "${name_of[@]}"; do
    [ "$running" = "browser tests" ] || return
  done
  alone_started=true
  start "whole-app tests, alone" "${alone_priority[@]}" \
    npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests --grep @alone
}

start "C++ build" cxx_program
start "frontend unit tests" npx vitest run --maxWorkers="$budget_unit"
start "browser tests" npx playwright test -c tests/browser/playwright.config.ts --pass-with-no-tests --workers="$budget_browser"
start "type check" npx tsc -p tsconfig.json --noEmit

while [ ${#name_of[@]} -gt 0 ]; do
  done_pid=""
  wait -n -p done_pid "${!name_of[@]}"
  code=$?
  [ -n "$done_pid" ] || continue
  name="${name_of[$done_pid]}"
  unset "name_of[$done_pid]"
  finish "$name" "$code"
  case "$name" in
    "C++ build")
      if [ "$code" -eq 0 ]; then
        start "whole-app tests" npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests \
          --grep-invert @alone --workers="$budget_app"
        start "C++ build, tests" cxx_rest
      else
        skip "C++ build, tests" "the C++ build failed"
        skip "host unit tests" "the C++ build failed"
        skip "whole-app tests" "the C++ build failed"
        skip "whole-app tests, alone" "the C++ build failed"
      fi
      ;;
    "C++ build, tests")
      if [ "$code" -eq 0 ]; then
        start "host unit tests" ctest --test-dir "$tree" --output-on-failure --no-tests=error -j "$budget_ctest"
      else
        skip "host unit tests" "the C++ build of the tests failed"
      fi
      ;;
  esac
  start_alone_when_quiet
done

# Nothing the run started may outlive it.
left_log="$(log_of "processes left")"
started[processes left]=$SECONDS
if end_left_processes ZKV_TEST_RUN "$ZKV_TEST_RUN" 10 >"$left_log" 2>&1; then
  result[processes left]="none"
else
  result[processes left]="FAILED"
  echo
  echo "=== processes left: FAILED, still running after every suite had ended (now ended) ==="
  cat "$left_log"
fi
seconds[processes left]=$((SECONDS - started[processes left]))
order+=("processes left")

echo
echo "=== summary (logs in $logs) ==="
failed=()
for name in "${order[@]}"; do
  printf '  %-24s %-7s %5s s\n' "$name" "${result[$name]}" "${seconds[$name]}"
  [ "${result[$name]}" = FAILED ] && failed+=("$name")
done
echo "  wall time: ${SECONDS} s"
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  for name in "${failed[@]}"; do
    log="$(log_of "$name")"
    [ -s "$log" ] || continue
    echo "--- what failed in $name:"
    if [ "$name" = "processes left" ]; then
      head -n 12 "$log"
    else
      failures_in "$log" | head -n 12
    fi
  done
  exit 1
fi
echo "all suites passed"
