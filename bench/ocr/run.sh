#!/usr/bin/env bash
# Builds the image-preparation benchmark (optimised, no sanitizers) and runs it against
# ImageMagick, installing ImageMagick first when it is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${NIMBUS_BENCH_BUILD:-$root/build/bench}"

# The real convert lives in /usr/bin; another "convert" may come first on PATH.
if [ ! -x /usr/bin/convert ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq imagemagick >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBUS_SANITIZE=OFF \
  -DNIMBUS_BUILD_TESTS=OFF -DNIMBUS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target ocr_prepare_bench
QT_QPA_PLATFORM=offscreen "$build/bin/ocr_prepare_bench" /usr/bin/convert "${1:-5}"
