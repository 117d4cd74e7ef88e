#!/usr/bin/python3
"""A local stand-in of the resource controller, the cluster-management API and
the IAM token service.

Serves the first two over HTTPS on 127.0.0.1 with a throw-away CA and the token
service over plain HTTP, keeps all state in memory, and prints one JSON line
with its ports and the CA file once it listens.
See README.md beside this file for the options and the control endpoints.
"""

import argparse
import base64
import binascii
import copy
import json
import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, unquote, urlsplit

CONTROL_PREFIX = "/_standin/"
STREAM_BLOCK = 64 * 1024
RESOURCES_PATH = "/v1/resource_instances"
TOKEN_PATH = "/identity/token"
# The seeded service instances: name, cluster id, region, database type.
SEEDED = (("corvane-eu", "cluster-eu-1", "eu-gb", "mongodb"),
          ("corvane-us", "cluster-us-1", "us-south", "postgresql"))

# ---------------------------------------------------------------- certificates


def _openssl(*args):
    subprocess.run(("openssl",) + args, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_certificates(state_dir):
    """Creates (once) a CA and a server certificate for 127.0.0.1, ::1 and localhost."""
    ca_file = os.path.join(state_dir, "ca.pem")
    cert_file = os.path.join(state_dir, "server.pem")
    key_file = os.path.join(state_dir, "server.key")
    if all(os.path.exists(p) for p in (ca_file, cert_file, key_file)):
        return ca_file, cert_file, key_file
    ca_key = os.path.join(state_dir, "ca.key")
    csr = os.path.join(state_dir, "server.csr")
    ext = os.path.join(state_dir, "server.ext")
    ec = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    _openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_file, "-days", "30",
             "-subj", "/CN=Corvane stand-in CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    _openssl("req", *ec, "-keyout", key_file, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", csr, "-CA", ca_file, "-CAkey", ca_key, "-CAcreateserial",
             "-out", cert_file, "-days", "30", "-extfile", ext)
    return ca_file, cert_file, key_file


# ---------------------------------------------------------------------- state


