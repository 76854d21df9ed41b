"""Touchstone and CSV files written by the program, read back by scikit-rf, numpy and the program's own
fixture-data reader.

Every file type and data format: frequencies must agree to the twelve digits written and values to the
nine. Unmeasured parameters (S12, S22, and a zero value) must read back as nothing: magnitude 1e-20 or
less, never 0 dB. A sweep at 13 GHz in 10 Hz steps must keep every frequency distinct. The fixture reader
must load every two-port file with all its points. The CSV file is read by numpy.loadtxt, and one of its
lines is compared as text with Python's own formatting.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402

F_TOL = 1e-11  # twelve significant digits
V_TOL = 2e-8  # nine significant digits, through magnitude and angle
FLOOR = 1e-20

failures = 0


def check(ok, what):
    global failures
    print(f"{'ok  ' if ok else 'FAIL'} {what}")
    if not ok:
        failures += 1


def run_writer(folder):
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_touchstone_write")
    out = subprocess.run([exe, folder], check=True, capture_output=True, text=True).stdout.splitlines()
    points, narrow, csv, files = [], [], [], []
    for line in out:
        kind, *rest = line.split()
        if kind == "P":
            v = [float(x) for x in rest[1:]]
            points.append((v[0], complex(v[1], v[2]), complex(v[3], v[4])))
        elif kind == "N":
            narrow.append(float(rest[1]))
        elif kind == "C":
            csv.append([float(x) for x in rest[1:]])
        elif kind == "FILE":
            files.append((rest[0], int(rest[1]), int(rest[2])))
    return points, np.array(narrow), np.array(csv), files


def read_fixture(path):
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_touchstone_read")
    out = subprocess.run([exe, "2", path], check=True, capture_output=True, text=True).stdout.splitlines()
    rows = [[float(x) for x in line.split()[1:]] for line in out[1:]]
    f = np.array([r[0] for r in rows]) * 1e6
    s = np.array([[complex(r[1 + 2 * i], r[2 + 2 * i]) for i in range(4)] for r in rows]).reshape(-1, 4)
    return int(out[0].split()[1]), f, s


def close(a, b, scale):
    return np.abs(a - b) <= 1e-8 * np.abs(b) + 1e-14 * scale


def angle_close(a, b):
    d = np.abs((a - b + 180.0) % 360.0 - 180.0)
    return d <= 1e-8 * np.abs(b) + 1e-9


def values_agree(got, ref, form):
    """Each written number to nine digits, in the file's own form; a zero reads back as 1e-20 or less."""
    got, ref = np.asarray(got), np.asarray(ref)
    zero = ref == 0
    safe = np.where(zero, 1.0, ref)
    if form == "ri":
        ok = close(got.real, safe.real, np.abs(safe)) & close(got.imag, safe.imag, np.abs(safe))
    else:
        g_deg, r_deg = np.degrees(np.angle(got)), np.degrees(np.angle(safe))
        if form == "ma":
            ok = close(np.abs(got), np.abs(safe), 0) & angle_close(g_deg, r_deg)
        else:
            g_db = 20 * np.log10(np.maximum(np.abs(got), 1e-300))
            ok = close(g_db, 20 * np.log10(np.abs(safe)), 1e-5) & angle_close(g_deg, r_deg)
    return np.where(zero, np.abs(got) <= FLOOR * (1 + 1e-8), ok)


def expected_columns(points):
    s11 = np.array([p[1] for p in points])
    s21 = np.array([p[2] for p in points])
    zero = np.zeros_like(s11)
    return {"S11": s11, "S21": s21, "S12": zero, "S22": zero}


