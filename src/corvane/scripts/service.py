"""The commands: one row per command, with its arguments, its usage text, what
becomes of the resource name, and the request function that carries it out."""

import collections

from cluster import Clusters

# The kinds of argument. A plain one is sent as it is given.
PLAIN = "plain"
# One segment of the request path. Empty, "." and ".." (also percent-encoded)
# would name another path than the one printed: the library drops dot
# segments before sending.
PATH = "path"
# A password, which no message may quote.
PASSWORD = "password"

# What becomes of the resource name once the resource controller has named the
# cluster: the cluster's id takes its place, or it is dropped (the command
# names an instance instead). None: it stays as given.
REPLACE = "replace"
REMOVE = "remove"

_USER_FORMAT = "must be auth_db.user_name."


class Argument(collections.namedtuple("Argument", "name kind dest metavar help nargs",
                                      defaults=(PLAIN, None, None, None, None))):
    """One argument of a command, as the user gives it and as the parser takes it.

    `name` is the name usage texts and messages give it; `dest`, the parser's
    name for it, is None for a resource name the parser never sees; `nargs` is
    "?" or "*" for an argument that may be left out.
    """

    __slots__ = ()


# The usage text shown when a command gets too few arguments: `own_lines` are
# the argument lines after the resource name's, `last_blanks` the blanks on its
# last line.
Usage = collections.namedtuple("Usage", "summary line own_lines last_blanks")


class Command(collections.namedtuple(
        "Command", "name description arguments rewrite handler usage rewrite_prefix",
        defaults=(None, None))):
    """One command.

    `description` is what the parser's help says it does; `arguments` are in
    the order given, the resource name first; `rewrite` is REPLACE, REMOVE or
    None; `handler` is the request function, which receives the parsed
    arguments in order; `usage` is None for the commands the host does not
    offer, which the parser still knows. The rewrite applies to every command
    word that begins with `rewrite_prefix` (by default the name).
    """

    __slots__ = ()

    def positions(self, kind):
        """(index among the command's words, name) of its arguments of `kind`.

        The command name is word 0, its first argument word 1."""
        return tuple((index, argument.name)
                     for index, argument in enumerate(self.arguments, 1) if argument.kind == kind)

    def password_index(self):
        """The index of the command's password among its words, or None."""
        return next((index for index, _ in self.positions(PASSWORD)), None)

    def rewrites(self, word):
        """Whether the command word `word` takes this command's rewrite."""
        prefix = self.name if self.rewrite_prefix is None else self.rewrite_prefix
        return self.rewrite is not None and word.startswith(prefix)

    def required_words(self):
        """How many words, the command name included, a rewritten command needs."""
        return 1 + sum(1 for argument in self.arguments if argument.nargs is None)

    def parsed_arguments(self):
        """The arguments the parser takes, once the resource name is rewritten."""
        return tuple(argument for argument in self.arguments if argument.dest is not None)

    def run(self, clusters, args, received_password=None):
        """Sends the command's request; `received_password` goes with a password."""
        values = [getattr(args, argument.dest) for argument in self.parsed_arguments()]
        if self.password_index() is not None:
            return self.handler(clusters, *values, received_password=received_password)
        return self.handler(clusters, *values)


# The resource name where the cluster's id takes its place.
_CLUSTER = Argument("resource_name", dest="cluster_id", metavar="<cluster_id>",
                    help="ID of the cluster")
# The resource name of a command that names an instance.
_DROPPED = Argument("resource_name")
_INSTANCE = Argument("instance_id", PATH, "instance_id", "<instance_id>", "ID of the instance")
# Any command word that begins so takes the instance commands' rewrite.
_INSTANCES = "instance-"

