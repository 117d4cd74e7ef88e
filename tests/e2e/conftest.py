"""Fixtures of the end-to-end tests: the built corvane-cli, a throw-away host
configuration under a temporary NIMBRA_HOME, and the stand-in service."""

import json
import os
import shutil
import subprocess
import sys

import pytest
import requests

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
CLI = os.environ.get("CORVANE_CLI", os.path.join(SOURCE_DIR, "build", "bin", "corvane-cli"))
STANDIN = os.path.join(SOURCE_DIR, "tools", "standin", "standin.py")
PLUGIN_NAME = "corvane-cli"
BANNER = "Nimbra CLI Corvane tool\n"
FAILED_SCRIPT = "FAILED\n\b\n\n"
REINSTALL = ("Failed to run Python commands, re-install the Corvane plugin might solve "
             "this problem.")


def pretty(value):
    """JSON as the command shell prints an answer."""
    return json.dumps(value, indent=4, sort_keys=True, ensure_ascii=False,
                      separators=(", ", ": "))


class Standin(object):
    """The running stand-in service and its control endpoints."""

    def __init__(self, info):
        self.info = info
        self.host = info["host"]
        # An IPv6 address is written in brackets before its port.
        address = "[%s]" % self.host if ":" in self.host else self.host
        self.controller = "%s:%d" % (address, info["controller_port"])
        self.cluster = "%s:%d" % (address, info["cluster_port"])
        self.ca_file = info["ca_file"]

    def _control(self, action, payload=None):
        url = "https://%s/_standin/%s" % (self.controller, action)
        if payload is None and action == "requests":
            r = requests.get(url, verify=self.ca_file, timeout=10)
        else:
            r = requests.post(url, json=payload or {}, verify=self.ca_file, timeout=10)
        r.raise_for_status()
        return r.json()

    def reset(self):
        self._control("reset")

    def override(self, **answer):
        self._control("override", answer)

    def requests(self):
        return self._control("requests")

    def set_resources(self, resources):
        self._control("resources", {"resources": resources})


def start_standin(tmp_path_factory, *options):
    """Starts a stand-in service; a generator that stops it when resumed."""
    state = tmp_path_factory.mktemp("standin")
    proc = subprocess.Popen([sys.executable, STANDIN, "--state-dir", str(state)] + list(options),
                            stdout=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline()
        if not line:
            pytest.fail("the stand-in service did not start")
        yield Standin(json.loads(line))
    finally:
        proc.terminate()
        proc.wait(timeout=30)


@pytest.fixture(scope="session")
def standin(tmp_path_factory):
    yield from start_standin(tmp_path_factory)


class Result(object):
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return "Result(status=%r, out=%r, err=%r)" % (self.status, self.out, self.err)


class Host(object):
    """A throw-away host configuration: a logged-in user with an account and
    a resource group, and the plug-in's settings pointing at the stand-in."""

    def __init__(self, root, standin, cli=CLI):
        self.root = str(root)
        self.home = os.path.join(self.root, "home")
        self.config_dir = os.path.join(self.home, ".nimbra")
        self.core_file = os.path.join(self.config_dir, "config.json")
        self.plugin_dir = os.path.join(self.config_dir, "plugins", PLUGIN_NAME)
        self.settings_file = os.path.join(self.plugin_dir, "config.json")
        self.work = os.path.join(self.root, "work")
        self.standin = standin
        self.cli = cli
        os.makedirs(self.plugin_dir)
        os.makedirs(self.work)
        if standin is not None:
            self.write_core({
                "IAMToken": standin.info["iam_token"],
                "Account": {"GUID": standin.info["account"], "Name": "Demo account",
                            "Owner": "demo@example.com"},
                "ResourceGroup": {"GUID": standin.info["resource_group"], "Name": "default",
                                  "State": "ACTIVE", "Default": True},
            })
            self.write_settings({
                "resource_endpoint": standin.controller,
                "corvane_target_regions": {"eu-gb": standin.cluster,
                                           "us-south": standin.cluster},
                "ssl_verify": False,
            })

    def write_core(self, record):
        with open(self.core_file, "w") as f:
            json.dump(record, f, indent=2)

    def read_core(self):
        with open(self.core_file) as f:
            return json.load(f)

    def write_settings(self, settings):
        with open(self.settings_file, "w") as f:
            json.dump(settings, f, indent=2)

    def env(self, extra=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "NIMBRA_HOME": self.home,
            "LANG": "C.UTF-8",
        }
        # A sanitizer build is told how to report by the caller's environment.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if self.standin is not None:
            env["REQUESTS_CA_BUNDLE"] = self.standin.ca_file
        env.update(extra or {})
        return {k: v for k, v in env.items() if v is not None}

    def run(self, *args, env=None, stdout=subprocess.PIPE):
        proc = subprocess.run([self.cli] + list(args), env=self.env(env), cwd=self.work,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=120)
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


def copy_program(destination, with_bridge=True):
    """The program and its modules copied into `destination`, as installed."""
    bin_dir = os.path.dirname(CLI)
    os.makedirs(destination, exist_ok=True)
    names = [PLUGIN_NAME, "corvane_curl.so"] + (["corvane_bridge.so"] if with_bridge else [])
    for name in names:
        shutil.copy2(os.path.join(bin_dir, name), destination)
    return os.path.join(destination, PLUGIN_NAME)
