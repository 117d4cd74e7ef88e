"""How the scripts open a file the user or the machine gave them (the plug-in's
settings, a trust store): never waited on, never read past a cap, never
through a link another user may have planted.

The program's own reader of the configuration files follows the same rules.
"""

import errno
import os
import stat

# Kinds of Unusable.
MISSING, SPECIAL, TOO_LARGE, LINK, SYSTEM = "missing", "special", "too large", "link", "system"


class Unusable(Exception):
    """A file that cannot be used; `reason` says why without naming it."""

    def __init__(self, path, kind, reason):
        super().__init__(path, kind, reason)
        self.path = path
        self.kind = kind
        self.reason = reason

    def __str__(self):
        return "%s: %s" % (self.path, self.reason)


def size_words(cap):
    """`cap` bytes in the words of a message: "16 MiB" where that is exact."""
    mib = 1 << 20
    return "%d MiB" % (cap // mib) if cap and cap % mib == 0 else "%d bytes" % cap


def check_links(path):
    """Raises Unusable (LINK) when `path` passes through a symbolic link that
    neither belongs to this process's user nor to the owner of what it names:
    the kernel's protected-symlinks rule, so that a run as root on another
    user's files is not led into a third account's. A missing part ends it."""
    me = os.geteuid()
    walked = "" if path.startswith("/") else "."
    for part in path.split("/"):
        if not part:
            continue
        walked += "/" + part
        try:
            link = os.lstat(walked)
        except OSError:
            return
        if not stat.S_ISLNK(link.st_mode) or link.st_uid == me:
            continue
        try:
            # A link that names nothing is refused too: what it would make
            # there is not the link owner's.
            if os.stat(walked).st_uid == link.st_uid:
                continue
        except OSError:
            pass
        reason = "a symbolic link of another user to a file that is not theirs; not followed"
        raise Unusable(path, LINK, reason if walked == path else "%s is %s" % (walked, reason))


def _words(error):
    text = error.strerror or str(error)
    return text[:1].lower() + text[1:]


def _open(path, cap, directory_ok):
    """The descriptor and status of `path`, checked: a regular file of at most
    `cap` bytes (or a directory, where `directory_ok`). Raises Unusable."""
    try:
        # Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as e:
        raise Unusable(path, MISSING if e.errno == errno.ENOENT else SYSTEM, _words(e)) from None
    try:
        info = os.fstat(fd)
        if stat.S_ISDIR(info.st_mode) and directory_ok:
            return fd, info
        if not stat.S_ISREG(info.st_mode):
            raise Unusable(path, SPECIAL, "not a regular file")
        if info.st_size > cap:
            raise Unusable(path, TOO_LARGE, "larger than %s" % size_words(cap))
        os.set_blocking(fd, True)
    except BaseException:
        os.close(fd)
        raise
    return fd, info


def status(path, cap, directory_ok=False):
    """The status of the file at `path`, checked as `read` checks it before
    reading (a directory too, where `directory_ok`); every link is followed:
    the caller judges the file by its owner."""
    fd, info = _open(path, cap, directory_ok)
    os.close(fd)
    return info


def read(path, cap, links_checked=False):
    """The bytes of the regular file at `path`, at most `cap` of them; raises
    Unusable (MISSING where there is nothing). Links are followed as
    check_links allows, unless the caller has judged them (`links_checked`)."""
    if not links_checked:
        check_links(path)
    fd, _ = _open(path, cap, False)
    try:
        pieces, size = [], 0
        while True:
            # A file still growing is read one byte past the cap, no further.
            try:
                piece = os.read(fd, min(64 << 10, cap + 1 - size))
            except OSError as e:
                raise Unusable(path, SYSTEM, _words(e)) from None
            if not piece:
                return b"".join(pieces)
            pieces.append(piece)
            size += len(piece)
            if size > cap:
                raise Unusable(path, TOO_LARGE, "larger than %s" % size_words(cap))
    finally:
        os.close(fd)
