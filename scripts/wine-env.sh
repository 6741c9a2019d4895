# Sourced: the environment in which Wine runs the cross-built Windows programs, in a prefix of
# the editor's own, with the kit's and MinGW's run-time libraries found through WINEPATH.
# Sourced again under a shell that has it (scripts/wine-run, started by the tests), it keeps
# what is there: finding the paths takes Wine a moment each.
if [ -z "${VADRELON_WINE_ENV:-}" ]; then
  kit=${QT_MINGW_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vadrelon-qt-mingw/qt-6.4.2-mingw-w64}
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vadrelon-wine}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX/dosdevices" ] || wineboot -i > /dev/null 2>&1
  gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  WINEPATH="$(winepath -w "$kit/bin" 2> /dev/null);$(winepath -w "$gcc_dir" 2> /dev/null)"
  WINEPATH+=";$(winepath -w /usr/x86_64-w64-mingw32/lib 2> /dev/null)"
  export WINEPATH QT_PLUGIN_PATH=$kit/plugins VADRELON_WINE_ENV=1
fi
