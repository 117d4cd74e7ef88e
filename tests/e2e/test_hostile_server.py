"""corvane-cli against servers that misbehave: huge, deep or undecodable answers,
lying lengths, cut and stalled connections, resource lists of the wrong shape.
Every run must end with a clear message and its exit status, without a crash,
a hang or a partial file."""

import json
import os

import pytest
import requests

from conftest import BANNER, FAILED_SCRIPT, pretty
from hostile_server import CONTINUE, FLOOD, STALL, TRICKLE, HostileServer, http_answer
from secret_check import assert_no_secret

TEN_MIB = 10 << 20
BIG_TEXT = "x" * TEN_MIB
DEEP_JSON = "[" * 10000 + "]" * 10000
# Long enough for any answer on a busy machine, short enough for the stalls to end soon.
STALL_TIMEOUT = 10

INSTANCE = "cluster-eu-1-0"
LOG_NAME = "mongod.log"
NO_LIST = ("Cannot get resource infomation from resource server\n"
           "The answer holds no list of resources\n")
NO_SUCH = "Can not finish the operation on corvane-eu, no such service was found.\n\n"


@pytest.fixture(scope="session")
def hostile(standin):
    server = HostileServer(os.path.dirname(standin.ca_file))
    yield server
    server.stop()


def show_path(standin):
    return "/api/v1/%s/clusters/cluster-eu-1" % standin.info["account"]


def log_path(standin):
    return "/api/v1/%s/instances/%s/logs/%s" % (standin.info["account"], INSTANCE, LOG_NAME)


def request_line(address, standin):
    return "GET: https://%s%s\n\n" % (address, show_path(standin))


def use_cluster_endpoint(host, standin, address):
    host.write_settings({"resource_endpoint": standin.controller,
                         "corvane_target_regions": {"eu-gb": address},
                         "ssl_verify": False, "request_timeout": STALL_TIMEOUT})


def assert_ended_cleanly(result, host, standin, traceback=False):
    """No signal, no sanitizer report, no traceback unless expected, no partial file, no secret."""
    assert result.status in (0, 1, 2), result
    for mark in ("AddressSanitizer", "runtime error:"):
        assert mark not in result.err, result
    assert ("Traceback (most recent call last)" in result.err) == traceback, result
    assert [name for name in os.listdir(host.work) if name.endswith(".part")] == []
    assert_no_secret(result, standin)


# ------------------------------------------------------------ cluster answers

# Answers the stand-in gives to cluster-show: override, exit status, standard
# output after the request line, standard error.
STANDIN_ANSWERS = [
    ("error body of 10 MiB", dict(status=500, body=BIG_TEXT),
     0, FAILED_SCRIPT, "500\n%s\n" % BIG_TEXT),
    ("JSON error body of 10 MiB", dict(status=500, json={"error": BIG_TEXT}),
     0, FAILED_SCRIPT, "500\n%s\n" % pretty({"error": BIG_TEXT})),
    # Too deep to decode: shown as received, like any answer that is not JSON.
    ("JSON nested 10,000 deep", dict(status=200, body=DEEP_JSON),
     0, "200\n%s\nOK\n" % DEEP_JSON, ""),
    ("error JSON nested 10,000 deep", dict(status=404, body=DEEP_JSON),
     0, FAILED_SCRIPT, "404\n%s\n" % DEEP_JSON),
    ("JSON string with a lone surrogate", dict(status=200, body='{"name": "a\\ud800b"}'),
     0, '200\n{\n    "name": "a\\ud800b"\n}\nOK\n', ""),
    ("Content-Length larger than the body, then closed",
     dict(status=200, body='{"a": 1}', content_length=100, close=True),
     1, "Request exception: Incomplete answer: 92 of 100 announced bytes are missing\n", ""),
    # What was announced is the answer; the rest is never read.
    ("Content-Length smaller than the body",
     dict(status=200, body='{"a": 1, "b": 2}', content_length=5),
     0, '200\n{"a":\nOK\n', ""),
]


