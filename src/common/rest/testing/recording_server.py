"""An HTTP server on 127.0.0.1 that records what it receives, for tests.

It prints "PORT <n>" once listening. For every request it reads the answer to
give from one JSON line on standard input, answers, then writes the request
as one JSON line to standard output. Answer members: "status", "headers" (list of
[name, value]), "body_hex"; "drop": true closes the connection without an
answer; "short": true announces more body bytes than it sends.
With "--tls CERT KEY" it speaks HTTPS with that certificate.
"""
import http.server
import json
import socketserver
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length)

    def handle_one(self):
        answer = json.loads(sys.stdin.readline())
        record = {
            "method": self.command,
            "target": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_hex": self.read_body().hex(),
        }
        self.close_connection = True
        try:
            self.answer(answer)
        finally:
            # Written after answering: the client is not reading this pipe
            # while it waits for the answer.
            sys.stdout.write(json.dumps(record) + "\n")
            sys.stdout.flush()

    def answer(self, answer):
        if answer.get("drop"):
            return
        body = bytes.fromhex(answer.get("body_hex", ""))
        self.send_response_only(answer.get("status", 200))
        for name, value in answer.get("headers", []):
            self.send_header(name, value)
        announced = len(body) + 100 if answer.get("short") else len(body)
        self.send_header("Content-Length", str(announced))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    # CONNECT: the server stands in for a proxy as well.
    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_CONNECT = handle_one


class Server(socketserver.TCPServer):
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        if len(sys.argv) == 4 and sys.argv[1] == "--tls":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[2], sys.argv[3])
            server.socket = context.wrap_socket(server.socket, server_side=True)
        sys.stdout.write("PORT %d\n" % server.server_address[1])
        sys.stdout.flush()
        server.serve_forever()


if __name__ == "__main__":
    main()
