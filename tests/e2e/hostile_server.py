"""A deliberately bad HTTPS server: it answers every request with the raw bytes
a test gives it, then closes the connection, resets it, keeps it open without
sending another byte, or keeps it busy without ever finishing. It covers what
the stand-in cannot send: bytes that are not UTF-8, answers that stall or never
end, silence. Without TLS it also serves as a plain listener that records what
reaches it (a redirect target, a proxy)."""

import socket
import ssl
import struct
import threading

import conftest  # noqa: F401 (puts the stand-in's folder on the path)
from standin import make_certificates

# How a connection ends once the answer is out.
CLOSE = "close"
RESET = "reset"
STALL = "stall"
# Keeps the request alive without finishing it: an interim "100 Continue"
# every half second, one more body byte every half second, or an endless body.
CONTINUE = "continue"
TRICKLE = "trickle"
FLOOD = "flood"
_KEEP_ALIVE_PAUSE = 0.5


def http_answer(status, body=b"", headers=(), content_length=None, reason="Hostile"):
    """The bytes of one HTTP/1.1 answer; `content_length` announces another length
    (a text: as it stands)."""
    length = len(body) if content_length is None else content_length
    lines = ["HTTP/1.1 %d %s" % (status, reason), "Content-Length: %s" % length]
    lines += ["%s: %s" % header for header in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


class HostileServer:
    """Serves 127.0.0.1 with the stand-in's certificate (or in plain text) until `stop`."""

    def __init__(self, state_dir, tls=True):
        self._context = None
        if tls:
            # The stand-in's certificate, so that its CA vouches for this server too.
            _, cert_file, key_file = make_certificates(state_dir)
            self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._context.load_cert_chain(cert_file, key_file)
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self._listener.getsockname()[1]
        self._stopped = threading.Event()
        self._lock = threading.Lock()
        self._answer = (b"", CLOSE)
        self.request_lines = []
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def answer(self, raw, then=CLOSE):
        """Every following request gets `raw`; the connection then ends as `then` says."""
        with self._lock:
            self._answer = (raw, then)
            self.request_lines = []
            self.connections = 0

    def stop(self):
        self._stopped.set()
        self._listener.close()

    def _accept(self):
        while not self._stopped.is_set():
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        sock = connection
        with self._lock:
            self.connections += 1
        try:
            connection.settimeout(30)
            if self._context is not None:
                sock = self._context.wrap_socket(connection, server_side=True)
            received = b""
            while b"\r\n\r\n" not in received:
                chunk = sock.recv(65536)
                if not chunk:
                    return
                received += chunk
            with self._lock:
                self.request_lines.append(received.split(b"\r\n", 1)[0].decode("latin-1"))
                raw, then = self._answer
            sock.sendall(raw)
            if then == STALL:
                self._stopped.wait()
            elif then in (CONTINUE, TRICKLE, FLOOD):
                self._keep_busy(sock, then)
            elif then == RESET:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        finally:
            sock.close()

    def _keep_busy(self, sock, then):
        if then == FLOOD:
            block = b"x" * 65536
            while not self._stopped.is_set():
                sock.sendall(block)
            return
        piece = b"HTTP/1.1 100 Continue\r\n\r\n" if then == CONTINUE else b"x"
        while not self._stopped.wait(_KEEP_ALIVE_PAUSE):
            sock.sendall(piece)
