#!/usr/bin/env bash
# Builds the image-preparation benchmark (optimised, no sanitizers) and runs it against
# vipsthumbnail and ImageMagick, installing them (and GNU time) first when missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/common.sh"

# The tools are called by their /usr/bin paths; others of the same name may come first on PATH.
bench_need /usr/bin/convert:imagemagick /usr/bin/vipsthumbnail:libvips-tools /usr/bin/time:time
bench_build ocr_prepare_bench
QT_QPA_PLATFORM=offscreen "$build/bin/ocr_prepare_bench" "${1:-5}"
