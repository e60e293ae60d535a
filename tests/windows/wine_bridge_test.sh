#!/usr/bin/env bash
# The Linux programs with --wine against quorlin-standin.exe serving in the
# project's Wine prefix, through quorlin-bridge.exe, as a Linux player with
# the game under Wine would use them.
# Usage: wine_bridge_test.sh LINUX_BINARY_DIR WINDOWS_BINARY_DIR
set -uo pipefail
linux=$1
bin=$2
source "$(dirname "$0")/wine_lib.sh"

for program in quorlin quorlin-inject quorlin_window_tests; do
  if [[ ! -x "$linux/$program" ]]; then
    echo "FAILED $linux/$program is missing: build the linux preset first (make build)"
    exit 1
  fi
done

inject() {  # args...; sets out, err, code
  run_captured "$linux/quorlin-inject" --wine "$WINEPREFIX" "$@"
}

start_standin
# A game error crosses the bridge as such, and exits 4.
while IFS='|' read -r command expected exit; do
  input="" inject "$command"
  check "$command" "$expected"$'\n' "$out"
  check "$command exit" "$exit" "$code"
done <<'TABLE'
outs "hello"|hello|0
setv va00 6 mulv va00 7 outv va00|42|0
outs "café"|café|0
frob|Error: unknown command "frob" at line 1, column 1|4
TABLE

high=$(mktemp)
printf 'outs "caf\xe9"' >"$high"
input=$high inject --bytes -f -
check "é as the game's byte, both ways" $'caf\xe9\n' "$out"
printf 'outs "caf\xc3\xa9"' >"$high"
input=$high inject -f -
check "é from a UTF-8 file" $'caf\xc3\xa9\n' "$out"
rm -f "$high"
# Many commands through the one bridge of a run.
lines=$(mktemp)
seq 300 | sed 's/^/outv /' >"$lines"
input=$lines inject --each
check "--each through one bridge" "$(seq 300)"$'\n' "$out"
check "--each exit" 0 "$code"
rm -f "$lines"
input="" run_captured "$linux/quorlin-inject" "--wine=$WINEPREFIX" outv 7
check "--wine=PREFIX" $'7\n' "$out"
input="" run_captured "$linux/quorlin-inject" --wine outv 8
check "--wine in \$WINEPREFIX" $'8\n' "$out"

# The Qt window, offscreen, with its bridge: a reply, and a new bridge
# after the last one was killed.
QUORLIN_WINE_PREFIX=$WINEPREFIX QT_QPA_PLATFORM=offscreen \
  "$linux/quorlin_window_tests" --gtest_filter='Window.InjectGoesThroughTheBridge*' \
  >/tmp/quorlin-wine-window.$$ 2>&1
code=$?
check "the window through the bridge" 0 "$code"
((code == 0)) || cat /tmp/quorlin-wine-window.$$
rm -f /tmp/quorlin-wine-window.$$
stop_standin

# What the game made of a command: the stand-in sends each request back.
start_standin --echo
# Two bytes would come back as "Ã©".
input="" inject 'outs "é"'
check "é reached the game as one byte" $'execute\nouts "é"\n' "$out"
stop_standin

# A bridge killed mid-exchange is told; the next command is served, and
# the killed one's answer is not taken for its own.
start_standin --delay 3000
killed=/tmp/quorlin-killed.$$
"$linux/quorlin-inject" --wine "$WINEPREFIX" outv 1 </dev/null >"$killed.out" 2>"$killed.err" &
# Killed once its command is surely with the game, long before the answer.
for _ in $(seq 200); do
  pgrep -f 'quorlin-bridge\.exe' >/dev/null && break
  sleep 0.05
done
sleep 0.7
pkill -KILL -f 'quorlin-bridge\.exe'
wait $!
check "killed bridge exit" 1 "$?"
err=$(cat "$killed.err")
rm -f "$killed.out" "$killed.err"
case "$err" in
  *"ended during the exchange (it was killed by signal 9"*) check "killed bridge told" x x ;;
  *) check "killed bridge told" "ended during the exchange (it was killed by signal 9 ..." "$err" ;;
esac
input="" inject outv 2
check "next after the kill" $'2\n' "$out"
check "next after the kill exit" 0 "$code"
check "the killed one's late answer" \
  "quorlin-inject: the game's late answer to an earlier command came first and was discarded: \"1\"" "$err"
check "no bridge left running" "" "$(pgrep -f 'quorlin-bridge\.exe')"
stop_standin

# Ctrl+C at the terminal, to the whole foreground group: only our program
# sees it, and the bridge ends the wait, as without the bridge.
start_standin --delay 3000
setsid "$linux/quorlin-inject" --wine "$WINEPREFIX" outv 1 </dev/null >"$killed.out" 2>"$killed.err" &
interrupted=$!
sleep 1
kill -INT -- "-$interrupted"
wait "$interrupted"
check "Ctrl+C exit" 130 "$?"
check "Ctrl+C message" "quorlin-inject: interrupted before the game answered" "$(cat "$killed.err")"
rm -f "$killed.out" "$killed.err"
check "no bridge left after Ctrl+C" "" "$(pgrep -f 'quorlin-bridge\.exe')"
stop_standin

start_standin --silent
input="" inject outv 1
check "silent exit" 3 "$code"
check "silent message" "no answer from the game within 5 seconds; is it running?" "$err"
stop_standin

missing=$(mktemp -d)
input="" run_captured "$linux/quorlin-inject" --wine "$missing/none" outv 1
check "missing prefix exit" 1 "$code"
check "missing prefix" "quorlin-inject: the Wine prefix \"$missing/none\" does not exist; give the prefix in which the game runs, as in --wine ~/.wine" "$err"
input="" run_captured "$linux/quorlin-inject" --wine "$missing" outv 1
check "not a prefix" "quorlin-inject: \"$missing\" is not a Wine prefix (it has neither system.reg nor dosdevices); give the prefix in which the game runs, as in --wine ~/.wine" "$err"
# The window says so before it opens.
input="" run_captured env QT_QPA_PLATFORM=offscreen "$linux/quorlin" --wine "$missing/none"
check "the window with a missing prefix exit" 1 "$code"
check "the window with a missing prefix" "quorlin: the Wine prefix \"$missing/none\" does not exist; give the prefix in which the game runs, as in --wine ~/.wine" "$err"
rmdir "$missing"

echo "$passed passed, $failures failed"
((failures == 0))
