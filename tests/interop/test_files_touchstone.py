"""Touchstone files exported through the Files dialog's "Save S1P" path of the running program (demo mode,
one sweep), read back by scikit-rf.

Each file must carry the port count of its type whatever extension was asked for (two-port data asked for
under ".s1p" is written as ".s2p" and nothing is written under ".s1p"), every frequency to twelve digits and
every S11 and S21 value to nine, in each data format.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402

failures = 0


def check(ok, what):
    global failures
    print(f"{'ok  ' if ok else 'FAIL'} {what}")
    if not ok:
        failures += 1


def close(a, b, form):
    """Nine digits of each written number; through magnitude and angle, or dB and angle, the complex value
    keeps about seven."""
    rel = 2e-8 if form == "ri" else 1e-6
    return np.abs(a - b) <= rel * np.abs(b) + 1e-15


def main():
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_files_touchstone")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([exe, tmp], capture_output=True, text=True, timeout=240, env=env)
        if run.returncode != 0:
            print(run.stderr)
        check(run.returncode == 0, "the program exported through the dialog")
        points, files = [], []
        for line in run.stdout.splitlines():
            kind, *rest = line.split()
            if kind == "P":
                v = [float(x) for x in rest[1:]]
                points.append((v[0], complex(v[1], v[2]), complex(v[3], v[4])))
            elif kind == "FILE":
                files.append((rest[0], rest[1], int(rest[2]), int(rest[3])))
        f_ref = np.array([p[0] for p in points])
        s11 = np.array([p[1] for p in points])
        s21 = np.array([p[2] for p in points])
        check(len(files) == 6 and len(points) > 1, f"{len(files)} files of {len(points)} points")
        folder = os.path.join(tmp, "Touchstone")
        for asked, written, ports, count in files:
            path = os.path.join(folder, written)
            if asked.endswith(".s1p") and asked != written:
                check(not os.path.exists(os.path.join(folder, asked)), f"nothing written under {asked}")
            ntwk = skrf.Network(path)
            f_ok = len(ntwk.f) == count and np.all(np.abs(ntwk.f - f_ref) <= 1e-11 * f_ref)
            form = written.split("_")[1]
            ok = ntwk.nports == ports and f_ok and np.all(close(ntwk.s[:, 0, 0], s11, form))
            if ports == 2:
                ok = ok and np.all(close(ntwk.s[:, 1, 0], s21, form))
            check(ok, f"scikit-rf reads {written}: {ntwk.nports} ports, {len(ntwk.f)} points")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
