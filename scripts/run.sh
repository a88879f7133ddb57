#!/usr/bin/env bash
# Starts the built program, or explains why it cannot start here.
#
#   scripts/run.sh BUILD            starts BUILD/src/zk-vorsel
#   scripts/run.sh --check-display  only whether there is a display to start it on
set -euo pipefail

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run: no graphical session found (neither DISPLAY nor WAYLAND_DISPLAY is set).
ZK Vorsel is a desktop program and needs one. Start it from your desktop, or,
on a machine without a screen, inside a virtual X server:

    xvfb-run -a -s "-screen 0 1920x1080x24" make run
MSG
  exit 2
fi
[ "${1:-}" != --check-display ] || exit 0

build="${1:-build}"
exe="$build/src/zk-vorsel"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
exec "$exe"
