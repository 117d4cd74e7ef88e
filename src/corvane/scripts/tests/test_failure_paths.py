"""Failure paths: redirects, path values, credentials, transport failures and
bad settings end with a clear message and a defined result, never a traceback."""

import os
import socket
import sys
import threading

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import apiclient  # noqa: E402
import tarnix  # noqa: E402
from conftest import closed_port  # noqa: E402

AUTH_FAILED = "Can not authenticate user, please re-login using 'nb login'\n"
SHOW = "/clusters/cluster-eu-1"


class Listener:
    """A plain TCP listener that counts the connections reaching it."""

    def __init__(self):
        self._sock = socket.create_server(("127.0.0.1", 0))
        self.port = self._sock.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._sock.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()

    def close(self):
        self._sock.close()


@pytest.fixture
def listener():
    server = Listener()
    yield server
    server.close()


@pytest.mark.parametrize("location", ["https://localhost:{}/x", "http://127.0.0.1:{}/x"],
                         ids=["cross-host", "https to http"])
def test_redirects_are_not_followed(run, standin, listener, location):
    standin.override(standin.api(SHOW), status=302,
                     headers={"Location": location.format(listener.port)})
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.err) == (2, "302\nFound\n")
    standin.override("/v1/resource_instances", status=301,
                     headers={"Location": location.format(listener.port)})
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.err) == (
        2, "Cannot get resource infomation from resource server\nStatus : 301 Moved Permanently\n")
    assert listener.connections == 0


@pytest.mark.parametrize("value", ["", ".", "..", "%2E%2E", "%2e."])
def test_dot_path_values_are_refused_before_any_request(run, standin, value):
    result = run("user-show", "corvane-eu", value)
    assert (result.code, result.out) == (2, "")
    assert result.err == ('Parameter Error: auth_db.user_name may not be empty, "." or ".." '
                          '(nor such a name percent-encoded)\n')
    assert standin.requests() == []


def test_netrc_is_never_read(run, standin, tmp_path):
    (tmp_path / ".netrc").write_text("default login u password netrc-secret\n")
    result = run("cluster-show", "corvane-eu", env={"HOME": str(tmp_path)})
    assert result.code == 0, result
    controller, cluster = standin.requests()
    assert controller["headers"]["Authorization"] == standin.token
    assert "Authorization" not in cluster["headers"]


@pytest.mark.parametrize("token", ["Bearer a\nb", "Bearer a\rb", "Bearer \u20ac"])
def test_token_that_cannot_be_a_header(run, standin, token):
    run.token = token
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.out, result.err) == (2, "", AUTH_FAILED)
    assert standin.requests() == []


@pytest.mark.parametrize("password, accepted", [("Abcd1\u4e2d", False), ("Abcde1\u4e2d", True)])
def test_password_length_is_counted_in_bytes_received(run, standin, password, accepted):
    joined = b"user-create,corvane-eu,admin.gina," + password.encode("gb18030")
    result = run(joined=joined.decode("utf-8", "surrogateescape"))
    assert (result.code == 0) == accepted, result
    assert ("Parameter Error" in result.err) != accepted


def settings_path(run):
    return os.path.join(str(run.plugin_dir), "config.json")


@pytest.mark.parametrize("endpoint, cause", [
    ("127.0.0.1:{closed}", "connection refused"),
    ("no-such-host.invalid", "cannot resolve the host name"),
])
def test_resource_controller_transport_failure(run, standin, endpoint, cause):
    endpoint = endpoint.format(closed=closed_port())
    result = run("cluster-show", "corvane-eu", config=dict(run.config, resource_endpoint=endpoint))
    assert (result.code, result.out) == (2, "")
    assert result.err == (
        "Cannot reach the resource controller at %s: %s\n"
        "Check \"resource_endpoint\" in %s and the network connection.\n"
        % (endpoint, cause, settings_path(run)))


@pytest.mark.parametrize("endpoint, line", [
    ("127.0.0.1:{closed}", "Connection Error: 127.0.0.1:{closed}: connection refused"),
    ("no-such-host.invalid:20000", "Connection Error: no-such-host.invalid:20000: "
                                   "cannot resolve the host name"),
])
def test_cluster_endpoint_transport_failure(run, standin, endpoint, line):
    port = closed_port()
    endpoint = endpoint.format(closed=port)
    result = run("cluster-show", "corvane-eu",
                 config=dict(run.config, corvane_target_regions={"eu-gb": endpoint}))
    assert (result.code, result.err) == (1, "")
    assert result.out.split("\n")[2:] == [line.format(closed=port), ""]


@pytest.mark.parametrize("settings, message", [
    ({"request_timeout": 1e10},
     'Setting "request_timeout" in {} must be a number of seconds above 0 and at most 86400'),
    ({"request_timeout": "10"},
     'Setting "request_timeout" in {} must be a number of seconds above 0 and at most 86400'),
    ({"request_deadline": 0},
     'Setting "request_deadline" in {} must be a number of seconds above 0 and at most 86400'),
    ({"resource_endpoint": {}},
     'Setting "resource_endpoint" in {} must be a host name, optionally followed by ":port"'),
    ({"resource_endpoint": ""},
     'Setting "resource_endpoint" in {} must be a host name, optionally followed by ":port"'),
    ({"corvane_target_regions": ["eu-gb"]},
     'Setting "corvane_target_regions" in {} must be an object of region endpoints'),
])
def test_settings_of_the_wrong_type_or_range(run, standin, settings, message):
    result = run("cluster-show", "corvane-eu", config=dict(run.config, **settings))
    assert (result.code, result.err) == (2, message.format(settings_path(run)) + "\n")
    assert standin.requests() == []


