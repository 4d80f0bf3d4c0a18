#!/usr/bin/env python3
"""Starts the test servers on 127.0.0.1 for tests that cannot start Linux programs themselves:
the Windows build's tests under Wine.

    server_broker.py start STATE_DIR   starts the broker in the background; once it listens,
                                       STATE_DIR/port holds its port and the command ends
    server_broker.py stop STATE_DIR    stops it, and every server it started

A test connects to the broker and sends one line naming the server it wants:

    nginx                              tests/support/nginx.conf, serving RUN/www
    tinyproxy USER PASSWORD [PORT...]  tests/support/tinyproxy.conf; CONNECT to those ports only
    badserver [HOST]                   tests/support/badserver.py on 127.0.0.1, or on HOST (::1)

and reads one line back: "ok PORT RUN" (RUN: the server's own directory, with its logs, that the
test reads and writes through Wine's Z: drive) or "error TEXT". The server lives as long as that
connection: when the test closes it (or dies), the server is stopped and RUN removed. Each test
thus has servers of its own, on ports picked at start, as the Linux build's tests have.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SUPPORT = os.path.dirname(os.path.abspath(__file__))
START_TIMEOUT = 10
START_ATTEMPTS = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def wait_for(condition, process):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        if condition():
            return True
        time.sleep(0.02)
    return False


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def spawn(run, argv):
    output = open(os.path.join(run, "output.log"), "ab")
    return subprocess.Popen(argv, stdout=output, stderr=output, stdin=subprocess.DEVNULL)


def template(name):
    with open(os.path.join(SUPPORT, name)) as f:
        return f.read()


def start_nginx(run, _args):
    os.makedirs(os.path.join(run, "www"))
    os.makedirs(os.path.join(run, "tmp"))
    port, backend = free_port(), free_port()
    config = (template("nginx.conf").replace("@NGINX_PORT@", str(port))
              .replace("@BACKEND_PORT@", str(backend))
              .replace("@DOCROOT@", os.path.join(run, "www")))
    with open(os.path.join(run, "nginx.conf"), "w") as f:
        f.write(config)
    pid_file = os.path.join(run, "nginx.pid")
    if os.path.exists(pid_file):
        os.remove(pid_file)
    process = spawn(run, ["nginx", "-p", run + "/", "-e", os.path.join(run, "error.log"),
                          "-c", os.path.join(run, "nginx.conf"), "-g", "daemon off;"])
    ready = wait_for(lambda: os.path.exists(pid_file) and accepts(port) and accepts(backend),
                     process)
    return process, port, ready


def start_tinyproxy(run, args):
    user, password, connect_ports = args[0], args[1], args[2:]
    port = free_port()
    config = (template("tinyproxy.conf").replace("@PROXY_PORT@", str(port))
              .replace("@PROXY_USER@", user).replace("@PROXY_PASSWORD@", password)
              .replace("@RUN_DIR@", run))
    config += "".join("ConnectPort %s\n" % p for p in connect_ports)
    with open(os.path.join(run, "tinyproxy.conf"), "w") as f:
        f.write(config)
    process = spawn(run, ["tinyproxy", "-d", "-c", os.path.join(run, "tinyproxy.conf")])
    return process, port, wait_for(lambda: accepts(port), process)


def start_badserver(run, args):
    host = args[0] if args else "127.0.0.1"
    port_file = os.path.join(run, "port")
    process = spawn(run, [sys.executable, os.path.join(SUPPORT, "badserver.py"), "--host", host,
                          "--port-file", port_file, "--max-seconds", "300"])
    if not wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(),
                    process):
        return process, 0, False
    port = int(open(port_file).read())
    return process, port, wait_for(lambda: accepts(port, host), process)


STARTERS = {"nginx": start_nginx, "tinyproxy": start_tinyproxy, "badserver": start_badserver}
PROCESSES = set()
LOCK = threading.Lock()


def serve(connection):
    with connection:
        request = b""
        while not request.endswith(b"\n"):
            piece = connection.recv(4096)
            if not piece:
                return
            request += piece
        words = request.decode("utf-8").split()
        if not words or words[0] not in STARTERS:
            connection.sendall(b"error unknown server\n")
            return
        run = tempfile.mkdtemp(prefix="kavor-server-")
        process = None
        try:
            for _ in range(START_ATTEMPTS):
                process, port, ready = STARTERS[words[0]](run, words[1:])
                if ready:
                    break
                stop(process)
                process = None
            if process is None:
                with open(os.path.join(run, "output.log"), errors="replace") as f:
                    output = f.read().replace("\n", " ")
                connection.sendall(("error %s did not start: %s\n" % (words[0], output)).encode())
                return
            with LOCK:
                PROCESSES.add(process)
            connection.sendall(("ok %d %s\n" % (port, run)).encode())
            # The test holds the connection for as long as it needs the server.
            while connection.recv(4096):
                pass
        except OSError:
            pass
        finally:
            if process is not None:
                stop(process)
                with LOCK:
                    PROCESSES.discard(process)
            shutil.rmtree(run, ignore_errors=True)


def run_broker(state):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def end(*_):
        with LOCK:
            for process in list(PROCESSES):
                stop(process)
        os._exit(0)

    signal.signal(signal.SIGTERM, end)
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with open(os.path.join(state, "port.tmp"), "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


def main(command, state):
    state = os.path.abspath(state)
    if command == "stop":
        try:
            with open(os.path.join(state, "pid")) as f:
                os.kill(int(f.read()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        for name in ("pid", "port"):
            if os.path.exists(os.path.join(state, name)):
                os.remove(os.path.join(state, name))
        return 0
    main("stop", state)
    os.makedirs(state, exist_ok=True)
    if os.fork() == 0:
        # The broker: a session of its own, so that the test runner's end does not end it early,
        # and its output nowhere.
        os.setsid()
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        run_broker(state)
    deadline = time.monotonic() + START_TIMEOUT
    while not os.path.exists(os.path.join(state, "port")):
        if time.monotonic() > deadline:
            print("server_broker.py: the broker did not start", file=sys.stderr)
            return 1
        time.sleep(0.02)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
