#!/usr/bin/env bash
# Builds the PDF page benchmark (optimised, no sanitizers) and runs it against mutool + cjpeg,
# installing those tools first when they are missing.
#
# Usage: bench/pdf/run.sh [PDF] [PAIRS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/common.sh"

bench_need mutool:mupdf-tools cjpeg:libjpeg-turbo-progs
bench_build pdf_bench
"$build/bench/pdf_bench" "$@"
