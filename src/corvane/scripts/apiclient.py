"""The REST client through which every command reaches a cluster-management endpoint."""

import contextlib
import hashlib
import json
import logging
import os
import re
import signal
import stat
import ssl
import sys
import threading
import time

import requests
import urllib3

from exception import CorvaneException
import http_trace
import http_transport
from http_trace import escape_controls  # noqa: F401 (the shell uses it from here)

LOG = logging.getLogger(__name__)
LOG.addHandler(logging.NullHandler())

AUTH_FAILED = "Can not authenticate user, please re-login using 'nb login'"
PASSWORD_MASK = "********"
BLOCK_SIZE = 8192
# At most this much of a download is taken from the connection at a time (in
# practice one TLS record, what has arrived); below the size at which the
# allocator maps and unmaps memory for every piece.
PIECE_SIZE = 64 << 10
# Columns of the progress bar line at 100 %: "[", 101 bar characters, "] 100% ".
_FULL_BAR_COLUMNS = 109
# Below this inner width a bar says nothing: only the percentage is drawn.
_MIN_BAR_INNER = 10
# The longest file name most file systems take, in bytes; the temporary name of
# a download must fit it too.
NAME_MAX = 255
# A hidden temporary file this old (seconds) is left over from a download that
# was killed outright; the next download of the same name removes it.
STALE_TEMP_AGE = 24 * 60 * 60
_DECIMAL = re.compile(r"[0-9]+")
# Characters a terminal would act on rather than show: the C0 controls but line
# feed and tab, DEL and the C1 controls. A carriage return right before a line
# feed moves nothing that the line feed does not, so a CR LF line end stays.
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


@contextlib.contextmanager
def deadline(seconds):
    """Raises DeadlineExceeded in the block once `seconds` have passed."""
    # A timer signal interrupts even a read that keeps receiving bytes; signals
    # reach only the main thread, elsewhere the block runs without a deadline.
    if seconds is None or threading.current_thread() is not threading.main_thread():
        yield
        return

    def expire(signum, frame):
        raise DeadlineExceeded(seconds)

    previous = signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


class _Session(requests.Session):
    """A session that sends only what each request carries."""

    def __init__(self):
        super().__init__()
        # Proxies and REQUESTS_CA_BUNDLE still come from the environment, but
        # ~/.netrc credentials must not replace or join the token: an auth of
        # the session's own keeps the library from looking them up.
        self.auth = _no_added_credentials

    def get_redirect_target(self, resp):
        # A redirect would carry the token (and a new user's password) to
        # wherever it points; a 3xx is an answer like any other.
        return None


def _no_added_credentials(request):
    return request


def new_session(verify=True):
    """The session every request of the scripts goes through; `verify` False checks no certificate."""
    session = _Session()
    if verify is False:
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


def _unverified_context():
    # Without a context of its own urllib3 loads the whole system CA store even
    # when nothing is verified.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class _UnverifiedAdapter(requests.adapters.HTTPAdapter):
    """Transport for an endpoint whose certificate is deliberately not checked."""

    def init_poolmanager(self, *args, **kwargs):
        kwargs["ssl_context"] = _unverified_context()
        return super().init_poolmanager(*args, **kwargs)


def mask_passwords(value):
    """A copy of a decoded payload with every "password" member masked."""
    if isinstance(value, dict):
        return {k: PASSWORD_MASK if k == "password" else mask_passwords(v)
                for k, v in value.items()}
    if isinstance(value, list):
        return [mask_passwords(v) for v in value]
    return value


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


def _shown_payload(data):
    if data is None:
        return "None"
    try:
        return json.dumps(mask_passwords(json.loads(data)))
    except ValueError:
        return data


class _IncompleteAnswer(requests.exceptions.RequestException):
    """An answer whose body ended before its announced length."""


