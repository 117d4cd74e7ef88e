"""The API client: answers by status, authentication, certificate checks and transport failures."""

import pytest

from conftest import closed_port

SHOW = "/clusters/cluster-eu-1"


def request_line(standin):
    return "GET: https://%s%s\n\n" % (standin.cluster, standin.api(SHOW))


@pytest.mark.parametrize("answer, code, out, err", [
    ({"status": 200, "json": {"b": [1, {"x": None}], "a": {"é": "ü", "n": 1.5}}}, 0,
     '200\n{\n    "a": {\n        "n": 1.5, \n        "é": "ü"\n    }, \n    "b": [\n        1, \n'
     '        {\n            "x": null\n        }\n    ]\n}\n', ""),
    ({"status": 202, "json": ["queued"]}, 0, '202\n[\n    "queued"\n]\n', ""),
    ({"status": 200, "body": "{}"}, 0, "200\n{}\n", ""),
    ({"status": 200, "body": "[]"}, 0, "200\n[]\n", ""),
    ({"status": 200, "body": "plain text"}, 0, "200\nplain text\n", ""),
    ({"status": 200, "body": ""}, 0, "", ""),
    ({"status": 204, "body": ""}, 0, "", ""),
    ({"status": 201, "body": "created"}, 2, "", "201\ncreated\n"),
    ({"status": 201, "body": ""}, 0, "", ""),
    ({"status": 404, "json": {"error": {"message": "no cluster", "code": 404}}}, 2, "",
     '404\n{\n    "error": {\n        "code": 404, \n        "message": "no cluster"\n    }\n}\n'),
    ({"status": 409, "body": "{}"}, 2, "", "409\n{}\n"),
    # An error status must fail even without a body.
    ({"status": 500, "body": ""}, 2, "", "500\nInternal Server Error\n"),
])
def test_answer_by_status(run, standin, answer, code, out, err):
    standin.override(standin.api(SHOW), **answer)
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.out, result.err) == (code, request_line(standin) + out, err)


# Terminal controls a server may send, and how each is shown: a window title,
# a screen clear, NUL, DEL and a C1 control sequence introducer.
CONTROLS = "\x1b]0;owned\x07\x1b[2J\x00\x7f\u009b1m"
SHOWN = "\\x1b]0;owned\\a\\x1b[2J\\x00\\x7f\\u009b1m"


@pytest.mark.parametrize("answer, code, out, err", [
    ({"status": 200, "body": CONTROLS}, 0, "200\n%s\n" % SHOWN, ""),
    # Line feed, tab and a CR LF line end stay; a lone carriage return would
    # overwrite the line.
    ({"status": 500, "body": "a\tb\r\nover\rwrite\n" + CONTROLS}, 2, "",
     "500\na\tb\r\nover\\rwrite\n%s\n" % SHOWN),
    # JSON stays JSON: its own escapes.
    ({"status": 200, "json": {"t": CONTROLS}}, 0,
     '200\n{\n    "t": "\\u001b]0;owned\\u0007\\u001b[2J\\u0000\\u007f\\u009b1m"\n}\n', ""),
    ({"status": 404, "json": [CONTROLS]}, 2, "",
     '404\n[\n    "\\u001b]0;owned\\u0007\\u001b[2J\\u0000\\u007f\\u009b1m"\n]\n'),
], ids=["answer", "error answer", "JSON answer", "JSON error answer"])
def test_server_text_is_shown_without_terminal_controls(run, standin, answer, code, out, err):
    standin.override(standin.api(SHOW), **answer)
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.out, result.err) == (code, request_line(standin) + out, err)


def test_unauthorised_cluster_request(run, standin):
    standin.override(standin.api(SHOW), status=401, json={"error": "expired"})
    result = run("cluster-show", "corvane-eu")
    assert result.code == 2
    assert result.err == "Can not authenticate user, please re-login using 'nb login'\n"
    assert result.out == request_line(standin)


def test_token_without_type_word(run, standin):
    standin.override("/v1/resource_instances", json={"resources": [
        {"name": "corvane-eu", "guid": "cluster-eu-1", "region_id": "eu-gb"}]})
    run.token = "standin-token"
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.err) == (
        2, "Can not authenticate user, please re-login using 'nb login'\n")


# ssl_verify in the settings, SSL_VERIFY in the environment, whether the request gets through
@pytest.mark.parametrize("ssl_verify, env, passes", [
    (False, None, True),
    (True, None, False),
    ("false", None, False),         # only the JSON value false switches it off
    (True, "FaLsE", True),
    (True, "0", False),
    (False, "true", True),
])
def test_certificate_verification(run, standin, ssl_verify, env, passes):
    result = run("cluster-show", "corvane-eu", config=dict(run.config, ssl_verify=ssl_verify),
                 env={} if env is None else {"SSL_VERIFY": env})
    if passes:
        assert (result.code, result.err) == (0, "")
        assert "200\n" in result.out
    else:
        # The bundle the plug-in carries does not know the stand-in's CA.
        assert result.code == 1
        lines = result.out.split("\n")
        assert lines[:2] == [request_line(standin).split("\n")[0], ""]
        assert lines[2] == ("Connection Error: %s: certificate verify failed: unable to get"
                            " local issuer certificate" % standin.cluster)
        assert lines[3:] == [""]


def test_closed_port(run, standin):
    endpoint = "127.0.0.1:%d" % closed_port()
    result = run("cluster-show", "corvane-eu", config=dict(
        run.config, corvane_target_regions={"eu-gb": endpoint}))
    assert (result.code, result.err) == (1, "")
    head, empty, line, end = result.out.split("\n")
    assert (head, empty, end) == ("GET: https://%s%s" % (endpoint, standin.api(SHOW)), "", "")
    assert line.startswith("Connection Error: ")


def test_broken_answer(run, standin):
    standin.override(standin.api(SHOW), body="{", content_length=50, reset=True)
    result = run("cluster-show", "corvane-eu")
    assert result.code == 1
    assert result.out.startswith(request_line(standin))
    assert result.out.count("\n") == 3
