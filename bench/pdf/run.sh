#!/usr/bin/env bash
# Builds the PDF page benchmark (optimised, no sanitizers) and runs it against mutool + cjpeg,
# installing those tools first when they are missing.
#
# Usage: bench/pdf/run.sh [PDF] [PAIRS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${NIMBUS_BENCH_BUILD:-$root/build/bench}"

missing=()
command -v mutool >/dev/null || missing+=(mupdf-tools)
command -v cjpeg >/dev/null || missing+=(libjpeg-turbo-progs)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBUS_SANITIZE=OFF \
  -DNIMBUS_BUILD_TESTS=OFF -DNIMBUS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target pdf_bench
"$build/bench/pdf_bench" "$@"
