"""Every command the plug-in offers, run for real against the stand-in:
banner first, the request line, the status and the answer, OK last."""

import json
import os

import pytest

from conftest import BANNER, pretty

CASES = [
    # command, arguments, method, path below the account, status, check of the answer
    ("cluster-show", ["corvane-eu"], "GET", "/clusters/cluster-eu-1", 200,
     lambda a: a["cluster"]["cluster_name"] == "corvane-eu"),
    ("instance-start", ["corvane-eu", "cluster-eu-1-1"], "POST",
     "/instances/cluster-eu-1-1/start", 202, lambda a: a["action"] == "start"),
    ("instance-stop", ["corvane-us", "cluster-us-1-2"], "POST",
     "/instances/cluster-us-1-2/stop", 202, lambda a: a["instance"]["state"] == "stopped"),
    ("instance-restart", ["corvane-eu", "cluster-eu-1-0"], "POST",
     "/instances/cluster-eu-1-0/restart", 202, lambda a: a["action"] == "restart"),
    ("log-list", ["corvane-eu", "cluster-eu-1-0"], "GET", "/instances/cluster-eu-1-0/logs", 200,
     lambda a: [log["name"] for log in a["logs"]] == ["mongod.log", "mongod.log.1"]),
    ("user-create", ["corvane-eu", "admin.carol", "Secret-123", "sales"], "POST",
     "/clusters/cluster-eu-1/users", 202,
     lambda a: a["user"] == {"auth_db": "admin", "databases": ["sales"], "name": "carol"}),
    ("user-show", ["corvane-eu", "admin.alice"], "GET", "/clusters/cluster-eu-1/users/admin.alice",
     200, lambda a: a["user"]["name"] == "alice"),
    ("user-list", ["corvane-us"], "GET", "/clusters/cluster-us-1/users", 200,
     lambda a: [u["name"] for u in a["users"]] == ["bob"]),
    ("user-delete", ["corvane-eu", "admin.alice"], "DELETE",
     "/clusters/cluster-eu-1/users/admin.alice", 202,
     lambda a: a == {"message": "user admin.alice deleted"}),
    ("database-create", ["corvane-eu", "books", "novels"], "POST",
     "/clusters/cluster-eu-1/databases", 202,
     lambda a: a["database"] == {"collections": ["novels"], "db": "books"}),
    ("database-list", ["corvane-eu"], "GET", "/clusters/cluster-eu-1/databases", 200,
     lambda a: [d["db"] for d in a["databases"]] == ["sales"]),
    ("database-delete", ["corvane-eu", "sales"], "DELETE", "/clusters/cluster-eu-1/databases/sales",
     202, lambda a: a == {"message": "database sales deleted"}),
]


def split_answer(out):
    """(request lines, status, answer text) of a command's standard output,
    which must be the banner, the request, an empty line, the status, the
    answer and OK."""
    assert out.startswith(BANNER)
    assert out.endswith("\nOK\n")
    body = out[len(BANNER):-len("OK\n")]
    request, rest = body.split("\n\n", 1)
    status, answer = rest.split("\n", 1)
    return request.split("\n"), int(status), answer[:-1]


@pytest.mark.parametrize("command,args,method,path,status,check", CASES,
                         ids=[c[0] for c in CASES])
def test_command(host, standin, command, args, method, path, status, check):
    result = host.run(command, *args)
    assert result.status == 0, result
    assert result.err == ""

    request, got_status, answer = split_answer(result.out)
    url = "https://%s/api/v1/%s%s" % (standin.cluster, standin.info["account"], path)
    assert request[0] == "%s: %s" % (method, url)
    assert all(line.startswith("data: ") for line in request[1:])
    assert got_status == status
    decoded = json.loads(answer)
    assert answer == pretty(decoded)
    assert check(decoded), decoded

    # The five values reached the scripts: the token and the resource group
    # for the lookup, the account in the path.
    lookup, call = standin.requests()
    assert lookup["service"] == "controller"
    assert lookup["headers"]["Authorization"] == standin.info["iam_token"]
    assert lookup["query"] == "resource_group_id=" + standin.info["resource_group"]
    assert (call["service"], call["method"], call["path"]) == (
        "cluster", method, "/api/v1/%s%s" % (standin.info["account"], path))


def test_password_is_never_shown(host):
    result = host.run("user-create", "corvane-eu", "admin.carol", "Secret-123", "sales")
    assert result.status == 0, result
    assert "Secret-123" not in result.out + result.err
    assert "standin-token" not in result.out + result.err


def test_download_ends_the_process_without_ok(host):
    result = host.run("log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log")
    assert result.status == 0, result
    assert result.err == ""
    assert result.out.startswith(BANNER + "Downloading: mongod.log Bytes: 1080\n")
    assert "100%" in result.out
    assert result.out.endswith("mongod.log saved [1080/1080]\n")
    assert "OK" not in result.out
    with open(os.path.join(host.work, "mongod.log"), "rb") as f:
        assert f.read() == b"2024-01-01T00:00:00 I CONTROL  [main] mongod starting\n" * 20


def test_output_order_holds_in_a_file(host):
    target = os.path.join(host.root, "out.txt")
    with open(target, "wb") as f:
        result = host.run("database-list", "corvane-eu", stdout=f)
    assert result.status == 0, result
    with open(target) as f:
        request, status, answer = split_answer(f.read())
    assert status == 200
    assert json.loads(answer)["databases"][0]["db"] == "sales"