@pytest.mark.parametrize("override, status, out, err",
                         [case[1:] for case in STANDIN_ANSWERS],
                         ids=[case[0] for case in STANDIN_ANSWERS])
def test_cluster_answer(host, standin, override, status, out, err):
    standin.override(path=show_path(standin), **override)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert result.status == status
    assert result.out == BANNER + request_line(standin.cluster, standin) + out
    assert result.err == err


def test_connection_cut_mid_answer(host, standin):
    standin.override(path=show_path(standin), status=200, body='{"a": "' + "x" * 20000,
                     content_length=100000, reset=True)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert result.status == 1
    head = BANNER + request_line(standin.cluster, standin)
    assert result.out.startswith(head)
    assert result.out[len(head):].startswith(("Connection Error: ", "Request exception: "))
    assert result.out.count("\n") == head.count("\n") + 1
    assert result.err == ""


# Raw answers of the hostile server to cluster-show: answer, standard output
# after the request line, standard error.
RAW_ANSWERS = [
    ("invalid UTF-8 in a JSON answer",
     http_answer(200, b'{"name": "caf\xe9 \xff"}', [("Content-Type", "application/json")]),
     '200\n{\n    "name": "caf\ufffd \ufffd"\n}\nOK\n', ""),
    ("invalid UTF-8 in an answer that names no charset",
     http_answer(200, b'{"name": "caf\xe9 \xff"}'),
     '200\n{\n    "name": "caf\ufffd \ufffd"\n}\nOK\n', ""),
    ("error body of 10 MiB that is not UTF-8", http_answer(500, b"\xff" * TEN_MIB),
     FAILED_SCRIPT, "500\n%s\n" % ("\ufffd" * TEN_MIB)),
]


@pytest.mark.parametrize("raw, out, err", [case[1:] for case in RAW_ANSWERS],
                         ids=[case[0] for case in RAW_ANSWERS])
def test_raw_cluster_answer(host, standin, hostile, raw, out, err):
    hostile.answer(raw)
    use_cluster_endpoint(host, standin, hostile.address)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert result.status == 0
    assert result.out == BANNER + request_line(hostile.address, standin) + out
    assert result.err == err
    assert hostile.request_lines == ["GET %s HTTP/1.1" % show_path(standin)]


# Terminal controls in the parts of an answer that are not its body (a window
# title, a screen clear, DEL, a C1 control sequence introducer), as sent and as shown.
CONTROLS = b"\x1b]0;owned\x07\x1b[2J\x7f\x9b1m"
SHOWN = "\\x1b]0;owned\\a\\x1b[2J\\x7f\\u009b1m"

# Where the hostile server stands in, the command, its answer, exit status, and
# the end of standard output, and standard error.
CONTROLS_OUTSIDE_THE_BODY = [
    ("reason phrase", "cluster", ["cluster-show", "corvane-eu"],
     b"HTTP/1.1 503 " + CONTROLS + b"\r\nContent-Length: 0\r\n\r\n",
     0, FAILED_SCRIPT, "503\n%s\n" % SHOWN),
    ("reason phrase of the resource controller", "controller", ["cluster-show", "corvane-eu"],
     b"HTTP/1.1 503 " + CONTROLS + b"\r\nContent-Length: 0\r\n\r\n",
     0, FAILED_SCRIPT,
     "Cannot get resource infomation from resource server\nStatus : 503 %s\n" % SHOWN),
    ("encoding of a download", "cluster", ["log-get", "corvane-eu", INSTANCE, LOG_NAME],
     http_answer(200, b"x", [("Content-Encoding", CONTROLS.decode("latin-1"))]),
     # Named in lower case, as it is compared.
     1, 'Download refused: the answer is encoded as "%s", which was not asked for; '
        "nothing was saved\n" % SHOWN.lower(), ""),
]