class _Bar:
    """The download progress bar and the lines around it, redrawn once per block.

    The bar is 109 columns wide at 100 %; on a terminal narrower than that it is
    shortened to fit, so that every redraw overwrites the last one instead of
    wrapping onto a new line. Only the line last drawn is kept. Output that
    cannot be written does not stop the download: the first error is kept and
    raised once the file is saved.
    """

    def __init__(self, out, columns=None):
        self._out = out
        # Width of the bar between its brackets below 100 %; the ">" makes it
        # one wider at 100 %.
        # The line at 100 % is that width plus 9 columns; it must end before the
        # last column, or the terminal wraps it.
        self._inner = 100
        if columns and columns - 1 < _FULL_BAR_COLUMNS:
            self._inner = columns - 1 - (_FULL_BAR_COLUMNS - 100)
        self._percent = None
        self._line = ""
        self.drawn = False
        self.error = None

    def _line_for(self, percent):
        if self._inner == 100:
            return "\r[%s>%s] %d%% " % ("=" * percent, " " * (99 - percent), percent)
        if self._inner < _MIN_BAR_INNER:
            return "\r%d%% " % percent
        done = percent * self._inner // 100
        return "\r[%s>%s] %d%% " % ("=" * done, " " * max(self._inner - 1 - done, 0), percent)

    def write(self, text):
        """Writes `text` unless the output has failed before."""
        if self.error is not None:
            return
        try:
            self._out.write(text)
            self._out.flush()
        except (OSError, ValueError) as e:
            self.error = e

    def draw(self, percent):
        self.draw_all((percent,))

    def draw_all(self, percents):
        """Draws the bar once for each of `percents`, in one write."""
        lines = []
        for percent in percents:
            percent = min(max(percent, 0), 100)
            if percent != self._percent:
                self._percent = percent
                self._line = self._line_for(percent)
            lines.append(self._line)
        if lines:
            self.write("".join(lines))
            self.drawn = True

    def end_line(self):
        """Leaves the bar's line, so that what follows starts on a line of its own."""
        if self.drawn:
            self.write("\n")


def _terminal_columns(out):
    """The width of the terminal `out` writes to, or None when it is no terminal."""
    try:
        fd = out.fileno()
        if os.isatty(fd):
            return os.get_terminal_size(fd).columns or None
    except (AttributeError, OSError, ValueError):
        pass
    return None


class _Ended(BaseException):
    """A termination signal that arrived during a download."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _end_download(signum, frame):
    raise _Ended(signum)


class _Refused(Exception):
    """An answer that cannot be saved as the file it claims to be."""


class _CannotSave(Exception):
    """The file system refused a write of the download (full, read-only, no permission)."""

    def __init__(self, error):
        super().__init__(error)
        self.error = error

    def reason(self):
        """The system's words for the failure, as a clause: "no space left on device"."""
        words = self.error.strerror or str(self.error)
        return words[:1].lower() + words[1:]


