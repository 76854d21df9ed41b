#!/usr/bin/python3
"""Recomputes rows of resources/Emulation.txt with scikit-rf and checks them to the table's print.

The device is built from scikit-rf parts, independently of tools/make_emulation_table.py: a flat
-30 dB connector discontinuity, a 1.5 m 50 ohm line (DefinedGammaZ0: velocity factor 0.7, 0.2 dB/m at
1 GHz rising with sqrt(f)), and a load of 100 ohm parallel to 0.5 pF. Exits non-zero on any mismatch.
"""

import os
import sys

import numpy as np

np.complex = complex  # scikit-rf still names it; numpy 1.24 removed the alias
import skrf as rf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Emulation.txt")
HALF_ULP = 0.5e-4  # four decimals are printed
SLACK = 1e-9  # binary representation of the printed decimals


def read_table(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if len(fields) != 5:
                raise SystemExit(f"line {number}: expected five numbers, got {line!r}")
            for text in fields:
                if "." in text or "," not in text:
                    raise SystemExit(f"line {number}: {text!r} is not written with a decimal comma")
            rows.append([float(t.replace(",", ".")) for t in fields])
    return np.array(rows)


def device(f_mhz):
    freq = rf.Frequency.from_f(f_mhz, unit="MHz")
    f_hz = freq.f
    alpha = 0.2 * np.sqrt(f_hz / 1e9) * np.log(10) / 20  # dB/m to Np/m
    beta = 2 * np.pi * f_hz / (0.7 * rf.c)
    cable = DefinedGammaZ0(frequency=freq, z0=50, Z0=50, gamma=alpha + 1j * beta).line(1.5, unit="m")

    rho = 10 ** (-30 / 20)
    s = np.zeros((len(f_hz), 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 1] = rho, -rho
    s[:, 0, 1] = s[:, 1, 0] = np.sqrt(1 - rho**2)
    connector = rf.Network(frequency=freq, s=s, z0=50)

    z_load = 1 / (1 / 100 + 1j * 2 * np.pi * f_hz * 0.5e-12)
    medium = DefinedGammaZ0(frequency=freq, z0=50, Z0=50)
    termination = medium.load((z_load - 50) / (z_load + 50))

    reflection = (connector ** cable ** termination).s[:, 0, 0]
    front = connector ** cable
    gamma_l = termination.s[:, 0, 0]
    arriving = front.s[:, 1, 0] / (1 - front.s[:, 1, 1] * gamma_l)
    return reflection, arriving


def wrapped(x):
    return (x + np.pi) % (2 * np.pi) - np.pi


def main():
    table = read_table(TABLE)
    failures = []
    f = table[:, 0]
    if len(table) < 1000 or abs(f[0] - 0.3) > 1e-9 or abs(f[-1] - 14000) > 1e-9 or np.any(np.diff(f) <= 0):
        failures.append(f"grid: {len(table)} rows from {f[0]} to {f[-1]} MHz, must ascend from 0.3 to 14000")

    sample = np.unique(np.concatenate([np.arange(0, len(table), 7), [len(table) - 1]]))
    reflection, arriving = device(f[sample])
    expected = {
        "level A": (20 * np.log10(np.abs(reflection)), table[sample, 1], False),
        "level B": (20 * np.log10(np.abs(arriving)), table[sample, 2], False),
        "phase A": (np.angle(reflection), table[sample, 3], True),
        "phase B": (np.angle(arriving), table[sample, 4], True),
    }
    for name, (reference, printed, is_phase) in expected.items():
        error = wrapped(printed - reference) if is_phase else printed - reference
        for k in np.nonzero(np.abs(error) > HALF_ULP + SLACK)[0]:
            failures.append(f"{name} at {f[sample[k]]} MHz: table {printed[k]}, scikit-rf {reference[k]:.6f}")

    # The emulator interpolates phases the short way round: the unwrapped columns must change slowly.
    for column, name in ((3, "phase A"), (4, "phase B")):
        step = np.abs(np.diff(table[:, column])).max()
        if step >= np.pi / 2:
            failures.append(f"{name} jumps {step:.3f} rad between rows")

    for line in failures:
        print("FAIL", line)
    print(f"{len(sample)} rows of {len(table)} recomputed, {len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
