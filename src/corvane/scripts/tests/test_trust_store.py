"""The trust store that checks the resource controller: the order in which it
is searched, a directory store, and a lookup that stops when there is none."""

import io
import json
import os
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import tarnix  # noqa: E402
import trust_store  # noqa: E402
from conftest import SOURCE_DIR  # noqa: E402
from exception import CorvaneException  # noqa: E402

DEBIAN = "/etc/ssl/certs/ca-certificates.crt"
FEDORA = "/etc/pki/tls/certs/ca-bundle.crt"
FEDORA_EXTRACTED = "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"
SUSE = "/etc/ssl/ca-bundle.pem"
SUSE_LIB = "/var/lib/ca-certificates/ca-bundle.pem"
ALPINE = "/etc/ssl/cert.pem"
SSL_CERTS = "/etc/ssl/certs"
PKI_CERTS = "/etc/pki/tls/certs"
HASHED_DIRECTORIES = (SSL_CERTS, PKI_CERTS)
# A bundle of the user's own, outside the distributions' places.
OWN = "/home/u/ca.pem"
OWN_DIR = "/home/u/certs"
# The bundle the program carries for the cluster endpoints; it lacks the stand-in's CA.
CARRIED = os.path.join(SOURCE_DIR, "src", "corvane", "cert.pem")

HASH_NAME = "5ad8a5d6.0"


class Machine:
    """A file system under `root` laid out as a distribution keeps its trust store."""

    def __init__(self, root):
        self.root = str(root)

    def path(self, path):
        return self.root + path

    def lay(self, path, kind):
        real = self.path(path)
        parent = real if kind.endswith("dir") else os.path.dirname(real)
        os.makedirs(parent, exist_ok=True)
        if kind == "bundle":
            with open(real, "w") as f:
                f.write("-----BEGIN CERTIFICATE-----\n")
        elif kind == "empty":
            open(real, "w").close()
        elif kind == "dangling":
            os.symlink(self.path("/nowhere"), real)
        elif kind == "link":
            # As Fedora, openSUSE and Arch keep theirs: a link to the real bundle.
            self.lay("/usr/share/real-bundle.pem", "bundle")
            os.symlink(self.path("/usr/share/real-bundle.pem"), real)
        elif kind == "hashed dir":
            self.lay(path + "/" + HASH_NAME, "bundle")
        elif kind == "unhashed dir":
            for name in ("ca.pem", "README"):
                self.lay(path + "/" + name, "bundle")
        elif kind == "dangling hash dir":
            self.lay(path + "/" + HASH_NAME, "dangling")
        elif kind == "crl dir":
            self.lay(path + "/5ad8a5d6.r0", "bundle")
        elif kind == "hash-named subdir dir":
            os.makedirs(os.path.join(real, HASH_NAME))
        elif kind != "dir":
            raise ValueError(kind)

    def find(self, layout, env=None):
        """The store found among the re-rooted candidates, named as on a real machine."""
        for path, kind in layout.items():
            self.lay(path, kind)
        environ = {k: self.path(v) if v.startswith("/") else v for k, v in (env or {}).items()}
        candidates = [self.path(p) for p in trust_store.CANDIDATES]
        found = trust_store.find(environ, candidates)
        return None if found is None else found[len(self.root):]


@pytest.fixture
def machine(tmp_path):
    return Machine(tmp_path)


def natural_kind(path):
    return "hashed dir" if path in HASHED_DIRECTORIES else "bundle"


@pytest.mark.parametrize("path", trust_store.CANDIDATES)
def test_each_distributions_store_is_found_alone(machine, path):
    assert machine.find({path: natural_kind(path)}) == path


@pytest.mark.parametrize("first", range(len(trust_store.CANDIDATES)),
                         ids=trust_store.CANDIDATES)
def test_each_store_goes_before_those_after_it(machine, first):
    layout = {path: natural_kind(path) for path in trust_store.CANDIDATES[first:]}
    assert machine.find(layout) == trust_store.CANDIDATES[first]


def test_the_distributions_places_are_all_searched():
    assert set(trust_store.CANDIDATES) >= {DEBIAN, FEDORA, FEDORA_EXTRACTED, SUSE, SUSE_LIB,
                                            ALPINE, SSL_CERTS, PKI_CERTS}
    # A directory only after every bundle: most of it is read on demand.
    assert trust_store.CANDIDATES[-2:] == HASHED_DIRECTORIES


