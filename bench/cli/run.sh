#!/usr/bin/env bash
# Ten generated pages through nimbus-ocr-cli in one process, against ONE tesseract process
# over the same pages (it reads a file listing them) with the same languages and OpenMP kept
# to one thread, as our engine runs: the fairest and strongest reference. The two run in
# pairs, repeated; the ratio ours / tesseract of each pair is taken and its minimum, median
# and maximum are printed (goal: median at most 0.6), with the character accuracy of both on
# the known text (ours must not be lower). Also `nimbus-ocr-cli --help` against
# `tesseract --version`, paired the same way (goal: median at most 1.0).
#
# Usage: bench/cli/run.sh [PAIRS]   (default 5; build folder $NIMBUS_BENCH_BUILD or build/bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/common.sh"
pairs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bench_need tesseract:tesseract-ocr
bench_build nimbus-ocr-cli nimbus-make-sample wordwright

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

printf '%s\n' "${pages[@]}" > "$work/pages.list"

export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work"
mkdir -p "$HOME"

now() { date +%s%N; }
ours() { "$build/bin/nimbus-ocr-cli" --engine local --format txt --out "$work/out" --quiet "${pages[@]}" > "$work/ours.txt"; }
theirs() { OMP_THREAD_LIMIT=1 tesseract "$work/pages.list" stdout -l chi_sim+eng 2>/dev/null > "$work/theirs.txt"; }
ours_help() { "$build/bin/nimbus-ocr-cli" --help >/dev/null; }
their_version() { tesseract --version >/dev/null 2>&1; }

# One warm-up of each (page cache, language data), then pairs in alternating order.
ours; theirs
: > "$work/times"
for i in $(seq 1 "$pairs"); do
  if (( i % 2 )); then
    a=$(now); ours; b=$(now); theirs; c=$(now); echo "run $((b - a)) $((c - b))" >> "$work/times"
  else
    a=$(now); theirs; b=$(now); ours; c=$(now); echo "run $((c - b)) $((b - a))" >> "$work/times"
  fi
  for _ in 1 2 3; do
    a=$(now); ours_help; b=$(now); their_version; c=$(now); echo "help $((b - a)) $((c - b))" >> "$work/times"
  done
done

cat "$work"/page?.txt > "$work/expected.txt"
python3 - "$work/expected.txt" "$work/ours.txt" "$work/theirs.txt" "$work/times" <<'PY'
import statistics, sys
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
pairs = {"run": [], "help": []}
for line in open(sys.argv[4]):
    kind, a, b = line.split()
    pairs[kind].append((int(a) / 1e9, int(b) / 1e9))
def report(title, kind, goal):
    ratios = [a / b for a, b in pairs[kind]]
    print(f"{title}: ours median {statistics.median(a for a, _ in pairs[kind]):.3f} s, "
          f"reference median {statistics.median(b for _, b in pairs[kind]):.3f} s")
    print(f"  ratio over {len(ratios)} pairs: min {min(ratios):.2f} median {statistics.median(ratios):.2f} "
          f"max {max(ratios):.2f} (goal: median <= {goal})")
report("10 pages: nimbus-ocr-cli vs one OMP_THREAD_LIMIT=1 tesseract over a page list", "run", 0.6)
report("nimbus-ocr-cli --help vs tesseract --version", "help", 1.0)
expected = chars(sys.argv[1])
print(f"character accuracy, ours:      {accuracy(expected, chars(sys.argv[2])):.3f}")
print(f"character accuracy, tesseract: {accuracy(expected, chars(sys.argv[3])):.3f}")
PY