class APIClient:
    """Sends the requests of the cluster operations and decodes their answers."""

    def __init__(self, host, port, userid, verify, iam_token, environ=None, stdout=None,
                 timeout=DEFAULT_TIMEOUT, request_deadline=DEFAULT_DEADLINE):
        """`verify`: the path of the CA bundle that checks the endpoint, or False for none."""
        environ = os.environ if environ is None else environ
        self._timeout = timeout
        self._deadline = request_deadline
        self._host = host
        self._port = port
        self._userid = userid
        self._verify = verify
        if environ.get("SSL_VERIFY", "true").lower() == "false":
            self._verify = False
        self._stdout = stdout
        self._headers = {}
        self._set_token(iam_token)
        self._session = new_session(self._verify is not False)

    def _set_token(self, iam_token):
        self._headers["content-type"] = "application/json"
        self._headers["x-auth-token"] = iam_token

    def _out(self):
        return self._stdout if self._stdout is not None else sys.stdout

    def _url(self, api):
        return "https://%s:%s%s" % (self._host, self._port, api.replace("{userid}", self._userid))

    def get(self, api):
        url = self._url(api)
        self._out().write("GET: %s\n\n" % url)
        return self._auth_request("GET", url, None)

    def post(self, api, data=None):
        url = self._url(api)
        self._out().write("POST: %s\ndata: %s\n\n" % (url, _shown_payload(data)))
        return self._auth_request("POST", url, data)

    def delete(self, api):
        url = self._url(api)
        self._out().write("DELETE: %s\n\n" % url)
        return self._auth_request("DELETE", url, None)

    def _auth_request(self, method, url, data):
        triple = self._request(method, url, self._headers, data)
        if triple[0].status_code == 401:
            raise CorvaneException(AUTH_FAILED)
        return triple

    def _request(self, method, url, headers, data):
        answered = False
        try:
            with deadline(self._deadline):
                response = self._session.request(method, url, headers=headers, data=data,
                                                 verify=self._verify, timeout=self._timeout,
                                                 stream=True)
                read_answer(response)
            http_trace.exchange(response)
            answered = True
            missing = _missing_bytes(response)
            if missing:
                # The library accepts a body cut short; a truncated answer must not pass.
                raise _IncompleteAnswer(
                    "Incomplete answer: %d of %d announced bytes are missing"
                    % (missing, missing + response.raw.tell()))
            return self._get_data(response)
        except Exception as e:
            http_trace.failed(method, url, headers, data, transport_cause(e), answered)
            self._transport_failure(e)

    def _transport_failure(self, error, bar=None):
        out = self._out()
        if bar is not None and bar.drawn:
            out.write("\n")
        where = "%s:%s" % (self._host, self._port)
        # The library may wrap a deadline that struck mid-read in an error of its own.
        error = next((e for e in http_transport.causes(error) if isinstance(e, DeadlineExceeded)), error)
        if isinstance(error, requests.exceptions.Timeout):
            out.write("Connection Timeout ... %s: %s\n" % (where, transport_cause(error)))
        elif isinstance(error, (requests.exceptions.ConnectionError,
                                # A streamed body raises urllib3's errors unwrapped.
                                urllib3.exceptions.ReadTimeoutError,
                                urllib3.exceptions.ProtocolError)):
            out.write("Connection Error: %s: %s\n" % (where, transport_cause(error)))
        elif isinstance(error, (AnswerTooLarge, _IncompleteAnswer)):
            out.write("Request exception: %s\n" % error)
        elif isinstance(error, (requests.exceptions.RequestException,
                                urllib3.exceptions.HTTPError)):
            # The library's words may quote the URL.
            out.write("Request exception: %s: %s\n"
                      % (where, http_trace.hide_userinfo(transport_cause(error))))
        else:
            out.write("%s\n" % escape_controls(http_trace.hide_userinfo(str(error))))
        out.flush()
        sys.exit(1)

    def _try_decode_content(self, response):
        body = answer_text(response)
        try:
            return parse_json(body), body
        except ValueError:
            return None, body

    def _get_data(self, response):
        parsed, body = self._try_decode_content(response)
        if 400 <= response.status_code < 600:
            message = body
            if parsed:
                message = json.dumps(parsed, indent=4, sort_keys=True, separators=(", ", ": "))
            LOG.error(message)
            return response, parsed, message
        return response, parsed, body

    def get_file(self, api, file_name=None):
        """Downloads into the working directory; ends the process when the file is saved.

        `file_name` is the name as the user gave it; the local name is its part
        after the last "/" so that a name can never leave the working directory.
        The file is written under a hidden temporary name and gets its own only
        when every announced byte has arrived.
        """
        url = self._url(api)
        if file_name is None:
            file_name = url.rsplit("/", 1)[-1]
        local_name = _local_name(file_name)
        out = self._out()
        bar = _Bar(out, _terminal_columns(out))
        temp_name = None
        answered = False
        # The file is saved as the bytes that came over the wire, so they
        # must be the file itself and not an encoding of it.
        headers = dict(self._headers)
        headers["Accept-Encoding"] = "identity"
        handlers = _catch_termination()
        try:
            response = self._session.get(url, headers=headers, verify=self._verify,
                                         stream=True, timeout=self._timeout,
                                         allow_redirects=False)
            if response.status_code != 200:
                answer = self._get_data(response)
                http_trace.exchange(response)
                return answer
            # The file itself is not traced, only what the answer says of it.
            http_trace.exchange(response, show_body=False)
            answered = True
            total = _announced_length(response.headers)
            bar.write("Downloading: %s Bytes: %s\n" % (file_name, total))
            downloaded = 0
            _remove_stale_temps(local_name)
            temp_name, stream = _open_temp(local_name)
            try:
                downloaded = _save(_pieces(response.raw), total, bar, stream)
            except BaseException:
                # The file goes anyway; what failed first is what is reported.
                _close_quietly(stream)
                raise
            _close(stream)
            if downloaded != total:
                bar.write("\nDownload incomplete: received %d of %d bytes, %s was not saved\n"
                          % (downloaded, total, local_name))
                sys.exit(1)
            local_name = _publish(temp_name, local_name)
            temp_name = None
        except _Refused as e:
            bar.write("Download refused: %s; nothing was saved\n" % e)
            sys.exit(1)
        except _CannotSave as e:
            bar.end_line()
            bar.write("Cannot save %s: %s\n" % (local_name, e.reason()))
            sys.exit(1)
        except Exception as e:
            http_trace.failed("GET", url, headers, None, transport_cause(e), answered)
            self._transport_failure(e, bar)
        except (KeyboardInterrupt, _Ended) as e:
            bar.end_line()
            if isinstance(e, _Ended):
                raise SystemExit(128 + e.signum) from None
            raise
        finally:
            if temp_name is not None:
                _remove_quietly(temp_name)
            _restore_handlers(handlers)
        bar.write("\n%s saved [%d/%d]\n" % (local_name, downloaded, total))
        if bar.error is not None:
            # The file is complete; the user just could not be told.
            raise bar.error
        sys.exit(0)


