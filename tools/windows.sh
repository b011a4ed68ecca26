#!/usr/bin/env bash
# Cross-builds VELD72 for Windows with MinGW-w64: VELD72.exe, veld72-unit.exe
# and the model and link test programs, from the same CMake project as the
# Linux build, in build-windows/.
#
#   tools/windows.sh [--package]
#
# Installs what it needs (MinGW-w64, Wine, NSIS; a deb-src entry for
# bookworm when none is there), then builds libpng, libjpeg-turbo and pugixml
# from Debian's source packages and GoogleTest from /usr/src/googletest into
# a folder of their own outside the build folder, once per version of them
# and of the compiler: a later run, or another checkout, finds them there.
# --package also makes the installer and the portable zip (CPack's NSIS and
# ZIP generators) in build-windows/app.
#   VELD72_WINDOWS_BUILD_DIR   instead of build-windows
#   VELD72_WINDOWS_DEPS_DIR    instead of ~/.cache/veld72/windows-deps
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELD72_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
DEPS="${VELD72_WINDOWS_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/veld72/windows-deps}"
APP_BUILD="$BUILD/app"
TOOLCHAIN="$ROOT/cmake/MinGW-w64.cmake"
JOBS="${VELD72_JOBS:-$(nproc)}"
PACKAGE=0
[ "${1:-}" = "--package" ] && PACKAGE=1

log() { echo "windows: $*"; }

install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
                  wine wine64 nsis dpkg-dev cmake googletest zip xvfb xdotool imagemagick)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get source needs a deb-src entry of the suite the binaries come from.
ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  log "adding a deb-src entry for bookworm"
  $sudo tee /etc/apt/sources.list.d/veld72-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -qq
}

cmake_dep() {
  local name="$1" source="$2"
  shift 2
  log "building $name"
  cmake -S "$source" -B "$DEPS/build/$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_SHARED_LIBS=OFF "$@" >"$DEPS/build/$name.log" 2>&1 \
    && cmake --build "$DEPS/build/$name" -j"$JOBS" >>"$DEPS/build/$name.log" 2>&1 \
    && cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1 \
    || { tail -30 "$DEPS/build/$name.log"; log "building $name failed (log: $DEPS/build/$name.log)"; exit 1; }
}

# The versions of the libraries built, so that a newer Debian source builds them again.
deps_stamp() {
  printf '%s\n' "$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)" \
    "$(apt-cache showsrc libpng1.6 libjpeg-turbo pugixml 2>/dev/null | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ')" \
    "$(dpkg-query -W -f='${Version}' googletest)" "$(sha1sum "$TOOLCHAIN" | cut -c1-12)"
}

build_deps() {
  local stamp
  ensure_deb_src
  stamp="$(deps_stamp)"
  if [ -f "$DEPS/built" ] && [ "$(cat "$DEPS/built")" = "$stamp" ]; then
    return
  fi
  rm -rf "$DEPS"
  mkdir -p "$DEPS/src" "$DEPS/build"
  log "fetching Debian's sources of libpng, libjpeg-turbo and pugixml"
  (cd "$DEPS/src" && apt-get source -qq libpng1.6 libjpeg-turbo pugixml >/dev/null 2>&1) \
    || { log "apt-get source failed"; exit 1; }
  local png jpeg pugi
  png=$(find "$DEPS/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
  jpeg=$(find "$DEPS/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
  pugi=$(find "$DEPS/src" -maxdepth 1 -type d -name 'pugixml-*' | head -1)

  cmake_dep libpng "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
  cmake_dep libjpeg-turbo "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  # JUCE's loader reads the library's internals too.
  cp "$jpeg/jpegint.h" "$DEPS/include/"
  cmake_dep pugixml "$pugi" -DPUGIXML_BUILD_TESTS=OFF
  cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  echo "$stamp" >"$DEPS/built"
}

install_packages
mkdir -p "$BUILD" "$(dirname "$DEPS")"
# One build of the libraries at a time, whichever checkout asks.
exec 9>"$DEPS.lock"
flock 9
build_deps
flock -u 9

log "configuring $APP_BUILD"
cmake -S "$ROOT" -B "$APP_BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELD72_WINDOWS_DEPS="$DEPS" \
      -DJUCE_DIR="$(dirname "$(find /usr/lib -name JUCEConfig.cmake -path '*JUCE-7*' | head -1)")" \
      -DCMAKE_BUILD_TYPE=Release -DVELD72_BUILD_BENCHMARKS=OFF >"$BUILD/configure.log" 2>&1 \
  || { tail -40 "$BUILD/configure.log"; log "configuring failed"; exit 1; }
log "building VELD72.exe, veld72-unit.exe and the model and link tests"
cmake --build "$APP_BUILD" -j"$JOBS" --target VELD72 veld72-unit veld72-tryout veld72_model_tests veld72_link_tests veld72_windows_tests
if [ "$PACKAGE" -eq 1 ]; then
  log "making the installer and the portable zip"
  cmake --build "$APP_BUILD" -j"$JOBS" --target veld72_windows_package_files
  (cd "$APP_BUILD" && rm -f VELD72-*-win64.* && cpack -G "NSIS;ZIP" >/dev/null)
  ls "$APP_BUILD"/VELD72-*-win64.*
fi
