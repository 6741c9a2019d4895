#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin/): the one tree that the
# editor runs from, the tests run in and the Debian package is made of. It is compiled as Debian
# compiles its packages (dpkg-buildflags with all hardening: -O2, fortify, stack protector,
# relro, bindnow), with debug info that the package strips, and installs into /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
# WERROR=1 (as the tests and CI build) turns every warning into an error; it stays so in
# build/ until WERROR=0 is given, so that switching between the two commands rebuilds nothing.
options=()
[ -n "${WERROR:-}" ] && options+=("-DCMAKE_COMPILE_WARNING_AS_ERROR=$([ "$WERROR" = 1 ] && echo ON || echo OFF)")
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${cache_options[@]}" "${options[@]}" > /dev/null
cmake --build build -j"$(nproc)"
