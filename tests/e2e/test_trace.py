"""NIMBRA_TRACE (or the configuration's trace setting) shows every HTTP request
and answer of a command, on standard error or appended to a file, with every
credential hidden; a trace that cannot be written never stops the command."""

import json
import os
import resource
import signal
import stat
import subprocess
import time

import pytest

from conftest import BANNER, closed_port
from hostile_server import HostileServer, http_answer

HIDDEN = "[PRIVATE DATA HIDDEN]"
PASSWORD = "Pw-Secret-4711"


@pytest.fixture(scope="module")
def plain_server(standin):
    server = HostileServer(os.path.dirname(standin.ca_file), tls=False)
    yield server
    server.stop()


def secrets_of(host, *more):
    """The tokens of the stored login, the IAM client's credentials and `more`."""
    core = host.read_core()
    found = [core["IAMToken"].split(" ", 1)[1], core.get("IAMRefreshToken", ""),
             "bmI6bmI="] + list(more)
    return [s for s in found if s]


def assert_hidden(text, secrets):
    for secret in secrets:
        assert secret not in text, "the trace shows %r:\n%s" % (secret, text)


def test_trace_on_standard_error(host, standin):
    old = host.log_in(-60)
    result = host.run("user-create", "corvane-eu", "admin.carol", PASSWORD, "sales",
                      env={"NIMBRA_TRACE": "true"})
    assert result.out.startswith(BANNER) and result.out.endswith("OK\n"), result
    trace = result.err
    # The token request, the resource lookup and the command's own request.
    assert trace.count("\nREQUEST: [") == 3 and trace.count("\nRESPONSE: [") == 3, trace
    for shown in ("POST %s/identity/token\n" % standin.iam,
                  "refresh_token=%s" % HIDDEN, "\nHTTP 200 OK\n",
                  '"access_token":"%s"' % HIDDEN, '"refresh_token":"%s"' % HIDDEN,
                  "GET https://%s/v1/resource_instances?resource_group_id=standin-group\n"
                  % standin.controller,
                  "POST https://%s/api/v1/standin-account/clusters/cluster-eu-1/users\n"
                  % standin.cluster,
                  "\nHTTP/1.1 202 Accepted\n", '"password": "%s"' % HIDDEN,
                  "Authorization: %s\n" % HIDDEN, "x-auth-token: %s\n" % HIDDEN):
        assert shown in trace, "missing %r in:\n%s" % (shown, trace)
    assert_hidden(result.out + result.err,
                  secrets_of(host, PASSWORD, old[0].split(" ")[1], old[1]))


def test_trace_leaves_standard_output_as_it_is(host, standin):
    untraced = host.run("user-list", "corvane-eu")
    traced = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": "TRUE"})
    assert traced.out == untraced.out and untraced.err == ""
    assert traced.err.count("\nREQUEST: [") == 2


def test_trace_appended_to_a_file(host, standin, tmp_path):
    path = str(tmp_path / "trace.log")
    old = host.log_in(-60)
    standin.add_log("cluster-eu-1-0", "secret-content.log", content="log line only in the file\n")
    result = host.run("log-get", "corvane-eu", "cluster-eu-1-0", "secret-content.log",
                      env={"NIMBRA_TRACE": path})
    assert result.err == "", result
    assert "saved" in result.out
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
    with open(path) as f:
        trace = f.read()
    assert trace.count("\nREQUEST: [") == 3, trace
    assert "[file data of 26 bytes not shown]" in trace
    assert "log line only in the file" not in trace
    assert_hidden(trace, secrets_of(host, old[0].split(" ")[1], old[1]))

    # The configuration's setting works as the variable does; runs append.
    host.write_core(dict(host.read_core(), Trace=path))
    assert host.run("user-list", "corvane-eu").err == ""
    with open(path) as f:
        assert f.read().count("\nREQUEST: [") == 5


def test_variable_turns_a_configured_trace_off(host, standin, tmp_path):
    path = str(tmp_path / "trace.log")
    host.write_core(dict(host.read_core(), Trace=path))
    for value in ("false", "FALSE"):
        result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": value})
        assert result.err == "" and result.out.endswith("OK\n"), result
    assert not os.path.exists(path)
    host.write_core(dict(host.read_core(), Trace=""))
    assert host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": ""}).err == ""


