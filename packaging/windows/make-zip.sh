#!/bin/sh
# The Windows download: kezo-meter.exe and kezo-cli.exe cross-compiled with mingw-w64, the
# read-me and the licence, in one folder inside one zip.
#   make-zip.sh <repo> <build dir> <embedded_pages.cpp> <werror: 0|1> <version> <zip>
set -eu
repo=$1
build=$2
pages=$3
werror=$4
version=$5
zip=$6

"$repo/packaging/windows/build-kezo-cli.sh" "$build/windows"
"$repo/host/serve/windows/build.sh" "$repo" "$build/host/serve/windows" "$pages" "$werror"

folder="kezo-meter-$version"
stage="$build/windows/zip"
rm -rf "$stage"
mkdir -p "$stage/$folder"
cp "$build/host/serve/windows/cmake/kezo-meter.exe" "$build/windows/cmake/kezo-cli.exe" "$stage/$folder/"
sed "s/@VERSION@/$version/g" "$repo/packaging/windows/README.txt" >"$stage/$folder/README.txt"
cp "$repo/packaging/copyright" "$stage/$folder/LICENSE.txt"
x86_64-w64-mingw32-strip "$stage/$folder/kezo-meter.exe" "$stage/$folder/kezo-cli.exe"

mkdir -p "$(dirname "$zip")"
rm -f "$zip.part"
# -l: the text files get Windows line ends; -X: no Unix owners or extra times.
(cd "$stage" && zip -q -X -9 "$zip.part" "$folder/kezo-meter.exe" "$folder/kezo-cli.exe" &&
  zip -q -X -9 -l "$zip.part" "$folder/README.txt" "$folder/LICENSE.txt")
mv "$zip.part" "$zip"
echo "Windows download: $zip ($(wc -c <"$zip") bytes)"
