#!/usr/bin/env bash
# Start to first paint of nimbus-ocr's main window against gimagereader-qt5 (a Qt front end
# to Tesseract), both started the same way on a fresh Xvfb screen without a window manager,
# each with a throwaway home. Paired runs; prints min/median/max of ours / gimagereader.
#
# Usage: bench/mainwnd/run.sh [PAIRS]   (default 7; build folder $NIMBUS_BENCH_BUILD or build/bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/common.sh"
pairs="${1:-7}"

bench_need gimagereader-qt5:gimagereader-qt5 Xvfb:xvfb
bench_build nimbus-ocr first_paint_bench

work="$(mktemp -d)"
display=":$((200 + RANDOM % 300))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

# Both programs get the same fresh, private home; ours has no service configured, so
# nothing leaves the machine and no dialog stands in the way.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export DISPLAY="$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb
unset NIMBUS_SERVICE_HOST
"$build/bin/first_paint_bench" "$pairs" "$build/bin/nimbus-ocr" -- gimagereader-qt5