def odd_path(tmp_path, kind):
    target = tmp_path / "target"
    target.write_text("kept\n")
    path = tmp_path / kind
    if kind == "link":
        os.symlink(target, path)
    elif kind == "directory":
        path.mkdir()
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "missing":
        path = tmp_path / "missing" / "trace.log"
    elif kind == "foreign":
        path.write_text("theirs\n")
        os.chown(path, 65534, 65534)
    return str(path)


ODD = [("link", "it is a symbolic link"), ("directory", "it is not a regular file"),
       ("fifo", "it is not a regular file"), ("missing", "no such file or directory"),
       ("foreign", "it belongs to another user")]


@pytest.mark.parametrize("kind, reason", ODD, ids=[o[0] for o in ODD])
def test_unusable_trace_path(host, standin, tmp_path, kind, reason):
    if kind == "foreign" and os.geteuid() != 0:
        pytest.skip("needs root to give a file to another user")
    path = odd_path(tmp_path, kind)
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": path})
    assert result.err == ("Cannot write the trace to %s: %s; the command runs without it.\n"
                          % (path, reason)), result
    assert result.out.endswith("OK\n")
    assert (tmp_path / "target").read_text() == "kept\n"


# Token answers that the token reader takes but a stricter JSON parser refuses.
ODD_TOKEN_ANSWERS = [
    ("lone surrogate escape",
     b'{"access_token":"fresh-access-\\ud800-token-7","refresh_token":"fresh-refresh-token-7",'
     b'"token_type":"Bearer"}'),
    ("raw 0xFF byte",
     b'{"access_token":"fresh-access-\xff-token-7","refresh_token":"fresh-refresh-token-7",'
     b'"token_type":"Bearer"}'),
]


@pytest.mark.parametrize("answer", [a[1] for a in ODD_TOKEN_ANSWERS],
                         ids=[a[0] for a in ODD_TOKEN_ANSWERS])
def test_new_tokens_of_an_odd_answer_stay_hidden(host, standin, plain_server, answer):
    host.log_in(-60)
    host.write_core(dict(host.read_core(), IAMEndpoint="http://" + plain_server.address))
    plain_server.answer(http_answer(200, answer, [("Content-Type", "application/json")]))
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": "true"})
    assert "POST http://%s/identity/token\n" % plain_server.address in result.err, result
    assert "could not be renewed" not in result.err, result
    assert "fresh-refresh-token-7" == host.read_core()["IAMRefreshToken"]
    for secret in ("fresh-access-", "-token-7", "fresh-refresh-token-7"):
        assert secret not in result.out + result.err, result


ODD_REFRESH = "abc+def/ghi=jkl~secret"

# Refusals of a renewal that repeat the refresh token in another form.
REPEATED_REFUSALS = [
    ("percent-encoded form", "text/plain",
     "bad request: grant_type=refresh_token&refresh_token=abc%2Bdef%2Fghi%3Djkl~secret",
     "abc%2Bdef%2Fghi%3Djkl~secret"),
    ("lower-case percent escapes", "text/plain", "got refresh_token=abc%2bdef%2fghi%3djkl~secret",
     "abc%2bdef%2fghi%3djkl~secret"),
    ("JSON-escaped in a text", "text/plain", 'echo: {"token": "abc+def\\/ghi=jkl~secret"}',
     "abc+def\\/ghi=jkl~secret"),
    ("Base64", "text/plain", "token YWJjK2RlZi9naGk9amtsfnNlY3JldA== refused",
     "YWJjK2RlZi9naGk9amtsfnNlY3JldA=="),
]


@pytest.mark.parametrize("trace", ["", "true"], ids=["untraced", "traced"])
@pytest.mark.parametrize("content_type, body, shown", [r[1:] for r in REPEATED_REFUSALS],
                         ids=[r[0] for r in REPEATED_REFUSALS])
def test_refused_renewal_repeating_the_token_in_any_form(host, standin, content_type, body, shown,
                                                         trace):
    host.log_in(-60)
    host.write_core(dict(host.read_core(), IAMRefreshToken=ODD_REFRESH))
    standin.override(path="/identity/token", service="iam", status=500, body=body,
                     headers={"Content-Type": content_type})
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": trace})
    assert "The expired login could not be renewed: " in result.err, result
    for secret in (ODD_REFRESH, shown):
        assert secret not in result.out + result.err, result


