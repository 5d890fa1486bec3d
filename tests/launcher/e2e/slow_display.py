"""An X display that holds its clients' connection set-up until told: a proxy to the session's
Xvfb on an abstract socket of this network namespace (the cases run in one of their own, so the
name is theirs alone). A program that opens it waits inside its display's opening, at a known
point of its start-up, until release()."""

import socket
import threading

_ABSTRACT = "\0/tmp/.X11-unix/X{}"


class SlowDisplay:
    def __init__(self, display):
        target = int(display.lstrip(":").split(".")[0])
        self._target = _ABSTRACT.format(target)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(target + 100, target + 200):
            try:
                self._listener.bind(_ABSTRACT.format(number))
                break
            except OSError:
                continue
        else:
            raise OSError("no free display number for the slow display")
        self._listener.listen(16)
        self.display = f":{number}"
        self.connected = threading.Event()  # a client is waiting in its set-up
        self._released = threading.Event()
        self._sockets = []
        self._closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def release(self):
        self._released.set()

    def close(self):
        self._closed = True
        self._released.set()
        for s in [self._listener, *self._sockets]:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def _accept(self):
        while not self._closed:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            self._sockets.append(client)
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        self.connected.set()
        self._released.wait()
        if self._closed:
            return
        upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sockets.append(upstream)
        try:
            upstream.connect(self._target)
        except OSError:
            client.close()
            return
        threading.Thread(target=_pump, args=(upstream, client), daemon=True).start()
        _pump(client, upstream)


def _pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass
