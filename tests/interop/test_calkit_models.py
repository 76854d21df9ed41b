"""Calibration standard models of the built-in kits against scikit-rf.

The checker prints every kit's coefficients and the program's short, open, load and thru responses over
a grid up to 14 GHz. Here each standard is rebuilt from its coefficients with scikit-rf: the termination
from scikit-rf's one-port conversions (the short's inductance as an impedance, the open's capacitance as
an admittance, a match) at the reference impedance, the offset as a scikit-rf line of the offset's propagation constant and
characteristic impedance, with scikit-rf's renormalisation between the reference and the line's
impedance. Every value must agree to 1e-11 relative.
"""
import os
import subprocess
import sys

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

REL_TOL = 1e-11


def run_checker():
    exe = os.path.join(os.environ["ZORVAT_INTEROP_BIN"], "interop_check_calkit_models")
    out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
    blocks, current = [], None
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "KIT":
            current = {"index": int(parts[1]), "zr": float(parts[2]), "name": " ".join(parts[3:]),
                       "stds": [], "f": [], "values": []}
            blocks.append(current)
        elif parts[0] == "STD":
            v = [float(x) for x in parts[2:]]
            current["stds"].append({"C": v[0:4], "L": v[4:8], "delay": v[8], "z0": v[9], "loss": v[10]})
        elif parts[0] == "F":
            v = [float(x) for x in parts[1:]]
            current["f"].append(v[0])
            current["values"].append([complex(v[1 + 2 * i], v[2 + 2 * i]) for i in range(4)])
        else:
            raise SystemExit(f"unexpected checker line: {line}")
    return blocks


def offset_line(freq, std):
    """Characteristic impedance and a scikit-rf line (1 m of the offset's propagation constant)."""
    f = freq.f
    omega = 2 * np.pi * f
    root = np.sqrt(f * 1e-9)
    alpha_l = root * std["loss"] * std["delay"] / (2 * std["z0"])
    beta_l = omega * std["delay"] + alpha_l
    zc = std["z0"] + (1 - 1j) * (std["loss"] / (2 * omega)) * root
    media = DefinedGammaZ0(frequency=freq, z0=zc, Z0=zc, gamma=alpha_l + 1j * beta_l)
    return zc, media.line(1, "m")


def renormalized(freq, s11, z_from, z_to):
    """A one-port's reflection moved to another reference impedance (pseudo-waves, as for a complex
    line impedance)."""
    net = skrf.Network(frequency=freq, s=s11.reshape(-1, 1, 1), z0=z_from, s_def="pseudo")
    net.renormalize(z_to, s_def="pseudo")
    return net.s[:, 0, 0]


def through_line(freq, std, gamma_load, zr, is_open=False):
    """Reflection at zr of the offset line ended in a termination of reflection gamma_load at zr."""
    if std["delay"] == 0:
        return gamma_load
    zc, line = offset_line(freq, std)
    # The line is matched to zc: its reflection there turns by S21 twice.
    at_zc = np.ones(len(freq.f), dtype=complex) if is_open else renormalized(freq, gamma_load, zr, zc)
    t = line.s[:, 1, 0]
    return renormalized(freq, at_zc * t * t, zc, zr)


def thru_line(freq, std, zr):
    """S21 at zr of the offset line: the matched scikit-rf line renormalised from zc to zr."""
    if std["delay"] == 0:
        return np.ones(len(freq.f), dtype=complex)
    zc, line = offset_line(freq, std)
    net = skrf.Network(frequency=freq, s=line.s, z0=zc, s_def="pseudo")
    net.renormalize(zr, s_def="pseudo")
    return net.s[:, 1, 0]


def reference(block):
    freq = skrf.Frequency.from_f(np.array(block["f"]), unit="hz")
    zr = block["zr"]
    env = DefinedGammaZ0(frequency=freq, z0=zr, Z0=zr)
    f = freq.f
    short_std, open_std, load_std, thru_std = block["stds"]

    # Terminations through scikit-rf's one-port conversions at zr: the short's inductance as an
    # impedance, the open's capacitance as an admittance, and a match.
    omega = 2 * np.pi * f
    ind = sum(k * f ** n for n, k in enumerate(short_std["L"]))
    short_s = skrf.network.z2s((1j * omega * ind).reshape(-1, 1, 1), z0=zr)[:, 0, 0]
    cap = sum(k * f ** n for n, k in enumerate(open_std["C"]))
    open_s = skrf.network.y2s((1j * omega * cap).reshape(-1, 1, 1), z0=zr)[:, 0, 0]
    plain_open = not np.any(cap != 0)

    shorts = through_line(freq, short_std, short_s, zr)
    opens = through_line(freq, open_std, open_s, zr, is_open=plain_open)
    loads = through_line(freq, load_std, env.match().s[:, 0, 0], zr)
    thrus = thru_line(freq, thru_std, zr)
    return np.stack([shorts, opens, loads, thrus], axis=1)


def main():
    blocks = run_checker()
    if len(blocks) < 30:
        print(f"FAIL: the checker printed {len(blocks)} kit blocks, expected 30")
        return 1
    names = ["short", "open", "load", "thru"]
    failures, compared, largest = 0, 0, 0.0
    for block in blocks:
        ours = np.array(block["values"])
        ref = reference(block)
        if not np.all(np.isfinite(ref)) or not np.all(np.isfinite(ours)):
            print(f"FAIL kit {block['index']} ({block['name']}) at {block['zr']} ohm: non-finite values")
            failures += 1
            continue
        err = np.abs(ours - ref) / np.maximum(1.0, np.abs(ref))
        largest = max(largest, float(np.max(err)))
        for i, name in enumerate(names):
            compared += len(block["f"])
            bad = np.nonzero(err[:, i] > REL_TOL)[0]
            for k in bad[:5]:
                print(f"FAIL kit {block['index']} ({block['name']}) Zr {block['zr']} {name} at "
                      f"{block['f'][k]:.6g} Hz: ours {ours[k, i]!r}, scikit-rf {ref[k, i]!r}, "
                      f"rel. error {err[k, i]:.3g}")
            failures += len(bad)
    print(f"{compared} standard responses of {len(blocks)} kit blocks compared, largest relative "
          f"difference {largest:.3g}")
    if failures:
        print(f"{failures} mismatches")
        return 1
    print("all standard models agree with scikit-rf")
    return 0


if __name__ == "__main__":
    sys.exit(main())
