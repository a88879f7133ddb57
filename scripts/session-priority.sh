#!/bin/sh
# session-priority.sh: gives the caller's session the caller's nice value,
# where the kernel groups the processes of a session for its scheduler
# (autogroup) and weighs each session as a whole against the others, whatever
# nice value its processes have (scripts/in-session.sh, the browser tests'
# browser). Where the kernel does not let it, the session keeps its own.
#
# Without the right to change priorities freely, the kernel takes a session's
# value from anyone only every tenth of a second: sessions made at the same
# moment (the suites of a run, the browsers of a suite's workers) try again a
# few times.
[ -w /proc/self/autogroup ] || exit 0
for _ in 1 2 3 4 5 6 7 8 9 10; do
  echo "$(nice)" 2>/dev/null >/proc/self/autogroup && exit 0
  sleep 0.1
done
exit 0
