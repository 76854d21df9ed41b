"""Trace formats on real one-port measurements shipped with scikit-rf, against scikit-rf and numpy.

The sweep is passed to the check program as numbers (frequency in MHz, S11 real and imaginary); it runs
them through one trace in several formats. Magnitude, phase, unwrapped phase, SWR and impedance come
from scikit-rf; group delay and cable loss from numpy written out by their definitions.
"""
import os
import subprocess
import sys

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402

SKRF_DIR = os.path.dirname(skrf.__file__)
FILES = ["data/delay_short.s1p", "data/ring slot measured.s1p", "data/ro,1.s1p"]
SWR_MAX = 10001.0


def ours(freq_mhz, s11):
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_formats")
    text = f"{len(freq_mhz)}\n" + "".join(
        f"{f!r} {v.real!r} {v.imag!r}\n" for f, v in zip(freq_mhz, s11))
    out = subprocess.run([exe], input=text, check=True, capture_output=True, text=True).stdout
    return np.array([[float(x) for x in line.split()] for line in out.splitlines()])


def wrapped(d):
    return (d + 180.0) % 360.0 - 180.0


def check(name, got, want, tol, failures, rel=False):
    err = np.abs(got - want)
    if rel:
        err = err / np.maximum(1.0, np.abs(want))
    worst = float(np.max(err))
    ok = worst <= tol
    print(f"  {name:14s} worst {worst:.3g} {'ok' if ok else 'FAIL'}")
    if not ok:
        failures.append(name)


def main():
    failures = []
    for rel in FILES:
        ntwk = skrf.Network(os.path.join(SKRF_DIR, rel))
        f_mhz = ntwk.f / 1e6
        s = ntwk.s[:, 0, 0]
        print(f"{rel}: {len(f_mhz)} points, {f_mhz[0]:.6g}..{f_mhz[-1]:.6g} MHz")
        r = ours(f_mhz, s)
        if r.shape != (len(f_mhz), 10):
            raise SystemExit(f"{rel}: unexpected output shape {r.shape}")
        check(f"{rel} freq", r[:, 0], f_mhz, 1e-9, failures, rel=True)
        check(f"{rel} dB", r[:, 1], ntwk.s_db[:, 0, 0], 1e-9, failures)
        check(f"{rel} phase", wrapped(r[:, 2] - ntwk.s_deg[:, 0, 0]), 0.0, 1e-9, failures)
        check(f"{rel} unwrapped", r[:, 3], ntwk.s_deg_unwrap[:, 0, 0], 1e-8, failures)

        # Group delay by its definition: -dphi/domega over the pair (i - 1, i); point 0 takes (0, 1).
        phi = np.unwrap(np.angle(s))
        gd = -np.diff(phi) / (2 * np.pi * np.diff(ntwk.f)) * 1e9
        gd = np.concatenate([[gd[0]], gd])
        check(f"{rel} delay ns", r[:, 4], gd, 1e-9, failures, rel=True)

        # scikit-rf's SWR holds for |S11| < 1; a reflection above 1 (a measured short rounds either way)
        # is (g + 1) / (g - 1), and exactly 1 takes the format's top value.
        g = np.abs(s)
        with np.errstate(divide="ignore"):
            swr = np.where(g < 1, ntwk.s_vswr[:, 0, 0], (g + 1) / (g - 1))
        swr = np.minimum(np.where(g == 1, SWR_MAX, swr), SWR_MAX)
        check(f"{rel} SWR", r[:, 5], swr, 1e-9, failures, rel=True)
        check(f"{rel} lin mag", r[:, 6], ntwk.s_mag[:, 0, 0], 1e-12, failures)
        check(f"{rel} cable loss", r[:, 7], ntwk.s_db[:, 0, 0] / 2, 1e-9, failures)
        z = skrf.s2z(ntwk.s, z0=50)[:, 0, 0]
        # An open (1 - S11 counting as zero, within 1e-12 in both parts) shows 0 rather than infinity.
        opened = (np.abs((1 - s).real) <= 1e-12) & (np.abs((1 - s).imag) <= 1e-12)
        z = np.where(opened, 0, z)
        if opened.any():
            print(f"  {int(opened.sum())} point(s) at S11 = 1 shown as Z = 0")
        check(f"{rel} Z real", r[:, 8], z.real, 1e-9, failures, rel=True)
        check(f"{rel} Z imag", r[:, 9], z.imag, 1e-9, failures, rel=True)
    if failures:
        print("failed:", ", ".join(failures))
        sys.exit(1)
    print("all formats agree")


if __name__ == "__main__":
    main()
