"""The trace the bridge's sixth value asks for: requests that got no answer,
answers cut short, and a trace file that went away, each traced or dropped
without changing what the command does."""

import io
import json
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import http_trace  # noqa: E402
from conftest import closed_port  # noqa: E402

HIDDEN = "[PRIVATE DATA HIDDEN]"


def test_request_without_an_answer_is_traced(run, standin, tmp_path):
    port = closed_port()
    path = tmp_path / "trace.log"
    result = run("user-create", "corvane-eu", "admin.carol", "Pw-Secret-4711",
                 config=dict(run.config, corvane_target_regions={"eu-gb": "127.0.0.1:%d" % port}),
                 trace=str(path))
    assert result.code == 1 and "Connection Error" in result.out, result
    trace = path.read_text()
    assert "\nPOST https://127.0.0.1:%d/api/v1/standin-account/clusters/cluster-eu-1/users\n" \
        % port in trace
    assert '"password": "%s"' % HIDDEN in trace
    assert trace.endswith("\nNo answer: connection refused\n"), trace
    assert "Pw-Secret-4711" not in trace and run.token.split(" ")[1] not in trace


def test_answer_cut_short_is_traced(run, standin, tmp_path):
    path = tmp_path / "trace.log"
    standin.override(path=standin.api("/clusters/cluster-eu-1"), json={"cluster": {}},
                     content_length=500, close=True)
    result = run("cluster-show", "corvane-eu", trace=str(path))
    assert result.code == 1, result
    trace = path.read_text()
    assert "\nThe answer broke off: " in trace or "\nNo answer: " in trace, trace


def test_trace_that_cannot_be_written_is_dropped(tmp_path):
    trace = http_trace.Trace(open(os.devnull, "w"), ("secret-token-1",))
    trace._stream.close()
    trace.write("entry\n")  # a closed stream stops the trace, not the command
    assert trace._stream is None


@pytest.mark.parametrize("url, shown", [
    ("https://user:pw@host/x?a=1", "https://%s@host/x?a=1" % HIDDEN),
    ("https://host/x?apikey=k-123&b=2#f", "https://host/x?apikey=%s&b=2#f" % HIDDEN),
    ("https://host/a@b", "https://host/a@b"),
    ("https://host/secret-token-1", "https://host/%s" % HIDDEN),
])
def test_urls_lose_their_credentials(url, shown):
    assert http_trace.Trace(None, ("secret-token-1",)).hide_url(url) == shown


def test_what_is_hidden_where_it_stands():
    trace = http_trace.Trace(None)
    headers = trace._headers({"Date": "Tue, 15 Dec 2026 15:58:35 GMT",
                              "Authorization": "Basic Y2xpZW50OmNsaWVudC1zZWNyZXQtOQ==",
                              "Dec 2026": "x"})
    body = trace.hide_body(json.dumps({"user": "u", "password": "Dec 2026"}))
    assert headers == ("Date: Tue, 15 Dec 2026 15:58:35 GMT\nAuthorization: %s\nDec 2026: x\n"
                       % HIDDEN)
    assert body == '{"user": "u", "password": "%s"}' % HIDDEN
    # The client secret the header carried is hidden wherever it is repeated.
    assert http_trace.hide("echo client-secret-9") == "echo " + HIDDEN


@pytest.mark.parametrize("body, shown", [
    ('{"access_token": "tok-\\ud800-1", "token_type": "Bearer"}',
     '{"access_token": "%s", "token_type": "Bearer"}' % HIDDEN),
    ('{"access_token": "cut-short', HIDDEN),
    ("error: refresh_token abc is invalid", HIDDEN),
    ("<html>down</html>", "<html>down</html>"),
])
def test_a_body_that_cannot_be_read_whole_is_hidden(body, shown):
    assert http_trace.Trace(None).hide_body(body) == shown


def test_user_information_is_hidden_in_any_text():
    # Also when the password is known as a secret of its own.
    http_trace.Trace(None, ("S3cretPW",))
    assert http_trace.hide('Post "http://client:S3cretPW@host:1/identity/token": refused') == \
        'Post "http://%s@host:1/identity/token": refused' % HIDDEN


class _Full:
    def write(self, text):
        raise OSError(28, "No space left on device")

    def flush(self):
        pass


def test_a_trace_file_that_cannot_be_written_says_so_once():
    err = io.StringIO()
    trace = http_trace.Trace(_Full(), (), "/tmp/trace.log", err)
    trace.write("one\n")
    trace.write("two\n")
    assert err.getvalue() == ("Cannot write the trace to /tmp/trace.log: no space left on "
                              "device; the command runs without it.\n")


@pytest.mark.parametrize("text, shown", [
    ("plain text, tabs\tand lines\n", "plain text, tabs\tand lines\n"),
    ("title \x1b]0;owned\x07 clear \x1b[2J", "title \\x1b]0;owned\\a clear \\x1b[2J"),
    ("\b\f\v\x7f", "\\b\\f\\v\\x7f"),
    ("ends a line\r\n", "ends a line\r\n"),
    ("returns\rover", "returns\\rover"),
    ("trailing\r", "trailing\\r"),
    ("nul\0byte", "nul\\x00byte"),
    ("C1 \x9b31m and \x80", "C1 \\u009b31m and \\u0080"),
    ("not C1: \xa0 \xe9 \u20ac", "not C1: \xa0 \xe9 \u20ac"),
])
def test_controls_are_escaped_as_the_program_escapes_them(text, shown):
    assert http_trace.escape_controls(text) == shown


def test_a_servers_controls_reach_the_trace_escaped():
    out = io.StringIO()
    trace = http_trace.Trace(out)
    trace.write("HTTP 400 Bad\x1b]0;owned\x07\r\nbody \x1b[2J\n")
    assert out.getvalue() == "HTTP 400 Bad\\x1b]0;owned\\a\r\nbody \\x1b[2J\n"
