#!/usr/bin/env python3
"""Prints what a build cost from the files that scripts/lib/cost.sh left in the build folder."""
import argparse
import os
import re
import subprocess

SOURCE_DIRS = ["app", "engine", "plugins", "runner", "devservice", "tests", "bench", "fuzz"]


def seconds(text):
    """'1m2.500s' -> 62.5"""
    m = re.fullmatch(r"(\d+)m([\d.]+)s", text.strip())
    return int(m.group(1)) * 60 + float(m.group(2)) if m else 0.0


def children_cpu(path):
    with open(path) as f:
        lines = f.read().split("\n")
    user, system = lines[1].split()
    return seconds(user), seconds(system)


def source_lines(root):
    try:
        files = subprocess.run(["git", "-C", root, "ls-files", "--", *SOURCE_DIRS], capture_output=True,
                               text=True, check=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        files = []
        for d in SOURCE_DIRS:
            for base, _, names in os.walk(os.path.join(root, d)):
                files += [os.path.relpath(os.path.join(base, n), root) for n in names]
    total = 0
    for name in files:
        if name.endswith((".cpp", ".h")):
            try:
                with open(os.path.join(root, name), "rb") as f:
                    total += f.read().count(b"\n")
            except OSError:
                pass
    return total


def cache_counts(path):
    """Compiles served from the cache and compiles that missed it, from ccache's statistics log (a '#' line
    names each compile, the lines after it are its counters)."""
    hits = misses = 0
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                word = line.strip()
                if word in ("direct_cache_hit", "preprocessed_cache_hit"):
                    hits += 1
                elif word == "cache_miss":
                    misses += 1
    return hits, misses


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--wall", type=int, required=True)
    ap.add_argument("--top", type=int, default=0)
    a = ap.parse_args()

    u0, s0 = children_cpu(os.path.join(a.build, "cpu-before.txt"))
    u1, s1 = children_cpu(os.path.join(a.build, "cpu-after.txt"))
    user, system = u1 - u0, s1 - s0
    cpu = user + system
    lines = source_lines(a.root)
    hits, misses = cache_counts(os.path.join(a.build, "ccache-stats.log"))
    if os.environ.get("CCACHE_DISABLE"):
        cache = "compiler cache off"
    elif hits + misses:
        cache = f"compiler cache: {hits} of {hits + misses} compiles"
    else:
        cache = "nothing compiled"
    print(f"Build CPU time: {cpu:.0f} s (user {user:.0f}, sys {system:.0f}); wall {a.wall} s; "
          f"about {cpu / 2 / 60:.1f} min on 2 cores")
    print(f"Build cost: {cpu / (lines / 1000):.1f} CPU-s per 1,000 lines of source ({lines} lines; {cache})")

    if a.top:
        steps = []
        log = os.path.join(a.build, "step-costs.log")
        if os.path.exists(log):
            with open(log) as f:
                for line in f:
                    parts = line.split(" ", 2)
                    if len(parts) == 3:
                        steps.append((seconds(parts[0]) + seconds(parts[1]), parts[2].strip()))
        steps.sort(reverse=True)
        counted = sum(s for s, _ in steps)
        print(f"The {min(a.top, len(steps))} costliest of {len(steps)} compile and link steps "
              f"({counted:.0f} CPU-s in all steps):")
        for cost, out in steps[:a.top]:
            print(f"  {cost:7.1f} s  {out}")


if __name__ == "__main__":
    main()
