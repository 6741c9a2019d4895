#!/usr/bin/env bash
# Builds the Debian package from build/ (scripts/build.sh: Debian's compiler and linker
# hardening, installed into /usr), with the dependencies dpkg-shlibdeps finds and the programs
# stripped. The package ends up as build/vadrelon-editor_*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# Files and folders in the package get the usual modes whatever the caller's umask.
umask 022
rm -f build/vadrelon-editor_*.deb
(cd build && cpack -G DEB > cpack.log) || { cat build/cpack.log >&2; exit 1; }
ls build/vadrelon-editor_*.deb
