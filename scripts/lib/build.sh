# Configuring a build folder, sourced by the scripts that build.
#   telvi_configure BUILD_DIR [cmake options...]
#   TELVI_TEST_OPTIONS      the options of the test configuration (scripts/test, scripts/build-cost)
# The compiler is clang 16 where it is installed (it builds this tree at 7-12 % less CPU time than g++ 12 and
# warning-free in unity batches; docs/building.md), else the system's c++; TELVI_CXX names another.
# The compiler cache lives in the user's cache folder, shared by every checkout on the machine, so a fresh
# clone of a commit that was built before takes its objects from there.

TELVI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/telvi/ccache}"
TELVI_TEST_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVI_WERROR=ON -DTELVI_DEBUG_INFO=line)

telvi_cxx() {
  if [ -n "${TELVI_CXX:-}" ]; then
    command -v "$TELVI_CXX"
  elif command -v clang++-16 >/dev/null; then
    command -v clang++-16
  else
    command -v c++
  fi
}

telvi_configure() {
  local build="$1"
  shift
  local cxx
  cxx="$(telvi_cxx)"
  # A folder configured with another compiler is configured afresh (CMake cannot switch in place).
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S "$TELVI_ROOT" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
}