def check_network(name, path, f_ref, columns):
    ntwk = skrf.Network(path)
    f_ok = len(ntwk.f) == len(f_ref) and np.all(np.abs(ntwk.f - f_ref) <= F_TOL * f_ref)
    stem = os.path.splitext(name)[0].split("_")
    form = stem[1]
    if ntwk.nports == 1:
        got = {stem[2] if len(stem) > 2 else "S11": ntwk.s[:, 0, 0]}
    else:
        got = {"S11": ntwk.s[:, 0, 0], "S21": ntwk.s[:, 1, 0], "S12": ntwk.s[:, 0, 1], "S22": ntwk.s[:, 1, 1]}
    bad = []
    for key, values in got.items():
        ok = values_agree(values, columns[key], form)
        if not np.all(ok):
            i = int(np.nonzero(~ok)[0][0])
            bad.append(f"{key} at point {i}: {values[i]!r}, written from {columns[key][i]!r}")
    check(f_ok and not bad, f"scikit-rf reads {name}: {len(ntwk.f)} frequencies" +
          ("" if f_ok else " DIFFER") + "".join("; " + b for b in bad[:3]))
    return ntwk


def main():
    with tempfile.TemporaryDirectory() as tmp:
        points, narrow, csv_ref, files = run_writer(tmp)
        f_ref = np.array([p[0] for p in points])
        columns = expected_columns(points)
        for name, ports, count in files:
            path = os.path.join(tmp, name)
            if name.startswith("narrow"):
                s11 = 0.5 * np.exp(1j * 0.001 * np.arange(len(narrow)))
                ntwk = check_network(name, path, narrow, {"S11": s11, "S21": 0 * s11, "S12": 0 * s11,
                                                          "S22": 0 * s11})
                check(len(np.unique(ntwk.f)) == count == len(narrow),
                      f"{name}: {len(np.unique(ntwk.f))} distinct frequencies of {count} in 10 Hz steps")
            else:
                ntwk = check_network(name, path, f_ref, columns)
            if ports == 2:
                n, f, s = read_fixture(path)
                ok = n == count and np.all(np.abs(f - ntwk.f) <= F_TOL * ntwk.f)
                ref = np.stack([ntwk.s[:, 0, 0], ntwk.s[:, 1, 0], ntwk.s[:, 0, 1], ntwk.s[:, 1, 1]], axis=1)
                ok = ok and np.all(np.abs(s - ref) <= 1e-12 * np.maximum(np.abs(ref), FLOOR))
                check(ok, f"fixture reader loads {name}: {n} of {count} points, the values scikit-rf reads")

        # The one-port DB file of S12: present, and read back as nothing.
        s12 = skrf.Network(os.path.join(tmp, "one_db_S12.s1p")).s[:, 0, 0]
        check(np.all(np.abs(s12) <= FLOOR * (1 + 1e-8)), "one-port DB file of S12 reads |S12| <= 1e-20")

        path = os.path.join(tmp, "trace.csv")
        data = np.loadtxt(path, delimiter=",")
        ok = data.shape == csv_ref.shape
        ok = ok and np.all(np.abs(data[:, 0] - csv_ref[:, 0]) <= F_TOL * csv_ref[:, 0])
        ok = ok and np.all(np.abs(data[:, 1:] - csv_ref[:, 1:]) <= 1e-8 * np.abs(csv_ref[:, 1:]))
        check(ok, f"numpy.loadtxt reads trace.csv: {data.shape[0]} lines of 3 columns")
        with open(path, "rb") as fh:
            raw = fh.read().decode("ascii")
        lines = raw.split("\r\n")
        check(raw.endswith("\r\n") and len(lines) == len(csv_ref) + 1, "trace.csv lines end in CR LF")

        def field(x, digits):
            return (" " if x >= 0 else "") + f"{x:.{digits - 1}E}"

        x, re, im = csv_ref[4]
        expected = f"{x:.11E}, {field(re, 9)}, {field(im, 9)}"
        check(lines[4] == expected, f"trace.csv line 5 is {lines[4]!r}, Python writes {expected!r}")
    print(f"{len(files)} files checked")
    if failures:
        print(f"{failures} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
