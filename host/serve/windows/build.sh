#!/bin/sh
# Cross-compiles kezo-meter.exe with mingw-w64 into <build dir>/cmake/kezo-meter.exe and checks
# that it needs no DLL beyond those of every Windows.
#   build.sh <repo> <build dir> <embedded_pages.cpp> [werror: 0|1]
# Exit 77 when the cross compiler or the library's source cannot be had.
set -u
repo=$1
build=$2
pages=$3
werror=${4:-0}

fail() { echo "FAIL: $*"; exit 1; }

command -v x86_64-w64-mingw32-g++-posix >/dev/null || { echo "SKIP: mingw-w64 is not installed"; exit 77; }
mkdir -p "$build"
"$repo/tools/fetch-httplib-source" "$build/httplib" >"$build/httplib.log" 2>&1 || {
  cat "$build/httplib.log"
  echo "SKIP: the cpp-httplib source package could not be fetched"
  exit 77
}

cmake -S "$repo/host/serve/windows" -B "$build/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/host/commands/win32/mingw-w64.cmake" -DKEZO_WERROR="$werror" \
  -DKEZO_HTTPLIB_DIR="$build/httplib" -DKEZO_EMBEDDED_PAGES_CPP="$pages" \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; fail "configuring the Windows build"; }
cmake --build "$build/cmake" || fail "cross-compiling kezo-meter.exe"
exe="$build/cmake/kezo-meter.exe"

dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll|user32.dll|shell32.dll|ole32.dll|advapi32.dll|msvcrt.dll|api-ms-win-*|ucrtbase.dll|ws2_32.dll|bcrypt.dll|crypt32.dll) ;;
    *) fail "kezo-meter.exe needs $dll" ;;
  esac
done
echo "kezo-meter.exe built: $(wc -c <"$exe") bytes; DLLs: $(echo $dlls)"
