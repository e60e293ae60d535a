# What the Wine test scripts share: a table check, and quorlin-standin.exe
# served in the project's prefix. Source it after setting `bin` to the
# folder of the Windows programs.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/windows/wineprefix}
source "$here/scripts/wine-paths"
failures=0
passed=0

check() {  # name expected actual
  if [[ "$2" == "$3" ]]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

standin_pid=""
start_standin() {  # stand-in options...
  local ready=/tmp/quorlin-win-ready.$$
  rm -f "$ready"
  "$wine" "$bin/quorlin-standin.exe" --ready-file "Z:${ready//\//\\}" "$@" \
    </dev/null >/dev/null 2>&1 &
  standin_pid=$!
  for _ in $(seq 200); do
    [[ -e "$ready" ]] && { rm -f "$ready"; return 0; }
    sleep 0.05
  done
  echo "FAILED the stand-in did not start"
  exit 1
}
stop_standin() {
  [[ -n "$standin_pid" ]] && kill "$standin_pid" 2>/dev/null && wait "$standin_pid" 2>/dev/null
  standin_pid=""
}
trap stop_standin EXIT

# Runs a program with standard input from $input; sets out, err and code.
run_captured() {
  local out_file err_file
  out_file=$(mktemp)
  err_file=$(mktemp)
  "$@" <"${input:-/dev/null}" >"$out_file" 2>"$err_file"
  code=$?
  out=$(cat "$out_file"; echo x)
  out=${out%x}
  # Messages end lines the Windows way; replies on standard output are bytes.
  err=$(tr -d '\r' <"$err_file")
  rm -f "$out_file" "$err_file"
}
