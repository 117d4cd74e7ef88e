"""A login that has expired, or expires within a minute, is renewed before the
command runs and saved; a renewal that fails leaves the login as it was and
the command goes on to ask for a new login; a valid login is never renewed."""

import base64
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from urllib.parse import parse_qs

import pytest

from conftest import AUTH_FAILED, BANNER, FAILED_SCRIPT, Host, closed_port
from hostile_server import HostileServer, http_answer

PREFIX = "The expired login could not be renewed: "


class Ending(str):
    """A reason known by its end: it starts with the request's method and URL."""


REFUSED = {"errorCode": "NBNIM0407E", "errorMessage": "Provided refresh token is invalid"}


def sent_tokens(standin):
    """The tokens the controller and the cluster endpoint received, in order."""
    found = []
    for r in standin.requests():
        headers = {k.lower(): v for k, v in r["headers"].items()}
        if r["service"] == "controller":
            found.append(headers.get("authorization"))
        elif r["service"] == "cluster":
            found.append("Bearer " + headers.get("x-auth-token", ""))
    return found


@pytest.mark.parametrize("expires_in", [-60, 30], ids=["expired", "expires within a minute"])
def test_login_is_renewed_saved_and_used(host, standin, expires_in):
    os.chmod(host.core_file, 0o640)
    old_token, old_refresh = host.log_in(expires_in)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, ""), result
    assert result.out.startswith(BANNER) and result.out.endswith("OK\n"), result

    core = host.read_core()
    assert core["IAMToken"].startswith("Bearer ") and core["IAMToken"] != old_token
    assert core["IAMRefreshToken"] not in ("", old_refresh)
    assert stat.S_IMODE(os.stat(host.core_file).st_mode) == 0o640
    [token_request] = standin.token_requests()
    assert token_request["method"] == "POST" and token_request["path"] == "/identity/token"
    assert parse_qs(token_request["body"]) == {
        "grant_type": ["refresh_token"], "refresh_token": [old_refresh],
        "response_type": ["cloud_iam"]}
    assert sent_tokens(standin) == [core["IAMToken"]] * 2

    # The saved login is valid for an hour: the next command does not renew it.
    assert host.run("user-list", "corvane-eu").out.endswith("OK\n")
    assert len(standin.token_requests()) == 1


def refuse(host, standin, status):
    standin.override(path="/identity/token", service="iam", status=status, json=REFUSED)


# How the token service fails, and the reason the user is given.
FAILURES = [
    ("refused", lambda host, standin: refuse(host, standin, 400),
     "Invalid token: Provided refresh token is invalid"),
    ("unauthorised", lambda host, standin: refuse(host, standin, 401),
     "Invalid token: Provided refresh token is invalid"),
    ("not JSON", lambda host, standin: standin.override(
        path="/identity/token", service="iam", status=500, body="<html>down</html>"),
     "Error response from server. Status code: 500; message: <html>down</html>"),
    ("unreachable", lambda host, standin: host.write_core(
        dict(host.read_core(), IAMEndpoint="http://127.0.0.1:%d" % closed_port())), None),
    # Read whole and saved, it took gigabytes; capped, it is refused as it arrives.
    ("answer over 1 MiB", lambda host, standin: standin.override(
        path="/identity/token", service="iam", status=200,
        json={"access_token": "a" * (1 << 20), "refresh_token": "r", "token_type": "Bearer"}),
     Ending(": the answer is larger than 1048576 bytes")),
    # Saved, the line break broke the header of every later command.
    ("line break in the token type", lambda host, standin: standin.override(
        path="/identity/token", service="iam", status=200,
        json={"access_token": "new.a", "refresh_token": "new.r",
              "token_type": "Bearer\r\nX-Evil: 1"}),
     "the token service answered without a usable access token"),
]


