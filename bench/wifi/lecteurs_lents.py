#!/usr/bin/env python3
"""Slow readers: N connections that ask for the snapshot and read it a few bytes at a time.

Usage: lecteurs_lents.py PORT TOKEN N SECONDS. Each connection keeps a tiny receive buffer and a
Wi-Fi-sized segment (loopback's 64 KiB segments would let the system buffer the whole reply), so
the server's send blocks as it would towards a phone on weak Wi-Fi; ends after SECONDS."""
import socket
import sys
import threading
import time

port, jeton, nombre, duree = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
fin = time.monotonic() + duree


def lecteur(n):
    while time.monotonic() < fin:
        s = socket.socket()
        # Each slow reader is its own phone: its own loopback address.
        s.bind(("127.0.0.%d" % (2 + n % 200), 0))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(("GET /api/wifi/snapshot HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\n\r\n" % jeton).encode())
            while time.monotonic() < fin:
                if not s.recv(64):
                    break
                time.sleep(0.05)
        except OSError:
            time.sleep(0.05)
        finally:
            s.close()


fils = [threading.Thread(target=lecteur, args=(n,), daemon=True) for n in range(nombre)]
for f in fils:
    f.start()
for f in fils:
    f.join()
