"""Touchstone files shipped with scikit-rf, read by the fixture-data reader and by scikit-rf.

Every frequency and every S-parameter must agree. The shipped files are real/imaginary in Hz and GHz;
magnitude/angle and dB/angle files in kHz and MHz are written by scikit-rf from the same networks. The
reader's documented differences are handled explicitly and reported: consecutive repeated frequencies
keep their first line, and an option line without its "R <impedance>" part yields no data.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402

TOL = 1e-12
SKRF_DIR = os.path.dirname(skrf.__file__)

# (path relative to the scikit-rf package, what it exercises)
SHIPPED = [
    ("data/short.s1p", "one-port, GHz RI, tab separated"),
    ("data/delay_short.s1p", "one-port, GHz RI"),
    ("data/ring slot measured.s1p", "one-port, file name with a blank"),
    ("data/ro,1.s1p", "one-port, comma in the file name"),
    ("data/ntwk1.s2p", "two-port, GHz RI"),
    ("data/ring slot.s2p", "two-port, GHz RI"),
    ("data/wr2p2,line.s2p", "two-port, GHz RI"),
    ("tests/ntwk_noise.s2p", "two-port, lower-case ghz ri, repeated frequency, noise block"),
    ("tests/ntwk_arbitrary_frequency.s2p", "two-port, hz, uneven frequencies"),
    ("io/tests/simple_touchstone.s2p", "two-port, complex reference impedance, comments between data"),
    ("media/tests/qucs_prj/cpw.s2p", "two-port, HZ, exponents and explicit signs"),
]
# Written by scikit-rf: (source, form, frequency unit)
REWRITTEN = [
    ("data/delay_short.s1p", "ma", "mhz"),
    ("data/ring slot measured.s1p", "db", "khz"),
    ("data/ntwk1.s2p", "ma", "khz"),
    ("data/ring slot.s2p", "db", "mhz"),
    ("media/tests/qucs_prj/cpw.s2p", "db", "hz"),
]
# Option lines of four parts ("# GHZ S MA"): the reader takes none of their data.
NO_R_PART = ["io/tests/hfss_oneport.s1p", "io/tests/HFSS_2019R2/test_multiport.s2p"]


def read_ours(path, nports, target=11):
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_touchstone_read")
    args = [exe, "1", str(target), path] if nports == 1 else [exe, "2", path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout.splitlines()
    count = int(out[0].split()[1])
    rows = [[float(x) for x in line.split()[1:]] for line in out[1:]]
    if len(rows) != count:
        raise SystemExit(f"{path}: checker said {count} rows but printed {len(rows)}")
    f = np.array([r[0] for r in rows])
    s = np.array([[complex(r[1 + 2 * i], r[2 + 2 * i]) for i in range(4)] for r in rows]).reshape(-1, 4)
    return f, s  # s columns: S11, S21, S12, S22


def expected(ntwk):
    """Frequencies in MHz and S11, S21, S12, S22 as the reader keeps them."""
    f = ntwk.f * 1e-6
    if ntwk.nports == 1:
        s = np.zeros((len(f), 4), dtype=complex)
        s[:, 0] = ntwk.s[:, 0, 0]
    else:
        s = np.stack([ntwk.s[:, 0, 0], ntwk.s[:, 1, 0], ntwk.s[:, 0, 1], ntwk.s[:, 1, 1]], axis=1)
    keep = [0]
    for i in range(1, len(f)):
        if abs(f[i] - f[keep[-1]]) > max(1e-12, 1e-12 * min(abs(f[i]), abs(f[keep[-1]]))):
            keep.append(i)
    return f[keep], s[keep], len(f) - len(keep)


def compare(label, path, ntwk):
    failures = 0
    f_ref, s_ref, dropped = expected(ntwk)
    targets = [11, 21] if ntwk.nports == 1 else [None]
    for target in targets:
        f, s = read_ours(path, ntwk.nports, target or 11)
        if target == 21:  # the same data routed into S21
            s_ref_t = np.zeros_like(s_ref)
            s_ref_t[:, 1] = s_ref[:, 0]
        else:
            s_ref_t = s_ref
        name = f"{label}" + (f" (target {target})" if target else "")
        if len(f) != len(f_ref):
            print(f"FAIL {name}: {len(f)} frequencies read, scikit-rf has {len(f_ref)}")
            failures += 1
            continue
        f_err = np.abs(f - f_ref) / np.maximum(1.0, np.abs(f_ref))
        s_err = np.abs(s - s_ref_t) / np.maximum(1.0, np.abs(s_ref_t))
        for i in np.nonzero(f_err > TOL)[0][:5]:
            print(f"FAIL {name}: frequency {i} is {f[i]!r} MHz, scikit-rf {f_ref[i]!r} MHz")
        for i, j in list(zip(*np.nonzero(s_err > TOL)))[:5]:
            print(f"FAIL {name}: {['S11', 'S21', 'S12', 'S22'][j]} at {f_ref[i]} MHz is {s[i, j]!r}, "
                  f"scikit-rf {s_ref_t[i, j]!r}")
        bad = int(np.count_nonzero(f_err > TOL) + np.count_nonzero(s_err > TOL))
        failures += bad
        note = f", {dropped} repeated frequency line(s) kept once" if dropped else ""
        print(f"{'FAIL' if bad else 'ok  '} {name}: {len(f)} frequencies, largest difference "
              f"{max(f_err.max(initial=0), s_err.max(initial=0)):.2g}{note}")
    return failures


def main():
    failures = 0
    checked = 0
    for rel, what in SHIPPED:
        path = os.path.join(SKRF_DIR, rel)
        if not os.path.isfile(path):
            print(f"FAIL {rel}: the scikit-rf file is missing")
            failures += 1
            continue
        failures += compare(f"{rel} [{what}]", path, skrf.Network(path))
        checked += 1
    with tempfile.TemporaryDirectory() as tmp:
        for rel, form, unit in REWRITTEN:
            ntwk = skrf.Network(os.path.join(SKRF_DIR, rel))
            ntwk.frequency.unit = unit
            name = f"{os.path.splitext(os.path.basename(rel))[0]}_{form}_{unit}"
            ntwk.write_touchstone(filename=name, dir=tmp, form=form)
            path = os.path.join(tmp, name + (".s1p" if ntwk.nports == 1 else ".s2p"))
            with open(path) as fh:
                option = next(line.strip() for line in fh if line.startswith("#"))
            failures += compare(f"{rel} rewritten as '{option}'", path, skrf.Network(path))
            checked += 1
    for rel in NO_R_PART:
        path = os.path.join(SKRF_DIR, rel)
        nports = 1 if rel.endswith(".s1p") else 2
        f, _ = read_ours(path, nports)
        ok = len(f) == 0 and len(skrf.Network(path).f) > 0
        print(f"{'ok  ' if ok else 'FAIL'} {rel}: option line without R part, reader keeps no data "
              f"({len(f)} frequencies)")
        failures += 0 if ok else 1
        checked += 1
    print(f"{checked} files checked")
    if failures:
        print(f"{failures} mismatches")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
