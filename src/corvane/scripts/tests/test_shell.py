"""The command shell: argument checks, usage texts, settings, the resource lookup, the parser."""

import gettext
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import cluster  # noqa: E402
import tarnix  # noqa: E402
from conftest import closed_port  # noqa: E402

RESOURCE_LINES = (
    "            resource_name: The name of the service resource, list the names of\n"
    "            the service resources by \"nb resource service-instances\" command.\n")

USAGE_CLUSTER_SHOW = (
    "Incorrect usage.\n"
    "        NAME:\n"
    "            cluster-show - Show the details of a cluster\n"
    "        USAGE:\n"
    "            nb corvane cluster-show <resource_name>\n"
    "        ARGUMENTS:\n" + RESOURCE_LINES +
    "            \n")

USAGE_USER_CREATE = (
    "Incorrect usage.\n"
    "        NAME:\n"
    "            user-create - Create a database user for a cluster\n"
    "        USAGE:\n"
    "            nb corvane user-create <resource_name>  <auth_db.user_name> <password> [db_list]\n"
    "        ARGUMENTS:\n" + RESOURCE_LINES +
    "            auth_db.user_name: Authentication name (mandatory for MongoDB) and database user"
    " name.\n"
    "            password: The password of the new user.\n"
    "            db_list: An optional list of the user's auth DB, space separated.\n"
    "        \n")

USAGE_LOG_GET = (
    "Incorrect usage.\n"
    "        NAME:\n"
    "            log-get - Download a log file of the database instance in a cluster\n"
    "        USAGE:\n"
    "            nb corvane log-get <resource_name> <instance_id> <log_file_name>\n"
    "        ARGUMENTS:\n" + RESOURCE_LINES +
    "            instance_id: The id of the instance of which log file will be downloaded.\n"
    "            log_file_name: The name of the log file to be downloaded.\n"
    "        \n")

LAST_LINE_BLANKS = {
    "cluster-show": 12, "user-list": 12, "database-list": 12, "instance-start": 12,
    "log-list": 12, "instance-stop": 8, "instance-restart": 8, "log-get": 8, "user-create": 8,
    "database-create": 8, "user-show": 8, "user-delete": 8, "database-delete": 8,
}


@pytest.mark.parametrize("command, expected", [
    ("cluster-show", USAGE_CLUSTER_SHOW),
    ("user-create", USAGE_USER_CREATE),
    ("log-get", USAGE_LOG_GET),
])
def test_usage_text_without_resource_name(run, standin, command, expected):
    result = run(command)
    assert (result.code, result.out, result.err) == (2, expected, "Too few argument\n")
    assert standin.requests() == []


@pytest.mark.parametrize("command, blanks", sorted(LAST_LINE_BLANKS.items()))
def test_usage_layout(command, blanks):
    lines = tarnix.usage_text(command).split("\n")
    assert lines[0] == "Incorrect usage."
    assert lines[1] == "        NAME:" and lines[3] == "        USAGE:"
    assert lines[5] == "        ARGUMENTS:"
    assert lines[2].startswith("            %s - " % command)
    assert lines[4].startswith("            nb corvane %s <resource_name>" % command)
    assert all(line.startswith(" " * 12) and line.strip() for line in lines[6:-1])
    assert lines[-1] == " " * blanks


def test_commands_without_usage_text_still_show_how_they_are_called():
    assert tarnix.usage_text("cluster-list") == (
        "Incorrect usage.\n        USAGE:\n"
        "            nb corvane cluster-list <resource_name> [arguments...]\n        ")


@pytest.mark.parametrize("args, usage_of", [
    (["instance-start", "corvane-eu"], "instance-start"),
    (["log-get", "corvane-eu", "cluster-eu-1-0"], "log-get"),
    (["user-create", "corvane-eu", "admin.carol"], "user-create"),
    (["user-show", "corvane-eu"], "user-show"),
])
def test_command_count_is_checked_after_the_lookup(run, standin, args, usage_of):
    result = run(*args)
    assert (result.code, result.err) == (2, "Too few argument\n")
    assert result.out == tarnix.usage_text(usage_of) + "\n"
    assert [r["service"] for r in standin.requests()] == ["controller"]


def test_lookup_failure_comes_before_the_count(run):
    result = run("instance-start", "nope")
    assert (result.code, result.out) == (2, "")
    assert result.err == "Can not finish the operation on nope, no such service was found.\n\n"


