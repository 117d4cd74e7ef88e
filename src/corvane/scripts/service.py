"""The commands: one function per command, its positional arguments attached as data."""


def add_arg(f, *args, **kwargs):
    """Bind arguments to a command"""
    if not hasattr(f, "arguments"):
        f.arguments = []
    if (args, kwargs) not in f.arguments:
        f.arguments.insert(0, (args, kwargs))


def arg(*args, **kwargs):
    """Decorator for cmd args."""
    def _decorator(func):
        add_arg(func, *args, **kwargs)
        return func
    return _decorator


# The arguments that most commands take first.
cluster_id = arg('cluster_id', metavar='<cluster_id>', type=str, help="ID of the cluster")
instance_id = arg('instance_id', metavar='<instance_id>', type=str, help="ID of the instance")


@arg('db_type', metavar='<db_type>', type=str,
     help="Type of the cluster, either \"mongodb\" or \"postgresql\".")
@arg('cluster_name', metavar='<cluster_name>', type=str,
     help="Name of the cluster.")
@arg('admin_name', metavar='<admin_name>', type=str,
     help="Admin name of the cluster.")
@arg('admin_password', metavar='<admin_password>', type=str,
     help="Admin password of the cluster.")
def do_cluster_create(res, args):
    """ Create a cluster """
    return res.clusters.create_cluster(args.db_type, args.cluster_name, args.admin_name,
                                       args.admin_password,
                                       getattr(args, "received_password", None))


@cluster_id
def do_cluster_delete(res, args):
    """ Delete a cluster """
    return res.clusters.delete_cluster(args.cluster_id)


def do_cluster_list(res, args):
    """ List clusters """
    return res.clusters.list_cluster()


@cluster_id
def do_cluster_show(res, args):
    """ Show a cluster """
    return res.clusters.show_cluster(args.cluster_id)


@cluster_id
@arg('database', metavar='<database>', type=str,
     help="Name of database to create")
@arg('collection', metavar='[collection]', type=str, nargs='?',
     help="Name of collection to create, mandatory for MongoDB but not needed for PostgreSQL.")
def do_database_create(res, args):
    """ Create a database """
    return res.clusters.create_database(args.cluster_id, args.database, args.collection)


@cluster_id
@arg('database', metavar='<database>', type=str,
     help="Name of database to delete")
def do_database_delete(res, args):
    """ Delete a database """
    return res.clusters.delete_database(args.cluster_id, args.database)


@cluster_id
def do_database_list(res, args):
    """ List databases """
    return res.clusters.list_database(args.cluster_id)


@instance_id
def do_instance_restart(res, args):
    """ Restart a instance """
    return res.clusters.restart_instance(args.instance_id)


@instance_id
def do_instance_start(res, args):
    """ Start a instance """
    return res.clusters.start_instance(args.instance_id)


@instance_id
def do_instance_stop(res, args):
    """ Stop a instance """
    return res.clusters.stop_instance(args.instance_id)


@instance_id
@arg('filename', metavar='<filename>', type=str,
     help="Name of log file to download")
def do_log_get(res, args):
    """ Get a log file """
    return res.clusters.get_log(args.instance_id, args.filename)


@instance_id
def do_log_list(res, args):
    """ List database log files """
    return res.clusters.list_log(args.instance_id)


@cluster_id
@arg('user', metavar='<auth.username>', type=str,
     help="Authentication database name (only mandatory for MongoDB) and database user name.")
@arg('password', metavar='<password>', type=str,
     help="Password of the database user.")
@arg('db_list', metavar='db_name', type=str, nargs='*',
     help="Name list of the access database, optional.")
def do_user_create(res, args):
    """ Create a database user """
    return res.clusters.create_user(args.cluster_id, args.user, args.password, args.db_list,
                                    getattr(args, "received_password", None))


@cluster_id
@arg('user', metavar='<database.username>', type=str,
     help="Authentication name (necessary for MongoDB) and database user name.")
def do_user_delete(res, args):
    """ Delete a database user """
    return res.clusters.delete_user(args.cluster_id, args.user)


@cluster_id
def do_user_list(res, args):
    """ List database users """
    return res.clusters.list_user(args.cluster_id)


@cluster_id
@arg('user', metavar='<database.username>', type=str,
     help="Authentication name (mandatory for MongoDB) and database user name.")
def do_user_show(res, args):
    """ Show a database user """
    return res.clusters.show_user(args.cluster_id, args.user)
