"""One run of each way a command can fail, with what the user sees and the
process exit status."""

import pytest

from conftest import AUTH_FAILED, BANNER, FAILED_SCRIPT, Host, closed_port, start_standin


def test_script_message_then_failed_with_a_backspace_line(host):
    result = host.run("user-show", "corvane-eu", "nobody.x")
    assert result.status == 0
    assert result.out.startswith(BANNER + "GET: ")
    assert result.out.endswith("/users/nobody.x\n\n" + FAILED_SCRIPT)
    assert result.err.startswith("404\n{\n")
    assert '"message": "no user nobody.x"' in result.err


def test_unknown_resource(host):
    result = host.run("user-list", "no-such-db")
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    assert result.err == (
        "Can not finish the operation on no-such-db, no such service was found.\n\n")


def test_unexpected_script_exception_panics(host, standin):
    # A CPU count that is not a number is a fault the scripts do not expect.
    standin.set_resources([{"name": "mongodb", "guid": "g-m", "region_id": "eu-gb"}])
    result = host.run("cluster-create", "mongodb", "books", "admin", "Passw0rdA",
                      env={"CPU_NUMBER": "two"})
    assert result.status == 0
    assert result.out == BANNER + "FAILED\nPython run exception, panic.\n\n"
    assert result.err.startswith("Traceback (most recent call last):\n")
    assert result.err.splitlines()[-1].startswith("ValueError: ")


# Where the resource controller is said to be (None: the stand-in, whose CA is
# then unknown), and the cause shown. A time-out is in the hostile-server suite.
CONTROLLER_FAILURES = [
    ("refused", lambda: "127.0.0.1:%d" % closed_port(), "connection refused"),
    ("DNS", lambda: "no-such-host.invalid", "cannot resolve the host name"),
    ("TLS", lambda: None, "certificate verify failed: unable to get local issuer certificate"),
]


@pytest.mark.parametrize("where, cause", [case[1:] for case in CONTROLLER_FAILURES],
                         ids=[case[0] for case in CONTROLLER_FAILURES])
def test_resource_controller_transport_failure(host, standin, where, cause):
    endpoint = where()
    env = None
    if endpoint is None:
        # Without REQUESTS_CA_BUNDLE the stand-in's CA is unknown.
        endpoint, env = standin.controller, {"REQUESTS_CA_BUNDLE": None}
    host.write_settings({"resource_endpoint": endpoint, "request_timeout": 2})
    result = host.run("user-list", "corvane-eu", env=env)
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == ("Cannot reach the resource controller at %s: %s\n"
                          "Check \"resource_endpoint\" in %s and the network connection.\n"
                          % (endpoint, cause, host.settings_file))


def test_cluster_endpoint_rejects_the_token(host, standin):
    standin.override(path="/api/v1/%s/clusters/cluster-eu-1/users" % standin.info["account"],
                     status=401, json={"error": "expired"})
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, AUTH_FAILED)
    assert result.out.endswith("\n\n" + FAILED_SCRIPT)


DEEP = b'{"a": ' + b"[" * 100000 + b"]" * 100000 + b"}"
SECONDS = "a number of seconds above 0 and at most 86400"


@pytest.mark.parametrize("settings, message", [
    (DEEP, "config file is not a valid json file\nFix or remove {}.\n"),
    ({"request_timeout": 1e10}, 'Setting "request_timeout" in {} must be %s\n' % SECONDS),
    ({"request_deadline": -1}, 'Setting "request_deadline" in {} must be %s\n' % SECONDS),
    ({"resource_endpoint": {}},
     'Setting "resource_endpoint" in {} must be a host name, optionally followed by ":port"\n'),
], ids=["nested too deep", "time-out too long", "negative deadline", "endpoint an object"])
def test_settings_that_cannot_be_used(host, standin, settings, message):
    if isinstance(settings, bytes):
        with open(host.settings_file, "wb") as f:
            f.write(settings)
    else:
        host.write_settings(settings)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == message.format(host.settings_file)
    assert standin.requests() == []


@pytest.fixture(scope="module")
def standin_v6(tmp_path_factory):
    yield from start_standin(tmp_path_factory, "--host", "::1")


def test_ipv6_endpoints(tmp_path, standin_v6):
    host = Host(tmp_path, standin_v6)
    with open(host.settings_file) as f:
        assert '"[::1]:' in f.read()
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0, result
    assert result.out.startswith(BANNER + "GET: https://%s/api/v1/" % standin_v6.cluster)
    assert result.out.endswith("\nOK\n"), result


def test_parser_error_ends_the_process_with_status_two(host):
    # A password that begins with a hyphen is taken for an option.
    result = host.run("user-create", "corvane-eu", "admin.dan", "pass", "-x")
    assert (result.status, result.out) == (2, BANNER)
    assert result.err == (
        "usage: tarnix <subcommand> ...\ntarnix: error: unrecognized arguments: -x\n")


def test_transport_failure_ends_the_process_with_status_one(host, standin):
    port = closed_port()
    host.write_settings({"resource_endpoint": standin.controller,
                         "corvane_target_regions": {"eu-gb": "127.0.0.1:%d" % port},
                         "ssl_verify": False})
    result = host.run("user-list", "corvane-eu")
    assert result.status == 1, result
    lines = result.out.split("\n")
    assert lines[:2] == [BANNER[:-1], "GET: https://127.0.0.1:%d/api/v1/%s/clusters/cluster-eu-1/users"
                         % (port, standin.info["account"])]
    assert lines[3] == "Connection Error: 127.0.0.1:%d: connection refused" % port
    assert "OK" not in result.out and "FAILED" not in result.out


def test_certificate_verification_of_the_cluster_endpoint(host, standin):
    # Without "ssl_verify": false the carried bundle is the trust store, and
    # it does not know the stand-in's CA.
    host.write_settings({"resource_endpoint": standin.controller,
                         "corvane_target_regions": {"eu-gb": standin.cluster}})
    result = host.run("user-list", "corvane-eu")
    assert result.status == 1, result
    assert ("\nConnection Error: %s: certificate verify failed: unable to get local issuer "
            "certificate\n" % standin.cluster) in result.out
    assert "FAILED\n" not in result.out


def test_resource_controller_is_verified_against_the_system_trust(host):
    # Without REQUESTS_CA_BUNDLE the stand-in's CA is unknown to the lookup.
    result = host.run("user-list", "corvane-eu", env={"REQUESTS_CA_BUNDLE": None})
    assert result.status == 0
    assert result.out == BANNER + FAILED_SCRIPT
    assert "certificate verify failed" in result.err
