# Pieces of the test run (scripts/test.sh) that are held by tests of their own
# (tests/unit/test-run.test.ts). Sourced; defines functions only.

# failures_in LOG: the failed tests of a suite's log, one to three short lines
# each, so that the last lines of a run name what failed and how:
#   Playwright numbers its failures ("  1) file:line › title") and Vitest heads
#   them "FAIL"; the first error line under each follows (and the line after
#   it when it ends in a colon, as "Build failed with 1 error:" does).
#   Vitest heads an error outside the tests with a rule ("⎯⎯ Startup Error ⎯⎯",
#   "⎯⎯ Unhandled Error ⎯⎯") and says when its configuration did not load, a
#   dependency is missing.
#   CTest lists them after "The following tests FAILED:", the compiler says
#   "file:line:column: error:", the frontend's build "error during build:".
# A log in none of these forms gives its first "Error:" line (how Playwright
# reports a configuration or global set-up that fails) or Vitest's word that it
# found no test file, or else its last lines.
failures_in() {
  local found
  found="$(sed 's/\x1b\[[0-9;]*m//g' "$1" | awk '
    function short(s) { return substr(s, 1, 200) }
    function error_line(s) { sub(/^ +/, "", s); print "      " short(s); more = (s ~ /:$/) }
    # Playwright: "  1) tests/browser/x.spec.ts:12:3 › group › title ────"
    /^  [0-9]+\) / { sub(/ *[─]+ *$/, ""); print short($0); want = 1; more = 0; next }
    # Vitest: " FAIL  frontend/x.test.ts > group > title"
    /^ FAIL  / { print short($0); want = 1; more = 0; failed = 1; next }
    want && /Error/ { error_line($0); want = 0; next }
    # Vite: "error during build:", then the error (and its place, after a colon).
    /^error during build:$/ { print; vite = 1; next }
    vite && NF { error_line($0); vite = 0; next }
    more && NF { error_line($0); more = 0; next }
    /⎯/ && /(Startup Error|Unhandled Error|Unhandled Rejection)( |⎯|$)/ {
      title = $0; gsub(/⎯/, "", title); gsub(/^ +| +$/, "", title); next
    }
    title != "" && NF { sub(/^ +/, ""); print "  " title ": " short($0); more = ($0 ~ /:$/); title = ""; next }
    /^ *Caused by: / { error_line($0); next }
    /^ *MISSING DEPENDENCY / { sub(/^ +/, ""); print short($0); next }
    /^failed to load config from / { print short($0); next }
    # Vitest names a failed test in its tree too ("❯ file (…)", then "× title");
    # those lines count only when the run ended before its list of failures.
    /^ ❯ [^ ]+\.test\.[jt]sx? / { file = $2; next }
    /^ +× / { t = $0; sub(/^ +× /, "", t); crosses[++ncross] = " × " file " > " t; next }
    /The following tests FAILED:/ { ctest = 1; next }
    ctest && /^[ \t]+[0-9]+ - / { print short($0); next }
    /:[0-9]+(:[0-9]+)?: (fatal )?error: / { print short($0) }
    END { if (!failed) for (i = 1; i <= ncross; i++) print short(crosses[i]) }
  ')"
  if [ -z "$found" ]; then
    found="$(sed 's/\x1b\[[0-9;]*m//g' "$1" | awk '
      /^No test files found, exiting with code [1-9]/ { print substr($0, 1, 200); exit }
      !seen && /^Error: / { print substr($0, 1, 200); seen = 1; more = ($0 ~ /:$/); next }
      more && NF { sub(/^ +/, ""); print "      " substr($0, 1, 200); exit }
      seen && !more { exit }
    ')"
  fi
  if [ -n "$found" ]; then
    printf '%s\n' "$found"
  else
    sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -v '^[[:space:]]*$' | tail -n 5 | cut -c 1-200 | sed 's/^/  (end of its log) /'
  fi
}

# processes_marked NAME VALUE: the ids of the running processes whose
# environment holds NAME=VALUE, one a line. A daemon that forked away from its
# process group and session keeps the environment it was started with. The
# search's own commands run without the mark.
processes_marked() {
  (
    unset -v "$1"
    grep -lsxz -- "$1=$2" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | sort -n
  )
}

# end_left_processes NAME VALUE [SECONDS]: waits up to SECONDS (10) for the
# processes marked NAME=VALUE to end; ends those that are still there and lists
# them. Returns 1 when there were any.
end_left_processes() {
  local name="$1" value="$2" left="" until=$((SECONDS + ${3:-10}))
  while :; do
    left="$(processes_marked "$name" "$value")"
    [ -n "$left" ] || return 0
    [ "$SECONDS" -lt "$until" ] || break
    sleep 0.2
  done
  # shellcheck disable=SC2086
  ps -o pid=,ppid=,etime=,args= -p "$(echo $left | tr ' ' ',')" 2>/dev/null | cut -c 1-200 | sed 's/^/  /'
  # shellcheck disable=SC2086
  kill -TERM $left 2>/dev/null
  sleep 2
  left="$(processes_marked "$name" "$value")"
  # shellcheck disable=SC2086
  [ -z "$left" ] || kill -KILL $left 2>/dev/null
  return 1
}

# run_budget CPUS: how the run shares CPUS processors among its phases. The
# libraries are built while only the frontend's build runs beside them, on
# every processor. The program's build and the whole-app tests after it are
# one chain, at the normal priority (scripts/test.sh): the build on half the
# processors, the whole-app tests on three eighths (those tagged @alone may run
# beside them, above them in priority). The other suites fill what the chain
# leaves, at a low priority, and together ask for no more processors than there
# are.
# Sets:
#   budget_libraries  compile jobs of the libraries' build
#   budget_build    compile jobs of the program's build
#   budget_app      Playwright workers of the whole-app tests (each runs the
#                   program, its web engine and an X server)
#   budget_rest     compile jobs of the tests' and benchmarks' build
#   budget_unit     Vitest workers; most of their time goes to the tests' own
#                   timers and the processes they start, so each counts as half
#                   a processor
#   budget_browser  Playwright workers of the browser tests
#   budget_ctest    CTest jobs (the host unit tests are short)
run_budget() {
  local cpus="$1"
  [[ "$cpus" =~ ^[0-9]+$ ]] && [ "$cpus" -ge 1 ] || cpus=1
  at_least_one() { echo $(($1 > 1 ? $1 : 1)); }
  budget_libraries=$cpus
  budget_build=$(at_least_one $((cpus / 2)))
  budget_app=$(at_least_one $((cpus * 3 / 8)))
  budget_rest=$(at_least_one $((cpus / 4)))
  budget_unit=$(at_least_one $((cpus / 4)))
  budget_browser=$(at_least_one $((cpus / 2)))
  budget_ctest=$(at_least_one $((cpus / 2)))
}
