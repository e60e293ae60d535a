#!/usr/bin/env bash
# The README's "Try it under Wine" session, run as printed from the
# project's folder, in a home of its own: a new prefix made by wineboot, the
# stand-in's .exe served in it by the wine command, and the Linux programs
# with --wine. A command's output is compared when the README shows it; a
# command put in the background shows what it printed once it serves.
# Usage: readme_wine_session.sh LINUX_BINARY_DIR README
set -uo pipefail
linux=$(cd "$1" && pwd)
root=$(cd "$(dirname "$2")" && pwd)
readme=$root/$(basename "$2")
source "$(dirname "$0")/wine_lib.sh"
work=$(mktemp -d)
export HOME=$work/home
mkdir -p "$HOME"
export PATH="$linux:$PATH"
unset WINEPREFIX WINEDEBUG DISPLAY
# No offer to install Mono or Gecko, which would wait for a click.
export WINEDLLOVERRIDES=mscoree,mshtml=
background=""
cleanup() {
  [[ -n $background ]] && kill "$background" 2>/dev/null
  [[ -d $HOME/.wine ]] && WINEPREFIX=$HOME/.wine wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v wine >/dev/null || ! command -v wineboot >/dev/null; then
  echo "FAILED the wine and wineboot commands are not installed: run scripts/install-deps"
  exit 1
fi

# The session's lines: "$ command" and "> expected output".
awk '
  /^## / { in_section = ($0 == "## Try it under Wine"); next }
  in_section && /^    / { line = substr($0, 5)
                          if (line ~ /^\$ /) print "$ " substr(line, 3); else print "> " line }
' "$readme" >"$work/session"
if ! grep -q '^\$ ' "$work/session"; then
  echo "FAILED the README has no session under \"## Try it under Wine\""
  exit 1
fi

run() {  # command expected
  local command=$1 expected=${2%$'\n'} actual code
  if [[ $command == 'kill %1' ]]; then
    kill "$background" && wait "$background" 2>/dev/null
    background=""
    check "$command" "" "$expected"
  elif [[ $command == *' &' ]]; then
    bash -c "${command% &}" >"$work/background.log" 2>&1 &
    background=$!
    # As a user waits for its first line: until it answers.
    for _ in $(seq 300); do
      quorlin-inject --wine "$HOME/.wine" outv 0 >/dev/null 2>&1 && break
      sleep 0.1
    done
    actual=$(tr -d '\r' <"$work/background.log")
    if [[ "$actual" == *"$expected"* ]]; then
      passed=$((passed + 1))
    else
      failures=$((failures + 1))
      printf 'FAILED $ %s\n  expected among its lines: %q\n  actual: %q\n' "$command" \
        "$expected" "$actual"
    fi
  else
    actual=$(bash -c "$command" 2>&1)
    code=$?
    # Code 4 is the game's error, which the session shows.
    [[ $code == 0 || $code == 4 ]] || check "$command exit" "0 or 4" "$code"
    [[ -z $expected ]] || check "$command" "$expected" "$actual"
  fi
}

cd "$root" || exit 1
command=""
expected=""
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    [[ -n $command ]] && run "$command" "$expected"
    command=${line#'$ '}
    expected=""
  else
    expected+="${line#'> '}"$'\n'
  fi
done <"$work/session"
[[ -n $command ]] && run "$command" "$expected"
echo "$passed passed, $failures failed"
((failures == 0 && passed >= 4))
