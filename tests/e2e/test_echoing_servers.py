"""Servers that repeat what they received, in every form it can take on the wire,
mixed with terminal controls and bytes that are not UTF-8: no password or token
may reach standard output, standard error or the trace."""

import base64
import json
import os
import re
from urllib.parse import quote, quote_plus

import pytest

from hostile_server import HostileServer, http_answer
from test_hostile_server import assert_ended_cleanly, use_cluster_endpoint

PASSWORD = 'Pw"back\\sl\tash-4711\u00e9'
REFRESH = 'r3fr+sh/t0k=en"with\\bits'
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
