#!/usr/bin/python3
"""Times numpy computing the four arrays of TraceBench's ChainLogMagPhaseSwrGroupDelay (log magnitude,
phase, SWR, group delay) from the same 16001 complex points, as the figure to compare the chain with.

Usage: numpy_chain.py [--ours TRACEBENCH_JSON]
Prints the best and median of the runs in microseconds of processor time (fair on a loaded machine, where
waiting for a processor would count in the elapsed time); with --ours (TraceBench's JSON output from the
same run) also the chain's processor time as a multiple of numpy's and of the plain log-magnitude loop's.
"""
import argparse
import json
import statistics
import time

import numpy as np


def points():
    # As TraceBench's view: 100 .. 6000 MHz, 16001 points, a reflection with ripple and a delay.
    f = np.linspace(100.0, 6000.0, 16001)
    return f, (0.3 + 0.2 * np.sin(f * 0.01)) * np.exp(-1j * f * 0.05)


def chain(f, s):
    mag2 = s.real * s.real + s.imag * s.imag
    logmag = 10.0 * np.log10(mag2)
    phase = np.angle(s)
    degrees = np.degrees(phase)
    g = np.sqrt(mag2)
    swr = np.clip((1.0 + g) / np.abs(1.0 - g), 1.0, 10001.0)
    step = phase[:-1] - phase[1:]
    step = np.where(step > np.pi, step - 2 * np.pi, step)
    step = np.where(step < -np.pi, step + 2 * np.pi, step)
    delay = np.empty_like(f)
    delay[1:] = step / np.diff(f) / (2 * np.pi) * 1000.0
    delay[0] = delay[1]
    return logmag, degrees, swr, delay


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=200)
    parser.add_argument("--ours", help="TraceBench's --benchmark_out JSON from the same run")
    args = parser.parse_args()
    f, s = points()
    chain(f, s)  # warm-up
    times = []
    for _ in range(args.repeat):
        start = time.thread_time_ns()
        chain(f, s)
        times.append((time.thread_time_ns() - start) * 1e-3)
    best = min(times)
    median = statistics.median(times)
    print(f"numpy {np.__version__}, four arrays of {len(f)} points: best {best:.1f} us, "
          f"median {median:.1f} us over {args.repeat} runs")
    if args.ours:
        with open(args.ours) as fp:
            runs = json.load(fp)["benchmarks"]

        def time_of(name):
            found = [r for r in runs if r.get("run_name", r["name"]) == name]
            if not found:
                return None
            r = next((r for r in found if r.get("aggregate_name") == "median"), found[0])
            return r["cpu_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[r["time_unit"]]

        ours = time_of("ChainLogMagPhaseSwrGroupDelay")
        floor = time_of("LogMagnitudeFloor")
        if ours is None or floor is None:
            print("(the chain or the floor was filtered out of TraceBench's run: no ratios)")
            return
        print(f"chain {ours:.1f} us: {ours / median:.2f}x numpy's median ({ours / best:.2f}x its best), "
              f"{ours / floor:.2f}x the plain log-magnitude loop ({floor:.1f} us)")


if __name__ == "__main__":
    main()
