"""Carries the requests of the program's own REST client over the wire, and
puts a failed exchange in words.

The program's C++ REST client (the login renewal) builds every request and
reads every answer itself; this module only sends it, with the standard
library's HTTP client and the TLS stack the program carries, so that one TLS
stack and one trust-store rule serve everything the program sends. Only the
caller's header fields go out, with the framing fields (Host, Content-Length
or Transfer-Encoding) the exchange needs; no redirect is followed.
"""

import contextlib
import http.client
import os
import re
import signal
import socket
import ssl
import time
import urllib.parse

import file_rules
import trust_store

# Seconds the connection may take to be made, whatever the deadline.
CONNECT_TIMEOUT = 30
# The most body bytes taken from the connection at a time.
PIECE = 64 << 10
# Methods whose request carries a body, announced even when it is empty.
BODY_METHODS = ("POST", "PUT", "PATCH")
# The environment variables an exchange reads: the trust store and the proxies.
ENVIRONMENT = trust_store.VARIABLES + tuple(
    case(name) for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
    for case in (str.lower, str.upper))


# A proxy URL whose user information holds a "/" ends its host there.
PROXY_URL_UNPARSED = ('a URL cannot be parsed; a proxy URL must write "/" in its user name or'
                      ' password as %2F')


class TransportError(Exception):
    """A failed exchange, in the words the caller shows."""


class DeadlineExceeded(TimeoutError):
    """The exchange took longer than its deadline as a whole."""


def causes(error):
    """`error` and every error it wraps or was raised from, outermost first."""
    found, todo = [], [error]
    while todo:
        e = todo.pop(0)
        if not isinstance(e, BaseException) or any(e is f for f in found):
            continue
        found.append(e)
        # A context raised "from None" was put aside on purpose: the library's
        # own slip while handling the error, not its cause.
        context = None if e.__suppress_context__ else e.__context__
        todo += [getattr(e, "reason", None), e.__cause__, context]
        todo += [a for a in e.args if isinstance(a, BaseException)]
    return found


# Kinds of transport failure, most telling first, and how each is put in words.
CAUSES = (
    (ssl.SSLCertVerificationError,
     lambda e: "certificate verify failed: %s" % (e.verify_message or e.reason)),
    (ssl.SSLError, lambda e: "TLS failure: %s" % (e.reason or e.strerror or e)),
    (socket.gaierror, lambda e: "cannot resolve the host name"),
    (ConnectionRefusedError, lambda e: "connection refused"),
    (ConnectionResetError, lambda e: "connection reset by the server"),
    (http.client.RemoteDisconnected,
     lambda e: "the server closed the connection without an answer"),
    (http.client.BadStatusLine, lambda e: "the answer does not begin with an HTTP status line"),
    (TimeoutError, lambda e: "timed out"),
    (http.client.IncompleteRead, lambda e: "the answer was cut short"),
)


def cause_words(error, first=(), last=()):
    """The cause of a transport failure in a few words, without the library's
    wrapping: the kinds of `first`, then of CAUSES, then an OS error's own
    words, then the kinds of `last`, then the innermost error's words."""
    found = causes(error)
    for kind, text in tuple(first) + CAUSES:
        for e in found:
            if isinstance(e, kind):
                return text(e)
    for e in found:
        if isinstance(e, OSError) and e.strerror:
            return e.strerror[:1].lower() + e.strerror[1:]
    for kind, text in last:
        for e in found:
            if isinstance(e, kind):
                return text(e)
    innermost = found[-1]
    return str(innermost) or type(innermost).__name__


@contextlib.contextmanager
def alarm(seconds, make_error):
    """Raises `make_error()` in the block once `seconds` have passed; None runs
    the block without a limit.

    A timer signal interrupts even a read that keeps receiving bytes. Signals
    reach only the interpreter's main thread: elsewhere the block runs without
    the timer. The previous handler is back when the block ends.
    """
    if seconds is None:
        yield
        return

    def expire(signum, frame):
        raise make_error()

    try:
        previous = signal.signal(signal.SIGALRM, expire)
    except ValueError:
        # Not the main thread.
        yield
        return
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


class _Clock:
    """The deadline of one exchange; no deadline when `seconds` is 0."""

    def __init__(self, seconds):
        self._end = time.monotonic() + seconds if seconds > 0 else None

    def left(self):
        """Seconds left, None without a deadline; raises DeadlineExceeded when none are."""
        if self._end is None:
            return None
        left = self._end - time.monotonic()
        if left <= 0:
            raise DeadlineExceeded()
        return left

    @contextlib.contextmanager
    def running(self, connection=None):
        """Ends the block with DeadlineExceeded once the deadline has passed.

        Each read of `connection` waits at most what is left; on the main
        thread a timer also interrupts a server that keeps sending a byte at a
        time (`alarm`). Between blocks (while the caller works on what it got)
        no timer runs and no handler of ours is installed.
        """
        left = self.left()
        if left is None:
            yield
            return
        if connection is not None and connection.sock is not None:
            connection.sock.settimeout(left)
        with alarm(left, DeadlineExceeded):
            yield


