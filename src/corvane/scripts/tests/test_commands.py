"""Every command end to end: the request the endpoint receives and what the user sees."""

import json

import pytest

MASK = "********"


def pretty(value):
    return json.dumps(value, indent=4, sort_keys=True, ensure_ascii=False, separators=(", ", ": "))


def cluster_requests(standin):
    return [r for r in standin.requests() if r["service"] == "cluster"]


def split_output(out):
    """(request line, data line or None, status, answer) of a successful command's output."""
    head, rest = out.split("\n", 1)
    data = None
    if rest.startswith("data: "):
        data, rest = rest.split("\n", 1)
    assert rest.startswith("\n")
    status, answer = rest[1:].split("\n", 1)
    assert answer.endswith("\n")
    return head, data, int(status), answer[:-1]


# args, method, path after /api/v1/<account>, body sent, status, a text the answer holds
COMMANDS = [
    (["cluster-show", "corvane-eu"], "GET", "/clusters/cluster-eu-1", None, 200, '"mongodb"'),
    (["user-list", "corvane-eu"], "GET", "/clusters/cluster-eu-1/users", None, 200, '"alice"'),
    (["database-list", "corvane-us"], "GET", "/clusters/cluster-us-1/databases", None, 200,
     '"inventory"'),
    (["instance-start", "corvane-eu", "cluster-eu-1-1"], "POST",
     "/instances/cluster-eu-1-1/start", None, 202, '"running"'),
    (["instance-stop", "corvane-eu", "cluster-eu-1-1"], "POST",
     "/instances/cluster-eu-1-1/stop", None, 202, '"stopped"'),
    (["instance-restart", "corvane-us", "cluster-us-1-2"], "POST",
     "/instances/cluster-us-1-2/restart", None, 202, '"restart"'),
    (["log-list", "corvane-eu", "cluster-eu-1-0"], "GET", "/instances/cluster-eu-1-0/logs", None,
     200, '"mongod.log.1"'),
    (["user-create", "corvane-eu", "admin.carol", "Passw0rdC", "sales", "hr"], "POST",
     "/clusters/cluster-eu-1/users",
     {"name": "carol", "password": "Passw0rdC", "auth_db": "admin", "databases": ["sales", "hr"]},
     202, '"carol"'),
    (["user-create", "corvane-us", "dave", "Passw0rdD"], "POST", "/clusters/cluster-us-1/users",
     {"name": "dave", "password": "Passw0rdD"}, 202, '"dave"'),
    (["user-show", "corvane-eu", "admin.alice"], "GET", "/clusters/cluster-eu-1/users/admin.alice",
     None, 200, '"alice"'),
    (["user-delete", "corvane-us", "bob"], "DELETE", "/clusters/cluster-us-1/users/bob", None,
     202, "bob deleted"),
    (["database-create", "corvane-eu", "shop", "items"], "POST",
     "/clusters/cluster-eu-1/databases", {"db": "shop", "collection": "items"}, 202, '"items"'),
    (["database-create", "corvane-us", "shop"], "POST", "/clusters/cluster-us-1/databases",
     {"db": "shop"}, 202, '"shop"'),
    (["database-delete", "corvane-us", "inventory"], "DELETE",
     "/clusters/cluster-us-1/databases/inventory", None, 202, "inventory deleted"),
]


@pytest.mark.parametrize("args, method, path, body, status, holds", COMMANDS,
                         ids=[" ".join(c[0][:1] + c[0][2:]) for c in COMMANDS])
def test_command(run, standin, args, method, path, body, status, holds):
    result = run(*args)
    assert (result.code, result.err) == (0, "")

    controller, request = standin.requests()
    assert controller["service"] == "controller"
    assert (controller["method"], controller["path"], controller["query"]) == (
        "GET", "/v1/resource_instances", "resource_group_id=standin-group")
    assert controller["headers"]["Authorization"] == standin.token

    assert (request["method"], request["path"]) == (method, standin.api(path))
    assert request["headers"]["x-auth-token"] == "standin-token"
    assert request["headers"]["content-type"] == "application/json"
    assert (json.loads(request["body"]) if request["body"] else None) == body

    head, data, shown_status, answer = split_output(result.out)
    assert head == "%s: https://%s%s" % (method, standin.cluster, standin.api(path))
    if method == "POST":
        assert data.startswith("data: ")
        shown = None if body is None else dict(body, password=MASK) if "password" in body else body
        assert (None if data == "data: None" else json.loads(data[6:])) == shown
    else:
        assert data is None
    assert shown_status == status
    assert answer == pretty(json.loads(answer))
    assert holds in answer
    assert "standin-token" not in result.out + result.err


def test_create_list_delete_round_trip(run, standin):
    assert run("database-create", "corvane-eu", "shop", "items").code == 0
    assert '"shop"' in run("database-list", "corvane-eu").out
    assert run("database-delete", "corvane-eu", "shop").code == 0
    assert '"shop"' not in run("database-list", "corvane-eu").out

    assert run("user-create", "corvane-eu", "admin.carol", "Passw0rdC").code == 0
    assert run("user-show", "corvane-eu", "admin.carol").code == 0
    assert run("user-delete", "corvane-eu", "admin.carol").code == 0
    gone = run("user-show", "corvane-eu", "admin.carol")
    assert gone.code == 2
    assert gone.err == "404\n" + pretty(
        {"error": {"code": 404, "message": "no user admin.carol"}}) + "\n"


@pytest.fixture
def named_like_arguments(standin):
    """Instances named like the first argument of the commands the host does not offer."""
    standin.set_resources([
        {"name": "mongodb", "guid": "g-mongo", "region_id": "us-south"},
        {"name": "cluster-eu-1", "guid": "g-other", "region_id": "eu-gb"},
    ])


def test_cluster_create_parses_the_resource_name_as_database_type(run, standin,
                                                                 named_like_arguments):
    result = run("cluster-create", "mongodb", "c9", "root", "Passw0rdR",
                 config=dict(run.config, region="eu-gb"))
    assert result.code == 0, result
    request = cluster_requests(standin)[0]
    assert (request["method"], request["path"]) == ("POST", standin.api("/clusters"))
    sent = json.loads(request["body"])["cluster"]
    assert (sent["cluster_name"], sent["db_type"], sent["region"]) == ("c9", "mongodb", "eu-gb")
    assert sent["db_admin"] == {"user_name": "root", "password": "Passw0rdR"}
    assert MASK in result.out and "Passw0rdR" not in result.out


def test_cluster_delete_deletes_the_cluster_named_by_the_resource_name(run, standin,
                                                                      named_like_arguments):
    result = run("cluster-delete", "cluster-eu-1")
    assert result.code == 0, result
    assert [(r["method"], r["path"]) for r in cluster_requests(standin)] == [
        ("DELETE", standin.api("/clusters/cluster-eu-1"))]


def test_cluster_list_with_its_resource_name_is_surplus(run, standin, named_like_arguments):
    result = run("cluster-list", "mongodb")
    assert result.code == 2
    assert "unrecognized arguments: mongodb" in result.err
    assert cluster_requests(standin) == []


def test_user_name_reaches_the_server_as_one_segment(run, standin):
    standin.override(standin.api("/clusters/cluster-eu-1/users/a%2F..%2Fb"), json={"ok": 1})
    result = run("user-show", "corvane-eu", "a/../b")
    assert result.code == 0, result
    assert cluster_requests(standin)[0]["path"] == standin.api(
        "/clusters/cluster-eu-1/users/a%2F..%2Fb")
