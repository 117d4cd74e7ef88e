"""The trust store that checks the resource controller's certificate.

The interpreter the program carries may come with no CA bundle of its own, and
the machine may be any x86-64 Linux: the store is the one the user names, else
the one the machine's distribution keeps where it keeps it.
"""

import os
import re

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


class MissingStore(Exception):
    """A variable names a trust store that does not exist."""

    def __init__(self, variable, path):
        super().__init__(variable, path)
        self.variable = variable
        self.path = path


def find(environ=None, candidates=None):
    """The path of the trust store, a file or a directory; None when there is none.

    Raises MissingStore when a variable names a path that does not exist:
    a store the user named is never passed over for another one.
    """
    environ = os.environ if environ is None else environ
    candidates = CANDIDATES if candidates is None else candidates
    for variable in VARIABLES:
        path = environ.get(variable)
        if path:
            if not os.path.exists(path):
                raise MissingStore(variable, path)
            # As given: requests takes a directory as a CA path.
            return path
    return next((path for path in candidates if _holds_certificates(path)), None)


def _holds_certificates(path):
    try:
        if os.path.isdir(path):
            with os.scandir(path) as entries:
                return any(_HASHED_NAME.fullmatch(e.name) and e.is_file() for e in entries)
        # An empty bundle, left by a broken package, trusts nothing.
        return os.path.isfile(path) and os.path.getsize(path) > 0
    except OSError:
        return False
