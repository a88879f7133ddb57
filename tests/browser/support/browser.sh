#!/bin/sh
# The browser of the browser tests (CHROMIUM_PATH, chromium's headless shell
# by default), at the low priority that the test run gives these tests (they
# fill the processors that the program's build and the whole-app tests leave).
#
# Playwright starts the browser in a session of its own, and where the kernel
# groups the processes of a session for its scheduler (autogroup), the session
# is weighed as a whole against the others, whatever the nice value its
# processes inherited from the run; so the session itself is given the same
# nice value, where the kernel lets it.
"$(dirname "$0")/../../../scripts/session-priority.sh"
exec "${CHROMIUM_PATH:-/usr/bin/chromium-headless-shell}" "$@"
