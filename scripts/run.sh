#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client. Without a display
# it still starts, on a virtual one (Xvfb), and says that there is nothing to
# see and how to stop it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/tervane "$@"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): Tervane runs"
echo "on a virtual display that nobody can see, so there is nothing to look at here."
echo "To see its windows, run this command from a desktop session."
echo "Press Ctrl+C to stop it."
exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/tervane "$@"
