"""The host configuration around a run: repair, fatal errors, locale,
colours, and the files a run leaves behind."""

import json
import os
import re
import stat

import pytest

from conftest import BANNER, FAILED_SCRIPT, SOURCE_DIR, files_under


def damaged_copies(host):
    return sorted(name for name in os.listdir(host.config_dir)
                  if name.startswith("config.json.damaged-"))


def test_damaged_core_file_is_kept_before_it_is_repaired(host):
    damaged = b'{"IAMToken": "Bearer standin-token", '
    with open(host.core_file, "wb") as f:
        f.write(damaged)
    result = host.run("user-list", "corvane-eu")
    # The repaired file holds the defaults: nobody is logged in any more...
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    core = host.read_core()
    assert core["IAMToken"] == ""
    assert core["Account"]["GUID"] == ""
    # ...but what the user had is kept beside it, and they are told where.
    [copy] = damaged_copies(host)
    assert re.fullmatch(r"config\.json\.damaged-\d{8}T\d{6}Z", copy), copy
    kept = os.path.join(host.config_dir, copy)
    with open(kept, "rb") as f:
        assert f.read() == damaged
    assert stat.S_IMODE(os.stat(kept).st_mode) == 0o600
    notice, rest = result.err.split("\n", 1)
    assert kept in notice
    assert rest == "Can not authenticate user, please re-login using 'nb login'\n"


# Refused unread, not read whole first: even a file that would decode is no
# configuration the host wrote.
@pytest.mark.parametrize("valid_json", [False, True], ids=["NUL bytes", "padded JSON"])
def test_a_core_file_over_64_mib_stops_the_command_unread(host, valid_json):
    size = 64 * 1024 * 1024 + 1
    text = json.dumps(host.read_core()).encode() if valid_json else b""
    with open(host.core_file, "wb") as f:
        f.write(text)
        f.write((b" " if valid_json else b"\0") * (size - len(text)))
    before = os.stat(host.core_file)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.out) == (2, ""), result
    assert result.err == "configuration error: read %s: larger than 64 MiB\n" % host.core_file
    after = os.stat(host.core_file)
    assert (after.st_size, after.st_mtime_ns) == (before.st_size, before.st_mtime_ns)
    assert damaged_copies(host) == []


def test_an_empty_core_file_is_repaired_without_a_copy(host):
    open(host.core_file, "w").close()
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == "Can not authenticate user, please re-login using 'nb login'\n"
    assert damaged_copies(host) == []


@pytest.mark.skipif(os.geteuid() != 0, reason="handing a file to another user needs root")
def test_a_repair_by_root_leaves_the_file_to_its_owner(host):
    with open(host.core_file, "w") as f:
        f.write("{")
    os.chown(host.core_file, 65534, 65534)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0, result
    info = os.stat(host.core_file)
    assert (info.st_uid, info.st_gid) == (65534, 65534)
    assert host.read_core()["IAMToken"] == ""
    # The kept copy is the owner's to read too.
    [copy] = damaged_copies(host)
    info = os.stat(os.path.join(host.config_dir, copy))
    assert (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)) == (65534, 65534, 0o600)


# Values the host's own reader takes: a lone surrogate escape (read as
# U+FFFD), a number beyond the float range and -0 in keys the record does not know.
def test_values_the_host_accepts_leave_the_login_alone(host):
    core = host.read_core()
    text = json.dumps(core)[:-1]
    text += ', "Account2": {"Name": "a\\ud800b"}, "Huge": 1e400, "Zero": -0}'
    text = text.replace('"Demo account"', '"Demo \\udc00account"')
    with open(host.core_file, "w") as f:
        f.write(text)
    result = host.run("database-list", "corvane-eu")
    assert result.status == 0, result
    assert result.out.endswith("OK\n")
    with open(host.core_file) as f:
        assert f.read() == text
    assert damaged_copies(host) == []