@pytest.mark.parametrize("env, layout, found", [
    ({}, {}, None),
    ({"REQUESTS_CA_BUNDLE": OWN}, {OWN: "bundle", DEBIAN: "bundle"}, OWN),
    ({"REQUESTS_CA_BUNDLE": OWN, "SSL_CERT_FILE": DEBIAN}, {OWN: "bundle", DEBIAN: "bundle"}, OWN),
    ({"REQUESTS_CA_BUNDLE": "", "SSL_CERT_FILE": OWN}, {OWN: "bundle", DEBIAN: "bundle"}, OWN),
    ({"SSL_CERT_FILE": OWN}, {OWN: "bundle", DEBIAN: "bundle"}, OWN),
    ({"REQUESTS_CA_BUNDLE": "", "SSL_CERT_FILE": ""}, {DEBIAN: "bundle"}, DEBIAN),
    ({"SSL_CERT_FILE": ""}, {}, None),
    # A store the user names is used as it is, whatever it holds.
    ({"SSL_CERT_FILE": OWN_DIR}, {OWN_DIR: "hashed dir", DEBIAN: "bundle"}, OWN_DIR),
    ({"SSL_CERT_FILE": OWN_DIR}, {OWN_DIR: "unhashed dir", DEBIAN: "bundle"}, OWN_DIR),
    ({"REQUESTS_CA_BUNDLE": OWN_DIR}, {OWN_DIR: "dir"}, OWN_DIR),
    ({"SSL_CERT_FILE": OWN}, {OWN: "empty", DEBIAN: "bundle"}, OWN),
    # Not a variable of ours.
    ({"SSL_CERT_DIR": OWN_DIR}, {OWN_DIR: "hashed dir"}, None),
], ids=["nothing", "requests' variable", "requests' before openssl's", "requests' empty",
        "openssl's before the distribution", "both empty", "openssl's empty, nothing else",
        "hashed directory named", "unhashed directory named", "empty directory named",
        "empty file named", "other variable"])
def test_variables_go_first(machine, env, layout, found):
    assert machine.find(layout, env) == found


@pytest.mark.parametrize("layout, found", [
    ({DEBIAN: "link"}, DEBIAN),
    ({DEBIAN: "empty", ALPINE: "bundle"}, ALPINE),
    ({DEBIAN: "dangling", ALPINE: "bundle"}, ALPINE),
    ({FEDORA: "dangling", FEDORA_EXTRACTED: "bundle"}, FEDORA_EXTRACTED),
    ({SUSE: "dangling", SUSE_LIB: "bundle"}, SUSE_LIB),
    ({ALPINE: "dir"}, None),
    ({SSL_CERTS: "unhashed dir"}, None),
    ({SSL_CERTS: "unhashed dir", PKI_CERTS: "hashed dir"}, PKI_CERTS),
    ({SSL_CERTS: "dangling hash dir"}, None),
    ({SSL_CERTS: "crl dir"}, None),
    ({SSL_CERTS: "hash-named subdir dir"}, None),
    ({SSL_CERTS: "dir"}, None),
], ids=["linked bundle", "empty bundle", "dangling link", "fedora's link dangling",
        "suse's link dangling", "bundle name on a directory", "directory without hash names",
        "next directory", "hash name dangling", "only a revocation list",
        "hash name on a directory", "empty directory"])
def test_what_holds_no_certificates_is_passed_over(machine, layout, found):
    assert machine.find(layout) == found


@pytest.mark.parametrize("env, variable", [
    ({"REQUESTS_CA_BUNDLE": "/missing.pem"}, "REQUESTS_CA_BUNDLE"),
    ({"SSL_CERT_FILE": "/missing.pem"}, "SSL_CERT_FILE"),
    # Not passed over for a store that exists.
    ({"REQUESTS_CA_BUNDLE": "/missing.pem", "SSL_CERT_FILE": OWN}, "REQUESTS_CA_BUNDLE"),
    ({"REQUESTS_CA_BUNDLE": "", "SSL_CERT_FILE": "/missing.pem"}, "SSL_CERT_FILE"),
])
def test_variable_naming_nothing_is_refused(machine, env, variable):
    with pytest.raises(trust_store.UnusableStore) as raised:
        machine.find({OWN: "bundle", DEBIAN: "bundle"}, env)
    assert (raised.value.variable, raised.value.path) == (variable, machine.path("/missing.pem"))