def test_undecodable_argument(run, standin):
    result = run(joined=b"user-show,corvane-eu,\xff\xfe".decode("utf-8", "surrogateescape"))
    assert result.code == 2
    assert result.err.encode("utf-8", "surrogateescape") == (
        b"Cannot decode the parameter: \xff\xfe\n")
    assert standin.requests() == []


def test_gb18030_argument_is_used_as_its_text(run, standin):
    name = "用户"
    joined = b"user-show,corvane-eu," + name.encode("gb18030")
    standin.override(standin.api("/clusters/cluster-eu-1/users/%E7%94%A8%E6%88%B7"),
                     json={"name": name})
    result = run(joined=joined.decode("utf-8", "surrogateescape"))
    assert result.code == 0, result
    assert result.out.endswith('200\n{\n    "name": "用户"\n}\n')


@pytest.mark.parametrize("raw", [b"{not json", b"[1, 2]", b"\xff\xfe"])
def test_invalid_settings_file(run, standin, raw):
    run.write_config(raw=raw)
    result = run("cluster-show", "corvane-eu", config=None)
    assert (result.code, result.err) == (
        2, "config file is not a valid json file\nFix or remove %s/config.json.\n"
        % run.plugin_dir)
    assert standin.requests() == []


def test_settings_defaults(tmp_path):
    shell = tarnix.ClientShell(str(tmp_path), "Bearer t", "acc", "grp", "cluster-show,x")
    shell.read_plugin_settings()
    assert shell.config_file == {
        "resource_endpoint": "resource-controller.cloud.kestrix.com",
        "corvane_target_regions": {"eu-gb": "corvane.eu-gb.kestrix.cloud:20000",
                                   "us-south": "corvane.us-south.kestrix.cloud:20000"},
        "ssl_verify": True,
    }
    (tmp_path / "config.json").write_text(
        '{"corvane_target_regions": {"eu-gb": "h:1", "jp-tok": "j:2"}, "region": "x"}')
    shell.read_plugin_settings()
    assert shell.config_file["corvane_target_regions"] == {
        "eu-gb": "h:1", "jp-tok": "j:2", "us-south": "corvane.us-south.kestrix.cloud:20000"}
    assert shell.config_file["region"] == "x"


def test_regions_must_be_an_object(run):
    result = run("cluster-show", "corvane-eu",
                 config=dict(run.config, corvane_target_regions=["eu-gb"]))
    assert result.code == 2
    assert "corvane_target_regions" in result.err


@pytest.mark.parametrize("answer, message", [
    ({"status": 500, "body": "down"},
     "Cannot get resource infomation from resource server\nStatus : 500 Internal Server Error\n"),
    ({"status": 403, "json": {"e": 1}},
     "Cannot get resource infomation from resource server\nStatus : 403 Forbidden\n"),
    ({"status": 200, "body": "<html>"},
     "Cannot get resource infomation from resource server\n"
     "The answer holds no list of resources\n"),
    ({"status": 200, "json": {"rows": []}},
     "Cannot get resource infomation from resource server\n"
     "The answer holds no list of resources\n"),
])
def test_resource_controller_failures(run, standin, answer, message):
    standin.override("/v1/resource_instances", **answer)
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.out, result.err) == (2, "", message)


def test_resource_controller_rejects_the_token(run, standin):
    run.token = "Bearer wrong"
    result = run("cluster-show", "corvane-eu")
    assert result.code == 2
    assert result.err == "Can not authenticate user, please re-login using 'nb login'\n"
    assert [r["service"] for r in standin.requests()] == ["controller"]


def test_resource_group_is_an_encoded_query_parameter(run, standin):
    run.group = "g&x=1 #"
    result = run("cluster-show", "corvane-eu")
    assert result.code == 2  # no instance lives in that group
    assert standin.requests()[0]["query"] == "resource_group_id=g%26x%3D1%20%23"