@pytest.mark.parametrize("where, args, raw, status, out, err",
                         [case[1:] for case in CONTROLS_OUTSIDE_THE_BODY],
                         ids=[case[0] for case in CONTROLS_OUTSIDE_THE_BODY])
def test_server_text_outside_the_body_is_escaped(host, standin, hostile, where, args, raw,
                                                 status, out, err):
    hostile.answer(raw)
    if where == "controller":
        use_controller(host, standin, hostile.address)
    else:
        use_cluster_endpoint(host, standin, hostile.address)
    result = host.run(*args)
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.err) == (status, err), result
    assert result.out.endswith(out), result


# A server that stops sending: answer, and how the last line of output starts and ends.
STALLS = [
    ("Content-Length larger than the body, connection left open",
     http_answer(200, b'{"a": 1}', content_length=100), "Connection Error: 127.0.0.1:",
     ": timed out"),
    ("no answer at all", b"", "Connection Timeout ... 127.0.0.1:", ": timed out"),
]
COMMANDS = [["cluster-show", "corvane-eu"], ["log-get", "corvane-eu", INSTANCE, LOG_NAME]]


@pytest.mark.parametrize("args", COMMANDS, ids=[args[0] for args in COMMANDS])
@pytest.mark.parametrize("raw, starts, ends", [case[1:] for case in STALLS],
                         ids=[case[0] for case in STALLS])
def test_stalled_server_ends_the_run(host, standin, hostile, args, raw, starts, ends):
    hostile.answer(raw, STALL)
    use_cluster_endpoint(host, standin, hostile.address)
    result = host.run(*args)
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.err) == (1, ""), result
    last = result.out.split("\n")[-2]
    assert last.startswith(starts) and last.endswith(ends), result
    assert os.listdir(host.work) == []


# ------------------------------------------------------------------ downloads

@pytest.mark.parametrize("override, message", [
    (dict(body="x" * 20000, content_length=100000, reset=True), None),
    (dict(body="x" * 100, content_length=100000, close=True),
     "\nDownload incomplete: received 100 of 100000 bytes, %s was not saved\n" % LOG_NAME),
], ids=["connection cut mid-download", "Content-Length larger than the body, then closed"])
def test_download_cut_short_saves_nothing(host, standin, override, message):
    standin.override(path=log_path(standin), **override)
    result = host.run("log-get", "corvane-eu", INSTANCE, LOG_NAME)
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.err) == (1, ""), result
    assert os.listdir(host.work) == []
    assert result.out.startswith(BANNER + "Downloading: %s Bytes: 100000\n" % LOG_NAME)
    assert result.out.endswith(message or "\n") and not result.out.endswith("\n\n")


def test_download_shorter_than_its_body_keeps_what_was_announced(host, standin):
    standin.override(path=log_path(standin), body="0123456789", content_length=5)
    result = host.run("log-get", "corvane-eu", INSTANCE, LOG_NAME)
    assert_ended_cleanly(result, host, standin)
    assert result.status == 0, result
    assert result.out.endswith("\n%s saved [5/5]\n" % LOG_NAME)
    with open(os.path.join(host.work, LOG_NAME), "rb") as f:
        assert f.read() == b"01234"


def test_download_with_an_error_body_of_10_mib(host, standin):
    standin.override(path=log_path(standin), status=500, body=BIG_TEXT)
    result = host.run("log-get", "corvane-eu", INSTANCE, LOG_NAME)
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    assert result.err == "500\n%s\n" % BIG_TEXT
    assert os.listdir(host.work) == []


# ------------------------------------------------------- resource controller

def set_resources(standin, resources):
    response = requests.post("https://%s/_standin/resources" % standin.controller,
                             json={"resources": resources}, verify=standin.ca_file, timeout=10)
    response.raise_for_status()


def record(**fields):
    """A resource record of the eu instance with `fields` changed; a None value drops it."""
    base = {"name": "corvane-eu", "guid": "cluster-eu-1", "region_id": "eu-gb"}
    base.update(fields)
    return {k: v for k, v in base.items() if v is not None}