def store_of(mode, owner=None, kind="bundle", group=None):
    def make(path):
        if kind == "bundle":
            with open(path, "w") as f:
                f.write("-----BEGIN CERTIFICATE-----\n")
        else:
            os.mkdir(path)
        os.chmod(path, mode)
        if owner is not None:
            if os.geteuid() != 0:
                pytest.skip("files of other accounts can only be made by root")
            os.chown(path, owner, owner)
        if group is not None:
            if os.geteuid() != 0:
                pytest.skip("files of other groups can only be made by root")
            os.chown(path, -1, group)
    return make


def oversize(path):
    with open(path, "wb") as f:
        f.truncate(trust_store.LIMIT + 1)


# Whoever can write a store can vouch for any server; a directory store is
# judged as a bundle is.
@pytest.mark.parametrize("make, reason", [
    (store_of(0o644), None),
    (store_of(0o755, kind="dir"), None),
    (store_of(0o644, owner=0), None),
    (store_of(0o664), None),
    (store_of(0o664, group=40001), "which others can write"),
    (store_of(0o646), "which others can write"),
    (store_of(0o1777, kind="dir"), "which others can write"),
    (store_of(0o775, kind="dir", group=40001), "which others can write"),
    (store_of(0o644, owner=40001), None),
    (store_of(0o664, owner=40001), "which others can write"),
    (store_of(0o755, owner=40001, kind="dir"), None),
    (lambda path: os.mkfifo(path), "which is not a regular file or directory"),
    (lambda path: os.symlink("/dev/zero", path), "which is not a regular file or directory"),
    (oversize, "which is larger than 16 MiB"),
], ids=["own bundle", "own directory", "root's bundle", "writable by the own group",
        "writable by another group", "world-writable", "sticky world-writable directory",
        "directory writable by another group", "another user's", "writable by another user's group",
        "another user's directory", "FIFO", "link to /dev/zero", "over 16 MiB"])
def test_a_store_others_can_change_is_refused(tmp_path, make, reason):
    path = str(tmp_path / "store")
    make(path)
    env = {"SSL_CERT_FILE": path}
    if reason is None:
        assert trust_store.find(env, ()) == path
        return
    with pytest.raises(trust_store.UnusableStore) as raised:
        trust_store.find(env, ())
    assert (raised.value.variable, raised.value.path, raised.value.reason) == (
        "SSL_CERT_FILE", path, reason)


def test_a_machine_store_others_can_change_is_refused(machine):
    machine.lay(DEBIAN, "bundle")
    os.chmod(machine.path(DEBIAN), 0o666)
    with pytest.raises(trust_store.UnusableStore) as raised:
        machine.find({})
    assert raised.value.words() == (
        "the machine's trust store %s, which others can write; set SSL_CERT_FILE (or"
        " REQUESTS_CA_BUNDLE) to a file of trusted CA certificates" % machine.path(DEBIAN))


# ------------------------------------------------- through the lookup itself

def hashed_directory(directory, ca_file):
    """`directory` holding `ca_file` under its subject-hash name, as OpenSSL looks it up."""
    name = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", ca_file],
                          capture_output=True, text=True, check=True).stdout.strip()
    os.makedirs(directory, exist_ok=True)
    shutil.copy(ca_file, os.path.join(directory, name + ".0"))
    return str(directory)


def unhashed_directory(directory, ca_file):
    os.makedirs(directory, exist_ok=True)
    shutil.copy(ca_file, os.path.join(directory, "ca.pem"))
    return str(directory)


def verify_failed(run):
    return "Cannot reach the resource controller at %s: certificate verify failed: " % (
        run.standin.controller)


# What the variables name: the stand-in's CA, the carried bundle that lacks
# it, or a directory made of the stand-in's CA.
@pytest.mark.parametrize("requests_bundle, ssl_cert_file, passes", [
    (None, "ca", True),
    ("", "ca", True),
    (None, "hashed", True),
    ("ca", "carried", True),
    ("carried", "ca", False),
    ("hashed", None, True),
    # Taken as a CA path, where OpenSSL finds certificates only by their hash.
    (None, "unhashed", False),
], ids=["openssl's alone", "requests' empty", "hashed directory", "requests' first",
        "requests' not merged", "requests' directory", "unhashed directory"])
