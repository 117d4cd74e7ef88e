"""The cluster operations' checks and payloads, with a client that records instead of sending."""

import json
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import apiclient  # noqa: E402
import cluster  # noqa: E402
from exception import CorvaneException  # noqa: E402


class RecordingClient:
    def __init__(self):
        self.calls = []

    def _record(self, *call):
        self.calls.append(call)
        return "triple"

    def get(self, api):
        return self._record("GET", api)

    def post(self, api, data=None):
        return self._record("POST", api, None if data is None else json.loads(data))

    def delete(self, api):
        return self._record("DELETE", api)

    def get_file(self, api, file_name=None):
        return self._record("FILE", api, file_name)


@pytest.fixture
def client():
    return RecordingClient()


def clusters(client, environ=None):
    return cluster.Clusters(client, "eu-de", environ=environ or {})


@pytest.mark.parametrize("password, user, accepted", [
    ("Passw0rdX", "bob", True),
    ("Pa0aaaa", "bob", False),                 # seven characters
    ("Passw0rd", "bob", True),                 # exactly eight
    ("passw0rdx", "bob", False),               # no upper-case letter
    ("PASSW0RDX", "bob", False),               # no lower-case letter
    ("Passwordx", "bob", False),               # no digit
    ("Xbob12345", "bob", False),               # holds the user name
    ("XBOB1234a", "bob", True),                # the name in other letter case
    ("Aa1a.b+cX", "a+c", True),                # pattern characters match literally only
    ("Aa1[a+c]X", "a+c", False),
    ("Aa1xxxxxx", "", False),                  # every text holds the empty name
    ("Aa1\nbbbbbbbbbb", "bob", False),         # only the first line counts
    ("Aa1bbbbb\nbob", "bob", True),
    ("Aé1éééb", "bob", True),                  # seven characters, eleven bytes
])
def test_password_rule(password, user, accepted):
    assert cluster.password_accepted(password, user) is accepted


@pytest.mark.parametrize("password, accepted", [
    ("Abcd1\u4e2d", False),        # seven bytes received, eight in UTF-8
    ("Abcde1\u4e2d", True),
    ("Abcd1\u4e2d\nxx", False),    # only the first line counts
])
def test_password_length_counts_the_bytes_received(password, accepted):
    received = password.encode("gb18030")
    assert cluster.password_accepted(password, "bob", received) is accepted


def test_password_refusal_text_and_nothing_sent(client):
    with pytest.raises(CorvaneException) as raised:
        clusters(client).create_user("c1", "admin.bob", "weak", [])
    assert str(raised.value) == (
        "Parameter Error: \n"
        "  Passwords must be at least 8 characters in length and must contain at least one lower"
        " case letter [a-z], " + " " * 12 + "\n"
        "  one upper case letter [A-Z] and one numeric character [0-9]. Passwords must not contain"
        " user name.")
    assert client.calls == []


@pytest.mark.parametrize("user, db_list, payload", [
    ("admin.bob", ["a", "b"], {"name": "bob", "password": "Passw0rdX", "auth_db": "admin",
                               "databases": ["a", "b"]}),
    ("bob", [], {"name": "bob", "password": "Passw0rdX"}),
    (".bob", [], {"name": "bob", "password": "Passw0rdX", "auth_db": ""}),
    ("admin.bob.smith", ["x"], {"name": "bob.smith", "password": "Passw0rdX", "auth_db": "admin",
                                "databases": ["x"]}),
])
def test_user_payload(client, user, db_list, payload):
    clusters(client).create_user("c1", user, "Passw0rdX", db_list)
    assert client.calls == [("POST", "/api/v1/{userid}/clusters/c1/users", payload)]


def test_user_name_ending_with_dot_refuses_every_password(client):
    with pytest.raises(CorvaneException):
        clusters(client).create_user("c1", "admin.", "Passw0rdX", [])


@pytest.mark.parametrize("collection, payload", [
    ("orders", {"db": "sales", "collection": "orders"}),
    ("", {"db": "sales"}),
    (None, {"db": "sales"}),
])
def test_database_payload(client, collection, payload):
    clusters(client).create_database("c1", "sales", collection)
    assert client.calls == [("POST", "/api/v1/{userid}/clusters/c1/databases", payload)]


@pytest.mark.parametrize("environ, resource", [
    ({}, {"cpu": 2, "memory": "4gb", "storage": "64gib"}),
    ({"MEMORY_SIZE": "8gb"}, {"cpu": 2, "memory": "8gb", "storage": "64gib"}),
    ({"CPU_NUMBER": "4", "MEMORY_SIZE": "", "STORAGE_SIZE": "1tib"},
     {"cpu": 4, "memory": "", "storage": "1tib"}),
])
def test_cluster_payload(client, environ, resource):
    clusters(client, environ).create_cluster("postgresql", "c", "root", "Passw0rdX")
    assert client.calls == [("POST", "/api/v1/{userid}/clusters", {"cluster": {
        "cluster_name": "c", "db_type": "postgresql", "region": "eu-de", "replica_count": 3,
        "resource": resource, "db_admin": {"user_name": "root", "password": "Passw0rdX"}}})]


@pytest.mark.parametrize("args, environ, message", [
    (("MongoDB", "c", "root", "Passw0rdX"), {},
     '"MongoDB" is not a valid database type of "mongodb" and "postgresql"'),
    (("mongodb", "c", "root", "Passw0rdX"), {"CPU_NUMBER": "two"}, "invalid literal"),
])
def test_cluster_creation_value_errors(client, args, environ, message):
    with pytest.raises(ValueError, match=message):
        clusters(client, environ).create_cluster(*args)
    assert client.calls == []


def test_cluster_creation_checks_the_admin_password(client):
    with pytest.raises(CorvaneException):
        clusters(client).create_cluster("mongodb", "c", "root", "root1234A")


@pytest.mark.parametrize("value, encoded", [
    ("plain-name_1.log~", "plain-name_1.log~"),
    ("a/../b", "a%2F..%2Fb"),
    ("%2E%2E", "%252E%252E"),
    ("...", "..."),
    ("{x} y?#%", "%7Bx%7D%20y%3F%23%25"),
    ("ü", "%C3%BC"),
])
def test_path_segment(value, encoded):
    assert cluster.segment(value) == encoded


@pytest.mark.parametrize("value", ["", ".", ".."])
def test_path_segment_that_cannot_be_sent(value):
    with pytest.raises(CorvaneException):
        cluster.segment(value)


def test_user_operations_keep_the_whole_user_argument(client):
    ops = clusters(client)
    ops.show_user("c/1", "admin.a/b")
    ops.delete_user("c1", "admin.bob")
    ops.get_log("i 1", "dir/x.log")
    assert client.calls == [
        ("GET", "/api/v1/{userid}/clusters/c%2F1/users/admin.a%2Fb"),
        ("DELETE", "/api/v1/{userid}/clusters/c1/users/admin.bob"),
        ("FILE", "/api/v1/{userid}/instances/i%201/logs/dir%2Fx.log", "dir/x.log"),
    ]


def test_mask_passwords_at_any_depth():
    payload = {"cluster": {"db_admin": {"user_name": "root", "password": "s3cret"}},
               "password": "x", "list": [{"password": "y"}]}
    assert apiclient.mask_passwords(payload) == {
        "cluster": {"db_admin": {"user_name": "root", "password": "********"}},
        "password": "********", "list": [{"password": "********"}]}
