#!/usr/bin/env bash
# Runs one compile or link step of the build (the launcher CMake puts before the compiler and the linker).
# With TELVI_STEP_COST_LOG set, it appends the step's CPU time (user and system seconds of everything the
# step ran) and its output file to that log, so scripts/build-cost can name the costliest steps.
if [ -z "${TELVI_STEP_COST_LOG:-}" ]; then
  exec "$@"
fi
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
"$@"
status=$?
# `times` reports the shell's own and its children's user and system time; the second line is the step's.
times >"$TELVI_STEP_COST_LOG.$$"
{ read -r _; read -r user sys; } <"$TELVI_STEP_COST_LOG.$$"
rm -f "$TELVI_STEP_COST_LOG.$$"
printf '%s %s %s\n' "$user" "$sys" "${out:-?}" >>"$TELVI_STEP_COST_LOG"
exit $status
