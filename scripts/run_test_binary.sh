#!/usr/bin/env bash
# Runs one test binary of a sanitizer build. The leak check at exit can
# crash in its own thread stopper, now and then on a busy machine, after a
# run that did nothing wrong (seen with the GL driver's worker threads
# still alive at exit); such a run is made again, up to three runs in all.
# A leak report, or any other failure, is kept as it is.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for attempt in 1 2 3; do
  "$@" 2>"$err"
  rc=$?
  cat "$err" >&2
  if [ "$rc" -eq 0 ] || ! grep -q 'Tracer caught signal' "$err" ||
    ! grep -q 'LeakSanitizer has encountered a fatal error' "$err"; then
    break
  fi
  if [ "$attempt" -lt 3 ]; then
    echo "note: the leak checker's thread stopper crashed; running once more" >&2
  fi
done
exit "$rc"