class SyntheticLog:
    """A log file of a given size whose content is generated while it is served."""

    LINE = b"2024-01-01T00:00:00.000+0000 I NETWORK  [conn1] stand-in log line\n"

    def __init__(self, size):
        self.size = size

    def blocks(self):
        block = (self.LINE * (STREAM_BLOCK // len(self.LINE) + 1))[:STREAM_BLOCK]
        left = self.size
        while left > 0:
            piece = block if left >= len(block) else block[:left]
            left -= len(piece)
            yield piece


def _log_size(content):
    return content.size if isinstance(content, SyntheticLog) else len(content)


class State:
    """Everything the two services know, behind one lock."""

    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = []
            self.overrides = []
            self.resources = []
            self.clusters = {}
            self.instances = {}
            # Access tokens the token service issued -> their expiry; refresh
            # tokens not used yet (each is good for one refresh).
            self.issued = {}
            self.refresh_tokens = set()
            # Seconds each token answer is held back, so that callers overlap.
            self.token_delay = 0.0
            self._seed()
            for spec in self.options.big_log:
                instance, name, size = spec.rsplit(":", 2)
                self.instances[instance]["logs"][name] = SyntheticLog(int(size))

    def _seed(self):
        self.resources = seeded_resources(self.options.resource_group)
        for name, guid, region, db_type in SEEDED:
            self._add_cluster(guid, name, db_type, region, "admin")
        eu = self.clusters["cluster-eu-1"]
        eu["users"]["admin.alice"] = {"name": "alice", "auth_db": "admin",
                                      "databases": ["sales"]}
        eu["databases"]["sales"] = {"db": "sales", "collections": ["orders"]}
        us = self.clusters["cluster-us-1"]
        us["users"]["bob"] = {"name": "bob", "databases": ["inventory"]}
        us["databases"]["inventory"] = {"db": "inventory", "collections": []}
        self.instances["cluster-eu-1-0"]["logs"].update({
            "mongod.log": b"2024-01-01T00:00:00 I CONTROL  [main] mongod starting\n" * 20,
            "mongod.log.1": b"2023-12-31T23:59:59 I CONTROL  [main] rotated\n",
        })
        self.instances["cluster-us-1-0"]["logs"]["postgresql.log"] = (
            b"2024-01-01 00:00:00 UTC LOG:  database system is ready to accept connections\n")

    def _add_cluster(self, cluster_id, name, db_type, region, admin, resource=None):
        instances = ["%s-%d" % (cluster_id, i) for i in range(3)]
        for i, instance_id in enumerate(instances):
            self.instances[instance_id] = {"id": instance_id, "cluster_id": cluster_id,
                                           "role": "primary" if i == 0 else "secondary",
                                           "state": "running", "logs": {}}
        cluster = {
            "id": cluster_id, "cluster_name": name, "db_type": db_type, "region": region,
            "replica_count": 3, "state": "running", "db_admin": admin,
            "resource": resource or {"cpu": 2, "memory": "4gb", "storage": "64gib"},
            "instances": instances, "users": {}, "databases": {},
        }
        self.clusters[cluster_id] = cluster
        return cluster

    def issue(self, lifetime):
        """A new access token that expires in `lifetime` seconds and its refresh token."""
        expiry = int(time.time()) + lifetime
        access = jwt({"iam_id": "IBMid-standin", "sub": "standin@example.com",
                      "account": {"bss": self.options.account}, "exp": expiry,
                      "jti": uuid.uuid4().hex})
        refresh = "standin-refresh-" + uuid.uuid4().hex
        self.issued[access] = expiry
        self.refresh_tokens.add(refresh)
        return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
                "expires_in": lifetime, "expiration": expiry}

    def accepts(self, token):
        """Whether `token` (without its type word) is a valid access token."""
        if token == self.options.token:
            return True
        expiry = self.issued.get(token)
        return expiry is not None and expiry > time.time()

    def generate(self, group, count):
        """`group` holds `count` generated instances, then the seeded ones (on its last page)."""
        generated = [resource_record("generated-%05d" % i, "generated-cluster-%05d" % i,
                                     "eu-gb", group) for i in range(1, count + 1)]
        with self.lock:
            others = [r for r in self.resources
                      if not isinstance(r, dict) or r.get("resource_group_id") != group]
            self.resources = others + generated + seeded_resources(group)
        return count + len(SEEDED)

    def cluster_view(self, cluster):
        view = {k: v for k, v in cluster.items() if k not in ("users", "databases", "instances")}
        view["instances"] = [{k: v for k, v in self.instances[i].items() if k != "logs"}
                             for i in cluster["instances"]]
        return view


def _b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def jwt(claims):
    """A token shaped like a signed JWT; the stand-in never checks signatures."""
    header = _b64url(json.dumps({"alg": "RS256", "typ": "JWT"}).encode())
    return "%s.%s.%s" % (header, _b64url(json.dumps(claims).encode()),
                         _b64url(b"standin-signature"))


def resource_record(name, guid, region, group):
    return {"id": "crn:v1:kestrix:public:corvane:%s:a/%s::%s" % (region, group, guid),
            "guid": guid, "name": name, "region_id": region, "resource_group_id": group,
            "state": "active", "type": "service_instance"}


def seeded_resources(group):
    return [resource_record(name, guid, region, group) for name, guid, region, _ in SEEDED]


def start_token(offset):
    """The opaque `start` value of the page that begins at `offset`."""
    return base64.urlsafe_b64encode(b"offset:%d" % offset).decode().rstrip("=")


def token_offset(token):
    """The offset a `start` value stands for, or None when it is not one of ours."""
    try:
        text = base64.urlsafe_b64decode(token + "=" * (-len(token) % 4)).decode()
    except (binascii.Error, UnicodeDecodeError, ValueError):
        return None
    prefix, _, number = text.partition(":")
    if prefix != "offset" or not number.isdigit():
        return None
    return int(number)


# -------------------------------------------------------------------- handler


class Reply:
    """One answer: status, JSON or raw body, and how the connection ends."""

    def __init__(self, status, body=None, raw=None, headers=None, content_length="auto",
                 close=False, reset=False):
        self.status = status
        if raw is None:
            raw = b"" if body is None else json.dumps(body).encode()
        self.raw = raw
        self.headers = headers if headers is not None else (
            {"Content-Type": "application/json"} if body is not None else {})
        self.content_length = content_length
        self.close = close
        self.reset = reset


def _error(status, message):
    return Reply(status, {"error": {"code": status, "message": message}})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "CorvaneStandin/1.0"

    def setup(self):
        super().setup()
        # Headers and body go out in separate writes; without this the body
        # waits for the client's delayed acknowledgement, some 40 ms a request.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, format, *args):
        if self.server.state.options.verbose:
            super().log_message(format, *args)

    def do_GET(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_DELETE(self):
        self._handle()

    def do_PUT(self):
        self._handle()

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urlsplit(self.path)
        state = self.server.state
        if parts.path.startswith(CONTROL_PREFIX):
            reply = self._control(parts.path[len(CONTROL_PREFIX):], body)
        else:
            with state.lock:
                state.requests.append({
                    "service": self.server.role, "method": self.command, "path": parts.path,
                    "query": parts.query, "target": self.path, "headers": dict(self.headers.items()),
                    "body": body.decode("utf-8", "replace"),
                })
                reply = self._override(parts)
                if reply is None:
                    if self.server.role == "controller":
                        reply = self._controller(parts)
                    elif self.server.role == "iam":
                        reply = self._token_service(parts, body)
                    else:
                        reply = self._cluster_api(parts.path, body)
                delay = state.token_delay if self.server.role == "iam" else 0
            # Held back outside the lock: the other services keep answering.
            time.sleep(delay)
        self._send(reply)

    def _override(self, parts):
        for o in self.server.state.overrides:
            if o.get("method", self.command) == self.command and o["path"] == parts.path and \
                    o.get("query", parts.query) == parts.query and \
                    o.get("service", self.server.role) == self.server.role:
                raw = o.get("body", "")
                if "json" in o:
                    raw = json.dumps(o["json"])
                headers = o.get("headers")
                if headers is None:
                    headers = {"Content-Type": "application/json"} if "json" in o else {}
                return Reply(o.get("status", 200), raw=raw.encode(), headers=headers,
                             content_length=o.get("content_length", "auto"),
                             close=o.get("close", False), reset=o.get("reset", False))
        return None

    def _send(self, reply):
        self.send_response(reply.status)
        for key, value in reply.headers.items():
            self.send_header(key, value)
        if isinstance(reply.raw, SyntheticLog):
            size = reply.raw.size
        else:
            size = len(reply.raw)
        if reply.content_length == "auto":
            self.send_header("Content-Length", str(size))
        elif reply.content_length is not None:
            self.send_header("Content-Length", str(reply.content_length))
        else:
            reply.close = True
        if reply.close or reply.reset:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if isinstance(reply.raw, SyntheticLog):
            for block in reply.raw.blocks():
                self.wfile.write(block)
        else:
            self.wfile.write(reply.raw)
        self.wfile.flush()
        if reply.reset:
            # An abortive close once the client is reading the body: it sees a
            # reset instead of an orderly end.
            time.sleep(0.2)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.connection.close()

    # ------------------------------------------------------------ control

    def _control(self, action, body):
        state = self.server.state
        if action == "requests" and self.command == "GET":
            with state.lock:
                return Reply(200, state.requests)
        if action == "reset" and self.command == "POST":
            state.reset()
            return Reply(200, {"reset": True})
        try:
            data = json.loads(body or b"{}")
        except ValueError:
            return _error(400, "body is not JSON")
        if action == "login" and self.command == "POST":
            with state.lock:
                return Reply(200, state.issue(int(data.get("expires_in", 3600))))
        if action == "override" and self.command == "POST":
            with state.lock:
                state.overrides.insert(0, data)
            return Reply(200, {"overrides": len(state.overrides)})
        if action == "token_delay" and self.command == "POST":
            with state.lock:
                state.token_delay = float(data.get("seconds", 0))
            return Reply(200, {"token_delay": state.token_delay})
        if action == "resources" and self.command == "POST":
            with state.lock:
                state.resources = data["resources"]
            return Reply(200, {"resources": len(state.resources)})
        if action == "generate" and self.command == "POST":
            group = data.get("resource_group", state.options.resource_group)
            return Reply(200, {"resources": state.generate(group, int(data["count"]))})
        if action == "logs" and self.command == "POST":
            with state.lock:
                instance = state.instances.get(data["instance"])
                if instance is None:
                    return _error(404, "no instance %s" % data["instance"])
                if "size" in data:
                    instance["logs"][data["name"]] = SyntheticLog(int(data["size"]))
                else:
                    instance["logs"][data["name"]] = data.get("content", "").encode()
            return Reply(200, {"log": data["name"]})
        return _error(404, "unknown control request %s %s" % (self.command, action))

    # --------------------------------------------------------- controller

    def _controller(self, parts):
        state = self.server.state
        options = state.options
        if parts.path != RESOURCES_PATH:
            return _error(404, "no such resource")
        if self.command != "GET":
            return _error(405, "method not allowed")
        token_type, _, token = (self.headers.get("Authorization") or "").partition(" ")
        if token_type != options.token_type or not state.accepts(token):
            return _error(401, "invalid authorization")
        query = parse_qs(parts.query)
        group = query.get("resource_group_id", [None])[0]
        offset = token_offset(query.get("start", [start_token(0)])[0])
        if offset is None:
            return _error(400, "invalid start token")
        resources = [r for r in state.resources
                     if not isinstance(r, dict) or r.get("resource_group_id", group) == group]
        # Pages as the real service gives them: the next one is a path on this
        # controller whose query names the group and where the page starts.
        end = offset + options.page_size
        page = resources[offset:end]
        next_url = None
        if end < len(resources):
            next_url = "%s?resource_group_id=%s&start=%s" % (
                RESOURCES_PATH, quote(group or "", safe=""), start_token(end))
        return Reply(200, {"rows_count": len(page), "next_url": next_url,
                           "resources": copy.deepcopy(page)})

    # -------------------------------------------------------- cluster API

    # ------------------------------------------------------- token service

    def _token_service(self, parts, body):
        state = self.server.state
        if parts.path != TOKEN_PATH:
            return _error(404, "no such path")
        if self.command != "POST":
            return _error(405, "method not allowed")
        if not (self.headers.get("Authorization") or "").startswith("Basic "):
            return Reply(401, {"errorCode": "NBNIM0400E",
                               "errorMessage": "the client is not authorised"})
        form = parse_qs(body.decode("utf-8", "replace"))
        if form.get("grant_type") != ["refresh_token"]:
            return Reply(400, {"errorCode": "NBNIM0401E",
                               "errorMessage": "unsupported grant type"})
        refresh = (form.get("refresh_token") or [""])[0]
        if refresh not in state.refresh_tokens:
            return Reply(400, {"errorCode": "NBNIM0407E",
                               "errorMessage": "Provided refresh token is invalid"})
        state.refresh_tokens.discard(refresh)
        return Reply(200, state.issue(state.options.token_lifetime))

    # -------------------------------------------------------- cluster API

    def _cluster_api(self, path, body):
        options = self.server.state.options
        if not self.server.state.accepts(self.headers.get("x-auth-token")):
            return _error(401, "invalid token")
        segments = [unquote(s) for s in path.split("/")]
        if segments[:3] != ["", "api", "v1"] or len(segments) < 5:
            return _error(404, "no such path")
        if segments[3] != options.account:
            return _error(404, "no account %s" % segments[3])
        try:
            payload = json.loads(body) if body else None
        except ValueError:
            return _error(400, "body is not JSON")
        route = segments[4:]
        if route[0] == "clusters":
            return self._clusters(route[1:], payload)
        if route[0] == "instances" and len(route) >= 2:
            return self._instances(route[1:])
        return _error(404, "no such path")

    def _method(self, allowed):
        return None if self.command in allowed else _error(405, "method not allowed")

    def _clusters(self, route, payload):
        state = self.server.state
        if not route:
            if self.command == "GET":
                return Reply(200, {"clusters": [state.cluster_view(c)
                                                 for c in state.clusters.values()]})
            if self.command == "POST":
                spec = (payload or {}).get("cluster")
                if not isinstance(spec, dict) or spec.get("db_type") not in (
                        "mongodb", "postgresql") or not spec.get("cluster_name"):
                    return _error(400, "invalid cluster payload")
                admin = (spec.get("db_admin") or {}).get("user_name")
                cluster = state._add_cluster(str(uuid.uuid4()), spec["cluster_name"],
                                             spec["db_type"], spec.get("region"), admin,
                                             spec.get("resource"))
                return Reply(202, {"cluster": state.cluster_view(cluster)})
            return _error(405, "method not allowed")
        cluster = state.clusters.get(route[0])
        if cluster is None:
            return _error(404, "no cluster %s" % route[0])
        if len(route) == 1:
            if self.command == "GET":
                return Reply(200, {"cluster": state.cluster_view(cluster)})
            if self.command == "DELETE":
                for instance_id in cluster["instances"]:
                    state.instances.pop(instance_id, None)
                del state.clusters[route[0]]
                return Reply(202, {"message": "cluster %s is being deleted" % route[0]})
            return _error(405, "method not allowed")
        if route[1] == "users":
            return self._users(cluster, route[2:], payload)
        if route[1] == "databases":
            return self._databases(cluster, route[2:], payload)
        return _error(404, "no such path")

    def _users(self, cluster, route, payload):
        users = cluster["users"]
        if not route:
            if self.command == "GET":
                return Reply(200, {"users": list(users.values())})
            if self.command == "POST":
                if not isinstance(payload, dict) or not payload.get("name") or \
                        not payload.get("password"):
                    return _error(400, "invalid user payload")
                key = payload["name"]
                if "auth_db" in payload:
                    key = payload["auth_db"] + "." + key
                if key in users:
                    return _error(409, "user %s exists" % key)
                user = {k: v for k, v in payload.items() if k != "password"}
                users[key] = user
                return Reply(202, {"user": user})
            return _error(405, "method not allowed")
        if len(route) > 1 or route[0] not in users:
            return _error(404, "no user %s" % "/".join(route))
        if self.command == "GET":
            return Reply(200, {"user": users[route[0]]})
        if self.command == "DELETE":
            del users[route[0]]
            return Reply(202, {"message": "user %s deleted" % route[0]})
        return _error(405, "method not allowed")

    def _databases(self, cluster, route, payload):
        databases = cluster["databases"]
        if not route:
            if self.command == "GET":
                return Reply(200, {"databases": list(databases.values())})
            if self.command == "POST":
                if not isinstance(payload, dict) or not payload.get("db"):
                    return _error(400, "invalid database payload")
                if payload["db"] in databases:
                    return _error(409, "database %s exists" % payload["db"])
                collections = [payload["collection"]] if payload.get("collection") else []
                databases[payload["db"]] = {"db": payload["db"], "collections": collections}
                return Reply(202, {"database": databases[payload["db"]]})
            return _error(405, "method not allowed")
        if len(route) > 1 or route[0] not in databases:
            return _error(404, "no database %s" % "/".join(route))
        if self.command == "DELETE":
            del databases[route[0]]
            return Reply(202, {"message": "database %s deleted" % route[0]})
        return _error(405, "method not allowed")

    def _instances(self, route):
        instance = self.server.state.instances.get(route[0])
        if instance is None:
            return _error(404, "no instance %s" % route[0])
        view = {k: v for k, v in instance.items() if k != "logs"}
        if len(route) == 2 and route[1] in ("start", "stop", "restart"):
            if self.command != "POST":
                return _error(405, "method not allowed")
            instance["state"] = "stopped" if route[1] == "stop" else "running"
            view["state"] = instance["state"]
            return Reply(202, {"instance": view, "action": route[1]})
        if len(route) >= 2 and route[1] == "logs":
            if self.command != "GET":
                return _error(405, "method not allowed")
            logs = instance["logs"]
            if len(route) == 2:
                return Reply(200, {"logs": [{"name": n, "size": _log_size(c)}
                                            for n, c in sorted(logs.items())]})
            name = "/".join(route[2:])
            if name not in logs:
                return _error(404, "no log file %s" % name)
            return Reply(200, raw=logs[name],
                         headers={"Content-Type": "application/octet-stream"})
        return _error(404, "no such path")


# ----------------------------------------------------------------------- main


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, role, state, context):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, Handler)
        self.role = role
        self.state = state
        # The handshake happens on the handler's thread, so a stalled client
        # cannot hold up the accept loop.
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True,
                                              do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        if self.state.options.verbose:
            super().handle_error(request, client_address)


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def parse_options(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", required=True,
                        help="directory for the CA and server certificate (created if missing)")
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (127.0.0.1 or ::1)")
    parser.add_argument("--controller-port", type=int, default=0,
                        help="port of the resource controller (0: any free port)")
    parser.add_argument("--cluster-port", type=int, default=0,
                        help="port of the cluster-management API (0: any free port)")
    parser.add_argument("--iam-port", type=int, default=0,
                        help="port of the IAM token service, plain HTTP (0: any free port)")
    parser.add_argument("--token-lifetime", type=int, default=3600,
                        help="seconds a token of the token service is valid")
    parser.add_argument("--token", default="standin-token", help="the accepted access token")
    parser.add_argument("--token-type", default="Bearer", help="the accepted token type")
    parser.add_argument("--account", default="standin-account",
                        help="the account id the cluster API answers for")
    parser.add_argument("--resource-group", default="standin-group",
                        help="the resource group of the seeded service instances")
    parser.add_argument("--page-size", type=_positive, default=100,
                        help="service instances per page of the resource controller's answer")
    parser.add_argument("--big-log", action="append", default=[],
                        metavar="INSTANCE:NAME:SIZE",
                        help="add a generated log file of SIZE bytes (repeatable)")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    return parser.parse_args(argv)


def main(argv=None):
    options = parse_options(argv)
    os.makedirs(options.state_dir, exist_ok=True)
    ca_file, cert_file, key_file = make_certificates(options.state_dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    state = State(options)
    servers = [Server((options.host, options.controller_port), "controller", state, context),
               Server((options.host, options.cluster_port), "cluster", state, context),
               # Plain HTTP: the program checks certificates of the token
               # service against the system store, which lacks the stand-in's CA.
               Server((options.host, options.iam_port), "iam", state, None)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    print(json.dumps({
        "host": options.host,
        "controller_port": servers[0].server_address[1],
        "cluster_port": servers[1].server_address[1],
        "iam_port": servers[2].server_address[1],
        "ca_file": os.path.abspath(ca_file),
        "iam_token": "%s %s" % (options.token_type, options.token),
        "account": options.account,
        "resource_group": options.resource_group,
        "pid": os.getpid(),
    }), flush=True)
    stop.wait()
    for server in servers:
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
