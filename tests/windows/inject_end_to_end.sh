#!/usr/bin/env bash
# quorlin-inject.exe against quorlin-standin.exe under Wine, as a modder's
# script would use them: a table of commands and replies, and the exits.
# Usage: inject_end_to_end.sh BINARY_DIR
set -uo pipefail
bin=$1
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run
source "$(dirname "$0")/wine_lib.sh"

inject() {  # args...; sets out, err, code
  run_captured "$wine_run" "$bin/quorlin-inject.exe" "$@"
}

start_standin
# The game's errors exit 4: the stand-in's header says that they failed.
while IFS='|' read -r command expected exit; do
  input="" inject "$command"
  check "$command" "$expected"$'\n' "$out"
  check "$command exit" "$exit" "$code"
done <<'TABLE'
outs "hello"|hello|0
outv 42|42|0
setv va00 6 mulv va00 7 outv va00|42|0
outv 2.5|2.500000|0
divv va00 0|Error: division by zero at line 1, column 11|4
frob|Error: unknown command "frob" at line 1, column 1|4
TABLE

high=$(mktemp)
printf 'outs "\x80\xe9\xff"' >"$high"
input=$high inject -f -
check "high bytes, not UTF-8, come back as characters" $'\xc2\x80\xc3\xa9\xc3\xbf\n' "$out"
input=$high inject --bytes -f -
check "high bytes with --bytes" $'\x80\xe9\xff\n' "$out"
printf 'outs "caf\xc3\xa9"' >"$high"
input=$high inject -f -
check "a UTF-8 file" $'caf\xc3\xa9\n' "$out"
printf 'scrp 2 8 53200 12\r\n  outs "e"\r\nendm\r\nsetv game "m" 3\r\noutv game "m"\r\nrscr\r\ndelg "m"\r\nouts "gone"\r\n' >"$high"
input="" inject --cos "$high"
check "a .cos file's install script" $'3\n' "$out"
input="" inject outv sorq 2 8 53200 12
check "a .cos file's event script" $'1\n' "$out"
input="" inject --cos "$high" --remove
check "a .cos file's removal script" $'gone\n' "$out"
printf 'outs "a"\r\nscrp 1 2 3 4\r\n\r\n  frob\r\nendm\r\n' >"$high"
input="" inject --cos "$high"
check "a .cos file's error exit" 4 "$code"
check "a .cos file's error names its place" "$high:4:3: Error: unknown command \"frob\"
quorlin-inject: the game reported that error in the event script 1 2 3 4 of \"$high\"" "$err"
rm -f "$high"
stop_standin

# The text rule for arguments, against a stand-in that sends each request
# back: what reached the game, printed as characters, after the line
# "execute" that a game with the engine's header is sent first.
start_standin --echo
input="" inject 'outs "café"'
check "an argument with é" $'execute\nouts "café"\n' "$out"
input="" inject $'outs "\xc2\x80"'
check "an argument with U+0080" $'execute\nouts "\xc2\x80"\n' "$out"
input="" inject 'outs "€"'
check "an argument with € exit" 1 "$code"
check "an argument with € message" "quorlin-inject: the text holds the character €, U+20AC at line 1, column 7, which has no 8-bit code (only U+0000 to U+00FF have one); remove or replace it" "$err"
input="" inject 'outs "日本"'
check "an argument with 日 exit" 1 "$code"
input="" inject outv -5
check "options only before the command" $'execute\noutv -5\n' "$out"
input="" inject '/?'
check "/? shows the help" "Usage: quorlin-inject [OPTIONS] [COMMAND...]" "${out%%$'\n'*}"
stop_standin

# The game's own block, made by another process: Wine knows its size only
# to the page, yet nothing may go past its 1,048,600 bytes.
start_standin --echo
long=$(mktemp)
head -c 1048576 /dev/zero | tr '\0' 'x' >"$long"
input=$long inject -f -
check "1,048,576 characters exit" 1 "$code"
check "1,048,576 characters message" "quorlin-inject: the command is 1,048,576 characters long, and 1,048,584 with the line \"execute\" that the game takes first, but the game's block takes at most 1,048,575; shorten the command" "$err"
{ printf 'execute\n'; head -c 1048567 /dev/zero | tr '\0' 'y'; } >"$long"
input=$long inject -f -
check "1,048,575 characters exit" 0 "$code"
check "1,048,575 characters echoed" 1048576 "${#out}"
rm -f "$long"
stop_standin

start_standin --block-size 4096
long=$(mktemp)
head -c 4072 /dev/zero | tr '\0' 'x' >"$long"
input=$long inject -f -
check "oversized exit" 1 "$code"
check "oversized message" "quorlin-inject: the command is 4,072 characters long, and 4,080 with the line \"execute\" that the game takes first, but the game's block takes at most 4,071; shorten the command" "$err"
rm -f "$long"
stop_standin

# A link where the late answer's note goes is taken away, and what it
# points to is left as it was; the note kept after is a plain file that
# others cannot read. (The stand-in clears the note as it starts.)
temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v /Public/ | head -1)
note="$temp/quorlin-note-Quorlin%20late%20answer%20for%20Creatures%20Village%5Fmem"
precious=$(mktemp)
echo "precious" >"$precious"
start_standin --silent
rm -f "$note"
ln -s "$precious" "$note"
started=$(date +%s%N)
input="" inject outv 1
took=$((($(date +%s%N) - started) / 1000000))
check "silent exit" 3 "$code"
check "silent message" "no answer from the game within 5 seconds; is it running?" "${err##*$'\n'}"
check "a link at the note's place is told" "told" \
  "$([[ $err == "quorlin: removed "*"which was not a note of Quorlin's"* ]] && echo told)"
check "silent output" "" "$out"
((took >= 5000 && took < 6500)) || check "silent took ${took} ms" "5000 to 6500 ms" "$took ms"
stop_standin
check "a link at the note's place leaves its target" "precious" "$(cat "$precious")"
check "the note kept is a plain file" "regular file" "$(stat -c %F "$note")"
check "the note kept is not for others" "0" "$((0$(stat -c %a "$note") & 7))"
rm -f "$precious"

input="" inject --version
check "version" $'quorlin-inject 1.1\n' "$out"

# openc2e also runs on Windows, where it writes no port file: --tcp=PORT
# reaches the real engine, which runs here on Linux's side of Wine.
run_engine=$(cd "$(dirname "$0")/../.." && pwd)/../shared/peers/openc2e/run-engine
if [[ -x $run_engine ]]; then
  engine_home=$(mktemp -d)
  read -r engine_pid engine_port < <("$run_engine" "$engine_home")
  input="" inject --tcp="$engine_port" outs gnam
  check "openc2e over --tcp=PORT" $'Creatures Village\n' "$out"
  input="" inject --tcp="$engine_port" foob 1
  check "openc2e's error exit" 4 "$code"
  input="" inject --tcp outv 1
  check "--tcp without a port exit" 1 "$code"
  kill -9 "$engine_pid"
  rm -rf "$engine_home"
else
  echo "skipped the openc2e cases: no $run_engine"
fi

echo "$passed passed, $failures failed"
((failures == 0))
