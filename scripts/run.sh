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
# The virtual display runs in a session of its own, so that Ctrl+C reaches
# the client alone: it then ends as "Quitter" does, writing its settings,
# while its display is still there, and the display goes after it.
n=99
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
  n=$((n + 1))
done
setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done
DISPLAY=":$n" ./build/tervane "$@" &
client=$!
trap 'kill -INT "$client" 2>/dev/null || true' INT TERM HUP
status=0
while kill -0 "$client" 2>/dev/null; do
  wait "$client" && status=0 || status=$?
done
exit "$status"
