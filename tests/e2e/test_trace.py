"""NIMBRA_TRACE (or the configuration's trace setting) shows every HTTP request
and answer of a command, on standard error or appended to a file, with every
credential hidden; a trace that cannot be written never stops the command."""

import os
import stat

import pytest

from conftest import BANNER

HIDDEN = "[PRIVATE DATA HIDDEN]"
PASSWORD = "Pw-Secret-4711"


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
