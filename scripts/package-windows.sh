#!/usr/bin/env bash
# Makes the Windows installer, build-windows/VadrelonEditor-<version>-win64.exe (CPack's NSIS),
# from the tree scripts/build-windows.sh built, and tries it under Wine as a player's machine
# would meet it: a silent install into Program Files, and a second one over it as an upgrade
# does; the installed programs run with nothing but what the installer brought (no WINEPATH, no
# QT_PLUGIN_PATH, so that a DLL or plugin it lacks stops them): vadrelon.exe prints its version,
# reads the virtual pedal on COM40 and gets as far as TLS towards an update server, and the
# editor loads its window, style and TLS plugins from its own folder; then a silent uninstall,
# after which nothing of the editor is left. Fails at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

say() { echo "package-windows: $*"; }
fail() {
  echo "package-windows: FAILED: $*" >&2
  exit 1
}

[ -x build-windows/bin/vadrelon.exe ] || fail "no build-windows/bin/vadrelon.exe: run scripts/build-windows.sh first"
scripts/install-deps.sh nsis
version=$(sed -n 's/^project(VadrelonEditor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$PWD/build-windows/VadrelonEditor-$version-win64.exe

# The packaged programs as the sources stand (and CMake's files, should they have changed); the
# tests in the same tree are not packaged and need not build.
cmake --build build-windows --target vadrelon-editor vadrelon > build-windows/package-build.log 2>&1 ||
  { cat build-windows/package-build.log >&2; fail "building the programs in build-windows/"; }
# The same tree makes the same installer: strip writes this time into the headers of what it
# strips, the last commit's as for the Debian package, and NSIS stores no file times
# (cmake/PackagingMacWindows.cmake).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
rm -f "$installer"
(cd build-windows && cpack -G NSIS > cpack.log 2>&1) || { cat build-windows/cpack.log >&2; fail "cpack -G NSIS"; }
[ -f "$installer" ] || fail "cpack made no ${installer#"$PWD"/}"
say "made ${installer#"$PWD"/} ($(du -h "$installer" | cut -f1), sha256 $(sha256sum "$installer" | cut -c1-16)…)"

[ -x build/bin/vadrelon-pedal-sim ] || { say "building the virtual pedal (scripts/build.sh)"; scripts/build.sh > /dev/null; }

work=$(mktemp -d)
# A port number of this script's own: other checks use the same prefix at the same time.
com=com40
sim_pid="" editor_pid=""
end_process() {
  [ -n "$1" ] && kill "$1" 2> /dev/null || return 0
  wait "$1" 2> /dev/null || true
}
cleanup() {
  end_process "$editor_pid"
  end_process "$sim_pid"
  [ -n "${WINEPREFIX:-}" ] && rm -f "$WINEPREFIX/dosdevices/$com"
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

source scripts/wine-env.sh
# What is installed must find everything it loads beside itself.
unset WINEPATH QT_PLUGIN_PATH
# The Start menu entries would otherwise turn into entries of this machine's own menus.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

win_dir='C:\Program Files\Vadrelon Editor'
dir=$WINEPREFIX/drive_c/Program\ Files/Vadrelon\ Editor
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Vadrelon\ Editor
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vadrelon Editor'
# Wine's trace of a DLL loaded from the installed folder (with its backslashes doubled).
loaded_from_dir='L"C:\\Program Files\\Vadrelon Editor\\bin\\'

registered_version() {
  wine reg query "$uninstall_key" /v DisplayVersion 2> /dev/null | tr -d '\r' |
    sed -n 's/^ *DisplayVersion *REG_SZ *//p'
}

# An earlier run that was cut short may have left an installation behind; start from none.
rm -rf "$dir" "$menu"
wine reg delete "$uninstall_key" /f > /dev/null 2>&1 || true
wine reg delete 'HKLM\Software\NEROV\Vadrelon Editor' /f > /dev/null 2>&1 || true

check_installed() {
  local file
  for file in "bin/Vadrelon Editor.exe" bin/vadrelon.exe Uninstall.exe; do
    [ -f "$dir/$file" ] || fail "$1: no $win_dir\\${file//\//\\}"
  done
  [ -f "$menu/Vadrelon Editor.lnk" ] || fail "$1: no Start menu entry Vadrelon Editor\\Vadrelon Editor.lnk"
  [ "$(registered_version)" = "$version" ] ||
    fail "$1: Windows' list of installed programs has version \"$(registered_version)\", not $version"
}
wine "$installer" /S || fail "the silent install exited with $?"
check_installed "install"
say "installed silently into $win_dir: the programs, a Start menu entry, version $version registered"
# An upgrade: the installer finds the one before it by its registry key and removes it first.
wine "$installer" /S || fail "the silent install over an installed editor exited with $?"
check_installed "install over an installed editor"
say "installed over the installed editor"

# Wine's trace of what a program loaded (and could not find), which says what the installer
# lacks when the program does not start.
trace=-all,err+module,+loaddll
# (A DLL that is there but needs a missing one is reported as not found too.)
lacking() {
  local name names=()
  while read -r name; do
    [ -e "$dir/bin/$name" ] || names+=("$name")
  done < <(sed -n 's/.*import_dll Library \([^ ]*\) (which is needed.*/\1/p' "$1" | sort -u)
  [ ${#names[@]} -eq 0 ] || echo " (the installer lacks ${names[*]})"
}
# Every DLL a program loads that is not Wine's own must come from the installed folder.
check_loaded_from_dir() {
  local strays
  strays=$(grep ': native$' "$2" | grep -vF "$loaded_from_dir" | sed 's/.*Loaded //; s/ at .*//' || true)
  [ -z "$strays" ] || fail "$1 loaded DLLs from outside its folder: $strays"
}

answer=$(WINEDEBUG=$trace wine "$dir/bin/vadrelon.exe" --version 2> "$work/version.log" | tr -d '\r') || true
[ "$answer" = "vadrelon $version" ] ||
  fail "installed vadrelon.exe --version said \"$answer\", not \"vadrelon $version\"$(lacking "$work/version.log")"
check_loaded_from_dir "vadrelon.exe" "$work/version.log"
say "installed vadrelon.exe --version: $answer"

build/bin/vadrelon-pedal-sim --firmware 11 > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [ "$(wc -l < "$work/sim.out")" -ge 1 ] && break
  kill -0 "$sim_pid" 2> /dev/null || fail "the virtual pedal ended: $(cat "$work/sim.err")"
  sleep 0.1
done
pty=$(head -n 1 "$work/sim.out")
[[ $pty == /dev/pts/* ]] || fail "the virtual pedal named no pseudo-terminal (\"$pty\")"
ln -sfn "$pty" "$WINEPREFIX/dosdevices/$com"
status=$(timeout 60 wine "$dir/bin/vadrelon.exe" status --port "${com^^}" 2>&1 | tr -d '\r') || true
grep -qx "Firmware: 11" <<< "$status" ||
  fail "installed vadrelon.exe status --port ${com^^} (the virtual pedal on $pty) said: $status"
say "installed vadrelon.exe status --port ${com^^} read the virtual pedal: $(grep -m1 '^Firmware' <<< "$status")"
end_process "$sim_pid"
sim_pid=""

# Refused at once on this machine, so no network is needed; what matters is that Schannel is
# there to start TLS before the connection is tried.
refused=https://127.0.0.1:9/
answer=$(VADRELON_UPDATE_BASE_URL=$refused timeout 60 wine "$dir/bin/vadrelon.exe" check-update 2>&1 | tr -d '\r') || true
if [ -z "$answer" ] || grep -qi "TLS initiali[sz]ation failed" <<< "$answer"; then
  fail "installed vadrelon.exe check-update could not start TLS: \"$answer\""
fi
say "installed vadrelon.exe check-update got as far as connecting: $answer"

# The editor has no way to end by itself, and Wine here has no display for its window: it is
# watched until it has loaded the plugins for its window, its style and the update check's
# TLS (whose check starts a second after the window), then ended.
VADRELON_UPDATE_BASE_URL=$refused WINEDEBUG=$trace \
  wine "$dir/bin/Vadrelon Editor.exe" > /dev/null 2> "$work/editor.log" &
editor_pid=$!
plugins=('platforms\\qwindows.dll' 'styles\\qwindowsvistastyle.dll' 'tls\\qschannelbackend.dll')
for _ in $(seq 300); do
  missing=()
  for plugin in "${plugins[@]}"; do
    grep -qF "$loaded_from_dir$plugin\"" "$work/editor.log" || missing+=("$plugin")
  done
  [ ${#missing[@]} -eq 0 ] && break
  kill -0 "$editor_pid" 2> /dev/null ||
    fail "the installed editor ended before loading ${missing[*]//\\\\/\\}$(lacking "$work/editor.log")"
  sleep 0.1
done
[ ${#missing[@]} -eq 0 ] || fail "the installed editor did not load ${missing[*]//\\\\/\\} within 30 s"
check_loaded_from_dir "Vadrelon Editor.exe" "$work/editor.log"
end_process "$editor_pid"
editor_pid=""
say "installed editor started and loaded ${plugins[*]//\\\\/\\} from its folder"

# `_?=` runs the uninstaller in place, and so waits for it, where it would otherwise return at
# once and go on from a copy in the temporary folder. NSIS reads it only unquoted, as the rest
# of the command line; wine would quote an argument with spaces, cmd passes a line as written.
printf '@"%s\\Uninstall.exe" /S _?=%s\r\n' "$win_dir" "$win_dir" > "$work/uninstall.bat"
wine cmd /c "$(winepath -w "$work/uninstall.bat" 2> /dev/null)" || fail "the silent uninstall exited with $?"
# Run in place, the uninstaller cannot delete itself, as Windows documents: it and the folder
# are all that may be left, and go now.
left=$(cd "$dir" && find . -mindepth 1 ! -path ./Uninstall.exe)
[ -z "$left" ] || fail "the uninstall left in $win_dir: $(tr '\n' ' ' <<< "$left")"
rm -f "$dir/Uninstall.exe" && rmdir "$dir"
[ ! -e "$menu" ] || fail "the uninstall left the Start menu folder Vadrelon Editor"
[ -z "$(registered_version)" ] || fail "the uninstall left the editor in Windows' list of installed programs"
say "uninstalled silently: nothing left in $win_dir, the Start menu or the list of installed programs"

say "the installer works under Wine ($((SECONDS - started)) s)"
