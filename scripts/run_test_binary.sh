#!/usr/bin/env bash
# Runs one test binary of a sanitizer build. The leak check at exit can
# crash in its own thread stopper, now and then on a busy machine, after a
# run that did nothing wrong; such a run is made once more. A leak report,
# or any other failure, is kept as it is.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$@" 2>"$err"
rc=$?
cat "$err" >&2
if [ "$rc" -ne 0 ] && grep -q 'Tracer caught signal' "$err" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$err"; then
  echo "note: the leak checker's thread stopper crashed; running once more" >&2
  "$@"
  rc=$?
fi
exit "$rc"
