#!/bin/sh
# Renders a desktop program's screenshots under a private Xvfb display into PNG files: runs the
# screenshot tests of a test executable with ZEPHRIN_SCREENSHOT_DIR naming the output folder. With
# --tray a system tray host (trayer) runs on the display as well, when it is installed; it is
# stopped by its PID when the tests end.
# Usage: render-screenshots.sh <test executable> <output folder> <gtest filter> [--tray]
set -eu
tests="$1"
out="$2"
filter="$3"
tray="${4:-}"
mkdir -p "$out"
export ZEPHRIN_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
  tests="$1" filter="$2" tray="$3"
  host=""
  if [ "$tray" = "--tray" ] && command -v trayer >/dev/null 2>&1; then
    trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0xe8ecf2 >/dev/null 2>&1 &
    host=$!
  fi
  status=0
  "$tests" --gtest_brief=1 --gtest_filter="$filter" || status=$?
  [ -z "$host" ] || { kill "$host" 2>/dev/null; wait "$host" 2>/dev/null || true; }
  exit "$status"' render-screenshots "$tests" "$filter" "$tray"
