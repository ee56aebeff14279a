#!/bin/sh
# Plays the twelve levels with the autopilot at BASE_REV and at the working tree, and
# compares what each run reports byte for byte: every level's result, game time, stars,
# cash and unlock, the frame count and the game's error lines. Only the wall-clock time
# of the run is left out. For changes that must not alter the game (speed work).
#
#   tools/compare-autoplay-log.sh BASE_REV [JOBS]
#
# The base is built in a temporary worktree (release preset), removed afterwards.
set -eu

if [ $# -lt 1 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
    echo "usage: tools/compare-autoplay-log.sh BASE_REV [JOBS]" >&2
    exit 2
fi
base=$1
jobs=${2:-5}
root=$(git rev-parse --show-toplevel)
rev=$(git -C "$root" rev-parse --verify "$base^{commit}") || {
    echo "compare-autoplay-log: no revision $base" >&2
    exit 2
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/citybus-compare.XXXXXX")
cleanup() {
    git -C "$root" worktree remove --force "$tmp/base" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

build() {  # source dir
    echo "compare-autoplay-log: building $1" >&2
    (cd "$1" && cmake --preset release >/dev/null &&
        cmake --build --preset release -j "$jobs" --target citybus >/dev/null)
}

play() {  # source dir, output file
    # A fresh store for each run; the wall-clock part of the last line is dropped.
    echo "compare-autoplay-log: playing with $1" >&2
    status=0
    "$1/build/release/citybus" play --headless --autoplay --data "$1/data" \
        --store "$tmp/$(basename "$2").db" >"$2.raw" 2>"$2.err" || status=$?
    sed -e 's/ frames in [0-9.]* s$/ frames/' "$2.raw" >"$2"
    cat "$2.err" >>"$2"
    echo "exit status $status" >>"$2"
}

git -C "$root" worktree add --detach "$tmp/base" "$rev" >/dev/null 2>&1
build "$tmp/base"
build "$root"
play "$tmp/base" "$tmp/before"
play "$root" "$tmp/after"

if cmp -s "$tmp/before" "$tmp/after"; then
    echo "compare-autoplay-log: identical ($(wc -l <"$tmp/after") lines)"
    tail -n 2 "$tmp/after"
    exit 0
fi
echo "compare-autoplay-log: the runs differ (before, after):"
diff "$tmp/before" "$tmp/after" || true
exit 1
