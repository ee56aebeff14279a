#!/usr/bin/env bash
# Starts the game: in a window when there is a display, otherwise the autopilot plays all
# twelve levels headless on a fresh in-memory store and prints its table.
set -euo pipefail
bin=${1:-build/release/citybus}
shift || true
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin" play --data data "$@"
fi
echo "no display: the autopilot plays every level headless"
exec "$bin" play --headless --autoplay --data data --store :memory: "$@"
