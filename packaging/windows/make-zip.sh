#!/bin/sh
# The Windows download: kezo-meter.exe and kezo-cli.exe of the Windows tree (build.sh), the
# read-me and the licence, in one folder inside one zip.
#   make-zip.sh <repo> <Windows tree> <stage dir> <version> <zip>
set -eu
repo=$1
tree=$2
stage=$3
version=$4
zip=$5

folder="kezo-meter-$version"
rm -rf "$stage"
mkdir -p "$stage/$folder"
cp "$tree/kezo-meter.exe" "$tree/kezo-cli.exe" "$stage/$folder/"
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
