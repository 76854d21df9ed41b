"""Calibration and fixture simulation against scikit-rf.

The checker prints the F1 terms it computed from standards measured through a random error box, port
impedance conversions, and de-embedded and embedded points with the fixtures' S-parameters. Here
scikit-rf's OnePort calibration recomputes the terms from the same ideals and measurements,
Network.renormalize (power waves) converts the port impedances, and cascades of scikit-rf networks
(A.inv ** M ** B.inv, A ** M ** B) de-embed and embed. The unmeasured S12 and S22 of the device are 1e-9,
as the program takes them. Every value must agree to 1e-12 (relative to values above 1).
"""
import os
import subprocess
import sys

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402

TOL = 1e-12
UNMEASURED = 1e-9


def run_checker():
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_calibration")
    out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        parts = line.split()
        rows.setdefault(parts[0], []).append([float(x) for x in parts[1:]])
    return rows


def complexes(values):
    return [complex(values[k], values[k + 1]) for k in range(0, len(values), 2)]


def compare(name, ours, ref):
    ours, ref = np.asarray(ours), np.asarray(ref)
    err = np.abs(ours - ref) / np.maximum(1.0, np.abs(ref))
    worst = float(np.max(err)) if err.size else 0.0
    bad = int(np.sum(err > TOL))
    print(f"{name}: {err.size} values, largest relative difference {worst:.3g}")
    if bad:
        k = int(np.argmax(err))
        print(f"FAIL {name}: {bad} values beyond {TOL}; worst ours {ours.flat[k]!r}, scikit-rf {ref.flat[k]!r}")
    return bad


def one_port(rows):
    failures = 0
    for kit in sorted({int(r[0]) for r in rows}):
        block = [r for r in rows if int(r[0]) == kit]
        f = np.array([r[1] for r in block])
        values = np.array([complexes(r[2:]) for r in block])
        freq = skrf.Frequency.from_f(f, unit="hz")

        def net(col):
            return skrf.Network(frequency=freq, s=values[:, col].reshape(-1, 1, 1), z0=50)

        ideals = [net(0), net(1), net(2)]
        measured = [net(3), net(4), net(5)]
        cal = skrf.calibration.OnePort(measured=measured, ideals=ideals)
        cal.run()
        coefs = cal.coefs
        failures += compare(f"F1 directivity, kit {kit}", values[:, 6], coefs["directivity"])
        failures += compare(f"F1 reflection tracking, kit {kit}", values[:, 7], coefs["reflection tracking"])
        failures += compare(f"F1 source match, kit {kit}", values[:, 8], coefs["source match"])
    return failures


def device(s11, s21, freq):
    s = np.zeros((len(s11), 2, 2), dtype=complex)
    s[:, 0, 0] = s11
    s[:, 1, 0] = s21
    s[:, 0, 1] = UNMEASURED
    s[:, 1, 1] = UNMEASURED
    return skrf.Network(frequency=freq, s=s, z0=50)


def conversion(rows):
    ours11, ours21, ref11, ref21 = [], [], [], []
    for r in rows:
        z0, z1 = r[0], r[1]
        s11, s21, out11, out21 = complexes(r[2:])
        freq = skrf.Frequency.from_f([1e9], unit="hz")
        net = device([s11], [s21], freq)
        net.renormalize([z0, z1], s_def="power")
        ours11.append(out11)
        ours21.append(out21)
        ref11.append(net.s[0, 0, 0])
        ref21.append(net.s[0, 1, 0])
    return compare("port impedance conversion S11", ours11, ref11) + compare(
        "port impedance conversion S21", ours21, ref21)


def fixtures(rows, embed):
    n = len(rows)
    values = np.array([complexes(r) for r in rows])
    freq = skrf.Frequency.from_f(np.linspace(1e9, 2e9, n), unit="hz")

    def fixture(offset):
        s = np.zeros((n, 2, 2), dtype=complex)
        s[:, 0, 0] = values[:, offset]
        s[:, 1, 0] = values[:, offset + 1]
        s[:, 0, 1] = values[:, offset + 2]
        s[:, 1, 1] = values[:, offset + 3]
        return skrf.Network(frequency=freq, s=s, z0=50)

    a, b = fixture(0), fixture(4)
    m = device(values[:, 8], values[:, 9], freq)
    result = a ** m ** b if embed else a.inv ** m ** b.inv
    name = "embedding" if embed else "de-embedding"
    return compare(f"{name} S11", values[:, 10], result.s[:, 0, 0]) + compare(
        f"{name} S21", values[:, 11], result.s[:, 1, 0])


def main():
    rows = run_checker()
    failures = one_port(rows["F1"]) + conversion(rows["Z"])
    failures += fixtures(rows["D"], embed=False) + fixtures(rows["E"], embed=True)
    if failures:
        print(f"{failures} mismatches")
        return 1
    print("calibration and fixture simulation agree with scikit-rf")
    return 0


if __name__ == "__main__":
    sys.exit(main())
