#!/usr/bin/env bash
# Ten generated pages through nimbus-ocr-cli in one process, against ten runs of the
# tesseract command on the same pages with the same languages. Prints the time ratio (goal:
# at most 0.6, since our engine is loaded once) and the character accuracy of both on the
# known text (ours must not be lower).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${NIMBUS_BENCH_BUILD:-$root/build/bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v tesseract >/dev/null || apt-get install -y -qq tesseract-ocr >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBUS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target nimbus-ocr-cli nimbus-make-sample wordwright >/dev/null

texts=(
  "第一页：扫描文件的文字识别。|Page one: recognising scanned documents."
  "合同编号 2024-0315，签订日期三月五日。|Contract number 2024-0315, signed on the fifth of March."
  "请在收到货物后七日内付款。|Payment is due within seven days of delivery."
  "会议将于下午两点在三楼会议室举行。|The meeting starts at two in the afternoon."
  "本产品保修期为一年，人为损坏除外。|This product has a warranty of one year."
  "发票抬头：云端科技有限公司|Invoice to: Nimbus Technology Ltd."
  "温度：二十三度，湿度：百分之四十。|Temperature 23 degrees, humidity 40 percent."
  "图书馆周一至周五开放，周末休息。|The library is open from Monday to Friday."
  "请妥善保管您的账户和密码。|Please keep your account and password safe."
  "第十页：感谢您的阅读。|Page ten: thank you for reading."
)
pages=()
for i in "${!texts[@]}"; do
  printf '%s\n' "${texts[$i]}" | tr '|' '\n' > "$work/page$i.txt"
  "$build/bin/nimbus-make-sample" "$work/page$i.png" "$work/page$i.txt"
  pages+=("$work/page$i.png")
done

export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work"
mkdir -p "$HOME"
start=$(date +%s%N)
"$build/bin/nimbus-ocr-cli" --engine local --format txt --out "$work/out" --quiet "${pages[@]}" > "$work/ours.txt"
ours=$(( $(date +%s%N) - start ))

start=$(date +%s%N)
: > "$work/theirs.txt"
for page in "${pages[@]}"; do
  tesseract "$page" stdout -l chi_sim+eng 2>/dev/null >> "$work/theirs.txt"
done
theirs=$(( $(date +%s%N) - start ))

# The same ten runs with OpenMP kept to one thread, as our engine runs.
start=$(date +%s%N)
for page in "${pages[@]}"; do
  OMP_THREAD_LIMIT=1 tesseract "$page" stdout -l chi_sim+eng 2>/dev/null >/dev/null
done
single=$(( $(date +%s%N) - start ))

cat "$work"/page?.txt > "$work/expected.txt"
python3 - "$work/expected.txt" "$work/ours.txt" "$work/theirs.txt" "$ours" "$theirs" "$single" <<'PY'
import sys
def chars(path):
    return [c for c in open(path, encoding="utf-8").read() if not c.isspace()]
def accuracy(expected, actual):
    # longest common subsequence, as a share of the expected characters
    previous = [0] * (len(actual) + 1)
    for e in expected:
        current = [0]
        for j, a in enumerate(actual, 1):
            current.append(previous[j - 1] + 1 if e == a else max(previous[j], current[j - 1]))
        previous = current
    return previous[-1] / len(expected)
expected = chars(sys.argv[1])
ours, theirs = float(sys.argv[4]) / 1e9, float(sys.argv[5]) / 1e9
print(f"nimbus-ocr-cli, 10 pages in one process: {ours:.2f} s")
print(f"tesseract command, 10 runs:              {theirs:.2f} s")
single = float(sys.argv[6]) / 1e9
print(f"tesseract command, 10 runs, 1 thread:    {single:.2f} s")
print(f"time ratio (goal <= 0.6):                {ours / theirs:.2f}")
print(f"time ratio against the 1-thread runs:    {ours / single:.2f}")
print(f"character accuracy, ours:                {accuracy(expected, chars(sys.argv[2])):.3f}")
print(f"character accuracy, tesseract command:   {accuracy(expected, chars(sys.argv[3])):.3f}")
PY
