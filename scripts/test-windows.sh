#!/usr/bin/env bash
# The Windows build and its tests under Wine: cross-builds the programs and their tests
# (scripts/build-windows.sh), runs the unit and window tests in build-windows/ (ctest runs them
# through scripts/wine-run), then the Windows programs against vadrelon-pedal-sim on COM ports
# beside the Linux build's (the WindowsUnderWine tests of build/bin/e2e_tests), then builds the
# installer and checks it (scripts/package-windows.sh). Arguments go to the first ctest.
#
# Wine's server for the editor's prefix is ended first and last: it binds Wine's windows to the
# X display of the program that started it, so one left from another display would show the
# editor there. Anything else running in that prefix ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh
scripts/build-windows.sh
# The Linux build serves the pedal, and runs the tests that drive the Windows programs.
WERROR=1 scripts/build.sh > /dev/null

source scripts/wine-env.sh
wineserver -k 2> /dev/null || true
scratch=$(mktemp -d)
trap 'wineserver -k 2> /dev/null || true; rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch/run" VADRELON_WINDOWS_BIN="$root/build-windows/bin"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Root may open a terminal that another program holds for itself (TIOCEXCL); a player may not,
# and on Windows no program opens a COM port another one has. Wine, its server included, runs
# without that power here, so that a port in use is refused as it would be.
lowered=()
if [ "$(id -u)" -eq 0 ]; then
  lowered=(setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin)
fi

began=$SECONDS
xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' "${lowered[@]}" bash -c '
  set -euo pipefail
  (cd build-windows && ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@")
  build/bin/e2e_tests --gtest_filter="WindowsUnderWine.*"
' test-windows "$@"
echo "test-windows: tests under Wine ran in $((SECONDS - began)) s"

scripts/package-windows.sh
