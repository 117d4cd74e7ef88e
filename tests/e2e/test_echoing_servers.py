"""Servers that repeat what they received, in every form it can take on the wire,
mixed with terminal controls and bytes that are not UTF-8: no password or token
may reach standard output, standard error or the trace."""

import base64
import json
import os
import re
from urllib.parse import quote, quote_plus

import pytest

from hostile_server import STALL, HostileServer, http_answer
from secret_check import access_token, assert_no_secret, trace_env
from test_hostile_server import assert_ended_cleanly, use_cluster_endpoint

PASSWORD = 'Pw"back\\sl\tash-4711\u00e9'
REFRESH = 'r3fr+sh/t0k=en"with\\bits'
CLIENT_SECRET = "cl1ent-s3cret-4711"
PROXY_PASSWORD = "Pr0xy-pass-4711"
NOISE = b"\x1b]0;owned\x07\x1b[2J\xff\xfe\xc2\x9b"


def wire_forms(secret):
    """`secret` as a server may repeat it."""
    data = secret.encode("utf-8")
    forms = [data, quote(secret, safe="").encode(), re.sub(r"%[0-9A-F]{2}", lambda m: m.group().lower(), quote(secret, safe="")).encode(),
             quote_plus(secret).encode(), json.dumps(secret)[1:-1].encode(),
             json.dumps(secret, ensure_ascii=False)[1:-1].encode("utf-8"),
             json.dumps(secret).replace("/", "\\/")[1:-1].encode(),
             base64.b64encode(data), base64.urlsafe_b64encode(data).rstrip(b"=")]
    return list(dict.fromkeys(forms))


def echo_body(secret):
    return NOISE + b" got: " + b" | ".join(wire_forms(secret)) + b" " + NOISE


def after_other_bytes(secret):
    """The Base64 of `secret` after one and after two other bytes, in both alphabets."""
    data = secret.encode("utf-8")
    return [encode(lead + data) for lead in (b"x", b"xy")
            for encode in (base64.b64encode, base64.urlsafe_b64encode)]


def assert_no_base64_after_other_bytes(text, secret):
    # The characters of an encoding that only the secret's bits make up.
    for form in after_other_bytes(secret):
        assert form.decode()[4:-4] not in text, (form, text)


def assert_nothing_shown(text, secret):
    for form in wire_forms(secret):
        assert form.decode("utf-8", "replace") not in text, (form, text)
    for control in ("\x1b", "\x07", "\x9b"):
        assert control not in text, text


@pytest.fixture(scope="module")
def echo(standin):
    server = HostileServer(os.path.dirname(standin.ca_file))
    yield server
    server.stop()


@pytest.fixture(scope="module")
def plain_echo(standin):
    server = HostileServer(os.path.dirname(standin.ca_file), tls=False)
    yield server
    server.stop()


@pytest.mark.parametrize("content_type", ["text/plain", "application/json"])
@pytest.mark.parametrize("trace", ["", "true", "file"])
def test_cluster_endpoint_repeating_the_password(host, standin, echo, tmp_path, content_type,
                                                  trace):
    use_cluster_endpoint(host, standin, echo.address)
    echo.answer(http_answer(400, echo_body(PASSWORD), [("Content-Type", content_type)]))
    path = str(tmp_path / "trace.log")
    result = host.run("user-create", "corvane-eu", "admin.carol", PASSWORD,
                      env={"NIMBRA_TRACE": path if trace == "file" else trace})
    assert_ended_cleanly(result, host, standin)
    shown = result.out + result.err
    if trace == "file":
        with open(path, encoding="utf-8", errors="replace") as f:
            shown += f.read()
        assert "REQUEST" in shown
    assert_nothing_shown(shown, PASSWORD)


@pytest.mark.parametrize("trace", ["", "true"])
def test_token_service_repeating_the_refresh_token(host, standin, plain_echo, trace):
    host.log_in(-60)
    host.write_core(dict(host.read_core(), IAMRefreshToken=REFRESH,
                         IAMEndpoint="http://" + plain_echo.address))
    plain_echo.answer(http_answer(400, echo_body(REFRESH), [("Content-Type", "text/plain")]))
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": trace})
    assert "The expired login could not be renewed: " in result.err, result
    assert_nothing_shown(result.out + result.err, REFRESH)


def json_answer(value, status=200):
    return http_answer(status, json.dumps(value).encode(), [("Content-Type", "application/json")])


def use_controller(host, standin, address):
    host.write_settings({"resource_endpoint": address,
                         "corvane_target_regions": {"eu-gb": standin.cluster},
                         "ssl_verify": False})


LOG_GET = ["log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log"]

