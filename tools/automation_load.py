#!/usr/bin/python3
"""Loads the automation server of the demo-mode host and reports its memory and answer times.

    tools/automation_load.py [host program] [--clients N] [--seconds S] [--query Q]

The host (default build/release/tests/interop/zorvat_automation_host) sweeps 16001 points. Three loads,
each for S seconds (default 10) with N clients (default 20):
  silent   every client sends 200 trace-data queries (Q, default CALC1:SEL:DATA:SDAT?: 16001 complex points)
           and reads nothing;
  flood    every client sends the query and reads the answers, as fast as the server allows;
  crowd    more clients than the server takes connect at once: how many are refused.
Meanwhile another client asks *IDN? twice a second; the report gives its answer times and the host's
resident memory (VmRSS, VmHWM) from /proc.
"""
import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUERY = b"CALC1:SEL:DATA:SDAT?\n"


def start_host(path, data):
    proc = subprocess.Popen([path, "--port=0", "--data=" + data], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        m = re.match(r"SCPI server on 127\.0\.0\.1:(\d+)", proc.stdout.readline())
        if m:
            return proc, int(m.group(1))
    proc.kill()
    sys.exit("the host did not start")


def memory_kb(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    return fields


def connect(port, small_buffer=False):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if small_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    return s


def ask(s, line, limit=30):
    s.settimeout(limit)
    s.sendall(line)
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(1 << 20)
        if not chunk:
            break
        data += chunk
    return data


class Probe(threading.Thread):
    def __init__(self, port, stop):
        super().__init__(daemon=True)
        self.port, self.stop, self.times, self.failures = port, stop, [], 0

    def run(self):
        s = connect(self.port)
        while not self.stop.is_set():
            t = time.monotonic()
            try:
                ok = ask(s, b"*IDN?\n", 10).count(b",") >= 3
            except OSError:
                ok = False
            if ok:
                self.times.append((time.monotonic() - t) * 1000)
            else:
                self.failures += 1
            time.sleep(0.5)
        s.close()


def silent_client(port, stop):
    s = connect(port, small_buffer=True)
    s.setblocking(False)
    pending = QUERY * 200
    while pending and not stop.is_set():
        try:
            pending = pending[s.send(pending):]
        except BlockingIOError:
            time.sleep(0.01)
    stop.wait()
    s.close()


def flood_client(port, stop):
    s = connect(port)
    s.settimeout(1)
    while not stop.is_set():
        try:
            s.sendall(QUERY * 4)
            got = 0
            while got < 4 and not stop.is_set():
                chunk = s.recv(1 << 20)
                if not chunk:
                    return
                got += chunk.count(b"\n")
        except OSError:
            continue
    s.close()


def run_load(name, proc, port, target, clients, seconds):
    stop = threading.Event()
    workers = [threading.Thread(target=target, args=(port, stop), daemon=True) for _ in range(clients)]
    for w in workers:
        w.start()
    probe = Probe(port, stop)
    probe.start()
    peak = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        peak = max(peak, memory_kb(proc.pid)["VmRSS"])
        time.sleep(0.2)
    stop.set()
    probe.join(15)
    for w in workers:
        w.join(15)
    times = sorted(probe.times)
    print(f"{name}: {clients} clients for {seconds} s: host RSS peak {peak / 1024:.0f} MB; *IDN? answered "
          f"{len(times)} times, median {statistics.median(times) if times else float('nan'):.0f} ms, "
          f"max {max(times) if times else float('nan'):.0f} ms, {probe.failures} unanswered")


def crowd(port, clients):
    sockets, refused = [], 0
    for _ in range(clients):
        s = connect(port)
        s.settimeout(5)
        sockets.append(s)
    for s in sockets:
        try:
            s.sendall(b"*OPC?\n")
            line = s.recv(4096)
            refused += line.startswith(b"Connection refused")
        except OSError:
            refused += 1
    for s in sockets:
        s.close()
    print(f"crowd: {clients} clients at once, {refused} refused")


def main():
    global QUERY
    parser = argparse.ArgumentParser()
    parser.add_argument("host", nargs="?",
                        default=os.path.join(ROOT, "build/release/tests/interop/zorvat_automation_host"))
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--query", default=QUERY.decode().strip())
    args = parser.parse_args()
    QUERY = args.query.encode() + b"\n"
    with tempfile.TemporaryDirectory() as data:
        proc, port = start_host(args.host, data)
        try:
            setup = connect(port)
            setup.sendall(b"SENS1:SWE:POIN 16001\n")
            answer = ask(setup, QUERY, 60)
            print(f"idle: host RSS {memory_kb(proc.pid)['VmRSS'] / 1024:.0f} MB, one trace answer "
                  f"{len(answer) / 1024:.0f} kB")
            run_load("silent", proc, port, silent_client, args.clients, args.seconds)
            time.sleep(2)
            run_load("flood", proc, port, flood_client, args.clients, args.seconds)
            time.sleep(2)
            crowd(port, 40)
            setup.close()
            print(f"host peak RSS over all loads (VmHWM) {memory_kb(proc.pid)['VmHWM'] / 1024:.0f} MB")
        finally:
            proc.stdin.close()
            proc.wait(30)


if __name__ == "__main__":
    main()
