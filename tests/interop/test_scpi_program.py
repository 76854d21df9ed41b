#!/usr/bin/python3
"""Drives the whole program (headless, demo mode, a temporary data folder) through pyvisa: a remote
response calibration with the Open of an edited kit, the method in force and the corrected data against
the kit's model, a state stored and recalled over SCPI, and a Touchstone file stored over SCPI and read by
scikit-rf. The emulator answers one reflection whatever is connected, so only a response calibration is
well posed here. Also the service range, the date, a screen image, the file and print words and a unit
suffix. Prints the coefficient and state-file figures of the build it runs in (bench/StateBench gives the
Release ones).
"""

import math
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

np.complex = complex  # scikit-rf of this numpy still uses the removed alias
import pyvisa  # noqa: E402
import skrf  # noqa: E402

BIN = os.environ.get("ZORVAT_INTEROP_BIN", os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(BIN, "interop_scpi_program")
OPEN_C0_FF = 50.0
# The emulator's noise at the default bandwidth; the corrected Open lands far closer than this.
NOISE = 0.01

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    else:
        print("ok  ", what)


def start(data):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    proc = subprocess.Popen([PROGRAM, data], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        m = re.match(r"SCPI server on 127\.0\.0\.1:(\d+)", line)
        if m:
            return proc, int(m.group(1))
    proc.kill()
    raise SystemExit("the program did not start: " + proc.stderr.read())


def stop(proc):
    proc.stdin.close()
    try:
        code = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise SystemExit("the program did not end when its input closed")
    check(code == 0, f"the program ends cleanly (exit code {code})")


def no_error(inst, after):
    answer = inst.query("SYST:ERR?")
    check(answer.startswith("0,"), f"no error after {after}: {answer}")


def numbers(text):
    return np.array([float(v) for v in text.split(",")]) if text else np.array([])


def calibrate(inst):
    check(inst.query("SYST:READ?") == "1", "the instrument is ready")
    inst.write("SENS1:FREQ:STAR 100e6;STOP 3e9")
    inst.write("SENS1:SWE:POIN 101")
    # An Open without offset line: its reflection is the fringing capacitance alone.
    inst.write(f"SENS:CORR:COLL:CKIT:STAN2:C0 {OPEN_C0_FF};C1 0;C2 0;C3 0;DEL 0;LOSS 0")
    no_error(inst, "the kit edit")
    inst.write("SENS:CORR:COLL:METH:RESP:OPEN 1")
    check(inst.query("SENS:CORR:COLL:ACQ:OPEN 1;*OPC?") == "1", "ACQuire OPEN returns once measured")
    no_error(inst, "the Open")
    inst.write("SENS:CORR:COLL:SAVE")
    check(inst.query("SENS:CORR:TYPE?") == "RESPO,1,1", "the method in force is the Open response")
    check(inst.query("SENS:CORR:STAT?") == "1", "user correction is on")

    # One corrected sweep on the bus trigger.
    inst.write("TRIG:SOUR BUS")
    check(inst.query("TRIG:SEQ:SING;*OPC?") == "1", "a corrected single sweep")
    z0 = float(inst.query("SENS:CORR:IMP?"))
    freqs = numbers(inst.query("SENS1:FREQ:DATA?"))
    sdat = numbers(inst.query("CALC1:SEL:DATA:SDAT?"))
    gamma = sdat[0::2] + 1j * sdat[1::2]
    zc = 1.0 / (1j * 2 * math.pi * freqs * OPEN_C0_FF * 1e-15)
    expected = (zc - z0) / (zc + z0)
    worst = float(np.max(np.abs(gamma - expected))) if gamma.size == freqs.size else math.inf
    check(freqs.size == 101 and worst < NOISE, f"the corrected data are the kit's Open (worst {worst:.2e})")
    return freqs, gamma


def touchstone(inst, data, freqs, gamma):
    inst.write("MMEM:STOR:SNP:FORM RI;TYPE:S1P 1")
    inst.write("MMEM:STOR:SNP:DATA 'dut'")
    no_error(inst, "the Touchstone store")
    path = os.path.join(data, "Touchstone", "dut.s1p")
    check(os.path.exists(path), "the file is in the Touchstone folder")
    if not os.path.exists(path):
        return
    net = skrf.Network(path)
    check(net.f.size == freqs.size and np.allclose(net.f, freqs, rtol=1e-11), "scikit-rf reads every frequency")
    s11 = net.s[:, 0, 0]
    check(s11.size == gamma.size and np.allclose(s11, gamma, rtol=1e-6, atol=1e-9),
          "scikit-rf reads the corrected S11 the client read")


def states(inst, data):
    inst.write("MMEM:STOR:STAT 'setup'")
    no_error(inst, "the state store")
    check(os.path.exists(os.path.join(data, "State", "setup.cfg")), "the state file is in the State folder")
    inst.write("SENS1:FREQ:STAR 500e6")
    inst.write("MMEM:LOAD:STAT 'setup'")
    no_error(inst, "the state recall")
    check(float(inst.query("SENS1:FREQ:STAR?")) == 100e6, "the recall restores the start frequency")
    inst.write("SENS1:FREQ:STAR 700e6")
    inst.write("MMEM:LOAD:STAT 'missing'")
    err = inst.query("SYST:ERR?")
    check(not err.startswith("0,"), f"a missing state file fails: {err}")
    check(float(inst.query("SENS1:FREQ:STAR?")) == 700e6, "and changes nothing")


def window_and_files(inst, data):
    """The main window's own operations and the service answers of the larger model."""
    span = inst.query("SERV:SWE:FREQ:MIN?;MAX?")
    check([float(v) for v in span.split(";")] == [85e6, 14e9], f"the KT90's frequency range: {span}")
    date = inst.query("SYST:DATE?").split(",")
    check(len(date) == 3 and 1 <= int(date[1]) <= 12, f"the computer's date: {date}")
    inst.write("MMEM:STOR:IMAG 'shot.png'")
    no_error(inst, "the screen image")
    path = os.path.join(data, "Image", "shot.png")
    with open(path, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the screen image is a PNG in the Image folder")
    inst.write("MMEM:STOR:STYP CDST")
    check(inst.query("MMEM:STOR:STYP?") == "CST", "the save type word")
    inst.write("HCOP:PAIN GRAY;IMAG NORM")
    check(inst.query("HCOP:PAIN?;IMAG?") == "GRAY;NORM", "the print options")
    # The demo instrument keeps its output at -10 dBm; the power sweep's start is free.
    inst.write("SOUR1:POW:STAR -20 DBM")
    power = inst.query("SOUR:POW:STAR?")
    check(power == "-20", f"a power with its unit: {power}")
    no_error(inst, "the window's options")


def figures(inst):
    inst.write("TRIG:SOUR INT")
    inst.write("SENS1:SWE:POIN 16001")
    check(inst.query("SENS:CORR:COLL:ACQ:OPEN 1;*OPC?") == "1", "an Open of 16001 points")
    inst.write("SENS:CORR:COLL:SAVE")
    best = math.inf
    for _ in range(5):
        t0 = time.perf_counter()
        text = inst.query("SENS:CORR:COEF:DATA? ER,1,1")
        best = min(best, time.perf_counter() - t0)
    check(len(text.split(",")) == 32002, "16001 points give 32002 values")
    print(f"SENS:CORR:COEF:DATA? ER,1,1 with 16001 points: {best * 1e3:.2f} ms round trip, {len(text)} bytes")
    best = math.inf
    for _ in range(5):
        t0 = time.perf_counter()
        inst.query("MMEM:STOR:STAT 'full';*OPC?")
        best = min(best, time.perf_counter() - t0)
    no_error(inst, "the stores")
    print(f"MMEM:STOR:STAT of the 16001-point calibrated setup: {best * 1e3:.2f} ms round trip")


def main():
    with tempfile.TemporaryDirectory(prefix="zorvat-program-") as data:
        proc, port = start(data)
        try:
            rm = pyvisa.ResourceManager("@py")
            inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET")
            inst.read_termination = "\n"
            inst.write_termination = "\n"
            inst.timeout = 120000
            freqs, gamma = calibrate(inst)
            touchstone(inst, data, freqs, gamma)
            states(inst, data)
            window_and_files(inst, data)
            figures(inst)
            inst.close()
            rm.close()
        finally:
            stop(proc)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
