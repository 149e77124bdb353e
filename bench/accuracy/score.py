#!/usr/bin/env python3
"""Scores recognised texts against reference texts.

Character accuracy = 1 - (edit distance / reference length), at least 0, over the texts
with all blanks and line breaks removed and NFKC-normalised (full-width and half-width
forms of the same character count as equal). Blanks are left out because Chinese text has
none and the layout of a screenshot decides where a line breaks, not the engine.

usage: score.py REFERENCE_DIR WORK_DIR NAME...
WORK_DIR holds ours/NAME.txt, theirs/NAME.txt, their .ns run times and in/NAME.info.
"""
import sys
import unicodedata


def chars(text):
    return [c for c in unicodedata.normalize("NFKC", text) if not c.isspace()]


def distance(a, b):
    previous = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        current = [i]
        for j, y in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x != y)))
        previous = current
    return previous[-1]


def accuracy(reference, actual):
    if not reference:
        return 1.0
    return max(0.0, 1.0 - distance(reference, actual) / len(reference))


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def main():
    reference_dir, work, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    rows = []
    print(f"{'document':28} {'kind':8} {'ours':>6} {'tess':>6} {'diff':>7} {'ours s':>7} {'tess s':>7}")
    for name in names:
        _, kind, language, *_ = read(f"{work}/in/{name}.info").split()
        expected = chars(read(f"{reference_dir}/{name}.txt"))
        if not expected:
            sys.exit(f"score.py: no reference text for {name}")
        ours = accuracy(expected, chars(read(f"{work}/ours/{name}.txt")))
        theirs = accuracy(expected, chars(read(f"{work}/theirs/{name}.txt")))
        ours_s = int(read(f"{work}/ours/{name}.ns")) / 1e9
        theirs_s = int(read(f"{work}/theirs/{name}.ns")) / 1e9
        rows.append((ours, theirs, ours_s, theirs_s))
        flag = "  <-- more than 0.02 worse" if ours < theirs - 0.02 else ""
        print(f"{name:28} {kind + '/' + language[:3]:8} {ours:6.3f} {theirs:6.3f} {ours - theirs:+7.3f}"
              f" {ours_s:7.2f} {theirs_s:7.2f}{flag}")
    if rows:
        n = len(rows)
        mean = [sum(r[i] for r in rows) / n for i in range(4)]
        print(f"{'mean of ' + str(n):28} {'':8} {mean[0]:6.3f} {mean[1]:6.3f} {mean[0] - mean[1]:+7.3f}"
              f" {mean[2]:7.2f} {mean[3]:7.2f}")


if __name__ == "__main__":
    main()
