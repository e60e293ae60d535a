#!/usr/bin/env bash
# The Windows players' download as the README's "For Windows players"
# describes it: made where it says, holding the files its table lists, and
# each program starting from the unzipped folder under Wine.
# Usage: windows_zip_test.sh README
set -uo pipefail
root=$(cd "$(dirname "$1")" && pwd)
readme=$root/$(basename "$1")
bin=$root/build/windows/bin
source "$(dirname "$0")/wine_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

section=$(awk '/^## / { in_section = ($0 == "## For Windows players"); next } in_section' "$readme")
said_zip=$(grep -o 'build/windows/quorlin-[0-9.]*-windows\.zip' <<<"$section" | head -1)
said_folder=$(grep -o 'one folder, `[^`]*`' <<<"$section" | sed 's/.*`\(.*\)`/\1/')
said_files=$(grep -o '^| `[^`]*` |' <<<"$section" | sed 's/^| `\(.*\)` |$/\1/' | sort)
check "the README names the zip" 1 "$([[ -n $said_zip ]] && echo 1)"

# Where make package writes it.
made=$("$root/scripts/package-zip")
code=$?
check "package-zip exit" 0 "$code"
check "the zip is where the README says" "$root/$said_zip" "$made"
version=$(sed -n 's/^project(Quorlin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
check "the zip's version" "build/windows/quorlin-$version-windows.zip" "$said_zip"

listed=$(unzip -Z1 "$made")
check "one folder" "$said_folder/" "$(grep -v '/.' <<<"$listed")"
check "the files the README lists" "$said_files" \
  "$(grep '/.' <<<"$listed" | sed "s|^$said_folder/||" | sort)"

unzip -q "$made" -d "$work/unzipped"
folder=$work/unzipped/$said_folder
for program in quorlin-inject.exe quorlin-standin.exe; do
  shown=$("$wine" "$folder/$program" --version 2>/dev/null | tr -d '\r')
  check "$program --version from the unzipped folder" "${program%.exe} $version" "$shown"
done
check "README.txt ends its lines for Notepad" 0 "$(grep -vc $'\r$' "$folder/README.txt")"

echo "$passed passed, $failures failed"
((failures == 0 && passed >= 8))
