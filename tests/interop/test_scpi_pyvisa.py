#!/usr/bin/python3
"""Drives the automation server with pyvisa (pyvisa-py's socket backend), a client nobody here wrote.

Starts zorvat_automation_host (the core in demo mode behind the SCPI server, port 0, a temporary data
folder), opens TCPIP0::127.0.0.1::<port>::SOCKET with "\\n" termination and checks identity, stimulus
settings, a channel index error, a single bus-triggered sweep, the formatted data against the emulator's
response table, and a segment table round trip. Prints the round-trip and data-transfer figures. Exits
non-zero on any mismatch; the host must end cleanly when its input closes.
"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import time

import numpy as np
import pyvisa

BIN = os.environ.get("ZORVAT_INTEROP_BIN", os.path.dirname(os.path.abspath(__file__)))
HOST = os.path.join(BIN, "zorvat_automation_host")
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Emulation.txt")
# Noise at the default 10 kHz bandwidth moves the level by far less; the table's four decimals and the
# tuning of each point stay well inside.
LEVEL_TOLERANCE_DB = 0.02

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def read_table():
    rows = []
    with open(TABLE, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 5:
                rows.append([float(t.replace(",", ".")) for t in fields])
    return np.array(rows)


def start_host(data, *switches):
    proc = subprocess.Popen([HOST, "--port=0", "--data=" + data, *switches], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        m = re.match(r"SCPI server on 127\.0\.0\.1:(\d+)", line)
        if m:
            return proc, int(m.group(1))
    proc.kill()
    raise SystemExit("the host did not start: " + proc.stderr.read())


def stop_host(proc):
    proc.stdin.close()
    try:
        code = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise SystemExit("the host did not end when its input closed")
    check(code == 0, f"the host ends cleanly (exit code {code}: {proc.stderr.read()})")


def no_error(inst, after):
    answer = inst.query("SYST:ERR?")
    check(answer.startswith("0,"), f"no error after {after}: {answer}")


def run(inst, port):
    idn = inst.query("*IDN?")
    check("KT90" in idn.upper(), f"*IDN? names the model: {idn!r}")

    # Stimulus of channel 1, read back.
    inst.write("SENS1:FREQ:STAR 1e9")
    inst.write("SENS1:FREQ:STOP 3e9")
    inst.write("SENS1:SWE:POIN 201")
    inst.write("SENS1:BAND:RES 3000")
    check(float(inst.query("SENS1:FREQ:STAR?")) == 1e9, "start reads back")
    check(float(inst.query("SENS1:FREQ:STOP?")) == 3e9, "stop reads back")
    check(int(inst.query("SENS1:SWE:POIN?")) == 201, "points read back")
    check(float(inst.query("SENS1:BAND:RES?")) == 3000, "IF bandwidth reads back")
    no_error(inst, "the stimulus settings")

    inst.write("SENS5:FREQ:STAR 1e9")
    err = inst.query("SYST:ERR?")
    check(err.startswith("201,"), f"channel 5 is refused with 201: {err}")

    # Receiver A in Log Mag shows the table's level A (the reference receiver sees 0 dB).
    inst.write("CALC1:PAR1:DEF 'Abs A'")
    inst.write("CALC1:SEL:FORM MLOG")
    check(inst.query("CALC1:SEL:FORM?") == "MLOG", "the format reads back")
    inst.write("TRIG:SEQ:SOUR BUS")
    no_error(inst, "the trace and trigger settings")
    check(inst.query("TRIG:SEQ:SING;*OPC?") == "1", "a single bus-triggered sweep completes")
    no_error(inst, "the single sweep")

    values = np.array([float(v) for v in inst.query("CALC1:SEL:DATA:FDAT?").split(",")])
    freqs = np.array([float(v) for v in inst.query("SENS1:FREQ:DATA?").split(",")])
    check(values.size == 2 * 201, f"FDAT gives 2 x points values ({values.size})")
    check(freqs.size == 201, f"FREQ:DATA gives one frequency per point ({freqs.size})")
    if values.size == 402 and freqs.size == 201:
        table = read_table()
        level = np.interp(freqs / 1e6, table[:, 0], table[:, 1])
        for i in (0, 100, 200):
            check(abs(values[2 * i] - level[i]) < LEVEL_TOLERANCE_DB,
                  f"level at {freqs[i] / 1e6:.0f} MHz: {values[2 * i]:.4f} dB, table {level[i]:.4f} dB")
            check(values[2 * i + 1] == 0, "scalar format: the odd elements are 0")

    run_trace_side(inst)

    # Segment table round trip.
    table_put = [5, 0, 0, 1, 0, 0, 2, 1e8, 2e8, 11, -10, 3e8, 5e8, 21, -5]
    inst.write("SENS1:SEGM:DATA " + ",".join(repr(float(v)) for v in table_put))
    no_error(inst, "the segment table put")
    table_get = [float(v) for v in inst.query("SENS1:SEGM:DATA?").split(",")]
    check(table_get == table_put, f"segment table round trip: {table_get}")

    # A line past the 16 MiB bound is dropped with -363 and the session goes on.
    raw = socket.create_connection(("127.0.0.1", port), timeout=30)
    chunk = b"A" * (1 << 20)
    for _ in range(17):
        raw.sendall(chunk)
    raw.sendall(b"\nSYST:ERR?\n")
    reply = raw.makefile("rb").readline().decode()
    raw.close()
    check(reply.startswith("-363,"), f"an over-long line is refused: {reply!r}")

    # Figures: *IDN? and marker round trips on one connection, and 16001 points of formatted data and of
    # the limit report.
    count = 2000
    t0 = time.perf_counter()
    for _ in range(count):
        inst.query("*IDN?")
    idn_rate = count / (time.perf_counter() - t0)
    inst.write("CALC1:SEL:MARK1:ACT")
    count = 1000
    t0 = time.perf_counter()
    for i in range(count):
        inst.query(f"CALC1:SEL:MARK1:X {1e9 + i * 1e6!r};Y?")
    marker_rate = count / (time.perf_counter() - t0)
    inst.write("SENS1:SWE:TYPE LIN")
    inst.write("SENS1:SWE:POIN 16001")
    check(inst.query("TRIG:SEQ:SING;*OPC?") == "1", "a 16001-point sweep completes")
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        data = inst.query("CALC1:SEL:DATA:FDAT?")
        best = min(best, time.perf_counter() - t0)
    check(len(data.split(",")) == 32002, "16001 points give 32002 values")
    inst.write("CALC1:SEL:LIM:DATA 1,1,1e9,3e9,-3,-3")
    report_best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        report = inst.query("CALC1:SEL:LIM:REP:ALL?")
        report_best = min(report_best, time.perf_counter() - t0)
    check(len(report.split(",")) == 4 * 16001, "the limit report gives 4 values per point")
    print(f"marker X then Y? round trips: {marker_rate:.0f} per second")
    print(f"CALC1:SEL:LIM:REP:ALL? with 16001 points: {report_best * 1e3:.2f} ms, {len(report)} bytes")
    print(f"*IDN? round trips: {idn_rate:.0f} per second")
    print(f"CALC1:SEL:DATA:FDAT? with 16001 points: {best * 1e3:.2f} ms, {len(data)} bytes")


def numbers(text):
    return np.array([float(v) for v in text.split(",")]) if text else np.array([])


def run_trace_side(inst):
    """Markers, limit test, time gate and memory on the trace of the single sweep just taken (in hold)."""
    values = numbers(inst.query("CALC1:SEL:DATA:FDAT?"))[0::2]
    freqs = numbers(inst.query("SENS1:FREQ:DATA?"))
    peak = int(np.argmax(values))

    inst.write("CALC1:SEL:MARK1:ACT;FUNC:TYPE MAX;EXEC")
    x = float(inst.query("CALC1:SEL:MARK1:X?"))
    y = numbers(inst.query("CALC1:SEL:MARK1:Y?"))
    check(x == freqs[peak], f"the marker sits at the maximum: {x} Hz, data {freqs[peak]} Hz")
    check(y.size == 2 and y[0] == values[peak] and y[1] == 0,
          f"the marker reads the maximum: {y}, data {values[peak]}")
    no_error(inst, "the marker search")

    # An upper line 1 dB below the maximum fails, 1 dB above it passes.
    top = values[peak]
    for level, fails in ((top - 1, 1), (top + 1, 0)):
        table = [1, 1, freqs[0], freqs[-1], level, level]
        inst.write("CALC1:SEL:LIM:DATA " + ",".join(repr(float(v)) for v in table))
        back = numbers(inst.query("CALC1:SEL:LIM:DATA?"))
        check(np.allclose(back, table, rtol=1e-12, atol=0), f"limit table round trip: {back}")
        check(int(inst.query("CALC1:SEL:LIM:FAIL?")) == fails, f"limit at {level:.3f} dB: fail {fails}")
    inst.write("CALC1:SEL:LIM:DATA 1,1,1e9,2e9")
    check(inst.query("SYST:ERR?").startswith("214,"), "a limit table of the wrong length is refused with 214")

    inst.write("CALC1:SEL:FILT:GATE:TIME:STOP 8e-9")
    inst.write("CALC1:SEL:FILT:GATE:TIME:STAR 2e-9")
    check(float(inst.query("CALC1:SEL:FILT:GATE:TIME:STAR?")) == 2e-9, "the gate start reads back in seconds")
    check(float(inst.query("CALC1:SEL:FILT:GATE:TIME:STOP?")) == 8e-9, "the gate stop reads back in seconds")
    no_error(inst, "the gate settings")

    formatted = inst.query("CALC1:SEL:DATA:FDAT?")
    inst.write("CALC1:SEL:MATH:MEM")
    check(inst.query("CALC1:SEL:DATA:FMEM?") == formatted, "the memory holds the data of MEMorize")
    no_error(inst, "MEMorize")


def check_record(data, port):
    path = os.path.join(data, "KT90.Application.reg")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        check(False, f"the registration record is written: {e}")
        return
    check("ProgID=KT90.Application\n" in text and f"Port={port}\n" in text and "Host=127.0.0.1\n" in text,
          f"the registration record names the server: {text!r}")


def check_automation_lifetime():
    """Started for a client ("/Automation"), the program ends when its last session closes."""
    with tempfile.TemporaryDirectory(prefix="zorvat-scpi-") as data:
        proc, port = start_host(data, "/Automation")
        check(not os.path.exists(os.path.join(data, "KT90.Application.reg")),
              "a start for a client writes no record")
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET")
        inst.read_termination = "\n"
        inst.write_termination = "\n"
        check(inst.query("*OPC?") == "1", "a session of a program started for a client")
        inst.close()
        rm.close()
        try:
            code = proc.wait(timeout=30)
            check(code == 0, f"the program ends cleanly with its last session (exit code {code})")
        except subprocess.TimeoutExpired:
            proc.kill()
            check(False, "the program ends with its last session")


def main():
    with tempfile.TemporaryDirectory(prefix="zorvat-scpi-") as data:
        proc, port = start_host(data)
        try:
            check_record(data, port)
            rm = pyvisa.ResourceManager("@py")
            inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET")
            inst.read_termination = "\n"
            inst.write_termination = "\n"
            inst.timeout = 60000
            run(inst, port)
            inst.close()
            rm.close()
        finally:
            stop_host(proc)
    check_automation_lifetime()
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
