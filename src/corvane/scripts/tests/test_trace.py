"""The trace the bridge's sixth value asks for: requests that got no answer,
answers cut short, and a trace file that went away, each traced or dropped
without changing what the command does."""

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
    trace = http_trace.Trace(open(os.devnull, "w"), ("secret-token",))
    trace._stream.close()
    trace.write("entry\n")  # a closed stream stops the trace, not the command
    assert trace._stream is None


@pytest.mark.parametrize("url, shown", [
    ("https://user:pw@host/x?a=1", "https://%s@host/x?a=1" % HIDDEN),
    ("https://host/x?apikey=k-123&b=2#f", "https://host/x?apikey=%s&b=2#f" % HIDDEN),
    ("https://host/a@b", "https://host/a@b"),
    ("https://host/secret-token", "https://host/%s" % HIDDEN),
])
def test_urls_lose_their_credentials(url, shown):
    assert http_trace.Trace(None, ("secret-token",)).hide_url(url) == shown