# What the host refuses: a NUL after the document, a \u escape cut short (it
# once took the closing quote along).
@pytest.mark.parametrize("damage", [
    lambda good: good + b"\0trailing",
    lambda good: good.replace(b'"Demo account"', b'"Demo \\ud8""account"'),
], ids=["nul after the document", "short unicode escape"])
def test_what_the_host_refuses_makes_the_file_damaged(host, damage):
    with open(host.core_file, "rb") as f:
        good = f.read()
    damaged = damage(good)
    assert damaged != good
    with open(host.core_file, "wb") as f:
        f.write(damaged)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0, result
    assert host.read_core()["IAMToken"] == ""
    [copy] = damaged_copies(host)
    with open(os.path.join(host.config_dir, copy), "rb") as f:
        assert f.read() == damaged


def test_directory_in_place_of_the_core_file_is_fatal(host):
    os.remove(host.core_file)
    os.mkdir(host.core_file)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 2
    assert result.out == ""
    assert result.err.startswith("configuration error: ")
    assert result.err.endswith("\n") and result.err.count("\n") == 1


def make_fifo(path):
    os.mkfifo(path)


def make_device(path):
    if os.geteuid() != 0:
        pytest.skip("making a device needs root")
    os.mknod(path, 0o600 | stat.S_IFCHR, os.makedev(1, 3))  # like /dev/null


# A FIFO, a device or a directory is never written through nor waited on.
@pytest.mark.parametrize("make", [make_fifo, make_device, os.mkdir])
@pytest.mark.parametrize("through_link", [False, True], ids=["file", "link"])
def test_only_a_regular_core_file_is_read(host, make, through_link):
    os.remove(host.core_file)
    special = os.path.join(host.root, "special") if through_link else host.core_file
    make(special)
    if through_link:
        os.symlink(special, host.core_file)
    before = os.lstat(special)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 2, result
    assert result.out == ""
    assert result.err == "configuration error: read %s: not a regular file\n" % host.core_file
    after = os.lstat(special)
    assert (after.st_mode, after.st_ino) == (before.st_mode, before.st_ino)
    assert damaged_copies(host) == []


def test_locale_translates_failed(host):
    core = host.read_core()
    core["Locale"] = "de_DE"
    host.write_core(core)
    result = host.run("user-list", "no-such-db")
    assert result.out == BANNER + "FEHLGESCHLAGEN\n\b\n\n"


def test_colour_forced_into_a_pipe(host):
    result = host.run("database-list", "corvane-eu", env={"NIMBRA_COLOR": "true"})
    assert result.status == 0, result
    assert result.out.endswith("\n\x1b[1;32mOK\x1b[0m\n")
    plain = host.run("database-list", "corvane-eu")
    assert plain.out.endswith("}\nOK\n")
    assert "\x1b" not in plain.out


def test_a_bundle_with_the_same_bytes_is_not_rewritten(host):
    cert = os.path.join(host.plugin_dir, "cert.pem")
    assert host.run("database-list", "corvane-eu").status == 0
    first = os.stat(cert)
    os.utime(cert, ns=(first.st_atime_ns, first.st_mtime_ns - 10**9))
    marked = os.stat(cert)
    assert host.run("database-list", "corvane-eu").status == 0
    second = os.stat(cert)
    assert (second.st_ino, second.st_mtime_ns) == (marked.st_ino, marked.st_mtime_ns)


def test_files_a_run_leaves_behind(host):
    result = host.run("database-list", "corvane-eu")
    assert result.status == 0, result
    with open(os.path.join(host.plugin_dir, "cert.pem"), "rb") as f:
        written = f.read()
    with open(os.path.join(SOURCE_DIR, "src", "corvane", "cert.pem"), "rb") as f:
        carried = f.read()
    assert len(written) == 3034
    assert written == carried
    # The plug-in's settings are the user's: read, never written.
    with open(host.settings_file) as f:
        assert json.load(f)["ssl_verify"] is False
    assert files_under(host.config_dir) == [
        "config.json", "plugins/", "plugins/corvane-cli/", "plugins/corvane-cli/cert.pem",
        "plugins/corvane-cli/config.json", "tmp/"]
    assert files_under(host.work) == []
