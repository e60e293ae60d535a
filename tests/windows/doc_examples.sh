#!/usr/bin/env bash
# The Windows examples of the README, docs/players-readme.txt and
# quorlin-inject.exe --help, run as printed from a .bat file under Wine's
# cmd.exe, against the stand-in: each must exit 0 and print what it says.
# Usage: doc_examples.sh BINARY_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/wine_lib.sh"

work=$(mktemp -d)
trap 'stop_standin; rm -rf "$work"' EXIT
printf 'outv 7\r\n' >"$work/myscript.caos"
printf 'outs "installed"\r\nrscr\r\nouts "removed"\r\n' >"$work/mymod.cos"

# Every example, one per line, as the documents print them.
{
  sed -n 's/^.*`\(quorlin-inject\.exe [^`]*\)` prints the reply\..*$/\1/p' "$root/README.md"
  sed -n 's/^      \(quorlin-inject .*\)$/\1/p; s/^      \(type .* | quorlin-inject\)$/\1/p' \
    "$root/docs/players-readme.txt"
  input="" run_captured "$root/scripts/wine-run" "$bin/quorlin-inject.exe" --help
  sed -n '/^Examples:/,$ s/^  \(.*quorlin-inject.*\)$/\1/p' <<<"$out"
} | awk '!seen[$0]++' >"$work/examples"
check "examples found" "yes" "$( (($(wc -l <"$work/examples") >= 6)) && echo yes)"

to_windows() { echo "Z:${1//\//\\}"; }
{
  printf '@echo off\r\n'
  printf 'cd /d %s\r\n' "$(to_windows "$work")"
  printf 'set PATH=%s;%%PATH%%\r\n' "$(to_windows "$bin")"
  n=0
  while IFS= read -r example; do
    n=$((n + 1))
    printf 'echo EXAMPLE %d\r\n%s\r\necho EXIT %%ERRORLEVEL%%\r\n' "$n" "$example"
  done <"$work/examples"
} >"$work/examples.bat"

start_standin
input="" run_captured "$root/scripts/wine-run" cmd /c "$(to_windows "$work/examples.bat")"
output=${out//$'\r'/}
n=0
while IFS= read -r example; do
  n=$((n + 1))
  section=$(awk -v n="$n" '$0 == "EXAMPLE " n { on = 1; next } /^EXAMPLE / { on = 0 } on' <<<"$output")
  check "$example: exit" "EXIT 0" "$(tail -1 <<<"$section")"
  reply=$(head -n -1 <<<"$section")
  case $example in
    *'"hello"'* | *'\"hello\"'* | *'""hello""'*) check "$example: reply" "hello" "${reply% }" ;;
    *'mulv va00 7 outv va00'*) check "$example: reply" "42" "$reply" ;;
    *myscript.caos*) check "$example: reply" "7" "$reply" ;;
    *'--remove'*) check "$example: reply" "removed" "$reply" ;;
    *mymod.cos*) check "$example: reply" "installed" "$reply" ;;
  esac
done <"$work/examples"
echo "$passed passed, $failures failed"
((failures == 0))