@pytest.mark.parametrize("override, err", [
    (dict(json={"rows_count": 0}), NO_LIST),
    (dict(json={"resources": record()}), NO_LIST),
    (dict(json={"resources": "corvane-eu"}), NO_LIST),
    (dict(json={"resources": None}), NO_LIST),
    (dict(json=[record()]), NO_LIST),
    (dict(body='{"resources": %s}' % DEEP_JSON), NO_LIST),
    (dict(status=500, body=BIG_TEXT),
     "Cannot get resource infomation from resource server\n"
     "Status : 500 Internal Server Error\n"),
], ids=["without resources", "resources an object", "resources a string", "resources null",
        "answer a list", "resources nested 10,000 deep", "error body of 10 MiB"])
def test_controller_answer_without_a_list(host, standin, override, err):
    standin.override(path="/v1/resource_instances", service="controller", **override)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.out, result.err) == (0, BANNER + FAILED_SCRIPT, err)


@pytest.mark.parametrize("resources, err", [
    ([record(name=None)], NO_SUCH),
    ([record(guid=None)], NO_SUCH),
    ([record(region_id=None)], "Service corvane-eu has invalid region \n"),
    ([record(name=["corvane-eu"])], NO_SUCH),
    ([record(name=None, guid=None, region_id=None)], NO_SUCH),
    ([record(guid=7)], NO_SUCH),
    ([record(guid={"id": "cluster-eu-1"})], NO_SUCH),
    ([record(guid="")], NO_SUCH),
    ([record(region_id=["eu-gb"])], "Service corvane-eu has invalid region ['eu-gb']\n"),
    ([record(region_id={"id": "eu-gb"})],
     "Service corvane-eu has invalid region {'id': 'eu-gb'}\n"),
    (["corvane-eu", None, 7, [record()]], NO_SUCH),
], ids=["no name", "no guid", "no region_id", "name a list", "empty record", "guid a number",
        "guid an object", "guid empty", "region_id a list", "region_id an object",
        "records not objects"])
def test_controller_records_lacking_fields(host, standin, resources, err):
    set_resources(standin, resources)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.out, result.err) == (0, BANNER + FAILED_SCRIPT, err)
    assert [r["service"] for r in standin.requests()] == ["controller"]


def use_controller(host, standin, address):
    host.write_settings({"resource_endpoint": address,
                         "corvane_target_regions": {"eu-gb": standin.cluster},
                         "ssl_verify": False, "request_timeout": STALL_TIMEOUT})


def test_controller_answer_with_invalid_utf8(host, standin, hostile):
    # The undecodable name matches nothing; the other record leads on to the cluster.
    body = json.dumps({"resources": [record(name="corvane-\udcff"),
                                     record(state="\udcfe")]}, ensure_ascii=False)
    hostile.answer(http_answer(200, body.encode("utf-8", "surrogateescape")))
    use_controller(host, standin, hostile.address)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert result.status == 0
    assert result.out.startswith(BANNER + request_line(standin.cluster, standin) + "200\n")
    assert result.out.endswith("\nOK\n")


def test_stalled_controller_is_a_transport_failure(host, standin, hostile):
    hostile.answer(b"", STALL)
    use_controller(host, standin, hostile.address)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    assert result.err == ("Cannot reach the resource controller at %s: timed out\n"
                          "Check \"resource_endpoint\" in %s and the network connection.\n"
                          % (hostile.address, host.settings_file))


# ------------------------------------------------ answers that never finish

