#!/bin/sh
# Runs the host file commands' tests for Windows, cross-compiled by the Windows tree, under wine.
# Exit 77 (a skip for ctest) when wine is missing or cannot start.
#   run-tests.sh <kezo_commands_tests.exe>
set -u
exe=$1

skip() { echo "SKIP: $*"; exit 77; }

[ -f "$exe" ] || { echo "FAIL: $exe is missing (built with the Windows download)"; exit 1; }

wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
[ -n "$wine" ] || skip "wine is not installed; the Windows build compiled but did not run"

WINEPREFIX=$(mktemp -d /tmp/kezo-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The first start creates the prefix; a wine that cannot start is a skip,
# a test that fails is a failure.
probe=$(timeout 300 "$wine" cmd.exe /c echo kezo-wine-ok 2>/dev/null | tr -d '\r')
case "$probe" in
  *kezo-wine-ok*) ;;
  *) skip "wine ($wine) cannot start here: ${probe:-no output}" ;;
esac

timeout 600 "$wine" "$exe" --gtest_color=no
