"""The command line as the parser sees it: help, answered by the built program
without a request to any service, a mistyped command, surplus arguments."""

import json
import os
import re
import shutil
import subprocess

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
        assert help_of(quiet_host, command, "corvane-eu", "x", "y", "-h", "z") == text
    assert standin.requests() == []


def test_help_text_is_the_parsers(quiet_host, standin):
    assert help_of(quiet_host, "cluster-show", "corvane-eu", "--help") == CLUSTER_SHOW_HELP
    assert standin.requests() == []


def test_help_of_an_unknown_command_is_the_parsers_error(quiet_host, standin):
    result = quiet_host.run("user-lsit", "--help")
    assert (result.status, result.out) == (2, BANNER), result
    assert result.err.splitlines()[1:] == [
        "tarnix: error: argument <subcommand>: invalid choice: 'user-lsit' (choose from %s)"
        % ", ".join("'%s'" % c for c in sorted(OFFERED)),
        'Did you mean "user-list"?']
    assert standin.requests() == []


# Command lines the scripts answer before anything is read or sent, and the
# beginning of their answer on standard output.
ANSWERED_AT_ONCE = [
    (["--help"], "usage: tarnix <subcommand> ...\n"),
    (["-h", "corvane-eu"], "usage: tarnix <subcommand> ...\n"),
    (["user-list", "corvane-eu", "--hel"], "usage: tarnix user-list <cluster_id>\n"),
    (["user-list", "corvane-eu", "--h"], "usage: tarnix user-list <cluster_id>\n"),
    (["user-create", "corvane-eu", "a.b", "-h", "--help"], "usage: tarnix user-create"),
    (["user-list"], "Incorrect usage.\n"),
]


@pytest.mark.parametrize("args, starts", ANSWERED_AT_ONCE,
                         ids=[" ".join(case[0]) for case in ANSWERED_AT_ONCE])
def test_help_and_usage_come_before_the_login_renewal(quiet_host, standin, args, starts):
    result = quiet_host.run(*args, env={"NIMBRA_TRACE": "true"})
    assert result.out.startswith(BANNER + starts), result
    assert "REQUEST" not in result.err, result
    assert standin.requests() == [] and standin.token_requests() == []


def test_overview_lists_the_offered_commands(quiet_host):
    text = help_of(quiet_host, "--help")
    assert [line.split()[0] for line in text.splitlines()
            if line.startswith("    ") and not line.startswith("     ")] == sorted(OFFERED)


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
def test_mistyped_command_names_the_closest_offered_one(host, standin, typo, suggestion):
    result = host.run(typo, "corvane-eu")
    assert (result.status, result.out) == (2, BANNER), result
    lines = result.err.splitlines()
    assert lines[0] == "usage: tarnix <subcommand> ..."
    assert lines[1].startswith("tarnix: error: argument <subcommand>: invalid choice: '%s'" % typo)
    assert lines[2:] == ([suggestion] if suggestion else [])
    assert standin.requests() == []


@pytest.mark.parametrize("command, shown", [
    ("x" * 100000, "x" * 100 + "..."),
    ("\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\a\\x1b[2J"),
], ids=["100 kB", "controls"])
@pytest.mark.parametrize("more", [[], ["corvane-eu"]], ids=["alone", "with a resource name"])
def test_a_command_word_is_repeated_short_and_escaped(host, standin, command, shown, more):
    result = host.run(command, *more)
    assert shown in result.out + result.err, result
    assert "\x1b" not in result.out + result.err
    assert len(result.out + result.err) < 2000
    assert standin.requests() == []


@pytest.mark.parametrize("surplus, shown", [
    (["a%d" % i for i in range(100000)],
     "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 ... (100000 arguments in all)"),
    (["b" * 300, "c"], "b" * 100 + "... c"),
    (["d"] * 10, " ".join(["d"] * 10)),
], ids=["many", "long", "ten"])
def test_surplus_arguments_are_repeated_in_part(host, surplus, shown):
    result = host.run("user-list", "corvane-eu", *surplus)
    assert (result.status, result.out) == (2, BANNER), result.status
    assert result.err == ("usage: tarnix <subcommand> ...\n"
                          "tarnix: error: unrecognized arguments: %s\n" % shown)


@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace")
@pytest.mark.parametrize("args", [["user-list", "corvane-eu"], ["usr-list", "corvane-eu"],
                                  ["user-list", "corvane-eu", "surplus"]],
                         ids=["command", "typo", "surplus"])
def test_the_interpreter_reads_no_python_or_locale_file_of_the_machine(host, tmp_path, args):
    log = tmp_path / "calls.log"
    proc = subprocess.run(["strace", "-f", "-qq", "-e", "trace=%file", "-o", str(log), host.cli]
                          + args, capture_output=True, timeout=120, **host.spawn_options())
    assert proc.returncode in (0, 2), proc
    with open(log) as f:
        paths = re.findall(r'"(/[^"]*)"', f.read())
    assert [p for p in paths
            if "locale" in p or p.endswith(".mo") or re.match(r"/usr/(local/)?lib/python", p)
            or "/python3" in p] == []
