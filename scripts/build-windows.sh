#!/usr/bin/env bash
# Cross-builds the editor and vadrelon for 64-bit Windows into build-windows/ (programs in
# build-windows/bin/), with MinGW-w64 from Debian and a Qt 6.4.2 kit for MinGW, warnings as
# errors, through the compiler cache; then runs `vadrelon.exe --version` under Wine to show
# that what was built starts.
#
# The kit comes from QT_MINGW_DIR when set; else it is unpacked once into
# ~/.cache/vadrelon-qt-mingw/ from qt-6.4.2-mingw-w64.tar.xz, looked for in QT_MINGW_ARCHIVE or
# in the toolchains folder beside the checkout (../shared/toolchains/), or beside the checkout
# it was cloned from.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine xz-utils

kit_sha256=ebf7124690210e813f49e505a02fdaeff1f0a88bee622ed7309caec76971a553
kit=${QT_MINGW_DIR:-}
if [ -z "$kit" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/vadrelon-qt-mingw
  kit=$cache/qt-6.4.2-mingw-w64
  if [ ! -x "$kit/bin/qt-cmake" ]; then
    archive=${QT_MINGW_ARCHIVE:-}
    if [ -z "$archive" ]; then
      # Beside this checkout, or beside the one it was cloned from (a clean clone made elsewhere).
      origin=$(git config --get remote.origin.url 2> /dev/null || true)
      for folder in "$root/.." ${origin:+"$origin/.."}; do
        candidate=$folder/shared/toolchains/qt-6.4.2-mingw-w64.tar.xz
        if [ -f "$candidate" ]; then
          archive=$candidate
          break
        fi
      done
    fi
    [ -f "$archive" ] || { echo "build-windows: no Qt kit: set QT_MINGW_DIR, or QT_MINGW_ARCHIVE to the kit's archive" >&2; exit 1; }
    echo "$kit_sha256  $archive" | sha256sum --check --quiet - ||
      { echo "build-windows: $archive is not the kit it should be (its sha256 differs)" >&2; exit 1; }
    mkdir -p "$cache"
    rm -rf "$kit.partial" && mkdir "$kit.partial"
    tar -xJf "$archive" -C "$kit.partial" --strip-components=1
    mv "$kit.partial" "$kit"
  fi
fi

source scripts/compiler-cache.sh
"$kit/bin/qt-cmake" -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run" \
  "${cache_options[@]}" > /dev/null
cmake --build build-windows -j"$(nproc)"

# Wine finds the kit's and MinGW's run-time libraries through WINEPATH, in a prefix of its own.
source scripts/wine-env.sh
version=$(wine build-windows/bin/vadrelon.exe --version 2> /dev/null | tr -d '\r')
[ "$version" = "vadrelon $(sed -n 's/^project(VadrelonEditor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  { echo "build-windows: vadrelon.exe --version under Wine said \"$version\"" >&2; exit 1; }
echo "build-windows: built into build-windows/bin/; under Wine: $version"
