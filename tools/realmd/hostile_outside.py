#!/usr/bin/env python3
"""realmd from outside, on loopback, against hostile clients: 80 connections
from 127.0.0.2 to 127.0.0.9 that only do the key exchange and then send
keep-alives, and 20 that drip a byte at a time of a frame that never ends.
realmcall still makes an account, logs in and lists the channels at once,
and the server has closed the connections beyond its 64 places.

Usage: hostile_outside.py REALMD REALMCALL CLIENT_KEY
"""
import select
import socket
import struct
import subprocess
import sys
import time

realmd, realmcall, client_key = sys.argv[1], sys.argv[2], sys.argv[3].encode()


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


def frame(body):
    return struct.pack(">I", len(body) + 4) + body


def key_exchange(track):
    body = struct.pack("<HII", 39, track, 9) + struct.pack("<I", len(client_key)) + client_key
    return frame(body + struct.pack("<I", 0))


def closed(sock):
    """True when the server has closed the connection (what came is read)."""
    try:
        while True:
            r, _, _ = select.select([sock], [], [], 0)
            if not r:
                return False
            if not sock.recv(65536):
                return True
    except OSError:
        return True


# The usage says what the server keeps, and for how long.
usage = subprocess.run([realmd, "--help"], capture_output=True, text=True).stdout
if "in memory" not in usage or "lost when it stops" not in usage:
    fail("realmd --help does not say that accounts live in memory only:\n" + usage)

server = subprocess.Popen([realmd], stderr=subprocess.PIPE, text=True)
try:
    line = server.stderr.readline()
    if not line.startswith("listening "):
        fail("realmd did not listen: " + line)
    port = int(line.split()[1])
    hostile, drips = [], []
    for i in range(80):
        s = socket.socket()
        s.bind(("127.0.0.%d" % (2 + i % 8), 0))
        s.connect(("127.0.0.1", port))
        s.sendall(key_exchange(i + 1))
        hostile.append(s)
    for i in range(20):
        s = socket.socket()
        s.bind(("127.0.0.%d" % (10 + i % 4), 0))
        s.connect(("127.0.0.1", port))
        s.sendall(b"\x00")
        drips.append(s)
    # Let the server take them all in, then keep them warm.
    time.sleep(0.5)
    for s in hostile:
        if not closed(s):
            s.send(b"\x00\x00\x00\x04")
    for s in drips:
        if not closed(s):
            s.send(b"\x00")
    for args in (["create-account", "alice", "pw", "Alice"], ["login", "alice", "pw"], ["channels"]):
        out = subprocess.run([realmcall, "127.0.0.1:%d" % port, "--timeout", "20"] + args,
                             capture_output=True, text=True)
        if out.returncode != 0 or "done" not in out.stdout.splitlines():
            fail("realmcall %s with hostile connections: exit %d\n%s" % (args[0], out.returncode, out.stdout))
        for s in hostile:
            if not closed(s):
                s.send(b"\x00\x00\x00\x04")
    still = sum(not closed(s) for s in hostile + drips)
    if still > 64:
        fail("%d hostile connections are still open, over the 64 places" % still)
    print("ok: realmcall served; %d of 100 hostile connections left open" % still)
finally:
    server.terminate()
    server.wait()
