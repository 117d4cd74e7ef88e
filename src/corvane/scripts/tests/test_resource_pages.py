"""The pages of the resource controller's answer: which next page is followed, and where it ends."""

import os
import sys
import tracemalloc

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import tarnix  # noqa: E402
from exception import CorvaneException  # noqa: E402

ENDPOINT = "rc.example:8443"
RESOURCES = "/v1/resource_instances"


@pytest.mark.parametrize("next_url", [
    RESOURCES + "?resource_group_id=g&start=b2Zm",
    RESOURCES + "?start=..%2F..",        # dots in the query name no segment
    RESOURCES + "?next=https://elsewhere.example/",
    "/v1/a%2Fb?start=1",                 # an encoded slash stays inside one segment
    "/v1/...?start=1",
])
def test_next_page_on_the_controller_is_followed(next_url):
    assert tarnix.next_page_url(ENDPOINT, next_url) == "https://%s%s" % (ENDPOINT, next_url)


@pytest.mark.parametrize("next_url", [
    "https://rc.example:8443" + RESOURCES,   # the same controller, but not as a path
    "//elsewhere.example" + RESOURCES,
    "https:" + RESOURCES,
    "?start=1",
    "#/v1",
    "/v1/./resource_instances",
    "/v1/%2e/resource_instances",
    "/v1/resource_instances/..",
    "/v1/%2E%2e?start=1",
    0, ["/v1"], {"path": "/v1"}, False,
])
def test_next_page_that_is_no_path_on_the_controller_is_refused(next_url):
    with pytest.raises(CorvaneException) as raised:
        tarnix.next_page_url(ENDPOINT, next_url)
    assert str(raised.value).startswith(tarnix.RESOURCE_INFO_FAILED + "\n")
    assert "not a path on %s" % ENDPOINT in str(raised.value)


def test_refused_next_page_is_shown_on_one_line():
    with pytest.raises(CorvaneException) as raised:
        tarnix.next_page_url(ENDPOINT, "x\r\n\x1b[2Jy")
    assert str(raised.value).endswith(': "x\\r\\n\\u001b[2Jy"')


def long_next_url(size):
    """A next page on the controller of `size` bytes, ending in a two-byte character."""
    head = RESOURCES + "?start="
    return head + "x" * (size - len(head) - 2) + "\u00e9"


@pytest.mark.parametrize("size, followed", [(8192, True), (8193, False), (1 << 20, False)])
def test_next_page_longer_than_8_kib_is_refused(size, followed):
    next_url = long_next_url(size)
    if followed:
        assert tarnix.next_page_url(ENDPOINT, next_url) == "https://%s%s" % (ENDPOINT, next_url)
        return
    with pytest.raises(CorvaneException) as raised:
        tarnix.next_page_url(ENDPOINT, next_url)
    # Not repeated: the whole of it could fill the screen.
    assert str(raised.value) == (tarnix.RESOURCE_INFO_FAILED +
                                 "\nThe next page it names is longer than 8192 bytes")


def test_pages_read_are_remembered_by_a_digest(monkeypatch):
    # 999 pages, each naming a next page of 8 KiB: the URLs alone are 8 MB.
    pages = 999
    shell = tarnix.ClientShell("/nonexistent", "Bearer t", "a", "g", "cluster-show,x")
    shell.config_file = {"resource_endpoint": ENDPOINT}

    served = [0]

    def page(session, url, endpoint):
        served[0] += 1
        last = served[0] == pages
        return {"resources": [],
                "next_url": "" if last else "%s&n=%d" % (long_next_url(8000), served[0])}

    monkeypatch.setattr(shell, "_resource_page", page)
    # Whatever stores this machine has: no page is sent.
    monkeypatch.setattr(shell, "_find_controller_trust", lambda endpoint: "/ca.pem")
    monkeypatch.setattr(tarnix, "new_session", lambda verify: None)
    tracemalloc.start()
    try:
        read = sum(1 for _ in shell._resource_pages())
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert read == pages
    assert peak < 1 << 20


@pytest.mark.parametrize("last_page", [{"next_url": None}, {"next_url": ""}, {}],
                         ids=["null", "empty", "absent"])
def test_last_page(run, standin, last_page):
    answer = dict(last_page, resources=[
        {"name": "corvane-eu", "guid": "cluster-eu-1", "region_id": "eu-gb"}])
    standin.override("/v1/resource_instances", service="controller", json=answer)
    result = run("cluster-show", "corvane-eu")
    assert result.code == 0, result
    assert [r["service"] for r in standin.requests()] == ["controller", "cluster"]


def test_empty_name_is_refused_after_the_first_page(run, standin):
    standin.override("/v1/resource_instances", service="controller",
                     json={"next_url": RESOURCES + "?page=2", "resources": []})
    result = run("cluster-show", "")
    assert (result.code, result.err) == (2, "Cluster name must be given.\n")
    assert len(standin.requests()) == 1
