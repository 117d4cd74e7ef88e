"""Fixtures of the end-to-end tests: the built corvane-cli, a throw-away host
configuration under a temporary NIMBRA_HOME, and the stand-in service."""

import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
CLI = os.environ.get("CORVANE_CLI", os.path.join(SOURCE_DIR, "build", "bin", "corvane-cli"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "standin"))
from standin_client import (PLUGIN_NAME, HostConfig, StandinError,  # noqa: E402,F401
                            closed_port, running)

BANNER = "Nimbra CLI Corvane tool\n"
FAILED_SCRIPT = "FAILED\n\b\n\n"
AUTH_FAILED = "Can not authenticate user, please re-login using 'nb login'\n"


def pretty(value):
    """JSON as the command shell prints an answer."""
    return json.dumps(value, indent=4, sort_keys=True, ensure_ascii=False,
                      separators=(", ", ": "))


def start_standin(tmp_path_factory, *options):
    """Starts a stand-in service; a generator that stops it when resumed."""
    try:
        yield from running(tmp_path_factory.mktemp("standin"), *options)
    except StandinError as e:
        pytest.fail(str(e))


@pytest.fixture(scope="session")
def standin(tmp_path_factory):
    yield from start_standin(tmp_path_factory)


class Result:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return "Result(status=%r, out=%r, err=%r)" % (self.status, self.out, self.err)


class Host(HostConfig):
    """A throw-away host configuration and the program that runs on it."""

    def __init__(self, root, standin, cli=CLI):
        super().__init__(root, standin)
        self.cli = cli

    def spawn_options(self, env=None):
        """How the program is started on this host: subprocess's arguments
        besides the command line and the standard streams."""
        return {"env": self.env(env), "cwd": self.work}

    def run(self, *args, env=None, stdout=subprocess.PIPE):
        proc = subprocess.run([self.cli] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                              timeout=120, **self.spawn_options(env))
        out = proc.stdout.decode("utf-8", "replace") if proc.stdout is not None else None
        return Result(proc.returncode, out, proc.stderr.decode("utf-8", "replace"))


@pytest.fixture
def host(standin, tmp_path):
    standin.reset()
    return Host(tmp_path, standin)


def files_under(root):
    """Every path below `root`, relative to it, directories with a trailing /."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        for d in dirnames:
            found.append(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in filenames:
            found.append(os.path.normpath(os.path.join(rel, f)))
    return sorted(found)

