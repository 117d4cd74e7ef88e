"""The trust store that checks the resource controller's certificate.

The interpreter the program carries may come with no CA bundle of its own, and
the machine may be any x86-64 Linux: the store is the one the user names, else
the one the machine's distribution keeps where it keeps it.
"""

import os
import re
import stat

import file_rules

# Named by the user, first to last; an empty value counts as unset, as it does
# for requests.
VARIABLES = ("REQUESTS_CA_BUNDLE", "SSL_CERT_FILE")

# Where the distributions keep their trusted CAs, tried in this order; the
# first one that holds certificates is the store. The last two are hashed
# directories, a last resort for systems that keep no bundle.
CANDIDATES = (
    "/etc/ssl/certs/ca-certificates.crt",                 # Debian, Ubuntu, Arch, Gentoo, Alpine
    "/etc/pki/tls/certs/ca-bundle.crt",                   # Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  # Fedora, RHEL 7+, CentOS 7+
    "/etc/pki/tls/cacert.pem",                            # OpenELEC
    "/etc/pki/tls/cert.pem",                              # Fedora, RHEL: OpenSSL's own default
    "/etc/ssl/ca-bundle.pem",                             # openSUSE, SLES
    "/var/lib/ca-certificates/ca-bundle.pem",             # openSUSE, SLES (where the above links)
    "/etc/ssl/cert.pem",                                  # Alpine, Arch, OpenSSL's own default
    "/etc/ssl/certs",                                     # Debian, Ubuntu, SLES 10/11: hashed
    "/etc/pki/tls/certs",                                 # Fedora, RHEL: hashed
)

# A directory is handed to OpenSSL as a CA path, which looks certificates up
# only under their subject-hash names ("5ad8a5d6.0"): other files in it are
# never read, so a directory without such names checks nothing.
_HASHED_NAME = re.compile(r"[0-9a-f]{8}\.[0-9]+")


# A bundle larger than this is no bundle: every public CA fits in well under 1 MiB.
LIMIT = 16 << 20


class UnusableStore(Exception):
    """A trust store that does not exist or may not be used; `variable` is
    the variable that named it, None for a store of the machine."""

    def __init__(self, variable, path, reason):
        super().__init__(variable, path, reason)
        self.variable = variable
        self.path = path
        self.reason = reason

    def words(self, shown=lambda path: path):
        """What is wrong and what to do, `shown` putting the path in words."""
        if self.variable is None:
            return ("the machine's trust store %s, %s; set SSL_CERT_FILE (or REQUESTS_CA_BUNDLE)"
                    " to a file of trusted CA certificates" % (shown(self.path), self.reason))
        return "%s names %s, %s; set it to a file of trusted CA certificates" % (
            self.variable, shown(self.path), self.reason)


def find(environ=None, candidates=None):
    """The path of the trust store, a file or a directory; None when there is none.

    Raises UnusableStore when the store found does not exist or may not be
    used (see `check`): a store the user named is never passed over for
    another one.
    """
    environ = os.environ if environ is None else environ
    candidates = CANDIDATES if candidates is None else candidates
    for variable in VARIABLES:
        path = environ.get(variable)
        if path:
            check(path, variable)
            # As given: requests takes a directory as a CA path.
            return path
    path = next((path for path in candidates if _holds_certificates(path)), None)
    if path is not None:
        check(path, None)
    return path


def check(path, variable):
    """Raises UnusableStore unless `path` is a store that no account but its
    owner can change: a regular file of at most LIMIT bytes or a directory
    that others may not write, and that its group may write only when the
    group is the owner's own (this user's group, or root's). Whoever can
    write a trust store can vouch for any server; a store the user named
    that belongs to another account is the user's choice and is used."""
    try:
        info = file_rules.status(path, LIMIT, directory_ok=True)
    except file_rules.Unusable as e:
        reason = {
            file_rules.MISSING: "which does not exist",
            file_rules.SPECIAL: "which is not a regular file or directory",
            file_rules.TOO_LARGE: "which is " + e.reason,
        }.get(e.kind, "which cannot be read: " + e.reason)
        raise UnusableStore(variable, path, reason) from None
    if info.st_mode & stat.S_IWOTH or (info.st_mode & stat.S_IWGRP
                                       and not _owners_own_group(info)):
        raise UnusableStore(variable, path, "which others can write")


def _owners_own_group(info):
    # Systems that give each user a group of their own create files their
    # group may write (umask 002); only the owner is in that group.
    return (info.st_uid, info.st_gid) in ((os.geteuid(), os.getegid()), (0, 0))


def _holds_certificates(path):
    try:
        if os.path.isdir(path):
            with os.scandir(path) as entries:
                return any(_HASHED_NAME.fullmatch(e.name) and e.is_file() for e in entries)
        # An empty bundle, left by a broken package, trusts nothing.
        return os.path.isfile(path) and os.path.getsize(path) > 0
    except OSError:
        return False
