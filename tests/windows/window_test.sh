#!/usr/bin/env bash
# The Windows window under Wine, driven by window_driver.exe against a
# running quorlin-standin.exe. Needs a display (make test starts Xvfb).
# Usage: window_test.sh BINARY_DIR
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wineprefix}
source "$here/scripts/wine-paths"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "window_test: no display; run it under Xvfb (make test does)" >&2
  exit 1
fi
# Without a display the program must say so and end, not sit in its loop.
message=$(env -u DISPLAY timeout 30 "$wine" "$bin/quorlin.exe" 2>&1 </dev/null)
code=$?
if [[ $code != 1 || "$message" != *"could not create the window (is there a display?)"* ]]; then
  printf 'FAIL without a display quorlin.exe ended with %s and said: %s\n' "$code" "$message"
  exit 1
fi
echo "ok   without a display quorlin.exe says so and ends with exit 1"

ready=/tmp/quorlin-win-window-ready.$$
standin=""
start_standin() {
  rm -f "$ready"
  "$wine" "$bin/quorlin-standin.exe" --ready-file "Z:${ready//\//\\}" "$@" \
    </dev/null >/dev/null 2>&1 &
  standin=$!
  for _ in $(seq 200); do
    [[ -e "$ready" ]] && return 0
    sleep 0.05
  done
  echo "FAIL the stand-in did not start"
  exit 1
}
stop_standin() {
  [[ -n "$standin" ]] && { kill "$standin" 2>/dev/null; wait "$standin" 2>/dev/null; }
  standin=""
  rm -f "$ready"
}
trap stop_standin EXIT
failed=0
start_standin
"$here/scripts/wine-run" "$bin/window_driver.exe" "$bin/quorlin.exe" || failed=1
stop_standin
start_standin
"$here/scripts/wine-run" "$bin/window_driver.exe" --file "$bin/quorlin.exe" || failed=1
stop_standin
start_standin --delay 3000
"$here/scripts/wine-run" "$bin/window_driver.exe" --waiting "$bin/quorlin.exe" || failed=1
stop_standin
start_standin --silent
"$here/scripts/wine-run" "$bin/window_driver.exe" --silent "$bin/quorlin.exe" || failed=1
exit $failed