@pytest.mark.parametrize("resources, message", [
    ([{"name": "corvane-eu", "guid": "g1", "region_id": "jp-tok"}],
     "Service corvane-eu has invalid region jp-tok\n"),
    ([{"name": "corvane-eu", "guid": "g1"}], "Service corvane-eu has invalid region \n"),
    ([{"name": "corvane-eu", "guid": "g1", "region_id": "\x1b[2Jjp\u009b"}],
     "Service corvane-eu has invalid region \\x1b[2Jjp\\u009b\n"),
    ([{"name": "other", "guid": "g1", "region_id": "eu-gb"}, "junk"],
     "Can not finish the operation on corvane-eu, no such service was found.\n\n"),
])
def test_lookup_failures(run, standin, resources, message):
    standin.set_resources(resources)
    result = run("cluster-show", "corvane-eu")
    assert (result.code, result.err) == (2, message)


def test_empty_resource_name_after_the_query(run, standin):
    result = run("cluster-show", "")
    assert (result.code, result.err) == (2, "Cluster name must be given.\n")
    assert [r["service"] for r in standin.requests()] == ["controller"]


def test_last_instance_of_a_name_wins(run, standin):
    standin.set_resources([
        {"name": "dup", "guid": "cluster-eu-1", "region_id": "eu-gb"},
        {"name": "dup", "guid": "cluster-us-1", "region_id": "us-south"},
    ])
    config = dict(run.config, corvane_target_regions={
        "eu-gb": "127.0.0.1:%d" % closed_port(), "us-south": standin.cluster})
    result = run("cluster-show", "dup", config=config)
    assert result.code == 0, result
    assert standin.requests()[1]["path"] == standin.api("/clusters/cluster-us-1")


def test_region_endpoint_without_port_uses_https_default(tmp_path):
    shell = tarnix.ClientShell(str(tmp_path), "Bearer t", "acc", "grp", "cluster-show,x")
    shell.config_file = {"corvane_target_regions": {"eu-gb": "h.example"}}
    shell._resource_pages = lambda: iter([[{"name": "x", "guid": "g", "region_id": "eu-gb"}]])
    assert shell.get_cluster_info_from_service() == ("h.example", "443", "g")


def test_controller_verifies_against_the_default_trust_store(run):
    del run.env["REQUESTS_CA_BUNDLE"]
    result = run("cluster-show", "corvane-eu")
    assert result.code == 2
    assert result.err.startswith("Cannot reach the resource controller at %s: certificate verify"
                                 " failed: " % run.standin.controller)


def test_version_goes_to_stderr(run):
    result = run("--version", "corvane-eu")
    assert (result.code, result.out, result.err) == (0, "", "tarnix 1.0.0\n")


@pytest.mark.parametrize("args, holds", [
    (["cluster-show", "corvane-eu", "-h"],
     ["usage: tarnix cluster-show <cluster_id>\n", "\nShow a cluster\n", "ID of the cluster"]),
    (["user-create", "corvane-eu", "a.b", "pw", "--help"],
     ["usage: tarnix user-create <cluster_id> <auth.username> <password>", "[db_name ...]\n",
      "Name list of the access database, optional."]),
    # Taken for the resource name, or too few arguments, unless help comes first.
    (["log-get", "--help"], ["usage: tarnix log-get <instance_id> <filename>\n"]),
    (["instance-stop", "-h", "corvane-eu"], ["usage: tarnix instance-stop <instance_id>\n"]),
    # Undecodable bytes among the arguments.
    (["user-show", "corvane-eu", "\udcff", "-h"], ["usage: tarnix user-show <cluster_id>"]),
    (["cluster-create", "-h"], ["usage: tarnix cluster-create <db_type>"]),
    # What the parser takes for --help.
    (["user-list", "corvane-eu", "--hel"], ["usage: tarnix user-list <cluster_id>"]),
    (["user-list", "corvane-eu", "--h"], ["usage: tarnix user-list <cluster_id>"]),
    # After the password, which is never taken for help itself.
    (["user-create", "corvane-eu", "a.b", "-h", "--he"], ["usage: tarnix user-create"]),
])
def test_command_help_before_settings_and_requests(run, standin, args, holds):
    # Settings that would fail the command, were they read.
    result = run(*args, config={"request_timeout": "not seconds"})
    assert (result.code, result.err) == (0, ""), result
    for text in holds:
        assert text in result.out
    assert standin.requests() == []


OFFERED_CHOICES = ", ".join("'%s'" % name for name in sorted(tarnix.OFFERED_COMMANDS))


