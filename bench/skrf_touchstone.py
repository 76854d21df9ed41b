#!/usr/bin/python3
"""Times scikit-rf reading the Touchstone file that TouchstoneBench reads, as the figure to compare with.

Usage: skrf_touchstone.py [FILE]   (default: the file TouchstoneBench writes in the temporary folder)
Prints the best and median of the reads in milliseconds; with --ours (TouchstoneBench's JSON output) also
how many times as fast our reader is.
"""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file", nargs="?",
                        default=os.path.join(tempfile.gettempdir(), "zorvat-bench", "fixture16001.s2p"))
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--ours", help="TouchstoneBench's --benchmark_out JSON from the same run")
    args = parser.parse_args()
    if not os.path.isfile(args.file):
        sys.exit(f"{args.file}: no such file (run TouchstoneBench first, it writes it)")

    points = len(skrf.Network(args.file).f)  # warm-up, and the size
    times = []
    for _ in range(args.repeat):
        start = time.perf_counter()
        skrf.Network(args.file)
        times.append((time.perf_counter() - start) * 1e3)
    best = min(times)
    print(f"scikit-rf {skrf.__version__} reading {os.path.basename(args.file)} "
          f"({os.path.getsize(args.file) / 1e6:.2f} MB, {points} points): "
          f"best {best:.2f} ms, median {statistics.median(times):.2f} ms over {args.repeat} reads")
    if args.ours:
        with open(args.ours) as f:
            runs = [r for r in json.load(f)["benchmarks"]
                    if r.get("run_name", r["name"]) == "BM_LoadTwoPortFile16001"]
        # With repetitions the median of them, else the one run.
        ours = next((r for r in runs if r.get("aggregate_name") == "median"), runs[0])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[ours["time_unit"]]
        ms = ours["real_time"] * scale
        median = statistics.median(times)
        print(f"our reader {ms:.2f} ms: {median / ms:.2f}x as fast as scikit-rf's median "
              f"({best / ms:.2f}x its best)")

if __name__ == "__main__":
    main()
