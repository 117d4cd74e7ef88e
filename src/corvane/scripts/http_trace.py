"""The trace of the commands' HTTP traffic that NIMBRA_TRACE asks for: every
request and its answer, with every credential hidden."""

import base64
import datetime
import errno
import json
import os
import re
import stat
import sys
from urllib.parse import unquote_plus

# Shared with the program's own trace, so that both hide alike.
from hiding_rules import (CREDENTIAL_HEADERS, CREDENTIAL_NAMES, DATE_HEADERS,
                          FREE_TEXT_MIN_CHARACTERS, HIDDEN)

CANNOT_WRITE = "Cannot write the trace to %s: %s; the command runs without it.\n"
_SHORT_ESCAPES = {'"': '"', "\\": "\\", "/": "/", "\b": "b", "\f": "f", "\n": "n",
                  "\r": "r", "\t": "t"}
# The controls a terminal acts on; a carriage return that ends a line is kept.
_CONTROLS = re.compile(r"\r(?!\n)|[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]")
_NAMED_CONTROLS = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\r": "\\r", "\v": "\\v"}
# A run of letters and digits this long is a safe sign that a form is absent.
_ALNUM_RUN = re.compile(r"[A-Za-z0-9]+")
_ANCHOR_LENGTH = 4
_USER_INFORMATION = re.compile(r"://[^/?#\"'\s<>]*@")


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


def _hex(value, digits):
    """A pattern of `value` in `digits` hex digits of either case."""
    return "".join("[%s%s]" % (d.lower(), d) if d.isalpha() else d
                   for d in "%0*X" % (digits, value))


def _character(ch):
    """A pattern of one character of a secret in every form it takes on the wire."""
    forms = [re.escape(ch)]
    if 0xDC80 <= ord(ch) <= 0xDCFF:
        # A byte that was not UTF-8, as the arguments carry it.
        return "(?:%s|%%%s)" % (forms[0], _hex(ord(ch) - 0xDC00, 2))
    try:
        data = ch.encode("utf-8")
    except UnicodeEncodeError:
        return forms[0]
    forms.append("".join("%" + _hex(b, 2) for b in data))
    if ch == " ":
        forms.append(r"\+")
    if ch in _SHORT_ESCAPES:
        forms.append(re.escape("\\" + _SHORT_ESCAPES[ch]))
    code = ord(ch)
    if code < 0x10000:
        forms.append(r"\\u" + _hex(code, 4))
    else:
        v = code - 0x10000
        forms.append(r"\\u" + _hex(0xD800 + (v >> 10), 4) + r"\\u" + _hex(0xDC00 + (v & 0x3FF), 4))
    return "(?:%s)" % "|".join(forms)


class SecretForms:
    """A secret and the texts it may take on the wire: as sent, percent-encoded
    or JSON-escaped (character by character), and its Base64 in either
    alphabet, padded or not, in the same forms."""

    def __init__(self, secret):
        self.secret = secret
        standard = base64.b64encode(secret.encode("utf-8", "surrogateescape")).decode()
        url = standard.replace("+", "-").replace("/", "_")
        texts = []
        for text in (secret, standard, standard.rstrip("="), url, url.rstrip("=")):
            if text and text not in texts:
                texts.append(text)
        # Letters and digits stand as themselves in every form a server
        # repeats a text in by accident, so a text without a form's longest
        # run of them cannot hold it: the costly pattern (a long token makes
        # one of thousands of alternatives) is made only where it may match.
        self._forms = [(max(_ALNUM_RUN.findall(text), key=len, default=""), text, None)
                       for text in texts]

    def hide(self, text, mask=HIDDEN):
        """`text` with the secret, in any of its forms, replaced by `mask`."""
        for i, (anchor, form, pattern) in enumerate(self._forms):
            if len(anchor) >= _ANCHOR_LENGTH and anchor not in text:
                continue
            if pattern is None:
                pattern = re.compile("".join(_character(ch) for ch in form))
                self._forms[i] = (anchor, form, pattern)
            text = pattern.sub(lambda m: mask, text)
        return text


def mask_secrets(text, secrets, mask=HIDDEN):
    """`text` with each of `secrets` long enough to be searched for, in any
    form it takes on the wire, replaced by `mask`."""
    for secret in sorted(set(secrets), key=len, reverse=True):
        if isinstance(secret, str) and len(secret) >= FREE_TEXT_MIN_CHARACTERS:
            text = SecretForms(secret).hide(text, mask)
    return text