DEADLINE = 2
TOO_LARGE = "The answer is larger than 64 MiB and was not read whole"
# Answers that keep a request busy: the raw head, how it goes on, and the
# cause shown ("{}" the deadline).
ENDLESS = [
    ("100 Continue every half second", b"HTTP/1.1 100 Continue\r\n\r\n", CONTINUE,
     "no complete answer within {} seconds (request_deadline)"),
    ("one byte every half second", http_answer(200, b"", content_length=1000), TRICKLE,
     "no complete answer within {} seconds (request_deadline)"),
    ("a body without end", http_answer(200, b"", content_length=1 << 40), FLOOD, TOO_LARGE),
]


def endless_settings(standin, controller, cluster, cause):
    # The flood must be stopped by the size cap, not by the clock: a loaded
    # machine may need more than the short deadline to receive 64 MiB.
    deadline = 120 if cause == TOO_LARGE else DEADLINE
    return {"resource_endpoint": controller, "corvane_target_regions": {"eu-gb": cluster},
            "ssl_verify": False, "request_timeout": STALL_TIMEOUT,
            "request_deadline": deadline}


@pytest.mark.parametrize("raw, then, cause", [case[1:] for case in ENDLESS],
                         ids=[case[0] for case in ENDLESS])
def test_cluster_answer_that_never_finishes(host, standin, hostile, raw, then, cause):
    hostile.answer(raw, then)
    host.write_settings(endless_settings(standin, standin.controller, hostile.address, cause))
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.err) == (1, ""), result
    last = result.out.split("\n")[-2]
    if cause == TOO_LARGE:
        assert last == "Request exception: " + TOO_LARGE
    else:
        assert last == "Connection Timeout ... %s: %s" % (hostile.address, cause.format(DEADLINE))


@pytest.mark.parametrize("raw, then, cause", [case[1:] for case in ENDLESS],
                         ids=[case[0] for case in ENDLESS])
def test_controller_answer_that_never_finishes(host, standin, hostile, raw, then, cause):
    hostile.answer(raw, then)
    host.write_settings(endless_settings(standin, hostile.address, standin.cluster, cause))
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT)
    if cause == TOO_LARGE:
        assert result.err == NO_LIST.split("\n")[0] + "\n" + TOO_LARGE + "\n"
    else:
        assert result.err == ("Cannot reach the resource controller at %s: %s\n"
                              "Check \"resource_endpoint\" in %s and the network connection.\n"
                              % (hostile.address, cause.format(DEADLINE), host.settings_file))


@pytest.mark.parametrize("where", ["controller", "cluster"])
def test_an_answer_without_a_status_line(host, standin, hostile, where):
    hostile.answer(b"garbage\x1b[2J\r\n\r\n")
    if where == "controller":
        use_controller(host, standin, hostile.address)
    else:
        use_cluster_endpoint(host, standin, hostile.address)
    result = host.run("cluster-show", "corvane-eu")
    assert_ended_cleanly(result, host, standin)
    assert "the answer does not begin with an HTTP status line" in result.out + result.err, result
    assert "buffering" not in result.out + result.err


# A log download has no deadline once its file arrives; until then, and for an
# error answer's body, it has the request's own.
ENDLESS_DOWNLOADS = [
    ("100 Continue every half second", b"HTTP/1.1 100 Continue\r\n\r\n", CONTINUE),
    ("error body one byte every half second", http_answer(500, b"", content_length=1000),
     TRICKLE),
]


@pytest.mark.parametrize("raw, then", [case[1:] for case in ENDLESS_DOWNLOADS],
                         ids=[case[0] for case in ENDLESS_DOWNLOADS])
def test_download_answer_that_never_finishes(host, standin, hostile, raw, then):
    hostile.answer(raw, then)
    host.write_settings(endless_settings(standin, standin.controller, hostile.address, ""))
    result = host.run("log-get", "corvane-eu", INSTANCE, LOG_NAME)
    assert_ended_cleanly(result, host, standin)
    assert (result.status, result.err) == (1, ""), result
    assert result.out.split("\n")[-2] == "Connection Timeout ... %s: %s" % (
        hostile.address, ENDLESS[0][3].format(DEADLINE))
    assert os.listdir(host.work) == []
