#!/usr/bin/env bash
# Starts the game the way a fresh checkout can: headless on the demo scene until the
# window and the autoplay exist.
set -euo pipefail
bin=${1:-build/release/citybus}
exec "$bin" run --data data --seconds 8
