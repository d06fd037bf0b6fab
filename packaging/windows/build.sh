#!/bin/sh
# Cross-compiles the Windows programs with mingw-w64: the project's Windows tree (its toolchain
# file cmake/toolchain-mingw64.cmake) in <build dir>/cmake, giving kezo-cli.exe with its version
# record and icon, the served kezo-meter.exe and the host commands' tests. Checks that both
# programs need no DLL beyond those of every Windows.
#   build.sh <repo> <build dir> <embedded_pages.cpp> [werror: 0|1]
set -u
repo=$1
build=$2
pages=$3
werror=${4:-0}
tree="$build/cmake"

fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$build/icon"
"$repo/tools/fetch-httplib-source" "$build/httplib" >"$build/httplib.log" 2>&1 || {
  cat "$build/httplib.log"
  fail "the cpp-httplib source package could not be fetched"
}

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

# A tree configured from another source folder (an earlier layout) cannot be reused.
if [ -f "$tree/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$repo" "$tree/CMakeCache.txt"; then
  rm -rf "$tree"
fi
cmake -S "$repo" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw64.cmake" -DKEZO_WERROR="$werror" \
  -DKEZO_ICON_ICO="$ico" -DKEZO_HTTPLIB_DIR="$build/httplib" -DKEZO_EMBEDDED_PAGES_CPP="$pages" \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; fail "configuring the Windows tree"; }
cmake --build "$tree" || fail "cross-compiling the Windows programs"

# Self-contained: only DLLs that every Windows has.
check_dlls() {
  exe=$1
  shift
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $dlls; do
    case " $* " in *" $dll "*) continue ;; esac
    case $dll in api-ms-win-*) continue ;; esac
    fail "$(basename "$exe") needs $dll"
  done
  echo "$(basename "$exe") built: $(wc -c <"$exe") bytes; DLLs: $(echo $dlls)"
}
check_dlls "$tree/kezo-cli.exe" kernel32.dll user32.dll shell32.dll ole32.dll advapi32.dll msvcrt.dll \
  ucrtbase.dll ws2_32.dll shlwapi.dll gdi32.dll
x86_64-w64-mingw32-objdump -p "$tree/kezo-cli.exe" | grep -q "Resource Directory" || fail "no resources in kezo-cli.exe"
check_dlls "$tree/kezo-meter.exe" kernel32.dll user32.dll shell32.dll ole32.dll advapi32.dll msvcrt.dll \
  ucrtbase.dll ws2_32.dll bcrypt.dll crypt32.dll
