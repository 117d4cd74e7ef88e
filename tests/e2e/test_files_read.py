"""The files a run reads and writes that another account may have put there or
changed: each is read only when it is a regular file of a sensible size,
never waited on, never followed through another account's link, and a trust
store that others may change is refused."""

import os
import stat
import time

import pytest

from conftest import BANNER, FAILED_SCRIPT, closed_port

# Accounts of nobody on this machine, for files of "another user".
OWNER, THIRD = 40001, 40002
SETTINGS_CAP = 1 << 20
STORE_CAP = 16 << 20
needs_root = pytest.mark.skipif(os.geteuid() != 0,
                                reason="files of other accounts can only be made by root")


def fifo(path):
    os.mkfifo(path)


def directory(path):
    os.mkdir(path)


def dev_zero_link(path):
    os.symlink("/dev/zero", path)


def padded(size):
    """A valid JSON object of `size` bytes: the size alone is wrong with it."""
    def make(path):
        with open(path, "wb") as f:
            f.write(b"{}" + b" " * (size - 2))
    return make


def unreadable(path):
    with open(path, "w") as f:
        f.write("{}")
    os.chmod(path, 0)


def without_file_access(host, env=None):
    """How `host` runs the program so that file modes bind it, root included."""
    def run(*args):
        if os.geteuid() != 0:
            return host.run(*args, env=env)
        saved = host.cli
        host.cli = "setpriv"
        try:
            return host.run("--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search",
                            saved, *args, env=env)
        finally:
            host.cli = saved
    return run


SPECIAL = [
    ("a FIFO", fifo, "not a regular file"),
    ("a directory", directory, "not a regular file"),
    ("a link to /dev/zero", dev_zero_link, "not a regular file"),
]


# ------------------------------------------------------------ plug-in settings

@pytest.mark.parametrize("make, reason", [(m, r) for _, m, r in SPECIAL] + [
    (padded(SETTINGS_CAP + 1), "larger than 1 MiB"),
    (unreadable, "permission denied"),
], ids=[name for name, _, _ in SPECIAL] + ["too large", "unreadable"])
def test_settings_that_cannot_be_read_are_refused_not_defaulted(host, standin, make, reason):
    os.remove(host.settings_file)
    make(host.settings_file)
    started = time.monotonic()
    result = without_file_access(host)("user-list", "corvane-eu")
    assert time.monotonic() - started < 20
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == "Cannot read the settings file %s: %s\n" % (host.settings_file,
                                                                     reason), result
    assert standin.requests() == []


def test_settings_at_the_cap_are_read(host, standin):
    padded(SETTINGS_CAP)(host.settings_file)
    result = host.run("user-list", "corvane-eu")
    # Defaults: the production controller, which this machine cannot reach.
    assert "Cannot read the settings file" not in result.err, result


# ------------------------------------------------------------------ trust store

def foreign(mode):
    def make(path, ca_file):
        with open(ca_file, "rb") as f, open(path, "wb") as g:
            g.write(f.read())
        os.chown(path, OWNER, OWNER)
        os.chmod(path, mode)
    return make


def own(mode):
    def make(path, ca_file):
        with open(ca_file, "rb") as f, open(path, "wb") as g:
            g.write(f.read())
        os.chmod(path, mode)
    return make


def special_store(make):
    return lambda path, ca_file: make(path)


def oversize_store(path, ca_file):
    with open(ca_file, "rb") as f, open(path, "wb") as g:
        g.write(f.read())
        g.truncate(STORE_CAP + 1)


STORES = [
    ("world-writable of another user", needs_root(foreign(0o666)),
     "which others can write"),
    ("another user's, writable by its group", needs_root(foreign(0o664)),
     "which others can write"),
    ("own, world-writable", own(0o646), "which others can write"),
    ("a FIFO", special_store(fifo), "which is not a regular file or directory"),
    ("a link to /dev/zero", special_store(dev_zero_link),
     "which is not a regular file or directory"),
    ("over 16 MiB", oversize_store, "which is larger than 16 MiB"),
]


@pytest.mark.parametrize("variable", ["REQUESTS_CA_BUNDLE", "SSL_CERT_FILE"])
@pytest.mark.parametrize("make, reason", [(m, r) for _, m, r in STORES],
                         ids=[name for name, _, _ in STORES])
