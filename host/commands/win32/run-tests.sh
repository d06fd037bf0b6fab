#!/bin/sh
# Cross-compiles the host file commands and their tests for Windows and runs
# them under wine. Exit 77 (a skip for ctest) when the tools are missing.
#   run-tests.sh <host/commands source dir> <build dir> [werror: 0|1]
set -u
src=$1
build=$2
werror=${3:-0}

skip() { echo "SKIP: $*"; exit 77; }

command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "mingw-w64 (x86_64-w64-mingw32-g++-posix) is not installed"
[ -f /usr/src/googletest/CMakeLists.txt ] || skip "GoogleTest sources (Debian package googletest) are missing"

cmake -S "$src/win32" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$src/win32/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DKEZO_WERROR="$werror" >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; echo "FAIL: configuring the Windows build"; exit 1; }
cmake --build "$build" || { echo "FAIL: cross-compiling the Windows tests"; exit 1; }
exe="$build/kezo_commands_win32_tests.exe"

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
