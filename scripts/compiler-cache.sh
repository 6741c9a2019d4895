# Sourced by the scripts that build (build.sh, sanitize.sh, fuzz.sh): every tree compiles
# through ccache, whose cache lives outside the checkout so that a fresh clone (as CI makes for
# every run) finds the objects of the last one. Paths below the checkout are made relative
# before hashing (CCACHE_BASEDIR) and the working folder is left out of the hash of trees built
# with -g (CCACHE_NOHASHDIR; the debug info then names the folder of the clone that filled the
# cache), so that a clone in another folder still hits.
# cache_options holds the CMake options that put ccache in front of the compiler.
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vadrelon-ccache}
export CCACHE_BASEDIR=$repo_root
export CCACHE_NOHASHDIR=true
# Four trees of about 120 objects each, with debug info, compressed.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
# The precompiled headers are made in each clone anew: their time stamps and the macros they
# define must not turn a hit into a miss.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Qt's test library defines the build's and the checkout's folders for QFINDTESTDATA and
# QTEST_MAIN, which the tests do not use (GoogleTest runs them; support/paths.h gives the
# paths): left in the hash, they would take every test file off the direct path.
export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
# rcc writes each file's time stamp into the resources it makes, and a clone's files are all
# new: one fixed time keeps the made sources the same from clone to clone. Nothing reads the
# embedded files' times.
export QT_RCC_SOURCE_DATE_OVERRIDE=1700000000
cache_options=()
if command -v ccache > /dev/null; then
  cache_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
