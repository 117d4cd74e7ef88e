"""The command line as the parser sees it: help, answered by the built program
without a request to any service, a mistyped command, surplus arguments."""

import json
import os

import pytest

from conftest import BANNER, HERE

with open(os.path.join(HERE, "data", "metadata.json")) as _f:
    OFFERED = [c["Name"] for c in json.load(_f)["Commands"] if not c["Hidden"]]

CLUSTER_SHOW_HELP = (
    "usage: tarnix cluster-show <cluster_id>\n"
    "\n"
    "Show a cluster\n"
    "\n"
    "positional arguments:\n"
    "  <cluster_id>  ID of the cluster\n")


@pytest.fixture
def quiet_host(host):
    """A host whose every step before the scripts would otherwise talk or fail:
    an expired login (a renewal), a trace on standard error and plug-in
    settings that cannot be read."""
    host.log_in(-60)
    with open(host.settings_file, "w") as f:
        f.write("not json")
    return host


def help_of(host, *args):
    result = host.run(*args, env={"NIMBRA_TRACE": "true"})
    assert (result.status, result.err) == (0, ""), result
    assert result.out.startswith(BANNER)
    return result.out[len(BANNER):]


def test_every_offered_command_answers_help_wherever_it_is_asked(quiet_host, standin):
    assert len(OFFERED) == 13
    for command in OFFERED:
        text = help_of(quiet_host, command, "--help")
        assert text.startswith("usage: tarnix %s" % command), text
        assert "positional arguments:" in text
        # The help is the same whichever form and wherever among the arguments.
        assert help_of(quiet_host, command, "-h") == text
        assert help_of(quiet_host, command, "corvane-eu", "x", "-h", "y") == text
    assert standin.requests() == []


def test_help_text_is_the_parsers(quiet_host, standin):
    assert help_of(quiet_host, "cluster-show", "corvane-eu", "--help") == CLUSTER_SHOW_HELP
    assert standin.requests() == []


def test_help_of_an_unknown_command_is_the_parsers_error(quiet_host, standin):
    result = quiet_host.run("user-lsit", "--help")
    assert (result.status, result.out) == (2, BANNER), result
    assert result.err.splitlines()[1:] == [
        "tarnix: error: argument <subcommand>: invalid choice: 'user-lsit' (choose from %s)"
        % ", ".join("'%s'" % c for c in sorted(OFFERED + ["cluster-create", "cluster-delete",
                                                          "cluster-list"])),
        'Did you mean "user-list"?']
    assert standin.requests() == []


# The mistyped command, and the line after the parser's two (None: no such line).
TYPOS = [
    ("user-lsit", 'Did you mean "user-list"?'),
    ("instnace-stop", 'Did you mean "instance-stop"?'),
    ("databse-create", 'Did you mean "database-create"?'),
    ("log-gte", 'Did you mean "log-get"?'),
    # Close only to a command the host does not offer.
    ("cluster-lst", None),
    ("frobnicate", None),
]


@pytest.mark.parametrize("typo, suggestion", TYPOS, ids=[t[0] for t in TYPOS])
def test_mistyped_command_names_the_closest_offered_one(host, typo, suggestion):
    result = host.run(typo, "corvane-eu")
    assert (result.status, result.out) == (2, BANNER), result
    lines = result.err.splitlines()
    assert lines[0] == "usage: tarnix <subcommand> ..."
    assert lines[1].startswith("tarnix: error: argument <subcommand>: invalid choice: '%s'" % typo)
    assert lines[2:] == ([suggestion] if suggestion else [])


@pytest.mark.parametrize("surplus, shown", [
    (["a%d" % i for i in range(100000)],
     "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 ... (100000 arguments in all)"),
    (["b" * 300, "c"], "b" * 200 + " ... (2 arguments in all)"),
    (["d"] * 10, " ".join(["d"] * 10)),
], ids=["many", "long", "ten"])
def test_surplus_arguments_are_repeated_in_part(host, surplus, shown):
    result = host.run("user-list", "corvane-eu", *surplus)
    assert (result.status, result.out) == (2, BANNER), result.status
    assert result.err == ("usage: tarnix <subcommand> ...\n"
                          "tarnix: error: unrecognized arguments: %s\n" % shown)