def test_password_repeated_escaped_by_the_cluster_endpoint(host, standin, tmp_path):
    password = 'Pw"back\\sl\tash-4711'
    standin.override(path="/api/v1/%s/clusters/cluster-eu-1/users" % standin.info["account"],
                     method="POST", status=400, headers={"Content-Type": "text/plain"},
                     body="too weak: " + json.dumps(password))
    path = str(tmp_path / "trace.log")
    result = host.run("user-create", "corvane-eu", "admin.carol", password,
                      env={"NIMBRA_TRACE": path})
    assert "400" in result.out + result.err, result
    with open(path) as f:
        trace = f.read()
    assert "too weak: \"%s\"\n" % HIDDEN in trace, trace
    for secret in (password, json.dumps(password)[1:-1]):
        assert secret not in trace, trace


def test_user_information_of_the_token_endpoint_is_hidden(host, standin):
    host.log_in(-60)
    endpoint = "http://client:S3cretPW@127.0.0.1:%d" % closed_port()
    result = host.run("user-list", "corvane-eu",
                      env={"NIMBRA_TRACE": "true", "IAM_ENDPOINT": endpoint})
    assert "\nNo answer: " in result.err, result
    assert "The expired login could not be renewed: " in result.err, result
    for secret in ("S3cretPW", "client:"):
        assert secret not in result.err, result


def test_a_password_is_hidden_in_dates_too(host, standin, tmp_path):
    # A valid password that every Date header of this month contains: a
    # secret of 8 characters is searched for in every text, dates included.
    password = time.strftime("%b %Y", time.gmtime())
    path = str(tmp_path / "trace.log")
    result = host.run("user-create", "corvane-eu", "admin.carol", password,
                      env={"NIMBRA_TRACE": path})
    assert result.out.endswith("OK\n"), result
    with open(path) as f:
        trace = f.read()
    assert '"password": "%s"' % HIDDEN in trace, trace
    dates = [line for line in trace.split("\n") if line.lower().startswith("date: ")]
    assert dates and all(HIDDEN in line for line in dates), trace
    assert password not in trace


@pytest.mark.parametrize("expires_in", [-60, 3600],
                         ids=["the renewal writes first", "the scripts write first"])
def test_a_trace_that_cannot_be_written_says_so_once(host, standin, tmp_path, expires_in):
    host.log_in(expires_in)
    path = tmp_path / "trace.log"
    # The trace file is at the size limit of the run, so every write to it
    # fails; the host configuration and cert.pem stay far below the limit.
    limit = 1 << 20
    path.write_bytes(b"x" * limit)
    os.chmod(path, 0o600)

    def limit_file_size():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    proc = subprocess.run([host.cli, "user-list", "corvane-eu"], cwd=host.work,
                          env=host.env({"NIMBRA_TRACE": str(path)}), preexec_fn=limit_file_size,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    err = proc.stderr.decode()
    line = "Cannot write the trace to %s: file too large; the command runs without it.\n" % path
    assert err == line, err
    assert proc.stdout.decode().endswith("OK\n"), err
    assert path.stat().st_size == limit


CONTROLS = "title \x1b]0;owned\x07 clear \x1b[2J\x9b31m"


@pytest.mark.parametrize("service, path, method", [
    ("iam", "/identity/token", None),
    ("cluster", "/api/v1/%(account)s/clusters/cluster-eu-1/users", "GET"),
], ids=["the program's trace", "the scripts' trace"])
def test_a_servers_controls_reach_the_trace_escaped(host, standin, service, path, method):
    host.log_in(-60)
    override = dict(path=path % standin.info, status=500, body=CONTROLS,
                    headers={"Content-Type": "text/plain", "X-Note": "bell\x07"})
    if service == "iam":
        override["service"] = "iam"
    else:
        override["method"] = method
    standin.override(**override)
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": "true"})
    assert "title \\x1b]0;owned\\a clear \\x1b[2J\\u009b31m" in result.err, result
    for control in ("\x1b", "\x07", "\x9b"):
        assert control not in result.out + result.err, result