# Where a server puts the access token it was sent: which server it is, the
# command, the answer (of the token), and a text the run shows (so that it
# took the intended road).
TOKEN_ECHOES = [
    ("cluster endpoint's reason phrase", use_cluster_endpoint, ["cluster-show", "corvane-eu"],
     lambda token: http_answer(403, reason="denied " + token), "403\n"),
    ("controller's reason phrase", use_controller, ["user-list", "corvane-eu"],
     lambda token: http_answer(500, reason="oops " + token), "Status : 500 oops "),
    ("controller's next page", use_controller, ["user-list", "corvane-eu"],
     lambda token: json_answer({"resources": [], "next_url": "https://x.example/" + token}),
     "is not a path on"),
    ("controller's region", use_controller, ["user-list", "corvane-eu"],
     lambda token: json_answer({"resources": [{"name": "corvane-eu", "guid": "cluster-eu-1",
                                               "region_id": token}]}),
     "has invalid region"),
    ("download's announced length", use_cluster_endpoint, LOG_GET,
     lambda token: http_answer(200, b"abc", [("Content-Type", "application/octet-stream")],
                               content_length="3, " + token), "Download refused"),
    ("header fields named by the token or holding it", use_cluster_endpoint,
     ["cluster-show", "corvane-eu"],
     lambda token: http_answer(200, b"{}", [("Content-Type", "application/json"), (token, "1"),
                                            ("Expires", token), ("Retry-After", token)]), "200\n"),
    ("Base64 after other bytes", use_cluster_endpoint, ["cluster-show", "corvane-eu"],
     lambda token: http_answer(400, b" ".join(after_other_bytes(token))), "400\n"),
]


@pytest.mark.parametrize("setup, args, answer, shows", [case[1:] for case in TOKEN_ECHOES],
                         ids=[case[0] for case in TOKEN_ECHOES])
@pytest.mark.parametrize("trace", [None, "stderr", "file"], ids=["", "traced", "traced to a file"])
def test_servers_repeating_the_token(host, standin, echo, tmp_path, setup, args, answer, shows,
                                     trace):
    setup(host, standin, echo.address)
    echo.answer(answer(access_token(standin)))
    env, trace_file = trace_env(trace, tmp_path)
    result = host.run(*args, env=env)
    assert shows in result.out + result.err, result
    assert_no_secret(result, standin, trace_file=trace_file)
    shown = result.out + result.err
    if trace_file is not None:
        with open(trace_file, encoding="utf-8", errors="replace") as f:
            shown += f.read()
    assert_no_base64_after_other_bytes(shown, access_token(standin))


@pytest.mark.parametrize("trace", ["", "file"])
def test_user_conflict_repeating_the_password(host, standin, echo, tmp_path, trace):
    use_cluster_endpoint(host, standin, echo.address)
    # Left open: closed with the request body unread, the connection would be reset.
    echo.answer(json_answer({"error": "user exists with password %s" % PASSWORD}, 409), STALL)
    path = str(tmp_path / "trace.log")
    result = host.run("user-create", "corvane-eu", "admin.bob", PASSWORD,
                      env={"NIMBRA_TRACE": path if trace == "file" else trace})
    assert "user exists with password" in result.err, result
    shown = result.out + result.err
    if trace == "file":
        with open(path, encoding="utf-8", errors="replace") as f:
            shown += f.read()
    assert_nothing_shown(shown, PASSWORD)


def refused_renewal(host, plain_echo, answer, refresh_token=REFRESH):
    """An expired login whose token service, `plain_echo`, answers `answer`."""
    host.log_in(-60)
    host.write_core(dict(host.read_core(), IAMRefreshToken=refresh_token,
                         IAMEndpoint="http://" + plain_echo.address))
    plain_echo.answer(answer)


@pytest.mark.parametrize("answer", [
    http_answer(400, b"refused", [("Content-Type", "text/plain"), ("Expires", REFRESH)]),
    http_answer(400, b" ".join(after_other_bytes(REFRESH)), [("Content-Type", "text/plain")]),
], ids=["in a date field", "in Base64 after other bytes"])
def test_token_service_repeating_the_refresh_token_elsewhere(host, standin, plain_echo, answer):
    refused_renewal(host, plain_echo, answer)
    result = host.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": "true"})
    assert "The expired login could not be renewed: " in result.err, result
    assert_nothing_shown(result.out + result.err, REFRESH)
    assert_no_base64_after_other_bytes(result.out + result.err, REFRESH)


@pytest.mark.parametrize("trace", ["", "true"])
def test_token_service_repeating_the_client_secret(host, standin, plain_echo, trace):
    basic = base64.b64encode(("nb:" + CLIENT_SECRET).encode())
    refused_renewal(host, plain_echo, http_answer(
        400, b"bad client nb:" + CLIENT_SECRET.encode() + b" (Basic " + basic + b")",
        [("Content-Type", "text/plain")]))
    result = host.run("user-list", "corvane-eu",
                      env={"NIMBRA_TRACE": trace, "NIMBRA_IAM_CLIENT_SECRET": CLIENT_SECRET})
    assert "The expired login could not be renewed: " in result.err, result
    for secret in (CLIENT_SECRET, basic.decode()):
        assert secret not in result.out + result.err, result


@pytest.mark.parametrize("trace", ["", "true"])
def test_proxy_repeating_its_credentials(host, standin, plain_echo, trace):
    basic = base64.b64encode(("bob:" + PROXY_PASSWORD).encode()).decode()
    plain_echo.answer(http_answer(407, reason="Proxy wants Basic " + basic))
    # A controller by name: a loopback address is never reached through a proxy.
    host.write_settings(dict(standin.plugin_settings(), resource_endpoint="controller.invalid"))
    result = host.run("user-list", "corvane-eu", env={
        "NIMBRA_TRACE": trace,
        "HTTPS_PROXY": "http://bob:%s@%s" % (PROXY_PASSWORD, plain_echo.address)})
    assert "Cannot reach the resource controller" in result.err, result
    assert plain_echo.request_lines, result
    for secret in (PROXY_PASSWORD, basic):
        assert secret not in result.out + result.err, result