def _pieces(raw):
    """The body of the urllib3 answer `raw` as it arrives, in pieces of at most PIECE_SIZE.

    A read takes what has arrived rather than waiting for a full block, so that
    nothing received is held back when the server pauses.
    """
    fp = getattr(raw, "_fp", None)
    catcher = getattr(raw, "_error_catcher", None)
    if catcher is None or not hasattr(fp, "read1"):
        # Another urllib3: its own blocks.
        for block in raw.stream(BLOCK_SIZE, decode_content=False):
            if not block:
                return
            yield block
        return
    while True:
        # The library's own error handling: time-outs and broken connections
        # come out as they do from its reads.
        with catcher():
            piece = fp.read1(PIECE_SIZE)
        if not piece:
            return
        yield piece


def _save(pieces, total, bar, stream):
    """Writes `pieces` to `stream`, drawing the bar once per BLOCK_SIZE block; returns the size.

    The bar of a block is drawn when the block is complete, and the last one
    when the answer has ended, just as if the body were read block by block.
    """
    downloaded = 0
    for piece in pieces:
        ends = _block_ends(downloaded, downloaded + len(piece))
        downloaded += len(piece)
        bar.draw_all(end * 100 // total if total else 100 for end in ends)
        try:
            stream.write(piece)
        except OSError as e:
            raise _CannotSave(e) from e
    if downloaded % BLOCK_SIZE:
        bar.draw(downloaded * 100 // total if total else 100)
    return downloaded


def _block_ends(before, after):
    """The byte counts in (before, after] at which a BLOCK_SIZE block of the download ends."""
    return range((before // BLOCK_SIZE + 1) * BLOCK_SIZE, after + 1, BLOCK_SIZE)


def _local_name(file_name):
    """The name under which `file_name` is saved: its part after the last "/"."""
    name = file_name.rsplit("/", 1)[-1]
    if name in ("", ".", ".."):
        raise CorvaneException(
            'Cannot save "%s": a log file name must not end in "/", "." or ".."' % file_name)
    try:
        limit = os.pathconf(".", "PC_NAME_MAX")
    except (OSError, ValueError):
        limit = NAME_MAX
    if len(os.fsencode(name)) > limit:
        raise CorvaneException(
            'Cannot save "%s": the file name is longer than %d bytes' % (name, limit))
    return _free_name(name)


def _announced_length(headers):
    """The body length the answer announces, when the body can be saved as it comes."""
    encoding = headers.get("Content-Encoding", "identity").strip().lower()
    if encoding not in ("", "identity"):
        raise _Refused('the answer is encoded as "%s", which was not asked for'
                       % escape_controls(encoding))
    length = headers.get("Content-Length")
    if length is None:
        raise KeyError("Content-Length")
    if "chunked" in headers.get("Transfer-Encoding", "").lower():
        raise _Refused("the answer is sent in chunks and announces a length as well")
    if not _DECIMAL.fullmatch(length.strip()):
        raise _Refused('the answer announces its length as "%s"' % escape_controls(length))
    return int(length)


def _catch_termination():
    """Turns SIGTERM and SIGHUP into an exception, so that the temporary file is removed."""
    handlers = {}
    for signum in (signal.SIGTERM, signal.SIGHUP):
        try:
            handlers[signum] = signal.signal(signum, _end_download)
        except (ValueError, OSError):
            pass
    return handlers


def _restore_handlers(handlers):
    for signum, handler in handlers.items():
        try:
            signal.signal(signum, handler)
        except (ValueError, OSError, TypeError):
            pass


def _missing_bytes(response):
    """How many announced bytes of the body never arrived."""
    return getattr(response.raw, "length_remaining", None) or 0


def _free_name(name):
    """`name`, or `name` with the first suffix .1, .2, ... that names nothing yet."""
    candidate = name
    number = 0
    while os.path.lexists(candidate):
        number += 1
        candidate = "%s.%d" % (name, number)
    return candidate


def _temp_prefix(local_name):
    """The start of every temporary name of `local_name`: "." + the name + ".".

    A name too long to leave room for the random part is cut and completed with
    a digest of the whole, so that every legal name can be downloaded.
    """
    room = NAME_MAX - len(".." + "0" * 8 + ".part")
    encoded = os.fsencode(local_name)
    if len(encoded) > room:
        digest = hashlib.sha256(encoded).hexdigest()[:16]
        encoded = encoded[:room - len(digest) - 1] + b"~" + digest.encode()
    return "." + os.fsdecode(encoded) + "."


_TEMP_SUFFIX = re.compile(r"[0-9a-f]{8}\.part")


def _remove_stale_temps(local_name):
    """Removes temporary files of `local_name` that a killed download left behind.

    Only regular files of the user's own: in a shared folder without the sticky
    bit another user's file of that name could be removed as well.
    """
    prefix = _temp_prefix(local_name)
    limit = time.time() - STALE_TEMP_AGE
    uid = os.geteuid()
    try:
        entries = list(os.scandir("."))
    except OSError:
        return
    for entry in entries:
        if not entry.name.startswith(prefix) or not _TEMP_SUFFIX.fullmatch(entry.name[len(prefix):]):
            continue
        try:
            info = entry.stat(follow_symlinks=False)
            if stat.S_ISREG(info.st_mode) and info.st_uid == uid and info.st_mtime < limit:
                os.unlink(entry.name)
        except OSError:
            pass


def _open_temp(local_name):
    """A new hidden file beside `local_name`, opened for writing."""
    prefix = _temp_prefix(local_name)
    while True:
        temp_name = "%s%s.part" % (prefix, os.urandom(4).hex())
        try:
            # Default buffering: each block goes to the file while it is still in
            # the cache; a large buffer costs more in copying than it saves in calls.
            return temp_name, open(temp_name, "xb")
        except FileExistsError:
            continue
        except OSError as e:
            raise _CannotSave(e) from e


def _close(stream):
    """Closes the temporary file; the last buffered block is written only now."""
    try:
        stream.close()
    except OSError as e:
        raise _CannotSave(e) from e


def _close_quietly(stream):
    try:
        stream.close()
    except OSError:
        pass


def _publish(temp_name, local_name):
    """Gives the finished file its name without replacing anything; returns that name."""
    while True:
        try:
            os.link(temp_name, local_name)
        except FileExistsError:
            # Something took the name while the body arrived.
            local_name = _free_name(local_name)
            continue
        except OSError:
            try:
                os.rename(temp_name, local_name)
            except OSError as e:
                raise _CannotSave(e) from e
            return local_name
        os.unlink(temp_name)
        return local_name


def _remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
        pass
