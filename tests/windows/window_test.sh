#!/usr/bin/env bash
# The Windows window under Wine, driven by window_driver.exe against a
# running quorlin-standin.exe. Needs a display (make test starts Xvfb).
# Usage: window_test.sh BINARY_DIR
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wineprefix}
if [[ -z "${DISPLAY:-}" ]]; then
  echo "window_test: no display; run it under Xvfb (make test does)" >&2
  exit 1
fi
# Without a display the program must say so and end, not sit in its loop.
message=$(env -u DISPLAY timeout 30 /usr/lib/wine/wine64 "$bin/quorlin.exe" 2>&1 </dev/null)
code=$?
if [[ $code != 1 || "$message" != *"could not create the window (is there a display?)"* ]]; then
  printf 'FAIL without a display quorlin.exe ended with %s and said: %s\n' "$code" "$message"
  exit 1
fi
echo "ok   without a display quorlin.exe says so and ends with exit 1"

ready=/tmp/quorlin-win-window-ready.$$
/usr/lib/wine/wine64 "$bin/quorlin-standin.exe" --ready-file "Z:${ready//\//\\}" \
  </dev/null >/dev/null 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null; wait $standin 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 200); do
  [[ -e "$ready" ]] && break
  sleep 0.05
done
"$here/scripts/wine-run" "$bin/window_driver.exe" "$bin/quorlin.exe"
