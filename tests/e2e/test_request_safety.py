"""Credentials and user values go only where they are meant to: no redirect is
followed, ~/.netrc is never read, a name never changes which path is called,
a comma never splits an argument, a token that cannot be a header is never shown."""

import os
import re

import pytest

from conftest import AUTH_FAILED, BANNER, FAILED_SCRIPT, closed_port
from hostile_server import HostileServer, http_answer
from secret_check import access_token, assert_no_secret

PASSWORD = "Pw-Secret-4711"
COMMA = 'An argument contains ",", which the Corvane commands cannot take; nothing was sent.\n'


@pytest.fixture
def elsewhere(standin):
    """A second server, in plain text, that a redirect names and that must receive nothing."""
    server = HostileServer(os.path.dirname(standin.ca_file), tls=False)
    yield server
    server.stop()


def api(standin, path):
    return "/api/v1/%s%s" % (standin.info["account"], path)


# ------------------------------------------------------------------ redirects

# Command, method and path of its request, redirect status, and where it points
# ("{0}" is the second server's address).
REDIRECTS = [
    (["cluster-show", "corvane-eu"], "GET", "/clusters/cluster-eu-1", 302,
     "https://localhost:{0}/x"),
    (["user-create", "corvane-eu", "admin.carol", PASSWORD], "POST",
     "/clusters/cluster-eu-1/users", 307, "http://{0}/x"),
    (["user-delete", "corvane-eu", "admin.alice"], "DELETE", "/clusters/cluster-eu-1/users/admin.alice",
     308, "https://localhost:{0}/x"),
    (["log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log"], "GET",
     "/instances/cluster-eu-1-0/logs/mongod.log", 301, "http://{0}/x"),
]


@pytest.mark.parametrize("args, method, path, status, location", REDIRECTS,
                         ids=["%s %d" % (case[0][0], case[3]) for case in REDIRECTS])
def test_cluster_endpoint_redirect_is_not_followed(host, standin, elsewhere, args, method, path,
                                                   status, location):
    port = elsewhere.address.rsplit(":", 1)[1]
    target = location.format(port if "localhost" in location else elsewhere.address)
    standin.override(path=api(standin, path), method=method, status=status,
                     headers={"Location": target})
    result = host.run(*args)
    assert elsewhere.connections == 0, result
    assert result.status == 0, result
    assert result.out.endswith(FAILED_SCRIPT), result
    assert result.err.startswith("%d\n" % status), result
    assert_no_secret(result, standin, PASSWORD)


@pytest.mark.parametrize("location", ["https://localhost:{0}/v1/resource_instances",
                                      "http://{1}/v1/resource_instances"],
                         ids=["cross-host", "https to http"])
def test_resource_controller_redirect_is_not_followed(host, standin, elsewhere, location):
    target = location.format(elsewhere.address.rsplit(":", 1)[1], elsewhere.address)
    standin.override(path="/v1/resource_instances", service="controller", status=302,
                     headers={"Location": target})
    result = host.run("user-list", "corvane-eu")
    assert elsewhere.connections == 0
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    assert result.err == ("Cannot get resource infomation from resource server\n"
                          "Status : 302 Found\n")


# --------------------------------------------------------------- path values

# Command with "{}" where the value goes, the argument's name, and the path of
# its request with "{}" where the value goes encoded.
PATH_COMMANDS = [
    (["instance-start", "corvane-eu", "{}"], "instance_id", "/instances/{}/start"),
    (["instance-stop", "corvane-eu", "{}"], "instance_id", "/instances/{}/stop"),
    (["instance-restart", "corvane-eu", "{}"], "instance_id", "/instances/{}/restart"),
    (["log-list", "corvane-eu", "{}"], "instance_id", "/instances/{}/logs"),
    (["log-get", "corvane-eu", "{}", "mongod.log"], "instance_id",
     "/instances/{}/logs/mongod.log"),
    (["log-get", "corvane-eu", "cluster-eu-1-0", "{}"], "log_file_name",
     "/instances/cluster-eu-1-0/logs/{}"),
    (["user-show", "corvane-eu", "{}"], "auth_db.user_name", "/clusters/cluster-eu-1/users/{}"),
    (["user-delete", "corvane-eu", "{}"], "auth_db.user_name",
     "/clusters/cluster-eu-1/users/{}"),
    (["database-delete", "corvane-eu", "{}"], "database_name",
     "/clusters/cluster-eu-1/databases/{}"),
]
COMMAND_IDS = ["%s %s" % (case[0][0], case[1]) for case in PATH_COMMANDS]

# A value and how it goes on the wire: always one segment, exactly as printed.
ACCEPTED = [
    ("a/../b", "a%2F..%2Fb"),
    ("?x", "%3Fx"),
    ("#x", "%23x"),
    (" ", "%20"),
    ("dätä", "d%C3%A4t%C3%A4"),
]
REFUSED = ["", ".", "..", "%2E%2E", "%2e", ".%2E"]


def fill(args, value):
    return [value if arg == "{}" else arg for arg in args]


@pytest.mark.parametrize("value, encoded", ACCEPTED, ids=[case[0] for case in ACCEPTED])
@pytest.mark.parametrize("args, name, path", PATH_COMMANDS, ids=COMMAND_IDS)
def test_path_on_the_wire_is_the_path_printed(host, standin, args, name, path, value, encoded):
    result = host.run(*fill(args, value))
    sent = [r for r in standin.requests() if r["service"] == "cluster"]
    assert len(sent) == 1, result
    wanted = api(standin, path.format(encoded))
    assert sent[0]["target"] == wanted
    printed = re.findall(r"^(?:GET|POST|DELETE): https://[^/]+(/.*)$", result.out, re.M)
    # A download prints no request line.
    assert printed == ([] if args[0] == "log-get" else [wanted]), result