def hide_userinfo(text):
    """`text` with the user information of every URL in it hidden."""
    return _USER_INFORMATION.sub("://" + HIDDEN.replace("\\", "\\\\") + "@", text)


def _names_a_credential(text):
    lower = text.lower()
    return any(name in lower for name in CREDENTIAL_NAMES)


class Trace:
    """Where the entries go and the secrets they must not show. A trace that
    cannot be written is dropped: it never stops the command."""

    def __init__(self, stream, secrets=(), path=None, stderr=None):
        self._stream = stream
        # Where a trace file that cannot be written is reported (None: not at all).
        self._path = path
        self._stderr = stderr
        self._secrets = []
        for secret in secrets:
            self.add_secret(secret)

    def add_secret(self, secret):
        """Hides `secret` wherever it appears from now on. A shorter one is
        hidden only where it stands: searched for in any text it would hide
        words and dates, and show where it is."""
        if not isinstance(secret, str) or len(secret) < FREE_TEXT_MIN_CHARACTERS or \
                any(secret == known.secret for known in self._secrets):
            return
        self._secrets.append(SecretForms(secret))
        # Longest first, so that a secret that contains another is hidden whole.
        self._secrets.sort(key=lambda s: len(s.secret), reverse=True)

    def hide(self, text):
        """`text` with every known secret, in any form, and URL user information hidden."""
        # User information first: a password hidden inside it would leave the user name.
        text = hide_userinfo(text)
        for secret in self._secrets:
            text = secret.hide(text)
        return text

    def _add_credential_header(self, value):
        """Hides the value of a credential header field, and what it carries, elsewhere."""
        value = str(value)
        self.add_secret(value)
        scheme, _, credentials = value.partition(" ")
        self.add_secret(credentials)
        if scheme.lower() == "basic":
            try:
                user_and_secret = base64.b64decode(credentials, validate=True).decode("utf-8")
            except ValueError:
                return
            self.add_secret(user_and_secret)
            self.add_secret(user_and_secret.partition(":")[2])

    def _hide_fields(self, form):
        fields = []
        for field in form.split("&"):
            name, eq, value = field.partition("=")
            if eq and unquote_plus(name).lower() in CREDENTIAL_NAMES:
                self.add_secret(value)
                self.add_secret(unquote_plus(value))
                field = name + "=" + HIDDEN
            fields.append(field)
        return "&".join(fields)

    def hide_url(self, url):
        """`url` without its user information and credential query values."""
        scheme, sep, rest = url.partition("://")
        if sep:
            end = min((i for i in (rest.find(c) for c in "/?#") if i >= 0), default=len(rest))
            at = rest.rfind("@", 0, end)
            if at >= 0:
                rest = HIDDEN + rest[at:]
            url = scheme + sep + rest
        base, q, query = url.partition("?")
        if q:
            query, h, fragment = query.partition("#")
            url = base + "?" + self._hide_fields(query) + h + fragment
        return self.hide(url)

    def _hide_members(self, value):
        if isinstance(value, dict):
            hidden = {}
            for key, member in value.items():
                if isinstance(key, str) and key.lower() in CREDENTIAL_NAMES:
                    self.add_secret(member)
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
            text = json.dumps(self._hide_members(document), ensure_ascii=False)
        elif "=" in text and not any(c in text for c in ' \t\r\n{"'):
            text = self._hide_fields(text)
        elif text.lstrip()[:1] in ("{", "[") or _names_a_credential(text):
            # A document that cannot be read whole may hold credentials
            # where nothing can find them.
            return HIDDEN
        return self.hide(text)

    def _headers(self, headers):
        lines = []
        for name, value in (headers or {}).items():
            lower = name.lower()
            if lower in CREDENTIAL_HEADERS:
                self._add_credential_header(value)
                shown = HIDDEN
            elif lower in DATE_HEADERS:
                # A common secret must not turn a date into a hint.
                shown = str(value)
            else:
                shown = self.hide(str(value))
            lines.append("%s: %s\n" % (name, shown))
        return "".join(lines)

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
            _now(), "The answer broke off" if answered else "No answer", self.hide(str(cause))))

    def write(self, entry):
        if self._stream is None:
            return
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
