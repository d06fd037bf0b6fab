#!/bin/sh
# Cross-compiles kezo-cli.exe and checks it against the Linux build: the same `parse --json`
# output, byte for byte, on the demo log and on real logs, run under wine.
#   build-and-compare.sh <build dir> <linux kezo-cli> <corpus dir>
# Exit 77 (a skip for ctest) when the cross compiler or wine is missing or cannot start.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$1
linux_cli=$2
corpus=$3

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "mingw-w64 is not installed"
mkdir -p "$build/icon"

# The executable's icon group: 32-bit PNG images of 16 to 256 px drawn from the page icon.
ico=""
if command -v rsvg-convert >/dev/null && command -v icotool >/dev/null; then
  pngs=""
  for size in 16 24 32 48 64 256; do
    rsvg-convert -w $size -h $size -o "$build/icon/$size.png" "$repo/ui/pages/icon.svg" || fail "rendering the icon"
    pngs="$pngs $build/icon/$size.png"
  done
  # 256 px is stored as PNG inside the ICO, as Windows expects.
  icotool -c -o "$build/icon/kezo.ico" $(for p in $pngs; do case $p in *256.png) echo "-r $p";; *) echo "$p";; esac; done) \
    || fail "building the ICO"
  ico="$build/icon/kezo.ico"
fi

cmake -S "$here" -B "$build/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/host/commands/win32/mingw-w64.cmake" -DKEZO_ICON_ICO="$ico" -DKEZO_WERROR=ON \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; fail "configuring the Windows build"; }
cmake --build "$build/cmake" || fail "cross-compiling kezo-cli.exe"
exe="$build/cmake/kezo-cli.exe"

# Self-contained: only DLLs that every Windows has.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll|user32.dll|shell32.dll|ole32.dll|advapi32.dll|msvcrt.dll|api-ms-win-*|ucrtbase.dll|ws2_32.dll|shlwapi.dll|gdi32.dll) ;;
    *) fail "kezo-cli.exe needs $dll" ;;
  esac
done
x86_64-w64-mingw32-objdump -p "$exe" | grep -q "Resource Directory" || fail "no resources in kezo-cli.exe"
echo "kezo-cli.exe built: $(wc -c <"$exe") bytes; DLLs: $(echo $dlls)"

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