def test_a_trust_store_others_control_is_refused(host, standin, tmp_path, variable, make,
                                                 reason):
    store = str(tmp_path / "store.pem")
    make(store, standin.ca_file)
    env = {"REQUESTS_CA_BUNDLE": None, variable: store}
    started = time.monotonic()
    result = host.run("user-list", "corvane-eu", env=env)
    assert time.monotonic() - started < 20
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == (
        "Cannot check the certificate of the resource controller at %s: %s names %s, %s; set"
        " it to a file of trusted CA certificates.\n" % (standin.controller, variable, store,
                                                         reason)), result
    assert standin.requests() == []

    # The token service of a renewal is checked against the same store.
    host.log_in(-60)
    result = host.run("user-list", "corvane-eu",
                      env=dict(env, IAM_ENDPOINT="https://127.0.0.1:%d" % closed_port()))
    line = result.err.splitlines()[0]
    assert line.startswith("The expired login could not be renewed: "), result
    assert line.endswith(": %s names %s, %s; set it to a file of trusted CA certificates"
                         % (variable, store, reason)), result


def test_a_trust_store_of_root_or_ones_own_is_used(host, standin, tmp_path):
    store = str(tmp_path / "store.pem")
    own(0o640)(store, standin.ca_file)
    result = host.run("user-list", "corvane-eu", env={"REQUESTS_CA_BUNDLE": store})
    assert result.status == 0 and result.out.endswith("\nOK\n"), result


# ------------------------------------------------- links of another account

def victim(tmp_path, name="secret"):
    """A 0600 file of a third account, with what it held and its status."""
    folder = tmp_path / ("third-%s" % name)
    folder.mkdir()
    path = folder / name
    path.write_bytes(b"the third account's own bytes\n")
    os.chown(path, THIRD, THIRD)
    os.chmod(path, 0o600)
    os.chown(folder, THIRD, THIRD)
    return str(path)


def unchanged(path, before):
    info = os.lstat(path)
    with open(path, "rb") as f:
        return (f.read(), info.st_ino, info.st_uid, stat.S_IMODE(info.st_mode)) == before


def status_of(path):
    info = os.lstat(path)
    with open(path, "rb") as f:
        return (f.read(), info.st_ino, info.st_uid, stat.S_IMODE(info.st_mode))


def hand_over(host):
    """Gives the whole configuration tree to OWNER, as if it were their home."""
    for dirpath, dirnames, filenames in os.walk(host.home):
        for name in [dirpath] + [os.path.join(dirpath, n) for n in dirnames + filenames]:
            os.lchown(name, OWNER, OWNER)


def plant(host, where, target):
    os.remove(where) if os.path.lexists(where) else None
    os.symlink(target, where)
    os.lchown(where, OWNER, OWNER)


@needs_root
@pytest.mark.parametrize("which", ["core", "settings", "cert"])
def test_a_root_run_follows_no_link_of_another_user(host, standin, tmp_path, which):
    where = {"core": host.core_file, "settings": host.settings_file,
             "cert": os.path.join(host.plugin_dir, "cert.pem")}[which]
    target = victim(tmp_path)
    before = status_of(target)
    hand_over(host)
    plant(host, where, target)
    result = host.run("user-list", "corvane-eu")
    assert unchanged(target, before)
    lines = result.err.splitlines()
    assert len(lines) == 1 and where in lines[0], result
    assert "symbolic link of another user" in lines[0], result
    assert standin.requests() == []


@needs_root
def test_a_root_run_follows_no_linked_folder_of_another_user(host, standin, tmp_path):
    target = victim(tmp_path, "plugin")
    before = status_of(target)
    folder = os.path.dirname(target)
    hand_over(host)
    for name in os.listdir(host.plugin_dir):
        os.remove(os.path.join(host.plugin_dir, name))
    os.rmdir(host.plugin_dir)
    plant(host, host.plugin_dir, folder)
    result = host.run("user-list", "corvane-eu")
    assert unchanged(target, before)
    assert os.listdir(folder) == ["plugin"], os.listdir(folder)
    lines = result.err.splitlines()
    assert len(lines) == 1 and host.plugin_dir in lines[0], result


@needs_root
def test_a_root_run_follows_a_link_to_the_link_owners_file(host, standin, tmp_path):
    hand_over(host)
    kept = os.path.join(host.root, "core-kept.json")
    os.rename(host.core_file, kept)
    os.chown(kept, OWNER, OWNER)
    plant(host, host.core_file, kept)
    host.log_in(-60)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, ""), result
    assert result.out.endswith("\nOK\n"), result
    assert os.path.islink(host.core_file)
    assert os.stat(kept).st_uid == OWNER
