#!/usr/bin/env bash
# Runs one test binary (all its cases in one process) and, when it fails,
# ends its output with the cases that failed, or the case that was running
# when the process died.
#
# The leak check at exit of a sanitizer build can crash in its own thread
# stopper, now and then on a busy machine, after a run that did nothing
# wrong (seen with the GL driver's worker threads still alive at exit);
# such a run is made again, up to three runs in all. When the stopper
# crashed in all three, a last run goes without the leak check, so that the
# cases still count; it says so. A leak report, or any other failure, is
# kept as it is.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
tracer_crashed() {
  grep -q 'Tracer caught signal' "$out" && grep -q 'LeakSanitizer has encountered a fatal error' "$out"
}
for attempt in 1 2 3 4; do
  if [ "$attempt" -eq 4 ]; then
    echo "note: the leak checker's thread stopper crashed three times; a last run without the leak check"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@" >"$out" 2>&1
  else
    "$@" >"$out" 2>&1
  fi
  rc=$?
  cat "$out"
  if [ "$rc" -eq 0 ] || ! tracer_crashed; then
    break
  fi
  if [ "$attempt" -lt 3 ]; then
    echo "note: the leak checker's thread stopper crashed; running once more"
  fi
done
if [ "$rc" -ne 0 ]; then
  name=$(basename "$1")
  # GoogleTest's lines "[  FAILED  ] Suite.Case (N ms)" and its closing list
  # (a parameter or type may follow after a comma); its count line says
  # "listed below".
  failed=$(grep -E '^\[  FAILED  \] [^ ]+' "$out" | grep -v 'listed below' |
    sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u)
  # A case that started and neither passed, failed nor skipped took the
  # process down.
  running=$(awk '/^\[ RUN      \]/ { c = $4 } /^\[       OK \]|^\[  FAILED  \]|^\[  SKIPPED \]/ { c = "" }
                 END { print c }' "$out")
  echo "== $name failed (exit $rc)"
  if [ -n "$failed" ]; then
    echo "   failed cases:"
    printf '     %s\n' $failed
  fi
  if [ -n "$running" ]; then
    echo "   the process died in case $running"
  elif [ -z "$failed" ]; then
    echo "   outside any case"
  fi
fi
exit "$rc"
