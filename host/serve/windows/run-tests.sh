#!/bin/sh
# Runs the serving mode's security tests against kezo-meter.exe of the Windows tree
# (packaging/windows/build.sh) under wine, with the log folder inside the wine prefix's
# Documents. Exit 77 (a skip for ctest) when wine is missing or cannot start.
# With kezo-cli given, KEZO_SERVE_WINE_E2E=1, and node, chromium and playwright-core at hand, the
# pages' end-to-end test runs against the exe too. On demand only: alone it takes about 45 s, but
# beside the other tests its first page has waited more than 90 s for the exe under wine.
#   run-tests.sh <repo> <kezo-meter.exe> <work dir> [kezo-cli]
set -u
repo=$1
exe=$2
build=$3
cli=${4:-}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$exe" ] || fail "$exe is missing (built with the Windows download)"
mkdir -p "$build"

wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
[ -n "$wine" ] || skip "wine is not installed; kezo-meter.exe compiled but did not run"
WINEPREFIX=$(mktemp -d /tmp/kezo-wine-serve.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { "$(dirname "$wine")/wineserver" -k >/dev/null 2>&1; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
probe=$(timeout 300 "$wine" cmd.exe /c echo kezo-wine-ok 2>/dev/null | tr -d '\r')
case "$probe" in *kezo-wine-ok*) ;; *) skip "wine cannot start here: ${probe:-no output}" ;; esac

python3 "$repo/host/serve/tests/security_test.py" --wine "$wine" "$exe" || fail "the security tests under wine"

if [ "${KEZO_SERVE_WINE_E2E:-0}" != 1 ]; then
  echo "the pages end to end under wine left out (KEZO_SERVE_WINE_E2E=1 runs it)"
elif [ -z "$cli" ] || ! command -v node >/dev/null || [ ! -x /usr/bin/chromium ] ||
   [ ! -d "$repo/node_modules/playwright-core" ]; then
  echo "the pages end to end under wine left out: kezo-cli, node, chromium or playwright-core is missing"
else
  user=$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -n 1)
  logs="$WINEPREFIX/drive_c/users/$user/Documents/Star Wars - The Old Republic/CombatLogs"
  mkdir -p "$logs"
  (cd "$repo" && KEZO_ARTIFACTS="$build/artifacts" KEZO_METER_WRAPPER="$wine" KEZO_METER="$exe" KEZO_CLI="$cli" KEZO_CHROMIUM=/usr/bin/chromium \
    KEZO_LOG_DIR="C:\\users\\$user\\Documents\\Star Wars - The Old Republic\\CombatLogs" \
    KEZO_LOG_DIR_LOCAL="$logs" node --test tests/e2e/served/served.test.mjs) || fail "the pages end to end under wine"
fi
