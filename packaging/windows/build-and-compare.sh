#!/bin/sh
# Checks kezo-cli.exe of the Windows tree against the Linux build: the same `parse --json`
# output, byte for byte, on the demo log and on real logs, run under wine.
#   build-and-compare.sh <work dir> <kezo-cli.exe> <linux kezo-cli> <corpus dir>
# Exit 77 (a skip for ctest) when wine is missing or cannot start.
set -u
build=$1
exe=$2
linux_cli=$3
corpus=$4

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$exe" ] || fail "$exe is missing (built with the Windows download)"
mkdir -p "$build"

wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
[ -n "$wine" ] || skip "wine is not installed; kezo-cli.exe compiled but did not run"
WINEPREFIX=$(mktemp -d /tmp/kezo-wine-cli.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
probe=$(timeout 300 "$wine" cmd.exe /c echo kezo-wine-ok 2>/dev/null | tr -d '\r')
case "$probe" in *kezo-wine-ok*) ;; *) skip "wine cannot start here: ${probe:-no output}" ;; esac

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

"$linux_cli" demo >"$build/demo.txt" || fail "writing the demo log"
timeout 120 "$wine" "$exe" demo >"$build/demo-win.txt" || fail "kezo-cli.exe demo"
cmp -s "$build/demo.txt" "$build/demo-win.txt" || fail "demo text differs between Linux and Windows"

logs="$build/demo.txt"
for log in "$corpus"/*.txt; do [ -f "$log" ] || fail "no real logs in $corpus"; logs="$logs $log"; done
for log in $logs; do
  "$linux_cli" parse --json "$log" >"$build/linux.json" || fail "Linux parse of $log"
  timeout 300 "$wine" "$exe" parse --json "$(winpath "$log")" >"$build/windows.json" || fail "Windows parse of $log"
  cmp "$build/linux.json" "$build/windows.json" || fail "parse --json differs on $(basename "$log")"
  echo "same JSON on Linux and Windows: $(basename "$log") ($(wc -c <"$build/linux.json") bytes)"
done
