#!/bin/sh
# Renders the control window in its main states under a private Xvfb display into PNG files.
# Usage: render-screenshots.sh <ZephrinDodIzozudControlTests> <output folder>
set -eu
tests="$1"
out="$2"
mkdir -p "$out"
export ZEPHRIN_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$tests" --gtest_brief=1 --gtest_filter='ControlWindowScreenshots.*'
