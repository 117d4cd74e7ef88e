"""The trace of the commands' HTTP traffic that NIMBRA_TRACE asks for: every
request and its answer, with every credential hidden."""

import datetime
import errno
import json
import os
import re
import stat
import sys

# The program's own hiding, with every secret the run knows.
import _hiding
from _hiding import HIDDEN

CANNOT_WRITE = "Cannot write the trace to %s: %s; the command runs without it.\n"
# The controls a terminal acts on; a carriage return that ends a line is kept.
_CONTROLS = re.compile(r"\r(?!\n)|[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]")
_NAMED_CONTROLS = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\r": "\\r", "\v": "\\v"}


def escape_controls(text):
    """`text` with its control characters, but for line feed and tab, shown as escapes.

    Whatever a server sends goes through this before it is printed, so that no
    answer can move the cursor, clear the screen or retitle the window.
    """
    return _CONTROLS.sub(_escaped_control, text)


# A message repeats at most this many characters of one argument the user gave.
MAX_SHOWN_ARGUMENT = 100


def shown_argument(text):
    """An argument the user gave, as a message repeats it: cut short, its controls escaped."""
    if len(text) > MAX_SHOWN_ARGUMENT:
        text = text[:MAX_SHOWN_ARGUMENT] + "..."
    return escape_controls(text)


def _escaped_control(match):
    c = match.group()
    if c in _NAMED_CONTROLS:
        return _NAMED_CONTROLS[c]
    return ("\\x%02x" if c < "\x80" else "\\u%04x") % ord(c)


def _now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _text(data):
    if data is None:
        return ""
    if isinstance(data, bytes):
        return data.decode("utf-8", "replace")
    if isinstance(data, str):
        return data
    return "[streamed body not shown]"


def add_secret(secret):
    """Hides `secret` in every text the run writes out from now on (one of 8
    characters or more, in any form it takes on the wire)."""
    if isinstance(secret, str):
        _hiding.add_secret(secret)


def hide(text):
    """`text` with every secret of the run, in any form, and URL user information hidden."""
    return _hiding.hide(text)


class HiddenOutput:
    """A text stream that writes what it is given with every secret of the run hidden."""

    def __init__(self, stream):
        self._stream = stream
        # For text the program makes up alone, which cannot hold a secret.
        self.unhidden = stream

    def write(self, text):
        self._stream.write(_hiding.hide(text) if isinstance(text, str) else text)
        return len(text)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def __getattr__(self, name):
        return getattr(self._stream, name)


def hide_output():
    """Makes everything written to standard output and standard error go out hidden."""
    for name in ("stdout", "stderr"):
        stream = getattr(sys, name)
        if stream is not None and not isinstance(stream, HiddenOutput):
            setattr(sys, name, HiddenOutput(stream))


class Trace:
    """Where the entries go and the secrets they must not show. A trace that
    cannot be written is dropped: it never stops the command."""

    def __init__(self, stream, secrets=(), path=None, stderr=None):
        self._stream = stream
        # Where a trace file that cannot be written is reported (None: not at all).
        self._path = path
        self._stderr = stderr
        for secret in secrets:
            add_secret(secret)

    def hide_url(self, url):
        """`url` without its user information and credential query values."""
        return _hiding.hide_url(url)

    def _hide_members(self, value):
        if isinstance(value, dict):
            hidden = {}
            for key, member in value.items():
                if isinstance(key, str) and _hiding.is_credential_name(key):
                    add_secret(member)
                    hidden[key] = HIDDEN
                else:
                    hidden[key] = self._hide_members(member)
            return hidden
        if isinstance(value, list):
            return [self._hide_members(v) for v in value]
        return value

    def hide_body(self, body):
        """`body` with credential members of JSON or fields of a form hidden."""
        text = _text(body)
        try:
            document = json.loads(text)
        except (ValueError, RecursionError):
            document = None
        if isinstance(document, (dict, list)):
            return hide(json.dumps(self._hide_members(document), ensure_ascii=False))
        return _hiding.hide_text(text)

    def _headers(self, headers):
        return "".join("%s: %s\n" % (name, _hiding.hide_field(str(name), str(value)))
                       for name, value in (headers or {}).items())

    def request(self, method, url, headers, body, when=None):
        # The header fields first: the credentials they carry are hidden in the URL too.
        shown_headers = self._headers(headers)
        entry = "\nREQUEST: [%s]\n%s %s\n%s\n" % (when or _now(), method, self.hide_url(url),
                                                 shown_headers)
        if body is not None:
            entry += self.hide_body(body) + "\n"
        self.write(entry)

    def response(self, response, show_body=True):
        """The answer's status line, header fields and body; a file only by its size."""
        version = {10: "1.0", 11: "1.1", 20: "2"}.get(getattr(response.raw, "version", 11), "1.1")
        elapsed = int(response.elapsed.total_seconds() * 1000)
        entry = "\nRESPONSE: [%s] Elapsed: %dms\nHTTP/%s %d %s\n%s\n" % (
            _now(), elapsed, version, response.status_code, response.reason or "",
            self._headers(response.headers))
        if show_body:
            entry += self.hide_body(response.content) + "\n"
        else:
            length = response.headers.get("Content-Length")
            entry += "[file data of %s not shown]\n" % (
                "%s bytes" % length.strip() if length else "unknown size")
        self.write(entry)

    def failure(self, cause, answered):
        """A request that got no answer, or whose answer broke off."""
        self.write("\nRESPONSE: [%s]\n%s: %s\n" % (
            _now(), "The answer broke off" if answered else "No answer", str(cause)))

    def write(self, entry):
        if self._stream is None:
            return
        # The parts a rule hides are hidden already; the secrets they gave
        # are hidden in the rest too, the start line and header names included.
        entry = hide(entry)
        # Arguments may carry bytes that no encoding takes as they are.
        entry = entry.encode("utf-8", "backslashreplace").decode("utf-8")
        # What a server sent must not act on the terminal that shows it.
        entry = escape_controls(entry)
        try:
            self._stream.write(entry)
            self._stream.flush()
        except (OSError, ValueError) as e:
            self._stream = None
            self._cannot_write(e)

    def _cannot_write(self, error):
        """Says once that the trace file cannot be written; a trace on standard
        error that fails has nowhere to say so."""
        if self._path is not None and self._stderr is not None:
            _say_cannot_write(self._stderr, self._path, error)


