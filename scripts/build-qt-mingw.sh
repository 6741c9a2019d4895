#!/usr/bin/env bash
# Builds the Qt 6.4.2 kit for MinGW-w64 that scripts/build-windows.sh uses, from sources, for
# anyone without the ready kit: qtbase from Debian's own source package of Qt 6.4.2 (the host's
# Qt tools, moc, rcc and uic, are of that same version), Qt Serial Port 6.4.2 from its release
# archive. About an hour on two cores; CI does not run it, it unpacks the ready kit.
#
#   scripts/build-qt-mingw.sh PREFIX [QTSERIALPORT_ARCHIVE]
#
# PREFIX is where the kit goes (then QT_MINGW_DIR=PREFIX scripts/build-windows.sh); the archive
# defaults to qtserialport-everywhere-src-6.4.2.tar.xz in ../shared/vendor/ beside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 1 ] || { echo "usage: scripts/build-qt-mingw.sh PREFIX [QTSERIALPORT_ARCHIVE]" >&2; exit 2; }
prefix=$(realpath -m "$1")
serialport=${2:-$root/../shared/vendor/qtserialport-everywhere-src-6.4.2.tar.xz}
[ -f "$serialport" ] || { echo "build-qt-mingw: no Qt Serial Port sources at $serialport" >&2; exit 1; }

scripts/install-deps.sh g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools xz-utils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The toolchain: MinGW-w64's posix thread model, which Qt needs.
cat > "$work/mingw-w64-x86_64.cmake" << 'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# qtbase from Debian's source package, fetched from this machine's own Debian mirror without
# touching the system's source lists.
uri=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -1)
uri=${uri:-http://deb.debian.org/debian}
echo "deb-src $uri bookworm main" > "$work/src.list"
apt_options=(-o Dir::Etc::sourcelist="$work/src.list" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$work/lists")
mkdir -p "$work/lists/partial"
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only qt6-base)
tar -xJf "$work"/qt6-base_6.4.2+dfsg.orig.tar.xz -C "$work"
qtbase=$(find "$work" -maxdepth 1 -type d -name 'qtbase-everywhere-src-6.4.2*' | head -1)
[ -n "$qtbase" ] || { echo "build-qt-mingw: the source package held no qtbase-everywhere-src-6.4.2" >&2; exit 1; }

# Without OpenGL the Windows platform plugin must not reach for it in isSoftwareGl().
sed -i '/isSoftwareGl()/,/^#endif/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$qtbase/src/plugins/platforms/windows/qwindowswindow.cpp"

cmake -G Ninja -S "$qtbase" -B "$work/build-qtbase" -DCMAKE_TOOLCHAIN_FILE="$work/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DINPUT_openssl=no
cmake --build "$work/build-qtbase"
cmake --install "$work/build-qtbase"

tar -xJf "$serialport" -C "$work"
mkdir "$work/build-serialport"
(cd "$work/build-serialport" && "$prefix/bin/qt-configure-module" "$work/qtserialport-everywhere-src-6.4.2" &&
  cmake --build . && cmake --install .)

echo "build-qt-mingw: the kit is in $prefix; use it with QT_MINGW_DIR=$prefix scripts/build-windows.sh"
