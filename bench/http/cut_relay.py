#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that breaks the first connections it carries part way through an
answer's body, as a network that drops a download does; every other connection passes whole.

Usage: python3 cut_relay.py --target PORT --cut-at FRACTION [--cut-first N] [--port-file FILE]
  Relays to 127.0.0.1:PORT. The first N connections (default 1) are closed, towards both ends,
  once FRACTION of the body their first answer announces (Content-Length) has passed. The port
  the relay listens on is printed as "PORT <n>" and written to FILE. On SIGTERM it prints the
  bytes it delivered to clients, "DELIVERED <n>", and exits.
"""
import argparse
import os
import signal
import socket
import sys
import threading

DELIVERED = 0
LOCK = threading.Lock()
CONNECTIONS = 0


def pump(src, dst, cut_after=None, counts=False):
    # copies src to dst; with cut_after, stops once that many body bytes have passed
    global DELIVERED
    head = b""
    body = 0
    limit = None
    try:
        while True:
            data = src.recv(256 * 1024)
            if not data:
                break
            if cut_after is not None and limit is None:
                head += data
                end = head.find(b"\r\n\r\n")
                if end >= 0:
                    for line in head[:end].split(b"\r\n"):
                        name, _, value = line.partition(b":")
                        if name.strip().lower() == b"content-length":
                            limit = int(int(value) * cut_after)
                    body = len(head) - end - 4
                    head = b""
                    if limit is not None and body > limit:
                        data = data[:len(data) - (body - limit)]
            elif limit is not None:
                if body + len(data) > limit:
                    data = data[:limit - body]
                body += len(data)
            dst.sendall(data)
            if counts:
                with LOCK:
                    DELIVERED += len(data)
            if limit is not None and body >= limit:
                break
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, target, cut_after):
    upstream = socket.create_connection(("127.0.0.1", target))
    back = threading.Thread(target=pump, args=(upstream, client, cut_after, True), daemon=True)
    back.start()
    pump(client, upstream)
    back.join()
    client.close()
    upstream.close()


def main():
    global CONNECTIONS
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", type=int, required=True)
    ap.add_argument("--cut-at", type=float, required=True)
    ap.add_argument("--cut-first", type=int, default=1)
    ap.add_argument("--port-file")
    a = ap.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    if a.port_file:
        with open(a.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(a.port_file + ".tmp", a.port_file)
    print(f"PORT {port}", flush=True)

    def stop(*_):
        print(f"DELIVERED {DELIVERED}", flush=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    while True:
        client, _ = listener.accept()
        CONNECTIONS += 1
        cut = a.cut_at if CONNECTIONS <= a.cut_first else None
        threading.Thread(target=serve, args=(client, a.target, cut), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
