"""A deliberately bad HTTPS server: it answers every request with the raw bytes
a test gives it, then closes the connection, resets it, or keeps it open
without sending another byte. It covers what the stand-in cannot send: bytes
that are not UTF-8, answers that stall, silence."""

import importlib.util
import socket
import ssl
import struct
import threading

from conftest import STANDIN

# How a connection ends once the answer is out.
CLOSE = "close"
RESET = "reset"
STALL = "stall"


def _standin_module():
    spec = importlib.util.spec_from_file_location("standin", STANDIN)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def http_answer(status, body=b"", headers=(), content_length=None):
    """The bytes of one HTTP/1.1 answer; `content_length` announces another length."""
    length = len(body) if content_length is None else content_length
    lines = ["HTTP/1.1 %d Hostile" % status, "Content-Length: %d" % length]
    lines += ["%s: %s" % header for header in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


class HostileServer(object):
    """Serves 127.0.0.1 with the stand-in's certificate until `stop`."""

    def __init__(self, state_dir):
        # The stand-in's certificate, so that its CA vouches for this server too.
        _, cert_file, key_file = _standin_module().make_certificates(state_dir)
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert_file, key_file)
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self._listener.getsockname()[1]
        self._stopped = threading.Event()
        self._lock = threading.Lock()
        self._answer = (b"", CLOSE)
        self.request_lines = []
        threading.Thread(target=self._accept, daemon=True).start()

    def answer(self, raw, then=CLOSE):
        """Every following request gets `raw`; the connection then ends as `then` says."""
        with self._lock:
            self._answer = (raw, then)
            self.request_lines = []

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
        try:
            connection.settimeout(30)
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
            elif then == RESET:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        finally:
            sock.close()
