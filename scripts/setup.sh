#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: only calls
# apt-get when something is missing.
# usage: setup.sh [run|all]
#   run   what building and running the game need (scripts/run.sh)
#   all   that, and the test, benchmark and formatting tools (the default;
#         scripts/test.sh)
set -euo pipefail

what=${1:-all}

# The test data folder (run.sh --test-data) draws its texts with an
# outline font of fonts-dejavu-core, rasterised with libstb-dev's
# stb_truetype.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libepoxy-dev libfaudio-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libstb-dev fonts-dejavu-core
)
# The compile cache and the faster linker only speed the many test builds
# up; the build finds them when they are there. The virtual X server and
# its tools (xwininfo, xwd) run the end-to-end tests in a real window.
# valgrind counts the benchmarks' instructions
# (scripts/count_instructions.sh).
TEST_PACKAGES=(
  ccache mold clang clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils x11-apps
  valgrind
)

case "$what" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  all) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: setup.sh [run|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
