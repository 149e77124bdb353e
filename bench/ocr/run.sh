#!/usr/bin/env bash
# Builds the image-preparation benchmark (optimised, no sanitizers) and runs it against
# vipsthumbnail and ImageMagick, installing them (and GNU time) first when missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${NIMBUS_BENCH_BUILD:-$root/build/bench}"

# The tools are called by their /usr/bin paths; others of the same name may come first on PATH.
missing=()
[ -x /usr/bin/convert ] || missing+=(imagemagick)
[ -x /usr/bin/vipsthumbnail ] || missing+=(libvips-tools)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBUS_SANITIZE=OFF \
  -DNIMBUS_BUILD_TESTS=OFF -DNIMBUS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target ocr_prepare_bench
QT_QPA_PLATFORM=offscreen "$build/bin/ocr_prepare_bench" "${1:-5}"
