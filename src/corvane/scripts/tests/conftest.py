"""Fixtures: one stand-in service per session, a plug-in directory and a runner
per test that runs the carried scripts through the bridge."""

import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("CORVANE_SOURCE_DIR",
                            os.path.abspath(os.path.join(HERE, "..", "..", "..", "..")))
BUILD_DIR = os.environ.get("CORVANE_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
BRIDGE_DRIVER = os.environ.get(
    "CORVANE_BRIDGE_DRIVER",
    os.path.join(BUILD_DIR, "src", "corvane", "scripts", "tests", "bridge_driver"))
os.environ.setdefault("CORVANE_HIDING_DRIVER", os.path.join(
    BUILD_DIR, "src", "corvane", "scripts", "tests", "hiding_driver"))
# The program's built-in module _hiding, for the scripts imported here.
sys.path.insert(0, os.path.join(HERE, "shim"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "standin"))
from standin_client import StandinError, closed_port, running  # noqa: E402,F401

# Settings the scripts read from the environment, which a test sets itself.
SCRIPT_SETTINGS = ("SSL_VERIFY", "CPU_NUMBER", "MEMORY_SIZE", "STORAGE_SIZE", "SSL_CERT_FILE")


@pytest.fixture(scope="session")
def standin(tmp_path_factory):
    try:
        yield from running(tmp_path_factory.mktemp("standin"))
    except StandinError as e:
        pytest.fail(str(e))


@pytest.fixture(autouse=True)
def _fresh_secrets():
    """Each test is a run of its own: the secrets of one are unknown to the next."""
    yield
    if "_hiding" in sys.modules:
        sys.modules["_hiding"].forget()


@pytest.fixture(autouse=True)
def _fresh_standin(request):
    if "standin" in request.fixturenames:
        request.getfixturevalue("standin").reset()


class Result:
    def __init__(self, completed):
        self.code = completed.returncode
        self.out = completed.stdout.decode("utf-8", "surrogateescape")
        self.err = completed.stderr.decode("utf-8", "surrogateescape")

    def __repr__(self):
        return "Result(code=%d, out=%r, err=%r)" % (self.code, self.out, self.err)


class Runner:
    """Runs one command: the bridge in a fresh process, with the six texts."""

    def __init__(self, standin, plugin_dir, work_dir):
        self.standin = standin
        self.plugin_dir = plugin_dir
        self.work_dir = work_dir
        self.token = standin.token
        self.group = standin.group
        self.env = {k: v for k, v in os.environ.items() if k not in SCRIPT_SETTINGS}
        self.env["REQUESTS_CA_BUNDLE"] = standin.ca_file
        self.config = standin.plugin_settings()

    def write_config(self, config=None, raw=None):
        path = os.path.join(self.plugin_dir, "config.json")
        with open(path, "wb") as f:
            f.write(raw if raw is not None else json.dumps(config).encode())

    def __call__(self, *args, joined=None, config="default", env=None, trace=""):
        if config == "default":
            self.write_config(self.config)
        elif config is not None:
            self.write_config(config)
        if joined is None:
            joined = ",".join(args)
        if isinstance(joined, str):
            joined = joined.encode("utf-8", "surrogateescape")
        # None in `env` drops a name.
        run_env = {k: v for k, v in dict(self.env, **(env or {})).items() if v is not None}
        completed = subprocess.run(
            [BRIDGE_DRIVER, str(self.plugin_dir).encode(), self.token.encode(),
             self.standin.account.encode(), self.group.encode(), joined, trace.encode()],
            cwd=self.work_dir, env=run_env, capture_output=True, timeout=60)
        return Result(completed)


@pytest.fixture
def run(standin, tmp_path):
    plugin_dir = tmp_path / "plugin"
    work_dir = tmp_path / "work"
    plugin_dir.mkdir()
    work_dir.mkdir()
    return Runner(standin, plugin_dir, work_dir)