def _ipv4(host):
    """The 4 bytes of `host` when it is an IPv4 address (in any form the
    resolver takes, "127.1" too), else None."""
    try:
        return socket.inet_aton(host)
    except (OSError, ValueError):
        return None


def _loopback(host):
    """Whether `host` is this machine's own: localhost, 127.0.0.0/8 or ::1."""
    if host.lower() == "localhost":
        return True
    address = _ipv4(host)
    if address is not None:
        return address[0] == 127
    try:
        return socket.inet_pton(socket.AF_INET6, host) == bytes(15) + b"\1"
    except (OSError, ValueError):
        return False


def _in_block(address, entry):
    """Whether the IPv4 `address` lies in the block `entry` ("10.0.0.0/8");
    None when `entry` is no block."""
    network, slash, bits = entry.partition("/")
    if not slash or "/" in bits:
        return None
    try:
        bits = int(bits)
        network = socket.inet_aton(network)
    except (OSError, ValueError):
        return None
    if not 1 <= bits <= 32:
        return None
    mask = (0xFFFFFFFF << (32 - bits)) & 0xFFFFFFFF
    return int.from_bytes(address, "big") & mask == int.from_bytes(network, "big") & mask


def _not_proxied(host, port, no_proxy):
    """Whether NO_PROXY names `host`, by the rule requests applies: an IPv4
    address by a block or itself, a name (with or without its port) by its
    ending, then the standard library's rule ("*", leading dots)."""
    import urllib.request
    entries = [entry for entry in no_proxy.replace(" ", "").split(",") if entry]
    address = _ipv4(host)
    for entry in entries:
        if address is not None:
            inside = _in_block(address, entry)
            if inside or (inside is None and host == entry):
                return True
        elif host.endswith(entry) or (port and ("%s:%d" % (host, port)).endswith(entry)):
            return True
    return bool(no_proxy) and urllib.request.proxy_bypass_environment(host, {"no": no_proxy})


def proxy_for(url):
    """The proxy a request to `url` goes through, None for none: the one of
    the environment for its scheme (else ALL_PROXY), except for a loopback
    host and a host NO_PROXY names. The rule of every request the program
    sends, the scripts' and the token request alike."""
    # Imported here: only an exchange needs it, and it is large.
    import urllib.request
    parts = urllib.parse.urlsplit(url)
    host = parts.hostname
    if not host or _loopback(host):
        return None
    proxies = urllib.request.getproxies_environment()
    proxy = proxies.get(parts.scheme.lower()) or proxies.get("all")
    try:
        port = parts.port
    except ValueError:
        port = None
    if not proxy or _not_proxied(host, port, proxies.get("no", "")):
        return None
    if "://" not in proxy:
        proxy = "http://" + proxy
    return proxy


class UnreadableTrustStore(Exception):
    """A trust store whose certificates cannot be loaded."""

    def __init__(self, path, cause):
        super().__init__("the trust store %s cannot be read: %s" % (path, cause))


def verified_context(store):
    """A context that checks a server against `store`, a file or a hashed
    directory of CA certificates, and its name against the names of the
    certificate's subjectAltName alone. Raises UnreadableTrustStore."""
    try:
        if os.path.isdir(store):
            context = ssl.create_default_context(capath=store)
        else:
            # Read here, capped and without waiting, rather than opened again
            # by OpenSSL: the bytes checked are the bytes used. PEM is ASCII;
            # other bytes can only be in the text between certificates.
            data = file_rules.read(store, trust_store.LIMIT, links_checked=True)
            context = ssl.create_default_context(
                cadata=re.sub(rb"[^\x00-\x7f]", b"?", data).decode("ascii"))
    except file_rules.Unusable as e:
        raise UnreadableTrustStore(store, e.reason) from None
    except ssl.SSLError:
        raise UnreadableTrustStore(store, "it holds no certificate that can be read") from None
    except OSError as e:
        raise UnreadableTrustStore(store, cause_words(e)) from None
    # A name only in the subject's common name is not the server's name (RFC 6125).
    context.hostname_checks_common_name = False
    return context


def _tls_context():
    """A context that checks the server against the machine's trust store."""
    try:
        store = trust_store.find()
    except trust_store.UnusableStore as e:
        raise TransportError(e.words()) from None
    if store is None:
        raise TransportError("no trust store was found; set SSL_CERT_FILE (or REQUESTS_CA_BUNDLE)"
                             " to a file of trusted CA certificates")
    try:
        return verified_context(store)
    except UnreadableTrustStore as e:
        raise TransportError(str(e)) from None


def _proxy_authorization(parts):
    """The Proxy-Authorization field for a proxy URL with user information, else None."""
    if parts.username is None:
        return None
    import base64
    user = urllib.parse.unquote(parts.username)
    password = urllib.parse.unquote(parts.password or "")
    return b"Basic " + base64.b64encode(("%s:%s" % (user, password)).encode("utf-8"))


