#!/usr/bin/env bash
# Installs and builds everything the two builds and their tests need.
# Idempotent: every step checks whether its result is already there.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"            # git ignores it; survives `make clean`
prefix="$deps/mingw"         # static mingw libraries: libsodium, libzip, GoogleTest
inc="$deps/include"          # headers shared by both builds: httplib.h, rapidjson/
mkdir -p "$deps" "$prefix" "$inc"

log() { printf '== %s\n' "$*" >&2; }

# Runs a build step quietly; when it fails, its output is shown.
still() {
  local protokoll
  protokoll=$(mktemp)
  if ! "$@" >"$protokoll" 2>&1; then
    echo "failed: $*" >&2
    tail -n 80 "$protokoll" >&2
    rm -f "$protokoll"
    return 1
  fi
  rm -f "$protokoll"
}

# --- Debian packages ------------------------------------------------------
pakete=(
  g++ cmake ninja-build make pkg-config
  libsodium-dev libzip-dev libcurl4-openssl-dev libssl-dev rapidjson-dev
  libgtest-dev googletest libbenchmark-dev
  clang-16 libclang-rt-16-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64
  autoconf automake libtool dpkg-dev debian-archive-keyring
  ca-certificates curl openssl xz-utils
  chromium librsvg2-bin icoutils
  obs-studio libobs-dev uthash-dev xvfb xdotool osslsigncode softhsm2 libengine-pkcs11-openssl
)
# Node and npm only where no npm is there yet: a machine may bring its own
# Node with npm inside, which Debian's npm package conflicts with.
command -v npm >/dev/null || pakete+=(nodejs npm)
fehlt=()
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || fehlt+=("$p")
done
if ((${#fehlt[@]})); then
  log "apt: ${fehlt[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${fehlt[@]}"
fi

# --- Debian source packages -----------------------------------------------
# A private apt configuration, so the machine's own sources stay as they are.
quelle() {
  local name=$1
  local ziel="$deps/src/$name"
  if [ -d "$ziel" ]; then return; fi
  local lists="$deps/apt-lists"
  local liste="$deps/deb-src.sources"
  mkdir -p "$lists/partial" "$deps/src"
  cat >"$liste" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local opts=(-o "Dir::Etc::SourceList=$liste" -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$lists")
  if [ ! -e "$lists/.aktuell" ]; then
    apt-get "${opts[@]}" update -q >&2
    touch "$lists/.aktuell"
  fi
  local tmp="$deps/src/.$name.tmp"
  rm -rf "$tmp"; mkdir -p "$tmp"
  (cd "$tmp" && apt-get "${opts[@]}" source --download-only "$name" >&2 && dpkg-source -x ./*.dsc unpacked >&2)
  mv "$tmp/unpacked" "$ziel"
  rm -rf "$tmp"
}

# --- Header-only libraries for both builds ----------------------------------
if [ ! -f "$inc/httplib.h" ]; then
  log "cpp-httplib"
  quelle cpp-httplib
  cp "$deps/src/cpp-httplib/httplib.h" "$inc/httplib.h"
fi
if [ ! -f "$inc/rapidjson/rapidjson.h" ]; then
  # Copied so that the cross build never sees the host's /usr/include.
  rm -rf "$inc/rapidjson"
  cp -r /usr/include/rapidjson "$inc/rapidjson"
fi

# --- Static libraries for the Windows build, npm, Wine ------------------------
# The sources are fetched one after the other (apt's lists are shared); the
# builds, the npm packages and the Wine prefix then run side by side, as much
# of them waits on a single-threaded configure or on the network.
host=x86_64-w64-mingw32
mkdir -p "$deps/build"
[ -f "$prefix/lib/libsodium.a" ] || quelle libsodium
[ -f "$prefix/lib/libzip.a" ] || quelle libzip

baue_libsodium() {
  [ -f "$prefix/lib/libsodium.a" ] && return
  log "libsodium (mingw)"
  local b="$deps/build/libsodium"; rm -rf "$b"; cp -r "$deps/src/libsodium" "$b"
  (cd "$b" && still ./autogen.sh -s \
    && still ./configure --host=$host CC=$host-gcc-posix --prefix="$prefix" --disable-shared --enable-minimal \
    && still make -j"$(nproc)" && still make install)
  rm -rf "$b"
}
baue_libzip() {
  [ -f "$prefix/lib/libzip.a" ] && return
  log "libzip (mingw)"
  local b="$deps/build/libzip"; rm -rf "$b"
  still cmake -S "$deps/src/libzip" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include
  still cmake --build "$b"
  still cmake --install "$b"
  rm -rf "$b"
}
baue_googletest() {
  [ -f "$prefix/lib/libgtest.a" ] && return
  log "GoogleTest (mingw)"
  local b="$deps/build/googletest"; rm -rf "$b"
  still cmake -S /usr/src/googletest -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=OFF
  still cmake --build "$b"
  still cmake --install "$b"
  rm -rf "$b"
}

# --- npm: the page's fonts and the browser-test driver ---------------------------
npm_pakete() {
  if [ ! -f "$top/node_modules/.fertig" ] || [ "$top/package.json" -nt "$top/node_modules/.fertig" ]; then
    log "npm packages"
    (cd "$top" && still npm install --no-audit --no-fund --loglevel=error)
    touch "$top/node_modules/.fertig"
  fi
}

# --- Wine prefix of the build tree ------------------------------------------
wine_prefix() {
  export WINEPREFIX="$top/build/wine"
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/.fertig" ]; then
    log "Wine prefix"
    mkdir -p "$WINEPREFIX"
    (wineboot -i; wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f; wineserver -w) \
      >"$deps/wine-prefix.log" 2>&1 </dev/null
    if [ ! -f "$WINEPREFIX/system.reg" ]; then tail -n 40 "$deps/wine-prefix.log" >&2; return 1; fi
    touch "$WINEPREFIX/.fertig"
  fi
}

schritte=(baue_libsodium baue_libzip baue_googletest npm_pakete wine_prefix)
pids=()
for s in "${schritte[@]}"; do "$s" & pids+=($!); done
gescheitert=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then echo "failed: ${schritte[$i]}" >&2; gescheitert=1; fi
done
[ "$gescheitert" = 0 ] || exit 1
log "set-up complete"
