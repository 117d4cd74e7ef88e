"""Every operation of the cluster-management interface, with the checks made before sending."""

import json
import os
from urllib.parse import quote

from exception import CorvaneException

DB_TYPES = ("mongodb", "postgresql")

PASSWORD_RULE = (
    "Parameter Error: \n"
    "  Passwords must be at least 8 characters in length and must contain at least one "
    "lower case letter [a-z],             \n"
    "  one upper case letter [A-Z] and one numeric character [0-9]. "
    "Passwords must not contain user name.")


def segment(value):
    """`value` as exactly one URL path segment, so a name never changes which path is called."""
    # No encoding keeps a dot segment on the wire: the library decodes %2E and
    # drops the segment, and an empty one is no name either.
    if value in ("", ".", ".."):
        raise CorvaneException('Parameter Error: a name in a request path may not be empty, '
                               '"." or ".."')
    return quote(value, safe="")


def password_accepted(password, user_name, received=None):
    """Whether `password` satisfies the password rule for `user_name`.

    `received` is the password's bytes as they came, when its text was decoded
    from another encoding; the length counts those bytes.
    """
    first_line = password.split("\n", 1)[0]
    if received is None:
        received = password.encode("utf-8", "surrogateescape")
    return (user_name not in first_line
            and any("0" <= c <= "9" for c in first_line)
            and any("A" <= c <= "Z" for c in first_line)
            and any("a" <= c <= "z" for c in first_line)
            and len(received.split(b"\n", 1)[0]) >= 8)


def check_password(password, user_name, received=None):
    """Raises the password rule text when `password` breaks it."""
    if not password_accepted(password, user_name, received):
        raise CorvaneException(PASSWORD_RULE)


class Clusters:
    """The clusters, instances, users, databases and logs of one account."""

    def __init__(self, client, region, environ=None):
        self.client = client
        self.region = region
        self._environ = environ

    def _env(self, name, default):
        environ = os.environ if self._environ is None else self._environ
        return environ.get(name, default)

    def create_cluster(self, db_type, cluster_name, admin_name, admin_password,
                       received_password=None):
        if db_type not in DB_TYPES:
            raise ValueError('"%s" is not a valid database type of "mongodb" and "postgresql"'
                             % db_type)
        check_password(admin_password, admin_name, received_password)
        resource = {
            "cpu": int(self._env("CPU_NUMBER", "2")),
            "memory": self._env("MEMORY_SIZE", "4gb"),
            "storage": self._env("STORAGE_SIZE", "64gib"),
        }
        payload = {"cluster": {
            "cluster_name": cluster_name,
            "db_type": db_type,
            "region": self.region,
            "replica_count": 3,
            "resource": resource,
            "db_admin": {"user_name": admin_name, "password": admin_password},
        }}
        return self.client.post("/api/v1/{userid}/clusters", json.dumps(payload))

    def list_cluster(self):
        return self.client.get("/api/v1/{userid}/clusters")

    def show_cluster(self, cluster_id):
        return self.client.get("/api/v1/{userid}/clusters/" + segment(cluster_id))

    def delete_cluster(self, cluster_id):
        return self.client.delete("/api/v1/{userid}/clusters/" + segment(cluster_id))

    def _instance_action(self, instance_id, action):
        return self.client.post("/api/v1/{userid}/instances/%s/%s" % (segment(instance_id), action))

    def stop_instance(self, instance_id):
        return self._instance_action(instance_id, "stop")

    def start_instance(self, instance_id):
        return self._instance_action(instance_id, "start")

    def restart_instance(self, instance_id):
        return self._instance_action(instance_id, "restart")

    def list_log(self, instance_id):
        return self.client.get("/api/v1/{userid}/instances/%s/logs" % segment(instance_id))

    def get_log(self, instance_id, file_name):
        return self.client.get_file(
            "/api/v1/{userid}/instances/%s/logs/%s" % (segment(instance_id), segment(file_name)),
            file_name)

    def _users(self, cluster_id):
        return "/api/v1/{userid}/clusters/%s/users" % segment(cluster_id)

    def create_user(self, cluster_id, user, password, db_list, received_password=None):
        auth_db = None
        name = user
        if "." in user:
            auth_db, name = user.split(".", 1)
        check_password(password, name, received_password)
        payload = {"name": name, "password": password}
        if db_list:
            payload["databases"] = list(db_list)
        if auth_db is not None:
            payload["auth_db"] = auth_db
        return self.client.post(self._users(cluster_id), json.dumps(payload))

    def list_user(self, cluster_id):
        return self.client.get(self._users(cluster_id))

    def show_user(self, cluster_id, user):
        return self.client.get(self._users(cluster_id) + "/" + segment(user))

    def delete_user(self, cluster_id, user):
        return self.client.delete(self._users(cluster_id) + "/" + segment(user))

    def _databases(self, cluster_id):
        return "/api/v1/{userid}/clusters/%s/databases" % segment(cluster_id)

    def create_database(self, cluster_id, database, collection=None):
        payload = {"db": database}
        if collection:
            payload["collection"] = collection
        return self.client.post(self._databases(cluster_id), json.dumps(payload))

    def list_database(self, cluster_id):
        return self.client.get(self._databases(cluster_id))

    def delete_database(self, cluster_id, database):
        return self.client.delete(self._databases(cluster_id) + "/" + segment(database))
