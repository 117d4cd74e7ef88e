"""Log downloads: the progress bar, the temporary file beside the target, its
publishing under a free name, and the signals that must not leave it behind."""

import hashlib
import os
import re
import signal
import stat
import sys
import time

from exception import CorvaneException
import http_trace
from http_trace import escape_controls, shown_argument
from session_rules import transport_cause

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

    def write(self, text, as_it_is=False):
        """Writes `text` unless the output has failed before; `as_it_is`: past
        the hiding of secrets, for the bar, which is drawn from numbers alone
        thousands of times."""
        if self.error is not None:
            return
        out = getattr(self._out, "unhidden", self._out) if as_it_is else self._out
        try:
            out.write(text)
            out.flush()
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
            self.write("".join(lines), as_it_is=True)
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


def get_file(client, url, headers, file_name=None):
    """Downloads `url` with `client` into the working directory; ends the process when the
    file is saved, returns the answer when the server sends no file.

    `file_name` is the name as the user gave it; the local name is its part
    after the last "/" so that a name can never leave the working directory.
    The file is written under a hidden temporary name and gets its own only
    when every announced byte has arrived.
    """
    if file_name is None:
        file_name = url.rsplit("/", 1)[-1]
    local_name = _local_name(file_name)
    out = client.out()
    bar = _Bar(out, _terminal_columns(out))
    temp_name = None
    answered = False
    handlers = _catch_termination()
    try:
        response = client.open_stream(url, headers)
        if response.status_code != 200:
            answer = client.answer(response)
            http_trace.exchange(response)
            return answer
        # The file itself is not traced, only what the answer says of it.
        http_trace.exchange(response, show_body=False)
        answered = True
        total = _announced_length(response.headers)
        bar.write("Downloading: %s Bytes: %s\n" % (shown_argument(file_name), total))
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
                      % (downloaded, total, shown_argument(local_name)))
            sys.exit(1)
        local_name = _publish(temp_name, local_name)
        temp_name = None
    except _Refused as e:
        bar.write("Download refused: %s; nothing was saved\n" % e)
        sys.exit(1)
    except _CannotSave as e:
        bar.end_line()
        bar.write("Cannot save %s: %s\n" % (shown_argument(local_name), e.reason()))
        sys.exit(1)
    except Exception as e:
        http_trace.failed("GET", url, headers, None, transport_cause(e), answered)
        if bar.drawn:
            out.write("\n")
        client.transport_failure(e)
    except (KeyboardInterrupt, _Ended) as e:
        bar.end_line()
        if isinstance(e, _Ended):
            raise SystemExit(128 + e.signum) from None
        raise
    finally:
        if temp_name is not None:
            _remove_quietly(temp_name)
        _restore_handlers(handlers)
    bar.write("\n%s saved [%d/%d]\n" % (shown_argument(local_name), downloaded, total))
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
            'Cannot save "%s": a log file name must not end in "/", "." or ".."'
            % shown_argument(file_name))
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
