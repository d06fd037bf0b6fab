#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks it the way a distribution
# would: contents, control data, lintian, the desktop entry and the AppStream metadata.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

desktop-file-validate "$here/linux/com.toolsbydorrat.kezometer.desktop"
appstreamcli validate --no-net "$here/linux/com.toolsbydorrat.kezometer.metainfo.xml"

# Only the Debian package: the Windows download is built beside it by the build.
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/kezo-meter_1.0.0_*.deb)
echo "built $deb"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/kezo-meter ./usr/bin/kezo-cli \
  ./usr/share/applications/com.toolsbydorrat.kezometer.desktop \
  ./usr/share/metainfo/com.toolsbydorrat.kezometer.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/com.toolsbydorrat.kezometer.svg; do
  grep -qF " $path" <<<"$contents" || { echo "missing from package: $path"; exit 1; }
done
grep -qE ' \./usr/lib/([^/]+/)?kezo-meter/web-extensions/libkezo-webext\.so$' <<<"$contents" \
  || { echo "missing from package: the web process's file extension"; exit 1; }
for size in 16 24 32 48 64 128 256; do
  grep -qF "./usr/share/icons/hicolor/${size}x${size}/apps/com.toolsbydorrat.kezometer.png" <<<"$contents" \
    || { echo "missing icon ${size}px"; exit 1; }
done

info=$(dpkg-deb -I "$deb")
grep -q '^ Package: kezo-meter$' <<<"$info"
grep -q '^ Description: Kezo Rezov - a free combat-log parser for SWTOR$' <<<"$info"
grep -q '^ Depends: .*libwebkit2gtk-4.1-0' <<<"$info" || { echo "runtime dependencies not declared"; echo "$info"; exit 1; }
grep -q '^ Depends: .*libkeybinder-3.0-0' <<<"$info" || { echo "the lock shortcut's key-grab library is not declared"; echo "$info"; exit 1; }

# Errors fail the check; warnings about a package built outside a Debian source tree do not.
lintian --no-tag-display-limit --fail-on error "$deb"
echo "package checks passed"