def _connection(url, clock):
    """An unopened connection for `url`, the request target to send and the
    header fields a proxy needs."""
    parts = urllib.parse.urlsplit(url)
    scheme = parts.scheme.lower()
    if scheme not in ("http", "https"):
        raise TransportError('unsupported protocol scheme "%s"' % parts.scheme)
    host = parts.hostname
    if not host:
        raise TransportError("no host in the URL")
    port = parts.port or (443 if scheme == "https" else 80)
    target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
    timeout = min(CONNECT_TIMEOUT, clock.left() or CONNECT_TIMEOUT)
    context = _tls_context() if scheme == "https" else None

    proxy = proxy_for(url)
    if proxy is None:
        if context is None:
            return http.client.HTTPConnection(host, port, timeout=timeout), target, []
        return (http.client.HTTPSConnection(host, port, timeout=timeout, context=context),
                target, [])
    proxy_parts = urllib.parse.urlsplit(proxy)
    if proxy_parts.scheme.lower() != "http" or not proxy_parts.hostname:
        # Named without its user information, which may hold a password.
        raise TransportError('unsupported proxy scheme "%s": an http:// proxy is needed'
                             % proxy_parts.scheme)
    try:
        proxy_port = proxy_parts.port or 80
    except ValueError:
        proxy_port = None
    if proxy_port is None or proxy_parts.path.strip("/") or proxy_parts.query:
        raise TransportError(PROXY_URL_UNPARSED)
    authorization = _proxy_authorization(proxy_parts)
    if context is None:
        # A plain request goes to the proxy whole, its target the absolute URL.
        fields = [("Proxy-Authorization", authorization)] if authorization else []
        return (http.client.HTTPConnection(proxy_parts.hostname, proxy_port, timeout=timeout),
                urllib.parse.urlunsplit(parts._replace(fragment="")), fields)
    connection = http.client.HTTPSConnection(proxy_parts.hostname, proxy_port, timeout=timeout,
                                             context=context)
    tunnel_fields = {"Proxy-Authorization": authorization} if authorization else None
    connection.set_tunnel(host, port, headers=tunnel_fields)
    return connection, target, []


def _send_request(connection, method, target, fields, body):
    names = {name.lower() for name, _ in fields}
    connection.putrequest(method, target, skip_host="host" in names,
                          skip_accept_encoding=True)
    for name, value in fields:
        connection.putheader(name, value)
    streamed = callable(body)
    if streamed:
        if "transfer-encoding" not in names:
            connection.putheader("Transfer-Encoding", "chunked")
        connection.endheaders(iter(body, b""), encode_chunked=True)
        return
    if "content-length" not in names and (body is not None or method in BODY_METHODS):
        connection.putheader("Content-Length", str(len(body or b"")))
    connection.endheaders(body)


def use_environment(values):
    """Takes the variables of ENVIRONMENT as the process has them now (`values`
    maps each name to its value, None when unset): the interpreter's own copy
    of the environment was taken when it started."""
    for name, value in values.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value


def send(method, url, fields, body, deadline, answer_limit):
    """Sends one request; returns its Answer once the answer's header has arrived.

    `fields` are the header fields as (name, value) pairs, sent as they stand;
    `body` is None, bytes, or a function that gives the next piece of a body
    sent chunked (b"" at its end); `deadline` is the seconds the whole exchange
    may take, answer body included, 0 for no limit; `answer_limit` the most body
    bytes taken, 0 for no limit. Raises TransportError.
    """
    clock = _Clock(deadline)
    connection = None
    try:
        with clock.running():
            connection, target, proxy_fields = _connection(url, clock)
            _send_request(connection, method, target, list(fields) + proxy_fields, body)
        with clock.running(connection):
            response = connection.getresponse()
    except TransportError:
        if connection is not None:
            connection.close()
        raise
    except Exception as e:
        if connection is not None:
            connection.close()
        raise TransportError(cause_words(e)) from None
    return Answer(connection, response, clock, answer_limit)


class Answer:
    """An answer whose header has arrived; its body is read piece by piece."""

    def __init__(self, connection, response, clock, limit):
        self.status = response.status
        # Every field line as it came, repeated names included, in order.
        self.fields = response.getheaders()
        self._connection = connection
        self._response = response
        self._clock = clock
        self._limit = limit
        self._taken = 0

    def read(self, size):
        """At most `size` bytes of the body; b"" at its end. Raises TransportError."""
        try:
            with self._clock.running(self._connection):
                piece = self._response.read1(min(max(size, 1), PIECE))
        except Exception as e:
            self.close()
            raise TransportError(cause_words(e)) from None
        if not piece and self._response.length:
            # Closed before the length it announced: http.client takes that
            # as the end.
            self.close()
            raise TransportError(cause_words(http.client.IncompleteRead(b"")))
        self._taken += len(piece)
        if self._limit and self._taken > self._limit:
            # Refused as it arrives: a huge answer never sits in memory.
            self.close()
            raise TransportError("the answer is larger than %d bytes" % self._limit)
        return piece

    def close(self):
        self._response.close()
        self._connection.close()
