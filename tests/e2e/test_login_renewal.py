"""A login that has expired, or expires within a minute, is renewed before the
command runs and saved; a renewal that fails leaves the login as it was and
the command goes on to ask for a new login; a valid login is never renewed."""

import json
import os
import signal
import socket
import stat
import subprocess
import time
from contextlib import contextmanager
from urllib.parse import parse_qs

import pytest

from conftest import AUTH_FAILED, BANNER, FAILED_SCRIPT, closed_port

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
    procs = [subprocess.Popen([host.cli, "user-list", "corvane-eu"], env=host.env(),
                              cwd=host.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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