def test_named_store_checks_the_controller(run, standin, tmp_path, requests_bundle,
                                           ssl_cert_file, passes):
    stores = {
        "ca": lambda: standin.ca_file,
        "carried": lambda: CARRIED,
        "hashed": lambda: hashed_directory(tmp_path / "hashed", standin.ca_file),
        "unhashed": lambda: unhashed_directory(tmp_path / "unhashed", standin.ca_file),
        "": lambda: "",
        None: lambda: None,
    }
    result = run("cluster-show", "corvane-eu", env={
        "REQUESTS_CA_BUNDLE": stores[requests_bundle](),
        "SSL_CERT_FILE": stores[ssl_cert_file]()})
    if passes:
        assert result.code == 0, result
        assert [r["service"] for r in standin.requests()] == ["controller", "cluster"]
    else:
        assert result.code == 2, result
        assert result.err.startswith(verify_failed(run)), result
        assert [r["service"] for r in standin.requests()] == []


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "SSL_CERT_FILE"])
@pytest.mark.parametrize("path, shown", [
    ("/no/such/ca.pem", "/no/such/ca.pem"),
    ("/no/\x1b[2J/ca.pem", "/no/\\x1b[2J/ca.pem"),
], ids=["plain", "terminal control"])
def test_variable_naming_nothing_ends_the_lookup(run, standin, variable, path, shown):
    result = run("cluster-show", "corvane-eu", env={"REQUESTS_CA_BUNDLE": None, variable: path})
    assert (result.code, result.out) == (2, ""), result
    assert result.err == (
        "Cannot check the certificate of the resource controller at %s: %s names %s, which does"
        " not exist; set it to a file of trusted CA certificates.\n"
        % (standin.controller, variable, shown))
    assert standin.requests() == []


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "SSL_CERT_FILE"])
def test_cluster_endpoint_keeps_the_carried_bundle(run, standin, variable):
    # The controller trusts the stand-in's CA; the cluster endpoint, checked
    # against the carried bundle alone, does not.
    result = run("cluster-show", "corvane-eu", config=dict(run.config, ssl_verify=True),
                 env={"REQUESTS_CA_BUNDLE": None, variable: standin.ca_file})
    assert result.code == 1, result
    assert ("Connection Error: %s: certificate verify failed: " % standin.cluster) in result.out
    assert [r["service"] for r in standin.requests()] == ["controller"]


class InProcess:
    """The lookup run in this process, where the candidates can be replaced."""

    def __init__(self, standin, tmp_path, monkeypatch):
        self.standin = standin
        self.machine = Machine(tmp_path / "root")
        self.plugin_dir = tmp_path / "plugin"
        self.plugin_dir.mkdir()
        with open(self.plugin_dir / "config.json", "w") as f:
            json.dump(standin.plugin_settings(), f)
        for variable in trust_store.VARIABLES:
            monkeypatch.delenv(variable, raising=False)
        monkeypatch.setattr(trust_store, "CANDIDATES",
                            tuple(self.machine.path(p) for p in trust_store.CANDIDATES))
        self.out = io.StringIO()

    def __call__(self, *args):
        shell = tarnix.ClientShell(str(self.plugin_dir), self.standin.token,
                                   self.standin.account, self.standin.group, ",".join(args),
                                   stdout=self.out, stderr=io.StringIO())
        shell.app()


@pytest.fixture
def in_process(standin, tmp_path, monkeypatch):
    return InProcess(standin, tmp_path, monkeypatch)


@pytest.mark.parametrize("path", [DEBIAN, ALPINE, SSL_CERTS])
def test_distributions_store_checks_the_controller(in_process, standin, path):
    real = in_process.machine.path(path)
    if path in HASHED_DIRECTORIES:
        hashed_directory(real, standin.ca_file)
    else:
        os.makedirs(os.path.dirname(real))
        shutil.copy(standin.ca_file, real)
    in_process("cluster-show", "corvane-eu")
    assert in_process.out.getvalue().startswith("200\n{"), in_process.out.getvalue()
    assert [r["service"] for r in standin.requests()] == ["controller", "cluster"]


def test_no_trust_store_ends_the_lookup_before_anything_is_sent(in_process, standin):
    # The distributions' places exist, but hold nothing a store is made of.
    for path in (DEBIAN, ALPINE):
        in_process.machine.lay(path, "empty")
    in_process.machine.lay(SSL_CERTS, "unhashed dir")
    with pytest.raises(CorvaneException) as raised:
        in_process("cluster-show", "corvane-eu")
    # The kind the bridge ends with FAILED, as every failed lookup.
    assert type(raised.value).__name__ == "CorvaneException"
    assert str(raised.value) == (
        "Cannot check the certificate of the resource controller at %s: no trust store was"
        " found; set SSL_CERT_FILE (or REQUESTS_CA_BUNDLE) to a file of trusted CA"
        " certificates." % standin.controller)
    assert in_process.out.getvalue() == ""
    assert standin.requests() == []
