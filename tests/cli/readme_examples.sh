#!/usr/bin/env bash
# The README's terminal sessions ("$ " lines in its indented blocks), run as
# printed against the stand-in, each command's output compared with the
# lines that follow it. A "$ cat FILE" line makes FILE of what it shows.
# Usage: readme_examples.sh BINARY_DIR README
set -uo pipefail
export PATH="$(cd "$1" && pwd):$PATH"
readme=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
failures=0
passed=0
standin=""
trap '[[ -n $standin ]] && kill "$standin" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
# A home of its own: no port file, no Wine prefix, as on a fresh machine.
export HOME=$work/home
mkdir -p "$HOME"
unset WINEPREFIX

start_standin() {
  quorlin-standin >/dev/null 2>&1 &
  standin=$!
  for _ in $(seq 100); do
    quorlin-inject outv 0 >/dev/null 2>&1 && return
    sleep 0.05
  done
}
stop_standin() {
  [[ -n $standin ]] && kill "$standin" 2>/dev/null && wait "$standin" 2>/dev/null
  standin=""
}

# A block's commands and their expected lines, as "$ command" and "> line".
awk '
  /^    / { line = substr($0, 5); in_block = 1
            if (line ~ /^\$ /) print "$ " substr(line, 3); else print "> " line; next }
  in_block && /^$/ { next }
  { if (in_block) print "END"; in_block = 0 }
  END { if (in_block) print "END" }
' "$readme" >sessions

run_block() {  # the block's lines on standard input
  local lines=() line command="" expected="" own=0
  mapfile -t lines
  printf '%s\n' "${lines[@]}" | grep -q '^\$ quorlin-standin &' && own=1
  ((own)) || start_standin
  for line in "${lines[@]}" "$ "; do
    if [[ $line == '$ '* ]]; then
      if [[ -n $command ]]; then
        if [[ $command == cat\ * ]]; then
          printf '%s' "$expected" >"${command#cat }"
        elif [[ $command == 'quorlin-standin &' ]]; then
          start_standin
        elif [[ $command == 'kill %1' ]]; then
          stop_standin
        else
          # The README's user is pat, uid 1000.
          actual=$(bash -c "$command" 2>&1 | grep -v '^quorlin-standin: ' |
            sed -e "s|$HOME/|/home/pat/|g" -e "s|/dev/shm/quorlin-$(id -u)|/dev/shm/quorlin-1000|g" \
              -e "s|/run/user/$(id -u)|/dev/shm/quorlin-1000|g")
          if [[ "$actual" == "${expected%$'\n'}" ]]; then
            passed=$((passed + 1))
          else
            failures=$((failures + 1))
            printf 'FAILED $ %s\n  expected: %q\n  actual:   %q\n' "$command" "${expected%$'\n'}" "$actual"
          fi
        fi
      fi
      command=${line#'$ '}
      expected=""
    elif [[ $line != '> quorlin-standin: '* ]]; then
      expected+="${line#'> '}"$'\n'
    fi
  done
  stop_standin
}

block=()
while IFS= read -r line; do
  if [[ $line == END ]]; then
    # Only sessions; a file the README shows but never makes is not run,
    # and the session under Wine is run with the Windows programs.
    if printf '%s\n' "${block[@]}" | grep -q '^\$ ' &&
      ! printf '%s\n' "${block[@]}" | grep -q -e 'broken\.cos' -e 'WINEPREFIX='; then
      run_block < <(printf "%s\n" "${block[@]}")
    fi
    block=()
  else
    block+=("$line")
  fi
done <sessions
echo "$passed passed, $failures failed"
((failures == 0 && passed >= 8))
