"""Every command the plug-in offers, run for real against the stand-in: the
request the cluster endpoint receives and, literally, what the user sees."""

import json
import os
import re

import pytest

from conftest import BANNER

# Instances named like the first argument of the commands that take no
# resource name: the shell still looks that name up first.
NAMED_LIKE_ARGUMENTS = [
    {"name": "mongodb", "guid": "g-mongo", "region_id": "us-south"},
    {"name": "cluster-eu-1", "guid": "g-other", "region_id": "eu-gb"},
]

SEEDED_EU_INSTANCES = (
    '        "instances": [\n'
    '            {\n'
    '                "cluster_id": "cluster-eu-1", \n'
    '                "id": "cluster-eu-1-0", \n'
    '                "role": "primary", \n'
    '                "state": "running"\n'
    '            }, \n'
    '            {\n'
    '                "cluster_id": "cluster-eu-1", \n'
    '                "id": "cluster-eu-1-1", \n'
    '                "role": "secondary", \n'
    '                "state": "running"\n'
    '            }, \n'
    '            {\n'
    '                "cluster_id": "cluster-eu-1", \n'
    '                "id": "cluster-eu-1-2", \n'
    '                "role": "secondary", \n'
    '                "state": "running"\n'
    '            }\n'
    '        ], \n')

