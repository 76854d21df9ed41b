"""The time-domain transforms against numpy and scipy: the DFT of any length against numpy.fft, the
chirp-z transform against a direct sum (and scipy.signal.czt at 16001 points), the Bessel function
against scipy.special.i0, the Kaiser window against numpy.kaiser and the gate kernel against a numpy
construction of its definition (a Kaiser-windowed sinc, inverse-transformed and normalised at 0).
"""
import os
import subprocess

import numpy as np
import scipy.signal
import scipy.special

EXE = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_fft")
GATE_SHAPES = [(1.0, 4.3), (0.75, 6.53), (0.375, 5.32), (0.1875, 6.75)]


def run(header, values=()):
    text = header + "\n" + "".join(f"{v.real!r} {v.imag!r}\n" for v in values)
    out = subprocess.run([EXE], input=text, check=True, capture_output=True, text=True).stdout
    rows = [[float(x) for x in line.split()] for line in out.splitlines()]
    a = np.array(rows)
    return a[:, 0] + 1j * a[:, 1] if a.shape[1] == 2 else a[:, 0]


def check(name, got, want, tol, failures):
    scale = max(1.0, float(np.max(np.abs(want))))
    worst = float(np.max(np.abs(got - want))) / scale
    ok = got.shape == want.shape and worst <= tol
    print(f"  {name:34s} worst {worst:.3g} (tol {tol:g}) {'ok' if ok else 'FAIL'}")
    if not ok:
        failures.append(name)


def direct_czt(x, m, w, a, offset):
    n = np.arange(len(x))
    k = np.arange(m)[:, None]
    # sum x[n] A^n W^(-n k), then A^offset W^(-k offset), principal powers.
    s = (x[None, :] * np.exp(n[None, :] * np.log(a) - n[None, :] * k * np.log(w))).sum(axis=1)
    return s * np.exp(offset * np.log(a) - np.arange(m) * offset * np.log(w))


def main():
    rng = np.random.default_rng(20261212)
    failures = []

    for n in [1, 2, 3, 5, 201, 1601, 16001]:
        x = rng.normal(size=n) + 1j * rng.normal(size=n)
        check(f"dft forward N={n}", run(f"dft {n} 0", x), np.fft.fft(x), 1e-10, failures)
        check(f"dft inverse N={n}", run(f"dft {n} 1", x), np.fft.ifft(x) * n, 1e-10, failures)

    # An arc inside the unit circle's first turn, a non-integer offset, and unequal lengths.
    cases = [(2, 2, 0.0), (7, 5, -7.0), (201, 201, 3.25), (1001, 601, -1001.0), (600, 1001, 0.5)]
    for nin, m, offset in cases:
        x = rng.normal(size=nin) + 1j * rng.normal(size=nin)
        w = np.exp(-2j * np.pi * 0.37 / m)
        a = np.exp(2j * np.pi * 0.11)
        got = run(f"czt {nin} {m} {w.real!r} {w.imag!r} {a.real!r} {a.imag!r} {offset!r}", x)
        check(f"czt Nin={nin} M={m} offset={offset}", got, direct_czt(x, m, w, a, offset), 1e-9, failures)
    # The plain DFT as a chirp-z: A = 1, W = exp(-j 2 pi / N) gives the inverse-sign DFT.
    x = rng.normal(size=64) + 1j * rng.normal(size=64)
    w = np.exp(-2j * np.pi / 64)
    check("czt as inverse DFT N=64", run(f"czt 64 64 {w.real!r} {w.imag!r} 1.0 0.0 0.0", x),
          np.fft.ifft(x) * 64, 1e-9, failures)
    n = 16001
    x = rng.normal(size=n) + 1j * rng.normal(size=n)
    w = np.exp(-2j * np.pi * 0.8 / n)
    a = np.exp(2j * np.pi * 0.05)
    offset = -8000.0
    want = scipy.signal.czt(x, n, 1 / w, 1 / a) * np.exp(offset * np.log(a) - np.arange(n) * offset * np.log(w))
    got = run(f"czt {n} {n} {w.real!r} {w.imag!r} {a.real!r} {a.imag!r} {offset!r}", x)
    check("czt Nin=M=16001 vs scipy", got, want, 1e-6, failures)

    xs = np.concatenate([np.linspace(0.0, 13.0, 131), [1e-3, 0.5, 6.53, 12.999]])
    got = run(f"i0 {len(xs)}\n" + "\n".join(repr(float(v)) for v in xs))
    err = float(np.max(np.abs(got - scipy.special.i0(xs)) / scipy.special.i0(xs)))
    print(f"  {'BesselI0 0..13 (relative)':34s} worst {err:.3g} (tol 1e-13) {'ok' if err <= 1e-13 else 'FAIL'}")
    if err > 1e-13:
        failures.append("BesselI0")

    for n, beta in [(2, 6.0), (5, 0.0), (54, 6.0), (109, 13.0), (16001, 6.0), (750, 6.53)]:
        check(f"kaiser N={n} beta={beta}", run(f"kaiser {n} {beta!r}"), np.kaiser(n, beta), 1e-12, failures)

    for n, shape, span in [(1000, 1, 0.2), (108, 0, 0.5), (402, 2, 0.05), (32002, 3, 0.3), (2000, 1, 1.0)]:
        frac, beta = GATE_SHAPES[shape]
        m = int(n * frac)
        m -= m % 2
        k = np.zeros(n, complex)
        c = np.arange(m) - m // 2
        k[c % n] = span * np.sinc(span * c) * np.kaiser(m, beta)
        k = np.fft.ifft(k) * n
        k = k / abs(k[0])
        check(f"gate N={n} shape={shape} span={span}", run(f"gate {n} {shape} {span!r}"), k, 1e-10, failures)

    if failures:
        raise SystemExit("failed: " + ", ".join(failures))


if __name__ == "__main__":
    main()
