#!/usr/bin/env bash
# Runs every test suite: host unit tests (CTest), frontend unit tests (Vitest),
# browser tests (Playwright + the headless shell of Debian's chromium) and
# whole-app tests (each starts its own Xvfb), and the type check of the
# frontend and the tests; it builds what they need first. The phases that do
# not depend on each other run side by side:
#
#   C++ build of the libraries ---+
#   frontend build (npm packages, +--> C++ build of the program
#     then the frontend) ---------+      --+--> whole-app tests
#                                 |        +--> whole-app tests tagged @alone
#                                 |        +--> C++ build of the tests and
#                                 |             benchmarks --> host unit tests
#                                 +--> frontend unit tests
#                                 +--> browser tests (their setup builds the
#                                 |      simulated mouse's page script once)
#                                 +--> type check
#
# The libraries need neither the npm packages nor the frontend (only the
# program's asset table does), so they are built while those are set up.
# The program's build and the whole-app tests after it run at the normal
# priority: they are one chain, and the whole-app tests hold a real program to
# real waits. Every other suite runs at a low priority and fills the processors
# that the chain leaves (run_budget in scripts/test-lib.sh sizes the build's
# jobs and the suites' workers to that). Each suite runs in a session of its
# own at its priority (scripts/in-session.sh), so that the priority holds
# against the other suites' where the kernel weighs sessions against each other.
# The tests tagged @alone hold the program to a device's reply windows, which
# a loaded machine can miss: where the run may raise a priority (as root) they
# run beside the other whole-app tests above everything else, the simulated
# mouse and the X server they start included; otherwise they wait until nothing
# but the browser tests runs. ZKV_TEST_CPUS sets how many processors the run
# counts on.
#
# The machine's packages must be there (make test installs them first). Each
# step writes to its own log in tests/artifacts/logs; when a step ends, its
# result is printed with the end of its log, or with the whole log when it
# failed.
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

export ZKV_TEST_RUN="run-$$-$(date +%s%N)"
# A run that is broken off (Ctrl-C, a signal) ends what it started: the suites
# run in sessions of their own, out of reach of the terminal's interrupt.
interrupted() {
  echo
  echo "--- interrupted: ending what the run started"
  end_left_processes ZKV_TEST_RUN "$ZKV_TEST_RUN" 0 >/dev/null
  exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
run_budget "${ZKV_TEST_CPUS:-$(nproc)}"
echo "--- processors: libraries' build ${budget_libraries} jobs, program's build ${budget_build} jobs, tests' build ${budget_rest} jobs, unit tests ${budget_unit}," \
  "browser tests ${budget_browser}, whole-app tests ${budget_app} workers"

cxx_configure() {
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Testing -DNODE_EXECUTABLE="$(command -v node)" >/dev/null
}
# The libraries first, while the frontend is built; then the program (its asset
# table and its link), which the whole-app tests wait for; then everything
# else (started below).
cxx_libraries() { cxx_configure && cmake --build "$tree" -j "$budget_libraries" --target zkv_libraries; }
cxx_program() { cmake --build "$tree" -j "$budget_build" --target zk-vorsel; }
# The frontend (build/web), and the npm packages it is built with, by the
# Makefile's own rule: made again only when something it is made from changed.
frontend_build() { make --no-print-directory BUILD="$build" build/web/index.html; }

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

# skip NAME WHY: a suite that cannot run (once, when two steps it needs failed).
skip() {
  local name="$1" why="$2"
  [ -z "${result[$name]:-}" ] || return 0
  order+=("$name")
  result[$name]="FAILED"
  seconds[$name]=0
  echo
  echo "=== $name: not run, $why ==="
}

# Each suite runs in a session of its own at its priority (scripts/in-session.sh):
# the whole-app tests at the normal one, the suites outside the chain of the
# program's build and the whole-app tests at a low one.
chain=(scripts/in-session.sh 0)
filler=(scripts/in-session.sh 10)
# The suite tagged @alone: see the top.
alone_started=false
alone_raised=false
alone_priority=(scripts/in-session.sh 0)
if [ "$(id -u)" -eq 0 ]; then
  alone_raised=true
  alone_priority=(scripts/in-session.sh -10)
fi
start_alone_when_ready() {
  local running
  "$alone_started" && return
  [ "${result[C++ build]:-}" = ok ] || return
  if ! "$alone_raised"; then
    for running in "${name_of[@]}"; do
      [ "$running" = "browser tests" ] || return
    done
  fi
  alone_started=true
  start "whole-app tests, alone" "${alone_priority[@]}" \
    npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests --grep @alone
}

# The program once both the libraries and the frontend are built.
start_program_when_ready() {
  [ "${result[C++ build, libraries]:-}" = ok ] && [ "${result[frontend build]:-}" = ok ] || return
  [ -z "${started[C++ build]:-}" ] || return
  start "C++ build" cxx_program
}
skip_program() {
  skip "C++ build" "$1"
  skip "C++ build, tests" "$1"
  skip "host unit tests" "$1"
  skip "whole-app tests" "$1"
  skip "whole-app tests, alone" "$1"
}

start "C++ build, libraries" cxx_libraries
start "frontend build" frontend_build

while [ ${#name_of[@]} -gt 0 ]; do
  done_pid=""
  wait -n -p done_pid "${!name_of[@]}"
  code=$?
  [ -n "$done_pid" ] || continue
  name="${name_of[$done_pid]}"
  unset "name_of[$done_pid]"
  finish "$name" "$code"
  case "$name" in
    "C++ build, libraries")
      if [ "$code" -eq 0 ]; then
        start_program_when_ready
      else
        skip_program "the C++ build of the libraries failed"
      fi
      ;;
    "frontend build")
      if [ "$code" -eq 0 ]; then
        start "frontend unit tests" "${filler[@]}" npx vitest run --maxWorkers="$budget_unit"
        start "browser tests" "${filler[@]}" npx playwright test -c tests/browser/playwright.config.ts --pass-with-no-tests --workers="$budget_browser"
        start "type check" "${filler[@]}" npx tsc -p tsconfig.json --noEmit
        start_program_when_ready
      else
        skip "frontend unit tests" "the frontend build failed"
        skip "browser tests" "the frontend build failed"
        skip "type check" "the frontend build failed"
        skip_program "the frontend build failed"
      fi
      ;;
    "C++ build")
      if [ "$code" -eq 0 ]; then
        start "whole-app tests" "${chain[@]}" npx playwright test -c tests/app/playwright.config.ts --pass-with-no-tests \
          --grep-invert @alone --workers="$budget_app"
        start_alone_when_ready
        start "C++ build, tests" "${filler[@]}" cmake --build "$tree" -j "$budget_rest"
      else
        skip_program "the C++ build failed"
      fi
      ;;
    "C++ build, tests")
      if [ "$code" -eq 0 ]; then
        start "host unit tests" "${filler[@]}" ctest --test-dir "$tree" --output-on-failure --no-tests=error -j "$budget_ctest"
      else
        skip "host unit tests" "the C++ build of the tests failed"
      fi
      ;;
  esac
  start_alone_when_ready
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
