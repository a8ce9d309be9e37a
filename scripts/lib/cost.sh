# What a build costs, sourced by scripts/test and scripts/build-cost:
#   cost_begin BUILD_DIR    before the build
#   cost_end BUILD_DIR [N]  after it: prints the CPU time, the wall time, the estimate for 2 cores, CPU-seconds
#                           per 1,000 lines of source and, with N, the N costliest steps
# The CPU time is that of every process the build ran (user + system), taken from the shell's own account of
# its finished children, so it counts the compiler, the linker, moc and the generators alike.

cost_begin() {
  local build="$1"
  mkdir -p "$build"
  export TELVI_STEP_COST_LOG="$build/step-costs.log"
  export CCACHE_STATSLOG="$build/ccache-stats.log"
  rm -f "$TELVI_STEP_COST_LOG" "$CCACHE_STATSLOG"
  times >"$build/cpu-before.txt"
  COST_START_WALL=$(date +%s)
}

cost_end() {
  local build="$1" top="${2:-0}"
  times >"$build/cpu-after.txt"
  local wall=$(( $(date +%s) - COST_START_WALL ))
  unset TELVI_STEP_COST_LOG CCACHE_STATSLOG
  python3 "$(dirname "${BASH_SOURCE[0]}")/build_cost.py" --root "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)" \
    --build "$build" --wall "$wall" --top "$top"
}