def _say_cannot_write(stderr, path, error):
    """The one line that says the trace file at `path` cannot be used."""
    reason = getattr(error, "strerror", None) or str(error)
    try:
        stderr.write(CANNOT_WRITE % (path, reason[:1].lower() + reason[1:]))
        stderr.flush()
    except (OSError, ValueError):
        pass


_current = None


def _check(info):
    """Raises unless `info` is of a regular file of this user."""
    if stat.S_ISLNK(info.st_mode):
        raise OSError(errno.ELOOP, "it is a symbolic link")
    if not stat.S_ISREG(info.st_mode):
        raise OSError(errno.EINVAL, "it is not a regular file")
    if info.st_uid != os.geteuid():
        raise OSError(errno.EPERM, "it belongs to another user")


def _open_file(path):
    """The trace file at `path` opened for appending; raises OSError with the reason."""
    try:
        _check(os.lstat(path))
    except FileNotFoundError:
        pass
    # Never through a link, and a FIFO put there cannot hold the command.
    flags = os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC
    try:
        fd = os.open(path, flags, 0o600)
    except OSError as e:
        if e.errno == errno.ELOOP:
            raise OSError(errno.ELOOP, "it is a symbolic link") from None
        raise
    try:
        _check(os.fstat(fd))
    except OSError:
        os.close(fd)
        raise
    os.set_blocking(fd, True)
    return open(fd, "a", encoding="utf-8", errors="backslashreplace")


def start(setting, secrets=(), stderr=None):
    """Starts the trace the program asks for: "true" standard error, a path a
    file, anything else none; returns it (None for none)."""
    global _current
    stderr = stderr if stderr is not None else sys.stderr
    _current = None
    if not setting or setting.lower() == "false":
        return None
    path = None
    if setting.lower() == "true":
        stream = stderr
    else:
        path = setting
        try:
            stream = _open_file(setting)
        except OSError as e:
            _say_cannot_write(stderr, setting, e)
            return None
    _current = Trace(stream, secrets, path, stderr)
    return _current


def stop():
    global _current
    _current = None


def exchange(response, show_body=True):
    """Traces a request sent and the answer it got (its body read, unless a file)."""
    if _current is None:
        return
    sent = response.request
    when = None
    try:
        when = (datetime.datetime.now(datetime.timezone.utc) - response.elapsed).strftime(
            "%Y-%m-%dT%H:%M:%SZ")
    except (AttributeError, TypeError, OverflowError):
        pass
    _current.request(sent.method, sent.url, sent.headers, sent.body, when)
    _current.response(response, show_body)


def failed(method, url, headers, body, cause, answered=False):
    """Traces a request that got no (complete) answer."""
    if _current is None:
        return
    if not answered:
        _current.request(method, url, headers, body)
    _current.failure(cause, answered)
