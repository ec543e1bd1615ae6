"""An X link with a long round trip, as X forwarding over a long distance
gives: a display of its own that forwards each connection to a local X
display, every chunk delayed by half the round trip, each way.

    python3 lag.py DISPLAY ROUNDTRIP_MS

prints the new display's name, then serves until ended."""

import os
import queue
import select
import signal
import socket
import sys
import threading
import time


def listen():
    """A free display number, its two listening sockets, and its path."""
    for n in range(300, 1000):
        path = f"/tmp/.X11-unix/X{n}"
        first = socket.socket(socket.AF_UNIX)
        try:
            first.bind("\0" + path)  # the abstract address, one per machine: ours now
        except OSError:
            first.close()
            continue
        if os.path.exists(path):
            first.close()
            continue
        second = socket.socket(socket.AF_UNIX)
        second.bind(path)
        return n, [first, second], path
    sys.exit("no free display number")


def forward(source, target, delay):
    """Copies source to target, each chunk `delay` seconds after it came."""
    chunks = queue.Queue()

    def send():
        try:
            while True:
                due, data = chunks.get()
                time.sleep(max(0.0, due - time.monotonic()))
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        target.close()  # the other end sees the link end
    threading.Thread(target=send, daemon=True).start()
    try:
        while True:
            data = source.recv(65536)
            chunks.put((time.monotonic() + delay, data))
            if not data:
                break
    except OSError:
        chunks.put((0, b""))


def main():
    display, ms = sys.argv[1], int(sys.argv[2])
    server = f"/tmp/.X11-unix/X{display.lstrip(':').split('.')[0]}"
    n, listeners, path = listen()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        for s in listeners:
            s.listen(64)
        print(f":{n}", flush=True)
        while True:
            for s in select.select(listeners, [], [])[0]:
                client = s.accept()[0]
                upstream = socket.socket(socket.AF_UNIX)
                upstream.connect(server)
                for a, b in ((client, upstream), (upstream, client)):
                    threading.Thread(target=forward, args=(a, b, ms / 2000), daemon=True).start()
    finally:
        os.unlink(path)


if __name__ == "__main__":
    main()
