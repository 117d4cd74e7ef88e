"""Fixtures: one stand-in service per session, a plug-in directory and a runner per test."""

import json
import os
import subprocess
import sys

import pytest
import requests

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
STANDIN = os.path.join(ROOT, "tools", "standin", "standin.py")
HARNESS = os.path.join(HERE, "harness.py")
PYTHON = "/usr/bin/python3"


class Standin(object):
    """The running stand-in and its control endpoints."""

    def __init__(self, info):
        self.info = info
        self.ca_file = info["ca_file"]
        self.controller = "127.0.0.1:%d" % info["controller_port"]
        self.cluster = "127.0.0.1:%d" % info["cluster_port"]
        self.token = info["iam_token"]
        self.account = info["account"]
        self.group = info["resource_group"]

    def _control(self, method, action, body=None):
        response = requests.request(method, "https://%s/_standin/%s" % (self.cluster, action),
                                    json=body, verify=self.ca_file)
        response.raise_for_status()
        return response.json()

    def reset(self):
        self._control("POST", "reset")

    def requests(self):
        """Requests the two services received, oldest first."""
        return self._control("GET", "requests")

    def override(self, path, **answer):
        """Makes every request to `path` get the given answer."""
        self._control("POST", "override", dict(answer, path=path))

    def set_resources(self, resources):
        self._control("POST", "resources", {"resources": resources})

    def add_log(self, instance, name, **content):
        self._control("POST", "logs", dict(content, instance=instance, name=name))

    def api(self, path=""):
        return "/api/v1/%s%s" % (self.account, path)


@pytest.fixture(scope="session")
def standin(tmp_path_factory):
    state_dir = tmp_path_factory.mktemp("standin")
    process = subprocess.Popen([PYTHON, STANDIN, "--state-dir", str(state_dir)],
                               stdout=subprocess.PIPE, text=True)
    try:
        info = json.loads(process.stdout.readline())
        yield Standin(info)
    finally:
        process.terminate()
        process.wait(timeout=10)


@pytest.fixture(autouse=True)
def _fresh_standin(request):
    if "standin" in request.fixturenames:
        request.getfixturevalue("standin").reset()


class Result(object):
    def __init__(self, completed):
        self.code = completed.returncode
        self.out = completed.stdout.decode("utf-8", "surrogateescape")
        self.err = completed.stderr.decode("utf-8", "surrogateescape")

    def __repr__(self):
        return "Result(code=%d, out=%r, err=%r)" % (self.code, self.out, self.err)


class Runner(object):
    """Runs one command through the harness in a fresh interpreter."""

    def __init__(self, standin, plugin_dir, work_dir):
        self.standin = standin
        self.plugin_dir = plugin_dir
        self.work_dir = work_dir
        self.token = standin.token
        self.group = standin.group
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("SSL_VERIFY", "CPU_NUMBER", "MEMORY_SIZE", "STORAGE_SIZE")}
        self.env["REQUESTS_CA_BUNDLE"] = standin.ca_file
        self.config = {
            "resource_endpoint": standin.controller,
            "corvane_target_regions": {"eu-gb": standin.cluster, "us-south": standin.cluster},
            "ssl_verify": False,
        }

    def write_config(self, config=None, raw=None):
        path = os.path.join(self.plugin_dir, "config.json")
        with open(path, "wb") as f:
            f.write(raw if raw is not None else json.dumps(config).encode())

    def __call__(self, *args, joined=None, config="default", env=None):
        if config == "default":
            self.write_config(self.config)
        elif config is not None:
            self.write_config(config)
        if joined is None:
            joined = ",".join(args)
        if isinstance(joined, str):
            joined = joined.encode("utf-8", "surrogateescape")
        run_env = dict(self.env, **(env or {}))
        completed = subprocess.run(
            [PYTHON, "-I", "-B", HARNESS, str(self.plugin_dir).encode(), self.token.encode(),
             self.standin.account.encode(), self.group.encode(), joined],
            cwd=self.work_dir, env=run_env, capture_output=True, timeout=60)
        return Result(completed)


@pytest.fixture
def run(standin, tmp_path):
    plugin_dir = tmp_path / "plugin"
    work_dir = tmp_path / "work"
    plugin_dir.mkdir()
    work_dir.mkdir()
    return Runner(standin, plugin_dir, work_dir)
