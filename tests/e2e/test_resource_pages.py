"""The resource lookup reads every page of the resource controller's answer and
follows a next page only to a path on the same controller."""

import json
import os

import pytest

from conftest import AUTH_FAILED, BANNER, FAILED_SCRIPT, Host, start_standin
from hostile_server import HostileServer

PAGE_SIZE = 100
MAX_PAGES = 1000
RESOURCES = "/v1/resource_instances"
FIRST_QUERY = "resource_group_id=standin-group"
LOOKUP_FAILED = "Cannot get resource infomation from resource server\n"


def controller_requests(standin):
    return [r for r in standin.requests() if r["service"] == "controller"]


def instance(name, guid, region="eu-gb"):
    return {"name": name, "guid": guid, "region_id": region,
            "resource_group_id": "standin-group"}


def page(next_url, resources=()):
    return {"rows_count": len(resources), "next_url": next_url, "resources": list(resources)}


def assert_failed(result, err):
    assert (result.status, result.out, result.err) == (0, BANNER + FAILED_SCRIPT, err), result


def test_instance_on_the_last_of_25_pages_is_found(host, standin):
    # The two seeded instances come last: alone on page 25.
    standin.generate(24 * PAGE_SIZE)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0 and result.out.endswith("\nOK\n"), result
    seen = standin.requests()
    pages = [r for r in seen if r["service"] == "controller"]
    assert len(pages) == 25
    assert pages[0]["target"] == "%s?%s" % (RESOURCES, FIRST_QUERY)
    assert len({p["target"] for p in pages}) == 25
    assert {p["headers"]["Authorization"] for p in pages} == {standin.info["iam_token"]}
    assert seen[-1]["path"] == "/api/v1/%s/clusters/cluster-eu-1/users" % standin.info["account"]


@pytest.mark.parametrize("first, last", [("cluster-eu-1", "cluster-us-1"),
                                         ("cluster-us-1", "cluster-eu-1")])
def test_last_record_of_a_name_across_pages_decides(host, standin, first, last):
    filler = [instance("filler-%d" % i, "filler-%d" % i) for i in range(250)]
    # The name on page 1 and on page 2; page 3 holds neither.
    resources = [instance("dup", first)] + filler[:149] + [instance("dup", last)] + filler[149:]
    standin.set_resources(resources)
    result = host.run("cluster-show", "dup")
    assert result.status == 0, result
    assert len(controller_requests(standin)) == 3
    assert standin.requests()[-1]["path"] == "/api/v1/%s/clusters/%s" % (
        standin.info["account"], last)


@pytest.fixture
def elsewhere(standin):
    """A second server, in plain text, that a next page names and that must receive nothing."""
    server = HostileServer(os.path.dirname(standin.ca_file), tls=False)
    yield server
    server.stop()


# Next pages that are no path on the controller ("{0}" is the second server's
# address, "{1}" its port, "{2}" the controller's address).
NOT_A_PATH = [
    "https://localhost:{1}%s?start=x" % RESOURCES,
    "http://{0}%s?start=x" % RESOURCES,
    "//{0}%s?start=x" % RESOURCES,
    "https://{2}%s?start=x" % RESOURCES,
    "v1/resource_instances?start=x",
    "%s/../x?start=x" % RESOURCES,
    "/v1/%2E%2E/admin?start=x",
]


@pytest.mark.parametrize("next_url", NOT_A_PATH)
def test_next_page_elsewhere_ends_the_lookup(host, standin, elsewhere, next_url):
    next_url = next_url.format(elsewhere.address, elsewhere.address.rsplit(":", 1)[1],
                               standin.controller)
    standin.override(path=RESOURCES, service="controller",
                     json=page(next_url, [instance("corvane-eu", "cluster-eu-1")]))
    result = host.run("user-list", "corvane-eu")
    assert elsewhere.connections == 0
    assert len(controller_requests(standin)) == 1
    assert_failed(result, LOOKUP_FAILED + "The next page it names is not a path on %s: %s\n"
                  % (standin.controller, json.dumps(next_url)))


# The queries of the pages read, in order, and the one the last page names again.
LOOPS = [
    ([FIRST_QUERY], FIRST_QUERY),
    ([FIRST_QUERY, "page=a"], "page=a"),
    ([FIRST_QUERY, "page=a", "page=b"], FIRST_QUERY),
]


@pytest.mark.parametrize("read, repeated", LOOPS,
                         ids=["first page names itself", "a page names itself",
                              "a page names the first"])
def test_next_page_loop_ends_the_lookup(host, standin, read, repeated):
    targets = ["%s?%s" % (RESOURCES, q) for q in read + [repeated]]
    for query, next_target in zip(read, targets[1:]):
        standin.override(path=RESOURCES, query=query, service="controller",
                         json=page(next_target, [instance("corvane-eu", "cluster-eu-1")]))
    result = host.run("user-list", "corvane-eu")
    assert [r["target"] for r in controller_requests(standin)] == targets[:-1]
    assert_failed(result, LOOKUP_FAILED + "It names the page %s a second time\n"
                  % json.dumps(targets[-1]))


# How a second page fails, and the message.
PAGE_FAILURES = [
    (dict(status=500, body="down"), LOOKUP_FAILED + "Status : 500 Internal Server Error\n"),
    (dict(status=401, json={}), AUTH_FAILED),
    (dict(status=200, body="<html>"), LOOKUP_FAILED + "The answer holds no list of resources\n"),
    (dict(status=200, json={"next_url": None, "resources": {}}),
     LOOKUP_FAILED + "The answer holds no list of resources\n"),
]


@pytest.mark.parametrize("answer, err", PAGE_FAILURES,
                         ids=["500", "401", "not JSON", "resources not a list"])
def test_failing_page_fails_the_lookup(host, standin, answer, err):
    standin.override(path=RESOURCES, query=FIRST_QUERY, service="controller",
                     json=page(RESOURCES + "?page=2", [instance("corvane-eu", "cluster-eu-1")]))
    standin.override(path=RESOURCES, query="page=2", service="controller", **answer)
    result = host.run("user-list", "corvane-eu")
    assert len(controller_requests(standin)) == 2
    assert_failed(result, err)


@pytest.fixture(scope="module")
def one_per_page(tmp_path_factory):
    """A stand-in whose resource controller lists one instance per page."""
    yield from start_standin(tmp_path_factory, "--page-size", "1")


@pytest.mark.parametrize("generated, ok", [(MAX_PAGES - 2, True), (MAX_PAGES - 1, False)],
                         ids=["1000 pages", "1001 pages"])
def test_page_limit(one_per_page, tmp_path, generated, ok):
    one_per_page.reset()
    one_per_page.generate(generated)
    host = Host(tmp_path, one_per_page)
    # corvane-us is listed last.
    result = host.run("cluster-show", "corvane-us")
    pages = controller_requests(one_per_page)
    if ok:
        assert result.status == 0 and result.out.endswith("\nOK\n"), result
        assert len(pages) == MAX_PAGES
    else:
        assert_failed(result, LOOKUP_FAILED + "The answer has more than %d pages\n" % MAX_PAGES)
        assert len(pages) == MAX_PAGES