def test_settings_nested_too_deep(run, standin):
    run.write_config(raw=b'{"a": ' + b"[" * 100000 + b"]" * 100000 + b"}")
    result = run("cluster-show", "corvane-eu", config=None)
    assert (result.code, result.err) == (
        2, "config file is not a valid json file\nFix or remove %s.\n" % settings_path(run))
    assert standin.requests() == []


@pytest.mark.parametrize("endpoint, host, port", [
    ("h.example:20000", "h.example", "20000"),
    ("h.example", "h.example", "443"),
    ("[::1]:20000", "[::1]", "20000"),
    ("[::1]", "[::1]", "443"),
])
def test_region_endpoint_host_and_port(endpoint, host, port):
    assert tarnix.split_endpoint(endpoint) == (host, port)


@pytest.mark.parametrize("make, cause", [
    (lambda: ConnectionRefusedError(111, "Connection refused"), "connection refused"),
    (lambda: socket.gaierror(-2, "Name or service not known"), "cannot resolve the host name"),
    (lambda: TimeoutError("timed out"), "timed out"),
    (lambda: ConnectionResetError(104, "Connection reset by peer"),
     "connection reset by the server"),
    (lambda: OSError(101, "Network is unreachable"), "network is unreachable"),
])
def test_transport_cause_is_short(make, cause):
    import requests
    import urllib3
    # The shape the library gives it: the socket error under urllib3's, under requests'.
    try:
        try:
            raise make()
        except OSError as e:
            raise urllib3.exceptions.NewConnectionError(
                object(), "Failed to establish a new connection: %s" % e)
    except urllib3.exceptions.NewConnectionError as e:
        error = requests.exceptions.ConnectionError(
            urllib3.exceptions.MaxRetryError(None, "/x", e))
    assert apiclient.transport_cause(error) == cause


def test_transport_cause_shows_no_terminal_controls():
    import http.client
    import requests
    import urllib3
    # A status line that is not HTTP, as the server sent it.
    error = requests.exceptions.ConnectionError(urllib3.exceptions.ProtocolError(
        "Connection aborted.", http.client.BadStatusLine("\x1b]0;owned\x07\x1b[2J\x9b1m")))
    assert apiclient.transport_cause(error) == "the answer does not begin with an HTTP status line"


PROXY = "http://proxy.example:3128"
PROXIES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")


# Where a request goes, under the proxy settings: the proxy, or None for direct.
@pytest.mark.parametrize("url, env, expected", [
    ("https://h.example/x", {"HTTPS_PROXY": PROXY}, PROXY),
    ("https://h.example/x", {"ALL_PROXY": PROXY}, PROXY),
    ("http://h.example/x", {"HTTPS_PROXY": PROXY}, None),
    ("https://h.example/x", {"https_proxy": "proxy.example:3128"}, PROXY),
    # Loopback addresses and names never go through a proxy.
    ("https://127.0.0.1:8443/x", {"HTTPS_PROXY": PROXY}, None),
    ("https://127.0.0.2:8443/x", {"HTTPS_PROXY": PROXY}, None),
    ("http://127.255.0.9/x", {"HTTP_PROXY": PROXY}, None),
    ("https://[::1]:8443/x", {"HTTPS_PROXY": PROXY}, None),
    ("https://localhost/x", {"HTTPS_PROXY": PROXY}, None),
    ("https://128.0.0.1/x", {"HTTPS_PROXY": PROXY}, PROXY),
    # NO_PROXY: address blocks, addresses, name endings, everything.
    ("https://10.1.2.3/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "10.0.0.0/8"}, None),
    ("https://10.1.2.3/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "10.0.0.0/16"}, PROXY),
    ("https://10.1.2.3:8443/x", {"HTTPS_PROXY": PROXY, "no_proxy": "10.1.2.3"}, None),
    ("https://api.h.example/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "x.test, .h.example"}, None),
    ("https://h.example:8443/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "h.example"}, None),
    ("https://other.example/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "h.example"}, PROXY),
    ("https://h.example/x", {"HTTPS_PROXY": PROXY, "NO_PROXY": "*"}, None),
])
def test_one_proxy_rule_for_every_request(monkeypatch, url, env, expected):
    """The token request's transport and the scripts' session choose alike."""
    import http_transport
    import session_rules
    for name in PROXIES:
        monkeypatch.delenv(name, raising=False)
        monkeypatch.delenv(name.upper(), raising=False)
    for name, value in env.items():
        monkeypatch.setenv(name, value)
    assert http_transport.proxy_for(url) == expected
    settings = session_rules.new_session().merge_environment_settings(url, {}, True, None, None)
    assert settings["proxies"].get(url.split(":", 1)[0]) == expected
