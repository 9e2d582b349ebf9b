#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client. Without a display
# it starts the client on a virtual one (Xvfb) and says how to see it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/tervane "$@"
fi
echo "No display found: starting Tervane on a virtual X display (Xvfb)."
echo "To see the window, run this on a desktop session, or connect one with DISPLAY set."
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/tervane "$@"
