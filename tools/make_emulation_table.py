#!/usr/bin/python3
"""Writes resources/Emulation.txt, the response table that the demo-mode emulator answers from.

Run by hand from the repository root:  /usr/bin/python3 tools/make_emulation_table.py
The output is committed; tests/interop/test_emulation_table.py recomputes rows with scikit-rf.

The device
----------
A 50 ohm system looks into

    input connector  ->  1.5 m coaxial cable  ->  100 ohm resistor parallel to 0.5 pF

* Input connector: a frequency-flat, lossless, reciprocal discontinuity that reflects -30 dB:
  S11 = +rho, S22 = -rho, S21 = S12 = sqrt(1 - rho^2), rho = 10^(-30/20)
  (the scattering matrix of a step between 50 ohm and 50 (1 + rho) / (1 - rho) ohm).
* Cable: 50 ohm line, 1.5 m, velocity factor 0.7 (round trip about 14.3 ns, so the reflection turns
  once every ~70 MHz), loss 0.2 dB/m at 1 GHz rising with the square root of frequency:
  gamma = alpha + j beta, alpha = 0.2 dB/m * sqrt(f / 1 GHz) / (20 log10 e), beta = 2 pi f / (0.7 c).
* Termination: Z_L = 100 ohm || 0.5 pF, Gamma_L = (Z_L - 50) / (Z_L + 50): a third of the wave comes
  back at low frequencies, nearly all of it (capacitive) near 14 GHz.

So every display format has something to show: a reflection ripple from the connector, a slowly
growing loss, a long delay, a load that moves from resistive to capacitive.

Columns (one row per line, five right-aligned numbers separated by blanks, decimal comma, 4 decimals)
------------------------------------------------------------------------------------------------------
1. frequency, MHz
2. level A, dB: 20 log10 |S11| at the connector's input (the reflection the instrument measures)
3. level B, dB: 20 log10 |a_L|, a_L = the wave arriving at the termination per unit wave incident on
   the input, multiple reflections included: a_L = T21 / (1 - T22 Gamma_L), T = connector and cable
4. phase A, rad: arg S11, unwrapped along the table (consecutive rows differ by less than pi)
5. phase B, rad: arg a_L, unwrapped the same way

Grid: 100 rows logarithmic from 0.3 MHz up to (not including) 10 MHz, then 1400 rows linear from
10 MHz to 14000 MHz in 10 MHz steps (the phase turns by about 0.9 rad per step). Frequencies are
rounded to the printed 4 decimals before the device is evaluated, so the table is exact to its print.
"""

import os

import numpy as np

C0 = 299792458.0
Z_SYSTEM = 50.0
CONNECTOR_RETURN_DB = -30.0
CABLE_LENGTH_M = 1.5
CABLE_VELOCITY_FACTOR = 0.7
CABLE_LOSS_DB_PER_M_AT_1GHZ = 0.2
LOAD_R_OHM = 100.0
LOAD_C_F = 0.5e-12

LOG_ROWS = 100
LOG_START_MHZ = 0.3
LINEAR_START_MHZ = 10.0
LINEAR_STOP_MHZ = 14000.0
LINEAR_STEP_MHZ = 10.0

DECIMALS = 4
COLUMN_WIDTH = 12


def frequency_grid_mhz():
    log_part = np.geomspace(LOG_START_MHZ, LINEAR_START_MHZ, LOG_ROWS, endpoint=False)
    count = int(round((LINEAR_STOP_MHZ - LINEAR_START_MHZ) / LINEAR_STEP_MHZ)) + 1
    linear_part = LINEAR_START_MHZ + LINEAR_STEP_MHZ * np.arange(count)
    return np.round(np.concatenate([log_part, linear_part]), DECIMALS)


def connector_s(rho):
    t = np.sqrt(1.0 - rho * rho)
    return rho, t, t, -rho  # S11, S21, S12, S22


def cable_gamma(f_hz):
    alpha = CABLE_LOSS_DB_PER_M_AT_1GHZ * np.sqrt(f_hz / 1e9) / (20.0 * np.log10(np.e))
    beta = 2.0 * np.pi * f_hz / (CABLE_VELOCITY_FACTOR * C0)
    return alpha + 1j * beta


def load_gamma(f_hz):
    z_load = LOAD_R_OHM / (1.0 + 1j * 2.0 * np.pi * f_hz * LOAD_R_OHM * LOAD_C_F)
    return (z_load - Z_SYSTEM) / (z_load + Z_SYSTEM)


def device_response(f_hz):
    """S11 at the input and the wave a_L arriving at the termination, per unit incident wave."""
    rho = 10.0 ** (CONNECTOR_RETURN_DB / 20.0)
    c11, c21, c12, c22 = connector_s(rho)
    line = np.exp(-cable_gamma(f_hz) * CABLE_LENGTH_M)  # matched 50 ohm line: S11 = S22 = 0
    gamma_l = load_gamma(f_hz)
    # Connector followed by the line, as one two-port T.
    t21 = c21 * line
    t12 = c12 * line
    t22 = c22 * line * line
    t11 = np.full_like(line, c11)
    s11 = t11 + t21 * t12 * gamma_l / (1.0 - t22 * gamma_l)
    a_l = t21 / (1.0 - t22 * gamma_l)
    return s11, a_l


def format_number(x):
    text = f"{x:.{DECIMALS}f}"
    if text.startswith("-") and float(text) == 0.0:
        text = text[1:]
    return text.replace(".", ",").rjust(COLUMN_WIDTH)


def main():
    f_mhz = frequency_grid_mhz()
    s11, a_l = device_response(f_mhz * 1e6)
    rows = np.column_stack([
        f_mhz,
        20.0 * np.log10(np.abs(s11)),
        20.0 * np.log10(np.abs(a_l)),
        np.unwrap(np.angle(s11)),
        np.unwrap(np.angle(a_l)),
    ])
    # The emulator interpolates phases along the shortest way: neighbouring rows must stay well within pi.
    for values in (s11, a_l):
        step = np.abs(np.angle(values[1:] / values[:-1]))
        assert step.max() < 0.5 * np.pi, f"grid too coarse: phase step {step.max():.2f} rad"
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Emulation.txt")
    with open(out, "w", encoding="ascii", newline="\n") as f:
        for row in rows:
            f.write(" ".join(format_number(x) for x in row) + "\n")
    print(f"{len(rows)} rows written to {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