COMMANDS = (
    Command("cluster-show", "Show a cluster", (_CLUSTER,), REPLACE, Clusters.show_cluster,
            Usage("Show the details of a cluster",
                  "nb corvane cluster-show <resource_name>", (), 12)),
    Command("instance-start", "Start a instance", (_DROPPED, _INSTANCE), REMOVE,
            Clusters.start_instance,
            Usage("Start one of the instances in a cluster",
                  "nb corvane instance-start <resource_name> <instance_id>",
                  ("instance_id: The id of the instance to be started.",), 12), _INSTANCES),
    Command("instance-stop", "Stop a instance", (_DROPPED, _INSTANCE), REMOVE,
            Clusters.stop_instance,
            Usage("Stop one of the instances in a cluster",
                  "nb corvane instance-stop <resource_name> <instance_id>",
                  ("instance_id: The id of the instance to be stopped.",), 8), _INSTANCES),
    Command("instance-restart", "Restart a instance", (_DROPPED, _INSTANCE), REMOVE,
            Clusters.restart_instance,
            Usage("Restart one of the instances in a cluster",
                  "nb corvane instance-restart <resource_name> <instance_id>",
                  ("instance_id: The id of the instance to be restarted.",), 8), _INSTANCES),
    Command("log-list", "List database log files", (_DROPPED, _INSTANCE), REMOVE,
            Clusters.list_log,
            Usage("List the database log files of one database instance in a cluster",
                  "nb corvane log-list <resource_name> <instance_id>",
                  ("instance_id: The id of the instance of which log files will be listed.",),
                  12)),
    Command("log-get", "Get a log file",
            (_DROPPED, _INSTANCE,
             Argument("log_file_name", PATH, "filename", "<filename>",
                      "Name of log file to download")),
            REMOVE, Clusters.get_log,
            Usage("Download a log file of the database instance in a cluster",
                  "nb corvane log-get <resource_name> <instance_id> <log_file_name>",
                  ("instance_id: The id of the instance of which log file will be downloaded.",
                   "log_file_name: The name of the log file to be downloaded."), 8)),
    Command("user-create", "Create a database user",
            (_CLUSTER,
             Argument("auth_db.user_name", PLAIN, "user", "<auth.username>",
                      "Authentication database name (only mandatory for MongoDB) and database"
                      " user name."),
             Argument("password", PASSWORD, "password", "<password>",
                      "Password of the database user."),
             Argument("db_list", PLAIN, "db_list", "db_name",
                      "Name list of the access database, optional.", "*")),
            REPLACE, Clusters.create_user,
            Usage("Create a database user for a cluster",
                  "nb corvane user-create <resource_name>  <auth_db.user_name> <password>"
                  " [db_list]",
                  ("auth_db.user_name: Authentication name (mandatory for MongoDB) and database"
                   " user name.",
                   "password: The password of the new user.",
                   "db_list: An optional list of the user's auth DB, space separated."), 8)),
    Command("user-show", "Show a database user",
            (_CLUSTER,
             Argument("auth_db.user_name", PATH, "user", "<database.username>",
                      "Authentication name (mandatory for MongoDB) and database user name.")),
            REPLACE, Clusters.show_user,
            Usage("Show the detailed info of a user in a cluster",
                  "nb corvane user-show <resource_name> <auth_db.user_name>",
                  ("auth_db.user_name: The name of the user to be shown. The format",
                   _USER_FORMAT), 8)),
    Command("user-list", "List database users", (_CLUSTER,), REPLACE, Clusters.list_user,
            Usage("List database users of a cluster",
                  "nb corvane user-list <resource_name>", (), 12)),
    Command("user-delete", "Delete a database user",
            (_CLUSTER,
             Argument("auth_db.user_name", PATH, "user", "<database.username>",
                      "Authentication name (necessary for MongoDB) and database user name.")),
            REPLACE, Clusters.delete_user,
            Usage("Delete a user from a database in a cluster",
                  "nb corvane user-delete <resource_name> <auth_db.user_name>",
                  ("auth_db.user_name: The name of the user to be deleted. The format",
                   _USER_FORMAT), 8)),
    Command("database-create", "Create a database",
            (_CLUSTER,
             Argument("database_name", PLAIN, "database", "<database>",
                      "Name of database to create"),
             Argument("collection_name", PLAIN, "collection", "[collection]",
                      "Name of collection to create, mandatory for MongoDB but not needed for"
                      " PostgreSQL.", "?")),
            REPLACE, Clusters.create_database,
            Usage("Create a database for a cluster",
                  "nb corvane database-create <resource_name> <database_name>"
                  " <collection_name>",
                  ("database_name: The name of the new database.",
                   "collection_name: Name of collection to create, mandatory for MongoDB"
                   " but not needed for PostgreSQL."), 8)),
    Command("database-list", "List databases", (_CLUSTER,), REPLACE, Clusters.list_database,
            Usage("List databases of a cluster",
                  "nb corvane database-list <resource_name>", (), 12)),
    Command("database-delete", "Delete a database",
            (_CLUSTER,
             Argument("database_name", PATH, "database", "<database>",
                      "Name of database to delete")),
            REPLACE, Clusters.delete_database,
            Usage("Delete a database on the given cluster",
                  "nb corvane database-delete <resource_name> <database_name>",
                  ("database_name: The name of the database to be deleted.",), 8)),
    # Known to the parser but offered by no usage text; the resource name given
    # stays where it is.
    Command("cluster-create", "Create a cluster",
            (Argument("db_type", PLAIN, "db_type", "<db_type>",
                      "Type of the cluster, either \"mongodb\" or \"postgresql\"."),
             Argument("cluster_name", PLAIN, "cluster_name", "<cluster_name>",
                      "Name of the cluster."),
             Argument("admin_name", PLAIN, "admin_name", "<admin_name>",
                      "Admin name of the cluster."),
             Argument("admin_password", PASSWORD, "admin_password", "<admin_password>",
                      "Admin password of the cluster.")),
            None, Clusters.create_cluster),
    # The resource name is sent as the cluster id; left empty it is refused
    # after the lookup like any empty resource name.
    Command("cluster-delete", "Delete a cluster",
            (Argument("cluster_id", PATH, "cluster_id", "<cluster_id>", "ID of the cluster"),),
            None, Clusters.delete_cluster),
    Command("cluster-list", "List clusters", (), None, Clusters.list_cluster),
)

BY_NAME = {command.name: command for command in COMMANDS}


def rewriting(word):
    """The command whose rewrite the command word `word` takes, or None.

    A word that only begins like a command ("instance-foo") takes its rewrite
    too: short of arguments, it gets the usage text before the parser refuses it.
    """
    return next((command for command in COMMANDS if command.rewrites(word)), None)
