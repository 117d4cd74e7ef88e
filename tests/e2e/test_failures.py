"""One run of each way a command can fail, with what the user sees and the
process exit status."""

import socket

from conftest import BANNER, FAILED_SCRIPT


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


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
    host.write_settings({"resource_endpoint": "127.0.0.1:%d" % closed_port()})
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0
    assert result.out == BANNER + "FAILED\nPython run exception, panic.\n\n"
    assert result.err.startswith("Traceback (most recent call last):\n")
    assert "ConnectionError" in result.err.splitlines()[-1]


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
    assert lines[3].startswith("Connection Error: ")
    assert "OK" not in result.out and "FAILED" not in result.out


def test_certificate_verification_of_the_cluster_endpoint(host, standin):
    # Without "ssl_verify": false the carried bundle is the trust store, and
    # it does not know the stand-in's CA.
    host.write_settings({"resource_endpoint": standin.controller,
                         "corvane_target_regions": {"eu-gb": standin.cluster}})
    result = host.run("user-list", "corvane-eu")
    assert result.status == 1, result
    assert "Connection Error: " in result.out
    assert "CERTIFICATE_VERIFY_FAILED" in result.out
    assert "FAILED\n" not in result.out


def test_resource_controller_is_verified_against_the_system_trust(host):
    # Without REQUESTS_CA_BUNDLE the stand-in's CA is unknown to the lookup.
    result = host.run("user-list", "corvane-eu", env={"REQUESTS_CA_BUNDLE": None})
    assert result.status == 0
    assert result.out == BANNER + "FAILED\nPython run exception, panic.\n\n"
    assert "CERTIFICATE_VERIFY_FAILED" in result.err