@pytest.mark.parametrize("value", REFUSED, ids=repr)
@pytest.mark.parametrize("args, name, path", PATH_COMMANDS, ids=COMMAND_IDS)
def test_dot_and_empty_path_values_are_refused_before_any_request(host, standin, args, name,
                                                                    path, value):
    result = host.run(*fill(args, value))
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == ('Parameter Error: %s may not be empty, "." or ".." '
                          '(nor such a name percent-encoded)\n' % name)
    assert standin.requests() == []


# -------------------------------------------------------------- credentials

def test_netrc_is_never_sent(host, standin):
    with open(os.path.join(host.home, ".netrc"), "w") as f:
        f.write("machine 127.0.0.1 login netrc-user password netrc-secret\n"
                "default login netrc-user password netrc-secret\n")
    result = host.run("user-list", "corvane-eu")
    assert result.out.endswith("OK\n"), result
    controller, cluster = standin.requests()
    assert controller["headers"]["Authorization"] == standin.info["iam_token"]
    assert "Authorization" not in cluster["headers"]
    assert_no_secret(result, standin, "netrc-secret")


def test_proxy_from_the_environment_is_used(host, standin, elsewhere):
    # A name the proxy resolves: the request goes to it whole, no DNS query here.
    host.write_settings(dict(standin.plugin_settings(), resource_endpoint="controller.invalid"))
    elsewhere.answer(http_answer(403))
    result = host.run("user-list", "corvane-eu",
                      env={"HTTPS_PROXY": "http://%s" % elsewhere.address})
    assert elsewhere.request_lines == ["CONNECT controller.invalid:443 HTTP/1.0"]
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    assert result.err.startswith("Cannot reach the resource controller at controller.invalid: "
                                 ), result
    assert standin.requests() == []

    # A loopback address goes direct, NO_PROXY or not.
    host.write_settings(standin.plugin_settings())
    result = host.run("user-list", "corvane-eu",
                      env={"HTTPS_PROXY": "http://%s" % elsewhere.address})
    assert result.out.endswith("OK\n"), result
    assert len(elsewhere.request_lines) == 1


@pytest.mark.parametrize("token", ["Bearer abc\ndef", "Bearer abc\r\n",
                                   "Bearer t\u00f6ken\u20ac"],
                         ids=["line feed", "carriage return", "not Latin-1"])
def test_token_that_cannot_be_a_header_asks_for_a_new_login(host, standin, token):
    host.write_core(dict(host.read_core(), IAMToken=token))
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.out, result.err) == (0, BANNER + FAILED_SCRIPT, AUTH_FAILED)
    assert standin.requests() == []
    secret = token.split(" ", 1)[1].strip("\r\n")
    assert secret not in result.err


# -------------------------------------------------------------- arguments

@pytest.mark.parametrize("args", [
    ["user-create", "corvane-eu", "a.b", "Secret12,Tail"],
    ["user-show", "corvane-eu", "a,b"],
    ["database-create", "corvane-eu", "db", "c,d"],
], ids=["password", "user", "collection"])
def test_argument_with_a_comma_is_refused_before_anything_is_sent(host, standin, args):
    result = host.run(*args)
    assert (result.status, result.out, result.err) == (0, BANNER + FAILED_SCRIPT, COMMA)
    assert standin.requests() == []
    assert_no_secret(result, standin, "Secret12")


# A GB18030 password whose UTF-8 form is a byte longer, whether the rule takes it.
GB18030_PASSWORDS = [
    ("Abcd1\u4e2d", False),     # 7 bytes as received, 8 in UTF-8
    ("Abcde1\u4e2d", True),     # 8 bytes as received
]


@pytest.mark.parametrize("password, accepted", GB18030_PASSWORDS,
                         ids=["7 bytes", "8 bytes"])
def test_password_length_counts_the_bytes_received(host, standin, password, accepted):
    raw = password.encode("gb18030")
    result = host.run("user-create", "corvane-eu", "admin.gina", raw)
    posts = [r for r in standin.requests() if r["method"] == "POST"]
    assert len(posts) == (1 if accepted else 0), result
    assert ("Parameter Error: \n" in result.err) != accepted, result


@pytest.mark.parametrize("renewal", [False, True], ids=["scripts", "login renewal"])
def test_proxy_password_holding_a_slash(host, standin, renewal):
    proxy = "http://user:pa/ss-4711@127.0.0.1:%d" % closed_port()
    # A controller by name: a loopback address is never reached through a proxy.
    host.write_settings(dict(standin.plugin_settings(), resource_endpoint="controller.invalid"))
    if renewal:
        host.log_in(-60)
        # A token service the proxy is asked for.
        host.write_core(dict(host.read_core(), IAMEndpoint="http://iam.example"))
    result = host.run("user-list", "corvane-eu", env={"HTTPS_PROXY": proxy, "HTTP_PROXY": proxy})
    message = 'a proxy URL must write "/" in its user name or password as %2F'
    assert message in result.err, result
    if renewal:
        assert result.err.startswith("The expired login could not be renewed: "), result
        assert message in result.err.splitlines()[0]
    for shown in ("ss-4711", "NoneType", "Port could not"):
        assert shown not in result.out + result.err, result
    assert standin.requests() == []
