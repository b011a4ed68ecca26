#!/usr/bin/env bash
# Builds the Debian package with CPack from the build tree: build/veld72_<version>_<arch>.deb.
#
#   tools/package.sh [--check]
#
# --check then checks it as a user would get it: lintian reports no error;
# the package unpacked into a temporary root (dpkg -x) holds the programs, the
# desktop entry, the icons, the metainfo, the copyright file and the firewall
# profiles (ufw, firewalld) naming the app's UDP ports;
# desktop-file-validate and appstreamcli validate accept the installed files;
# and the installed veld72, started by its desktop entry's command under
# Xvfb, opens its window and quits cleanly.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/tools/lib/window.sh"
BUILD="${VELD72_BUILD_DIR:-$ROOT/build}"
CHECK=0
[ "${1:-}" = "--check" ] && CHECK=1

bash "$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target VELD72 veld72-unit veld72_package_files >/dev/null
rm -f "$BUILD"/veld72_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
DEB=$(ls "$BUILD"/veld72_*.deb)
echo "package: $DEB"
dpkg-deb --field "$DEB" Package Version Architecture Depends Recommends

[ "$CHECK" -eq 1 ] || exit 0

TMP=$(mktemp -d /tmp/veld72-package-XXXXXX)
APP_PID="" XVFB_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "package check: $*"; exit 1; }

echo "-- lintian"
lintian --fail-on error "$DEB" || fail "lintian reported errors"

echo "-- unpacked into a temporary root"
dpkg -x "$DEB" "$TMP/root"
R="$TMP/root"
ID=org.veld72.veld72
for f in usr/bin/veld72 usr/bin/veld72-unit usr/share/applications/$ID.desktop usr/share/metainfo/$ID.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$ID.svg usr/share/icons/hicolor/48x48/apps/$ID.png \
         usr/share/doc/veld72/copyright usr/share/doc/veld72/changelog.gz \
         etc/ufw/applications.d/veld72 usr/lib/firewalld/services/veld72.xml usr/lib/firewalld/services/veld72-unit.xml; do
  [ -e "$R/$f" ] || fail "missing /$f"
done

echo "-- the firewall profiles open the app's UDP ports 9001 and 9002"
grep -qx 'ports=9001,9002/udp' "$R/etc/ufw/applications.d/veld72" || fail "the ufw profile VELD72 does not name UDP 9001 and 9002"
dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles | grep -qx /etc/ufw/applications.d/veld72 \
  || fail "the ufw profile is not a conffile"
python3 - "$R/usr/lib/firewalld/services/veld72.xml" <<'PY' || fail "the firewalld service veld72 does not name UDP 9001 and 9002"
import sys, xml.etree.ElementTree as T
ports = sorted((p.get("protocol"), p.get("port")) for p in T.parse(sys.argv[1]).getroot().iter("port"))
sys.exit(ports != [("udp", "9001"), ("udp", "9002")])
PY
dpkg-deb --field "$DEB" Depends | grep -q "libc6" || fail "Depends has no libc6 (shlibdeps did not run?)"

echo "-- desktop-file-validate and appstreamcli validate"
desktop-file-validate "$R/usr/share/applications/$ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$R/usr/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"

echo "-- the installed veld72 under Xvfb, started by the desktop entry's command"
COMMAND=$(sed -n 's/^Exec=//p' "$R/usr/share/applications/$ID.desktop" | head -1)
[ "$COMMAND" = veld72 ] || fail "unexpected Exec line: $COMMAND"
export HOME="$TMP/home"
mkdir -p "$HOME"
exec 3>"$TMP/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$TMP/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$TMP/displayfd")"

# A private network namespace when we can have one: the app binds its report port.
RUN=()
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
env PATH="$R/usr/bin:$PATH" "${RUN[@]}" "$COMMAND" >"$TMP/app.log" 2>&1 &
APP_PID=$!
veld72_find_window 150 "$veld72_main_title" \
  || { cat "$TMP/app.log"; fail "the installed veld72's window did not open"; }
[ "$(readlink -f "/proc/$APP_PID/exe" 2>/dev/null)" = "$R/usr/bin/veld72" ] || fail "the window is not the installed veld72's"
echo "window of the installed veld72: $WIDTH x $HEIGHT"
kill -INT "$APP_PID"
for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the installed veld72 did not quit within 5 s"
wait "$APP_PID" || fail "the installed veld72 exited with status $?"
APP_PID=""
echo "package check passed"
