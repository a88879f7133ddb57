#!/bin/sh
# in-session.sh NICE COMMAND [ARG...]: runs COMMAND at NICE added to the
# caller's nice value, in a session of its own whose scheduling group has that
# nice value too; the exit code is COMMAND's.
#
# Where the kernel groups the processes of a session for its scheduler
# (autogroup), it weighs each session as a whole against the others, whatever
# nice value its processes have: a suite left in the test run's own session
# would share that session's weight with the suites of every other priority
# there, and the priorities would decide only among them. So each suite of the
# test run gets a session, and the session the suite's priority. (A negative
# NICE needs the right to raise a priority; without it the command runs at the
# caller's.)
[ "$#" -ge 2 ] || { echo "usage: $0 NICE COMMAND [ARG...]" >&2; exit 2; }
nice_value="$1"
shift
exec setsid --wait nice -n "$nice_value" sh -c '"$1"; shift; exec "$@"' in-session "$(dirname "$0")/session-priority.sh" "$@"
