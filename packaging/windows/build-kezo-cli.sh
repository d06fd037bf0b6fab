#!/bin/sh
# Cross-compiles kezo-cli.exe with mingw-w64, with its version record and icon, into
# <build dir>/cmake/kezo-cli.exe, and checks that it needs no DLL beyond those of every Windows.
#   build-kezo-cli.sh <build dir>
# Exit 77 when the cross compiler is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$1

fail() { echo "FAIL: $*"; exit 1; }

command -v x86_64-w64-mingw32-g++-posix >/dev/null || { echo "SKIP: mingw-w64 is not installed"; exit 77; }
mkdir -p "$build/icon"

# The executable's icon group: 32-bit PNG images of 16 to 256 px drawn from the page icon.
ico=""
if command -v rsvg-convert >/dev/null && command -v icotool >/dev/null; then
  if [ ! "$build/icon/kezo.ico" -nt "$repo/ui/pages/icon.svg" ]; then
    pngs=""
    for size in 16 24 32 48 64 256; do
      rsvg-convert -w $size -h $size -o "$build/icon/$size.png" "$repo/ui/pages/icon.svg" || fail "rendering the icon"
      pngs="$pngs $build/icon/$size.png"
    done
    # 256 px is stored as PNG inside the ICO, as Windows expects.
    icotool -c -o "$build/icon/kezo.ico" $(for p in $pngs; do case $p in *256.png) echo "-r $p";; *) echo "$p";; esac; done) \
      || fail "building the ICO"
  fi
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
