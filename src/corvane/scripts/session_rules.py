"""The rules every request of the scripts is sent under: what a session may
send, how long a request may take, how much of an answer is read, and how a
failed request is told in a few words."""

import json
import ssl
import urllib.parse
import warnings

import requests
import urllib3

import http_transport
from http_trace import escape_controls

# Seconds a server may stay silent, while connecting or while answering, before
# the request is given up; without a limit a stalled server stalls the command.
DEFAULT_TIMEOUT = 60
# Seconds a whole request may take, answer included, before it is given up; a
# server that keeps sending "100 Continue" or one byte at a time never falls
# silent long enough for the time-out above.
DEFAULT_DEADLINE = 300
# No real answer other than a log download comes near this; a larger one is
# refused instead of filling the memory.
ANSWER_LIMIT = 64 << 20
ANSWER_BLOCK = 64 << 10


class AnswerTooLarge(requests.exceptions.RequestException):
    """An answer larger than ANSWER_LIMIT."""

    def __init__(self):
        super().__init__("The answer is larger than %d MiB and was not read whole"
                         % (ANSWER_LIMIT >> 20))


class DeadlineExceeded(requests.exceptions.Timeout):
    """A request that took longer than its deadline as a whole."""

    def __init__(self, seconds):
        super().__init__("no complete answer within %g seconds (request_deadline)" % seconds)


def deadline(seconds):
    """Raises DeadlineExceeded in the block once `seconds` have passed (on the
    main thread; elsewhere the block runs without a deadline)."""
    return http_transport.alarm(seconds, lambda: DeadlineExceeded(seconds))


class _Session(requests.Session):
    """A session that sends only what each request carries."""

    def __init__(self):
        super().__init__()
        # Proxies and REQUESTS_CA_BUNDLE still come from the environment, but
        # ~/.netrc credentials must not replace or join the token: an auth of
        # the session's own keeps the library from looking them up.
        self.auth = _no_added_credentials

    def merge_environment_settings(self, url, proxies, stream, verify, cert):
        settings = super().merge_environment_settings(url, proxies, stream, verify, cert)
        # The program's one proxy rule, which the token request follows too.
        proxy = http_transport.proxy_for(url)
        scheme = urllib.parse.urlsplit(url).scheme.lower()
        settings["proxies"] = {scheme: proxy} if proxy else {}
        return settings

    def get_redirect_target(self, resp):
        # A redirect would carry the token (and a new user's password) to
        # wherever it points; a 3xx is an answer like any other.
        return None


def _no_added_credentials(request):
    return request


def new_session(verify=True):
    """The session every request of the scripts goes through; `verify` False
    checks no certificate, a path checks them against that trust store.
    Raises http_transport.UnreadableTrustStore."""
    session = _Session()
    if isinstance(verify, str):
        session.mount("https://", _VerifiedAdapter(http_transport.verified_context(verify)))
    elif verify is False:
        session.mount("https://", _UnverifiedAdapter())
        # The user switched verification off on purpose; a warning on every
        # request would only bury the answer.
        urllib3.disable_warnings(urllib3.exceptions.InsecureRequestWarning)
    return session


def header_safe(value):
    """Whether `value` can be sent as a header value as it stands."""
    try:
        value.encode("latin-1")
        requests.utils.check_header_validity(("x", value))
    except (UnicodeError, requests.exceptions.InvalidHeader):
        return False
    return not any(c in value for c in "\r\n\0")


# Kinds of transport failure that only the scripts' client meets, asked before
# the shared ones.
_CAUSES = (
    (DeadlineExceeded, str),
    (AnswerTooLarge, str),
    # Its words would quote the URL, user information and all.
    (urllib3.exceptions.LocationParseError, lambda e: http_transport.PROXY_URL_UNPARSED),
)
# Asked only when no socket error says more: urllib3 counts a failed connection
# among its time-outs.
_LAST_CAUSES = (
    (urllib3.exceptions.TimeoutError, lambda e: "timed out"),
    (requests.exceptions.Timeout, lambda e: "timed out"),
)


def transport_cause(error):
    """The cause of a transport failure in a few words, without the library's wrapping."""
    # The words may quote the server (a status line it sent, say).
    return escape_controls(http_transport.cause_words(error, _CAUSES, _LAST_CAUSES))


def read_answer(response):
    """Reads the body of a streamed `response` into it, at most ANSWER_LIMIT bytes."""
    if response._content is not False:
        return
    blocks, size = [], 0
    for block in response.iter_content(ANSWER_BLOCK):
        size += len(block)
        if size > ANSWER_LIMIT:
            response.close()
            raise AnswerTooLarge()
        blocks.append(block)
    response._content = b"".join(blocks)


def answer_text(response):
    """The body of `response` as text; a body that names no charset is read as UTF-8."""
    # Left to itself the library guesses the charset from the whole body, which
    # takes seconds per MiB; JSON is UTF-8, and so is nearly every error page.
    read_answer(response)
    if response.encoding is None:
        response.encoding = "utf-8"
    return response.text


def parse_json(text):
    """`text` decoded as JSON; raises ValueError when it is not JSON or nested too deep."""
    try:
        return json.loads(text)
    except RecursionError:
        raise ValueError("JSON nested too deep") from None


def _unverified_context():
    # Without a context of its own urllib3 loads the whole system CA store even
    # when nothing is verified.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def _match_subject_alt_names(cert, hostname, _match=urllib3.connection.match_hostname):
    # The library falls back on the subject's common name where a certificate
    # names no subjectAltName; the program's own transport does not (RFC 6125).
    if not cert.get("subjectAltName"):
        raise urllib3.connection.CertificateError(
            "hostname %r doesn't match: the certificate names no subjectAltName" % hostname)
    _match(cert, hostname)


# The library checks the names itself: it gives an address no server name to
# check, which the context would insist on.
urllib3.connection.match_hostname = _match_subject_alt_names
# It would say it falls back, which it no longer does.
warnings.filterwarnings("ignore", category=urllib3.exceptions.SubjectAltNameWarning)


class _VerifiedAdapter(requests.adapters.HTTPAdapter):
    """Transport that checks every endpoint with one context, loaded once."""

    def __init__(self, context):
        context.check_hostname = False
        self._context = context
        super().__init__()

    def init_poolmanager(self, *args, **kwargs):
        kwargs["ssl_context"] = self._context
        return super().init_poolmanager(*args, **kwargs)

    def proxy_manager_for(self, proxy, **proxy_kwargs):
        proxy_kwargs["ssl_context"] = self._context
        return super().proxy_manager_for(proxy, **proxy_kwargs)

    def cert_verify(self, conn, url, verify, cert):
        super().cert_verify(conn, url, verify, cert)
        # The context holds the store already.
        conn.ca_certs = conn.ca_cert_dir = None


class _UnverifiedAdapter(requests.adapters.HTTPAdapter):
    """Transport for an endpoint whose certificate is deliberately not checked."""

    def init_poolmanager(self, *args, **kwargs):
        kwargs["ssl_context"] = _unverified_context()
        return super().init_poolmanager(*args, **kwargs)