# Command and arguments, the resource controller's list (None: the seeded
# one), what the cluster endpoint receives (method, path below the account,
# JSON body or None) and the standard output after the banner, literally:
# "{cluster}" is the cluster endpoint's address, "{id}" a new cluster's id.
CASES = [
    ("cluster-show", ["corvane-eu"], None, "GET", "/clusters/cluster-eu-1", None,
     'GET: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1\n'
     '\n'
     '200\n'
     '{\n'
     '    "cluster": {\n'
     '        "cluster_name": "corvane-eu", \n'
     '        "db_admin": "admin", \n'
     '        "db_type": "mongodb", \n'
     '        "id": "cluster-eu-1", \n'
     + SEEDED_EU_INSTANCES +
     '        "region": "eu-gb", \n'
     '        "replica_count": 3, \n'
     '        "resource": {\n'
     '            "cpu": 2, \n'
     '            "memory": "4gb", \n'
     '            "storage": "64gib"\n'
     '        }, \n'
     '        "state": "running"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    # The resource name is the database type; the region comes from the settings.
    ("cluster-create", ["mongodb", "books", "admin", "Passw0rdA"], NAMED_LIKE_ARGUMENTS, "POST",
     "/clusters",
     {"cluster": {"cluster_name": "books", "db_type": "mongodb", "region": "eu-de",
                  "replica_count": 3, "resource": {"cpu": 2, "memory": "4gb", "storage": "64gib"},
                  "db_admin": {"user_name": "admin", "password": "Passw0rdA"}}},
     'POST: https://{cluster}/api/v1/standin-account/clusters\n'
     'data: {"cluster": {"cluster_name": "books", "db_type": "mongodb", "region": "eu-de", '
     '"replica_count": 3, "resource": {"cpu": 2, "memory": "4gb", "storage": "64gib"}, '
     '"db_admin": {"user_name": "admin", "password": "********"}}}\n'
     '\n'
     '202\n'
     '{\n'
     '    "cluster": {\n'
     '        "cluster_name": "books", \n'
     '        "db_admin": "admin", \n'
     '        "db_type": "mongodb", \n'
     '        "id": "{id}", \n'
     '        "instances": [\n'
     '            {\n'
     '                "cluster_id": "{id}", \n'
     '                "id": "{id}-0", \n'
     '                "role": "primary", \n'
     '                "state": "running"\n'
     '            }, \n'
     '            {\n'
     '                "cluster_id": "{id}", \n'
     '                "id": "{id}-1", \n'
     '                "role": "secondary", \n'
     '                "state": "running"\n'
     '            }, \n'
     '            {\n'
     '                "cluster_id": "{id}", \n'
     '                "id": "{id}-2", \n'
     '                "role": "secondary", \n'
     '                "state": "running"\n'
     '            }\n'
     '        ], \n'
     '        "region": "eu-de", \n'
     '        "replica_count": 3, \n'
     '        "resource": {\n'
     '            "cpu": 2, \n'
     '            "memory": "4gb", \n'
     '            "storage": "64gib"\n'
     '        }, \n'
     '        "state": "running"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    # The resource name is the id of the cluster to delete.
    ("cluster-delete", ["cluster-eu-1"], NAMED_LIKE_ARGUMENTS, "DELETE",
     "/clusters/cluster-eu-1", None,
     'DELETE: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1\n'
     '\n'
     '202\n'
     '{\n'
     '    "message": "cluster cluster-eu-1 is being deleted"\n'
     '}\n'
     'OK\n'),
    ("instance-start", ["corvane-eu", "cluster-eu-1-1"], None, "POST",
     "/instances/cluster-eu-1-1/start", None,
     'POST: https://{cluster}/api/v1/standin-account/instances/cluster-eu-1-1/start\n'
     'data: None\n'
     '\n'
     '202\n'
     '{\n'
     '    "action": "start", \n'
     '    "instance": {\n'
     '        "cluster_id": "cluster-eu-1", \n'
     '        "id": "cluster-eu-1-1", \n'
     '        "role": "secondary", \n'
     '        "state": "running"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("instance-stop", ["corvane-us", "cluster-us-1-2"], None, "POST",
     "/instances/cluster-us-1-2/stop", None,
     'POST: https://{cluster}/api/v1/standin-account/instances/cluster-us-1-2/stop\n'
     'data: None\n'
     '\n'
     '202\n'
     '{\n'
     '    "action": "stop", \n'
     '    "instance": {\n'
     '        "cluster_id": "cluster-us-1", \n'
     '        "id": "cluster-us-1-2", \n'
     '        "role": "secondary", \n'
     '        "state": "stopped"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("instance-restart", ["corvane-eu", "cluster-eu-1-0"], None, "POST",
     "/instances/cluster-eu-1-0/restart", None,
     'POST: https://{cluster}/api/v1/standin-account/instances/cluster-eu-1-0/restart\n'
     'data: None\n'
     '\n'
     '202\n'
     '{\n'
     '    "action": "restart", \n'
     '    "instance": {\n'
     '        "cluster_id": "cluster-eu-1", \n'
     '        "id": "cluster-eu-1-0", \n'
     '        "role": "primary", \n'
     '        "state": "running"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("log-list", ["corvane-eu", "cluster-eu-1-0"], None, "GET",
     "/instances/cluster-eu-1-0/logs", None,
     'GET: https://{cluster}/api/v1/standin-account/instances/cluster-eu-1-0/logs\n'
     '\n'
     '200\n'
     '{\n'
     '    "logs": [\n'
     '        {\n'
     '            "name": "mongod.log", \n'
     '            "size": 1080\n'
     '        }, \n'
     '        {\n'
     '            "name": "mongod.log.1", \n'
     '            "size": 46\n'
     '        }\n'
     '    ]\n'
     '}\n'
     'OK\n'),
    # A download prints no request line and no OK.
    ("log-get", ["corvane-eu", "cluster-eu-1-0", "mongod.log"], None, "GET",
     "/instances/cluster-eu-1-0/logs/mongod.log", None,
     'Downloading: mongod.log Bytes: 1080\n'
     '\r[' + '=' * 100 + '>] 100% \n'
     'mongod.log saved [1080/1080]\n'),
    ("user-create", ["corvane-eu", "admin.carol", "Secret-123", "sales", "hr"], None, "POST",
     "/clusters/cluster-eu-1/users",
     {"name": "carol", "password": "Secret-123", "databases": ["sales", "hr"],
      "auth_db": "admin"},
     'POST: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/users\n'
     'data: {"name": "carol", "password": "********", "databases": ["sales", "hr"], '
     '"auth_db": "admin"}\n'
     '\n'
     '202\n'
     '{\n'
     '    "user": {\n'
     '        "auth_db": "admin", \n'
     '        "databases": [\n'
     '            "sales", \n'
     '            "hr"\n'
     '        ], \n'
     '        "name": "carol"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    # Without "auth_db." and without databases.
    ("user-create", ["corvane-us", "dave", "Passw0rdD"], None, "POST",
     "/clusters/cluster-us-1/users", {"name": "dave", "password": "Passw0rdD"},
     'POST: https://{cluster}/api/v1/standin-account/clusters/cluster-us-1/users\n'
     'data: {"name": "dave", "password": "********"}\n'
     '\n'
     '202\n'
     '{\n'
     '    "user": {\n'
     '        "name": "dave"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("user-show", ["corvane-eu", "admin.alice"], None, "GET",
     "/clusters/cluster-eu-1/users/admin.alice", None,
     'GET: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/users/admin.alice\n'
     '\n'
     '200\n'
     '{\n'
     '    "user": {\n'
     '        "auth_db": "admin", \n'
     '        "databases": [\n'
     '            "sales"\n'
     '        ], \n'
     '        "name": "alice"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("user-list", ["corvane-us"], None, "GET", "/clusters/cluster-us-1/users", None,
     'GET: https://{cluster}/api/v1/standin-account/clusters/cluster-us-1/users\n'
     '\n'
     '200\n'
     '{\n'
     '    "users": [\n'
     '        {\n'
     '            "databases": [\n'
     '                "inventory"\n'
     '            ], \n'
     '            "name": "bob"\n'
     '        }\n'
     '    ]\n'
     '}\n'
     'OK\n'),
    ("user-delete", ["corvane-eu", "admin.alice"], None, "DELETE",
     "/clusters/cluster-eu-1/users/admin.alice", None,
     'DELETE: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/users/admin.alice\n'
     '\n'
     '202\n'
     '{\n'
     '    "message": "user admin.alice deleted"\n'
     '}\n'
     'OK\n'),
    ("database-create", ["corvane-eu", "books", "novels"], None, "POST",
     "/clusters/cluster-eu-1/databases", {"db": "books", "collection": "novels"},
     'POST: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/databases\n'
     'data: {"db": "books", "collection": "novels"}\n'
     '\n'
     '202\n'
     '{\n'
     '    "database": {\n'
     '        "collections": [\n'
     '            "novels"\n'
     '        ], \n'
     '        "db": "books"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    # Without a collection.
    ("database-create", ["corvane-us", "shop"], None, "POST",
     "/clusters/cluster-us-1/databases", {"db": "shop"},
     'POST: https://{cluster}/api/v1/standin-account/clusters/cluster-us-1/databases\n'
     'data: {"db": "shop"}\n'
     '\n'
     '202\n'
     '{\n'
     '    "database": {\n'
     '        "collections": [], \n'
     '        "db": "shop"\n'
     '    }\n'
     '}\n'
     'OK\n'),
    ("database-list", ["corvane-eu"], None, "GET", "/clusters/cluster-eu-1/databases", None,
     'GET: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/databases\n'
     '\n'
     '200\n'
     '{\n'
     '    "databases": [\n'
     '        {\n'
     '            "collections": [\n'
     '                "orders"\n'
     '            ], \n'
     '            "db": "sales"\n'
     '        }\n'
     '    ]\n'
     '}\n'
     'OK\n'),
    ("database-delete", ["corvane-eu", "sales"], None, "DELETE",
     "/clusters/cluster-eu-1/databases/sales", None,
     'DELETE: https://{cluster}/api/v1/standin-account/clusters/cluster-eu-1/databases/sales\n'
     '\n'
     '202\n'
     '{\n'
     '    "message": "database sales deleted"\n'
     '}\n'
     'OK\n'),
]

NEW_CLUSTER_ID = re.compile(r'"id": "([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"')


CASE_IDS = [" ".join([c[0]] + c[1][1:]) for c in CASES]


@pytest.mark.parametrize("command, args, resources, method, path, sent, shown", CASES,
                         ids=CASE_IDS)
def test_command(host, standin, command, args, resources, method, path, sent, shown):
    check_command(host, standin, command, args, resources, method, path, sent, shown)


def check_command(host, standin, command, args, resources, method, path, sent, shown):
    """Runs one row of CASES on `host` and checks what it shows and sends."""
    if resources is not None:
        standin.set_resources(resources)
    result = host.run(command, *args)
    assert (result.status, result.err) == (0, ""), result

    out = result.out
    created = NEW_CLUSTER_ID.search(out)
    if created is not None:
        out = out.replace(created.group(1), "{id}")
    assert out == BANNER + shown.replace("{cluster}", standin.cluster)

    # The five values reached the scripts: the token and the resource group
    # for the lookup, the account in the path.
    lookup, call = standin.requests()
    assert (lookup["service"], lookup["method"], lookup["path"]) == (
        "controller", "GET", "/v1/resource_instances")
    assert lookup["headers"]["Authorization"] == standin.token
    assert lookup["query"] == "resource_group_id=" + standin.group
    assert (call["service"], call["method"], call["path"]) == ("cluster", method, standin.api(path))
    assert call["headers"]["x-auth-token"] == "standin-token"
    assert call["headers"]["content-type"] == "application/json"
    assert (json.loads(call["body"]) if call["body"] else None) == sent


def test_cluster_list_takes_no_resource_name(host, standin):
    # The shell would pass the name on, and the parser has no place for it:
    # refused before the lookup.
    standin.set_resources(NAMED_LIKE_ARGUMENTS)
    result = host.run("cluster-list", "mongodb")
    assert (result.status, result.out, result.err) == (
        2, BANNER, "usage: tarnix <subcommand> ...\n"
                   "tarnix: error: unrecognized arguments: mongodb\n")
    assert standin.requests() == []


def test_cluster_create_takes_the_region_of_the_settings(host, standin):
    standin.set_resources(NAMED_LIKE_ARGUMENTS)
    host.write_settings(dict(standin.plugin_settings(), region="eu-gb"))
    result = host.run("cluster-create", "mongodb", "c9", "root", "Passw0rdR")
    assert result.status == 0, result
    call = standin.requests()[-1]
    assert json.loads(call["body"])["cluster"]["region"] == "eu-gb"


def test_create_list_delete_round_trip(host):
    def shown(*args):
        result = host.run(*args)
        assert result.status == 0, result
        return result.out

    assert shown("database-create", "corvane-eu", "shop", "items").endswith("OK\n")
    assert '"shop"' in shown("database-list", "corvane-eu")
    assert shown("database-delete", "corvane-eu", "shop").endswith("OK\n")
    assert '"shop"' not in shown("database-list", "corvane-eu")

    assert shown("user-create", "corvane-eu", "admin.carol", "Passw0rdC").endswith("OK\n")
    assert shown("user-show", "corvane-eu", "admin.carol").endswith("OK\n")
    assert shown("user-delete", "corvane-eu", "admin.carol").endswith("OK\n")
    gone = host.run("user-show", "corvane-eu", "admin.carol")
    assert gone.status == 0
    assert gone.err == ('404\n'
                        '{\n'
                        '    "error": {\n'
                        '        "code": 404, \n'
                        '        "message": "no user admin.carol"\n'
                        '    }\n'
                        '}\n')


def test_password_is_never_shown(host):
    result = host.run("user-create", "corvane-eu", "admin.carol", "Secret-123", "sales")
    assert result.status == 0, result
    assert "Secret-123" not in result.out + result.err
    assert "standin-token" not in result.out + result.err


def test_download_saves_the_file(host):
    result = host.run("log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log")
    assert result.status == 0, result
    assert os.listdir(host.work) == ["mongod.log"]
    with open(os.path.join(host.work, "mongod.log"), "rb") as f:
        assert f.read() == b"2024-01-01T00:00:00 I CONTROL  [main] mongod starting\n" * 20


def test_output_order_holds_in_a_file(host):
    target = os.path.join(host.root, "out.txt")
    with open(target, "wb") as f:
        result = host.run("database-list", "corvane-eu", stdout=f)
    assert result.status == 0, result
    piped = host.run("database-list", "corvane-eu")
    with open(target) as f:
        assert f.read() == piped.out
