#!/usr/bin/env bash
# Starts the built program, or explains why it cannot start here.
set -euo pipefail
build="${1:-build}"
exe="$build/src/zk-vorsel"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run: no graphical session found (neither DISPLAY nor WAYLAND_DISPLAY is set).
ZK Vorsel is a desktop program and needs one. Start it from your desktop, or,
on a machine without a screen, inside a virtual X server:

    xvfb-run -a -s "-screen 0 1920x1080x24" make run
MSG
  exit 2
fi
exec "$exe"