@pytest.mark.parametrize("setup, reason", [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_failed_renewal_keeps_the_login_and_runs_the_command(host, standin, setup, reason):
    old_token, old_refresh = host.log_in(-60)
    setup(host, standin)
    with open(host.core_file, "rb") as f:
        before = f.read()
    result = host.run("user-list", "corvane-eu")

    first, rest = result.err.split("\n", 1)
    assert first.startswith(PREFIX), result
    if isinstance(reason, Ending):
        assert first.endswith(reason), result
    elif reason is not None:
        assert first == PREFIX + reason
    # The command still ran with the old token, which the controller refused.
    assert rest == AUTH_FAILED, result
    assert result.out == BANNER + FAILED_SCRIPT
    assert sent_tokens(standin) == [old_token]
    with open(host.core_file, "rb") as f:
        assert f.read() == before
    for secret in (old_token.split(" ")[1], old_refresh):
        assert secret not in result.out + result.err


@contextmanager
def stalled_token_service(host):
    """A token service that takes connections and never answers, made the
    host configuration's; yields its socket and the configuration's bytes."""
    with socket.socket() as stalled:
        stalled.bind(("127.0.0.1", 0))
        stalled.listen(1)
        host.write_core(dict(host.read_core(),
                             IAMEndpoint="http://127.0.0.1:%d" % stalled.getsockname()[1]))
        with open(host.core_file, "rb") as f:
            yield stalled, f.read()


def test_banner_comes_before_the_renewal_and_survives_an_interrupt(host, standin):
    """The banner is out before the token request: on a shared stream it
    precedes the renewal line, and an interrupt during a stalled renewal
    leaves it shown and the login untouched."""
    host.log_in(-60)
    host.write_core(dict(host.read_core(), IAMEndpoint="http://127.0.0.1:%d" % closed_port()))
    with open(host.core_file, "rb") as f:
        before = f.read()
    shared = subprocess.run([host.cli, "user-list", "corvane-eu"], env=host.env(), cwd=host.work,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    lines = shared.stdout.decode().split("\n")
    assert lines[0] + "\n" == BANNER
    assert lines[1].startswith("The expired login could not be renewed: "), lines

    with stalled_token_service(host) as (stalled, before):
        proc = subprocess.Popen([host.cli, "user-list", "corvane-eu"], env=host.env(),
                                cwd=host.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        connection, _ = stalled.accept()
        with connection:
            time.sleep(0.3)
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=30)
    assert (proc.returncode, out.decode(), err.decode()) == (130, BANNER, "Interrupted.\n")
    with open(host.core_file, "rb") as f:
        assert f.read() == before
    assert os.listdir(os.path.dirname(host.core_file)).count("config.json") == 1
    assert not [n for n in os.listdir(os.path.dirname(host.core_file)) if ".tmp" in n]


def test_output_that_cannot_be_written_renews_nothing(host, standin):
    host.log_in(-60)
    with open(host.core_file, "rb") as f:
        before = f.read()
    with open("/dev/full", "w") as full:
        proc = subprocess.run([host.cli, "user-list", "corvane-eu"], env=host.env(),
                              cwd=host.work, stdout=full, stderr=subprocess.PIPE, timeout=120)
    assert (proc.returncode, proc.stderr.decode()) == (
        1, "Cannot write the output: No space left on device\n")
    assert standin.token_requests() == []
    with open(host.core_file, "rb") as f:
        assert f.read() == before


def drop_refresh_token(host):
    core = host.read_core()
    del core["IAMRefreshToken"]
    host.write_core(core)


# Logins that are used as they are; the token service is never asked.
NOT_RENEWED = [
    ("valid for an hour", 3600, None, "user-list", "OK\n"),
    ("expired without a refresh token", -60, drop_refresh_token, "user-list", FAILED_SCRIPT),
    ("metadata request", -60, None, "SendMetadata", "}"),
    ("argument with a comma", -60, None, "user-create", FAILED_SCRIPT),
]


@pytest.mark.parametrize("expires_in, setup, command, ends", [c[1:] for c in NOT_RENEWED],
                         ids=[c[0] for c in NOT_RENEWED])
def test_login_is_not_renewed(host, standin, expires_in, setup, command, ends):
    host.log_in(expires_in)
    if setup is not None:
        setup(host)
    with open(host.core_file, "rb") as f:
        before = f.read()
    args = {"user-list": ["corvane-eu"], "SendMetadata": [],
            "user-create": ["corvane-eu", "admin.x", "pass,word"]}[command]
    result = host.run(command, *args)
    assert result.out.endswith(ends), result
    assert "renewed" not in result.err
    assert standin.token_requests() == []
    with open(host.core_file, "rb") as f:
        assert f.read() == before


def run_together(host, count):
    """Starts `count` commands at once; their (status, out, err) once all ended."""
    procs = [subprocess.Popen([host.cli, "user-list", "corvane-eu"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, **host.spawn_options())
             for _ in range(count)]
    results = []
    for proc in procs:
        out, err = proc.communicate(timeout=120)
        results.append((proc.returncode, out.decode(), err.decode()))
    return results


def test_commands_started_together_renew_the_login_once(host, standin):
    """With a refresh token good for one use, commands started together on
    an expired login each run with a valid token: one renews it, the others
    wait for it and use the login it saved."""
    old_token, old_refresh = host.log_in(-60)
    # Each answer is held back, so that all five are in their renewal at once.
    standin.delay_tokens(0.5)
    results = run_together(host, 5)
    for status, out, err in results:
        assert (status, err) == (0, ""), results
        assert out.startswith(BANNER) and out.endswith("OK\n"), results

    assert len(standin.token_requests()) == 1
    core = host.read_core()
    assert core["IAMToken"] != old_token and core["IAMRefreshToken"] != old_refresh
    assert sent_tokens(standin) == [core["IAMToken"]] * 10
    # The saved pair is the one the token service issued last: it renews.
    assert standin.refresh(core["IAMRefreshToken"])
    assert not [n for n in os.listdir(host.config_dir) if ".tmp" in n]


def answer_after(stalled, reply, meanwhile):
    """Accepts one request on `stalled`, runs `meanwhile`, then sends `reply` (JSON)."""
    connection, _ = stalled.accept()
    with connection:
        received = b""
        while b"\r\n\r\n" not in received:
            received += connection.recv(65536)
        meanwhile()
        body = json.dumps(reply).encode()
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


def test_renewal_keeps_what_the_host_changed_meanwhile(host, standin):
    """A renewal changes the two token keys of the file as it is when the
    answer comes: another group chosen and a key of the host's own, written
    while the token request was on its way, are kept."""
    host.log_in(-60)
    new_login = standin.login(3600)
    with socket.socket() as stalled:
        stalled.bind(("127.0.0.1", 0))
        stalled.listen(1)
        host.write_core(dict(host.read_core(),
                             IAMEndpoint="http://127.0.0.1:%d" % stalled.getsockname()[1]))
        proc = subprocess.Popen([host.cli, "user-list", "corvane-eu"], env=host.env(),
                                cwd=host.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        changed = dict(host.read_core(), HostOnly={"kept": [1, 2]},
                       ResourceGroup=dict(host.read_core()["ResourceGroup"], Name="renamed"))
        answer_after(stalled, new_login, lambda: host.write_core(changed))
        out, err = proc.communicate(timeout=120)
    assert (proc.returncode, err.decode()) == (0, ""), out
    assert out.decode().endswith("OK\n")
    expected = dict(changed, IAMToken="Bearer " + new_login["access_token"],
                    IAMRefreshToken=new_login["refresh_token"])
    assert host.read_core() == expected


def test_a_stalled_token_service_is_given_up_after_30_seconds(host, standin):
    """A token service that takes the request and never answers holds the
    command 30 seconds at most; then the renewal fails with its line and the
    command goes on with the old login."""
    old_token, _ = host.log_in(-60)
    with stalled_token_service(host) as (_, before):
        started = time.monotonic()
        result = host.run("user-list", "corvane-eu")
        took = time.monotonic() - started
    # Not sooner than the deadline; the upper bound only tells it from no deadline.
    assert 29 <= took < 120, took
    first, rest = result.err.split("\n", 1)
    assert first.startswith(PREFIX) and "timed out" in first, result
    assert rest == AUTH_FAILED and result.out == BANNER + FAILED_SCRIPT
    assert sent_tokens(standin) == [old_token]
    with open(host.core_file, "rb") as f:
        assert f.read() == before


@pytest.mark.parametrize("no_proxy", [None, "127.0.0.0/8"], ids=["loopback", "NO_PROXY block"])
def test_token_request_to_a_loopback_address_goes_direct(host, standin, no_proxy):
    """A proxy never sees a request to a loopback address: it would carry the
    refresh token to another machine, which cannot reach this one's anyway."""
    proxy = HostileServer(os.path.dirname(standin.ca_file), tls=False)
    proxy.answer(http_answer(403))
    host.log_in(-60)
    new_login = standin.login(3600)
    env = {"HTTP_PROXY": "http://" + proxy.address, "HTTPS_PROXY": "http://" + proxy.address}
    if no_proxy is not None:
        env["NO_PROXY"] = no_proxy
    try:
        with socket.socket() as token_service:
            token_service.bind(("127.0.0.2", 0))
            token_service.listen(1)
            token_service.settimeout(30)
            host.write_core(dict(host.read_core(), IAMEndpoint="http://127.0.0.2:%d"
                                 % token_service.getsockname()[1]))
            proc = subprocess.Popen([host.cli, "user-list", "corvane-eu"], env=host.env(env),
                                    cwd=host.work, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            try:
                answer_after(token_service, new_login, lambda: None)
            finally:
                out, err = proc.communicate(timeout=120)
    finally:
        proxy.stop()
    assert proxy.request_lines == []
    assert (proc.returncode, err.decode()) == (0, ""), out
    assert out.decode().endswith("OK\n")
    assert host.read_core()["IAMToken"] == "Bearer " + new_login["access_token"]


def test_a_lock_held_for_good_is_waited_for_only_so_long(host, standin):
    """A renewal waits for another command's renewal (its 30 seconds and a
    margin), not for a holder that is stopped or hung: then it fails with its
    line naming the lock file, and nothing changes."""
    host.log_in(-60)
    lock = host.core_file + ".lock"
    holder = subprocess.Popen(
        [sys.executable, "-c", "import fcntl, sys, time\n"
         "f = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_EX)\nprint(flush=True)\n"
         "time.sleep(600)", lock], stdout=subprocess.PIPE)
    try:
        holder.stdout.readline()
        with open(host.core_file, "rb") as f:
            before = f.read()
        started = time.monotonic()
        result = host.run("user-list", "corvane-eu")
        took = time.monotonic() - started
    finally:
        holder.kill()
        holder.wait()
    # Not sooner than the renewal's own deadline; the upper bound only tells it from no limit.
    assert 30 <= took < 110, took
    first, rest = result.err.split("\n", 1)
    assert first.startswith(PREFIX) and lock in first, result
    assert rest == AUTH_FAILED and result.out == BANNER + FAILED_SCRIPT
    assert standin.token_requests() == []
    with open(host.core_file, "rb") as f:
        assert f.read() == before


class UserHost(Host):
    """A host configuration of an ordinary account (uid 65534), whose commands
    run as that account."""

    def spawn_options(self, env=None):
        def become_the_user():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        # The stand-in's own CA file lies in root's folder.
        env = dict(env or {}, REQUESTS_CA_BUNDLE=os.path.join(self.root, "ca.pem"))
        return dict(super().spawn_options(env), preexec_fn=become_the_user)


@pytest.fixture
def user_host(standin):
    if os.geteuid() != 0:
        pytest.skip("running as another account needs root")
    standin.reset()
    root = tempfile.mkdtemp()
    try:
        os.chmod(root, 0o755)
        host = UserHost(root, standin)
        shutil.copy(standin.ca_file, os.path.join(root, "ca.pem"))
        yield host
    finally:
        shutil.rmtree(root)


def hand_to_the_user(host):
    for dirpath, dirnames, filenames in os.walk(host.root):
        for name in [dirpath] + [os.path.join(dirpath, n) for n in dirnames + filenames]:
            os.chown(name, 65534, 65534)


@pytest.mark.parametrize("mode", [0o644, 0o600], ids=["readable", "unreadable"])
def test_a_lock_file_left_by_a_run_under_sudo(user_host, standin, mode):
    """Root's lock file locks as well when the user may read it; when not,
    the renewal fails with a line saying what to do, and spends no refresh
    token unlocked."""
    host = user_host
    old_token, old_refresh = host.log_in(-60)
    hand_to_the_user(host)
    lock = host.core_file + ".lock"
    with open(lock, "w"):
        pass
    os.chmod(lock, mode)
    standin.delay_tokens(0.5)
    results = run_together(host, 3)
    if mode == 0o644:
        assert all((status, err) == (0, "") and out.endswith("OK\n")
                   for status, out, err in results), results
        assert len(standin.token_requests()) == 1
        return
    for status, out, err in results:
        first, rest = err.split("\n", 1)
        assert first.startswith(PREFIX) and lock in first and "remove" in first, results
        assert (status, rest, out) == (0, AUTH_FAILED, BANNER + FAILED_SCRIPT)
    assert standin.token_requests() == []
    assert (host.read_core()["IAMToken"], host.read_core()["IAMRefreshToken"]) == (
        old_token, old_refresh)


def jwt(claims):
    """An unsigned access token carrying `claims`."""
    def part(value):
        return base64.urlsafe_b64encode(json.dumps(value).encode()).rstrip(b"=").decode()
    return "%s.%s.x" % (part({"alg": "none"}), part(claims))


def claims(token):
    payload = token.split(" ", 1)[1].split(".")[1]
    return json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))


# Temporary files a killed save left beside the core file: how each is made
# (given the host, the stand-in's new login and the file's path), whether the
# next renewal takes its pair, and whether it stays once that renewal is over
# (it was written two minutes before).
def newer_pair(host, login, path):
    return json.dumps(dict(host.read_core(), IAMToken="Bearer " + login["access_token"],
                           IAMRefreshToken=login["refresh_token"]), indent=2)


def other_login(host, login, path):
    token = claims("Bearer " + login["access_token"])
    return newer_pair(host, dict(login, access_token=jwt(dict(token, iam_id="IBMid-other"))), path)


def older_pair(host, login, path):
    token = claims(host.read_core()["IAMToken"])
    return newer_pair(host, dict(login, access_token=jwt(dict(token, exp=token["exp"] - 3600))),
                      path)


def cut_short(host, login, path):
    return newer_pair(host, login, path)[:-40]


def link(host, login, path):
    """A link at the name, to a file holding a newer pair: never followed."""
    target = os.path.join(host.root, "elsewhere.json")
    with open(target, "w") as f:
        f.write(newer_pair(host, login, path))
    os.symlink(target, path)


def foreign(host, login, path):
    if os.geteuid() != 0:
        pytest.skip("handing a file to another account needs root")
    with open(path, "w") as f:
        f.write(newer_pair(host, login, path))
    os.chown(path, 65534, 65534)


def planted(make):
    """A maker that writes the text `make` gives at the path."""
    def write(host, login, path):
        with open(path, "w") as f:
            f.write(make(host, login, path))
    return write


LEFTOVERS = [
    ("newer pair of the same login", planted(newer_pair), True, False),
    ("another login", planted(other_login), False, False),
    ("an older pair", planted(older_pair), False, False),
    ("cut short", planted(cut_short), False, False),
    ("another account's", foreign, False, True),
    ("a link", link, False, True),
]


@pytest.mark.parametrize("make, taken, stays", [c[1:] for c in LEFTOVERS],
                         ids=[c[0] for c in LEFTOVERS])
def test_a_killed_renewal_is_recovered_from_its_temporary_file(host, standin, make, taken,
                                                                stays):
    """A renewal killed after the token answer leaves the new pair only in
    its temporary file, its refresh token already spent: the next renewal
    takes that pair instead of asking with the spent one. Other leftovers
    of ours older than a minute go; nothing else is touched."""
    host.log_in(-60)
    login = standin.login(3600)
    leftover = os.path.join(host.config_dir, ".config.json.tmp-Ab12Cd")
    make(host, login, leftover)
    two_minutes_ago = time.time() - 120
    os.utime(leftover, (two_minutes_ago, two_minutes_ago), follow_symlinks=False)

    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, ""), result
    assert result.out.endswith("OK\n"), result
    assert (host.read_core()["IAMToken"] == "Bearer " + login["access_token"]) == taken
    assert len(standin.token_requests()) == (0 if taken else 1)
    assert os.path.lexists(leftover) == stays


def test_a_leftover_written_just_now_is_left_alone(host, standin):
    """Another process's save may be under way: a leftover younger than a
    minute that is not taken stays."""
    host.log_in(-60)
    leftover = os.path.join(host.config_dir, ".config.json.tmp-Xy34Zw")
    planted(other_login)(host, standin.login(3600), leftover)
    result = host.run("user-list", "corvane-eu")
    assert result.out.endswith("OK\n"), result
    assert os.path.exists(leftover)