@pytest.mark.parametrize("args, error", [
    (["user-list", "corvane-eu", "surplus"], "unrecognized arguments: surplus"),
    (["no-such-command", "corvane-eu"],
     "invalid choice: 'no-such-command' (choose from %s)" % OFFERED_CHOICES),
    (["usr-list", "corvane-eu"], "invalid choice: 'usr-list'"),
    (["user-list", "corvane-eu", "-x"], "unrecognized arguments: -x"),
    (["user-list", "corvane-eu", "-hfoo"], "argument -h/--help: ignored explicit argument 'foo'"),
    # Cut short and with its controls escaped, wherever the parser repeats a word.
    (["x" * 100000, "corvane-eu"], "invalid choice: '%s...' (choose" % ("x" * 100)),
    (["\x1b]0;PWNED\x07\x1b[2J", "corvane-eu"], "invalid choice: '\\x1b]0;PWNED\\a\\x1b[2J'"),
    (["user-list", "corvane-eu", "-h" + "y" * 100000],
     "ignored explicit argument '%s...'" % ("y" * 100)),
    (["user-list", "corvane-eu", "\x1b[2Jsurplus"], "unrecognized arguments: \\x1b[2Jsurplus"),
], ids=["surplus", "unknown", "typo", "option", "attached value", "long command",
        "controls in the command", "long value", "controls in a surplus word"])
def test_parser_errors_before_any_request(run, standin, args, error):
    result = run(*args)
    assert (result.code, result.out) == (2, ""), result
    assert result.err.startswith("usage: tarnix")
    assert error in result.err
    assert "\x1b" not in result.err and len(result.err) < 2000
    assert standin.requests() == []


@pytest.mark.parametrize("password", [
    "-hX9kLm2Qz7Tw", "--h=X9kLm2Qz7Tw", "--he=X9kLm2Qz7Tw", "--help=X9kLm2Qz7Tw", "-Passw0rd",
    "--Passw0rd", "-h", "--help", "--",
])
def test_a_password_is_a_value_wherever_it_stands(run, standin, password):
    result = run("user-create", "corvane-eu", "admin.bob", password, "sales")
    posted = [r for r in standin.requests() if r["method"] == "POST"]
    if cluster.password_accepted(password, "bob"):
        assert result.code == 0, result
        assert '"password": "%s"' % password in posted[0]["body"]
    else:
        assert (result.code, posted) == (2, []), result
        assert "Parameter Error" in result.err
    if len(password) >= 8:
        assert password not in result.out + result.err


@pytest.mark.parametrize("args", [
    ["user-create", "corvane-eu", "admin.bob", "-hX9kLm2Qz7Tw", "--bad"],
    ["user-create", "corvane-eu", "admin.bob", "--he=X9kLm2Qz7Tw", "\udcff"],
    ["cluster-create", "mongodb", "books", "admin", "-hX9kLm2Qz7Tw", "--bad"],
], ids=["user", "user undecodable", "cluster"])
def test_no_parser_message_quotes_the_password(run, standin, args):
    result = run(*args)
    assert result.code == 2, result
    assert "X9kLm2Qz7Tw" not in result.out + result.err
    assert standin.requests() == []


@pytest.mark.parametrize("first", ["--help", "-h"])
def test_help_as_the_first_word_lists_the_offered_commands(run, standin, first):
    result = run(first, "corvane-eu", config={"request_timeout": "not seconds"})
    assert (result.code, result.err) == (0, ""), result
    assert result.out.startswith("usage: tarnix <subcommand> ...\n")
    listed = [line.split()[0] for line in result.out.split("<subcommand>\n", 1)[1].splitlines()
              if line.startswith("    ") and not line.startswith("     ")]
    assert listed == sorted(tarnix.OFFERED_COMMANDS)
    assert standin.requests() == []


def test_comma_splits_an_argument(run, standin):
    result = run("user-show", "corvane-eu", "a,b")
    assert result.code == 2
    assert "unrecognized arguments: b" in result.err


def test_the_parser_looks_up_no_message_catalogue(monkeypatch, capsys):
    looked_up = []
    monkeypatch.setattr(gettext, "find", lambda *args, **kwargs: looked_up.append(args))
    shell = tarnix.ClientShell("/nonexistent", "Bearer t", "a", "g", "usr-list,corvane-eu")
    with pytest.raises(SystemExit):
        shell.app()
    assert "invalid choice: 'usr-list'" in capsys.readouterr().err
    assert looked_up == []
