"""Figures of bench/gnome/extension-bench from what its probe wrote.

report.py SHARE LOAD_BEFORE LOAD_AFTER
"""
import json
import statistics
import sys
from bisect import bisect_left
from pathlib import Path


def spread(values):
    """Median, the middle half and the extremes of a list, in ms."""
    v = sorted(values)
    q = statistics.quantiles(v, n=4) if len(v) > 1 else [v[0]] * 3
    return (f"median {statistics.median(v):6.1f} ms  (quartiles {q[0]:.1f} to {q[2]:.1f}, "
            f"min {v[0]:.1f}, max {v[-1]:.1f}, n={len(v)})")


def series(label, rows, recv, before, after):
    """One kind of switch: the whole and where its time goes."""
    if not rows:
        return
    total, parts = [], {"signal to the extension": [], "waiting for the frame": [],
                        "the frame's paint": [], "report to the program": []}
    for serial, sent, applied in rows:
        total.append((applied - sent) / 1000)
        if serial not in recv:
            continue
        r = recv[serial]
        # The first frame that began after the signal arrived, and its end.
        i = bisect_left(before, r)
        j = bisect_left(after, before[i]) if i < len(before) else len(after)
        if j >= len(after) or after[j] > applied:
            continue
        parts["signal to the extension"].append((r - sent) / 1000)
        parts["waiting for the frame"].append((before[i] - r) / 1000)
        parts["the frame's paint"].append((after[j] - before[i]) / 1000)
        parts["report to the program"].append((applied - after[j]) / 1000)
    print(f"  {label:32s} {spread(total)}")
    for name, values in parts.items():
        if values:
            print(f"    {name:30s} {spread(values)}")


def main():
    share = Path(sys.argv[1])
    print(f"load average (1, 5, 15 min): {sys.argv[2]} before, {sys.argv[3]} after")
    monitors = (share / "monitors.txt").read_text().split()
    print(f"monitor {monitors[0]} {monitors[3]}x{monitors[4]}, software-rendered")

    shell = json.loads((share / "shell-times.json").read_text())
    recv = dict(shell["recv"])
    before, after = shell["before"], shell["after"]
    by_kind = {}
    for line in (share / "switches.txt").read_text().splitlines():
        kind, serial, sent, applied = line.split()
        by_kind.setdefault(kind, []).append((int(serial), int(sent), int(applied)))

    print("\ntype switch through the extension, MatrixChanged to EffectApplied:")
    for suffix, heading in (("", "as the extension reports it (the frame handed to the renderer)"),
                            ("+finish", "with the renderer's drawing of that frame finished")):
        print(f" {heading}:")
        for kind, label in (("type", "between simulated types"),
                            ("to-original", "to Original (effect removed)"),
                            ("from-original", "from Original (effect added)")):
            series(label, by_kind.get(kind + suffix, []), recv, before, after)

    print("\nthe stage's paint per frame, forced full redraws (start of paint to the renderer finished):")
    paint = {}
    for line in (share / "paint.txt").read_text().splitlines():
        kind, *times = line.split()
        paint.setdefault(kind, []).extend(int(t) / 1000 for t in times)
    for kind, label in (("plain", "without the effect"), ("effect", "with the effect")):
        if kind in paint:
            print(f"  {label:32s} {spread(paint[kind])}")
    if "plain" in paint and "effect" in paint:
        cost = statistics.median(paint["effect"]) - statistics.median(paint["plain"])
        print(f"  the effect's cost per frame: {cost:.1f} ms (difference of the medians)")


main()
