#!/usr/bin/python3
"""Client of the stand-in service: starts it, reads its ports, calls its control
endpoints and writes a throw-away host configuration that points at it.

The test suites and the benchmarks import it by path; tools/demo.sh runs it:

    standin_client.py start ROOT [STAND-IN OPTIONS...]
        starts the stand-in in the background with its state under ROOT, writes
        a host configuration under ROOT and prints shell assignments of
        standin_pid, NIMBRA_HOME, REQUESTS_CA_BUNDLE and work
    standin_client.py generate ROOT COUNT
        fills the stand-in's resource group with COUNT generated instances
    standin_client.py login ROOT SECONDS
        logs the host configuration under ROOT in with a new token of the
        stand-in's token service that expires in SECONDS (negative: expired)
"""

import json
import os
import shlex
import socket
import subprocess
import sys

import requests

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "standin.py")
# Debian's interpreter, which has "requests"; the first python3 on PATH may not.
PYTHON = "/usr/bin/python3"
PLUGIN_NAME = "corvane-cli"
INFO_FILE = "standin.json"


def closed_port(host="127.0.0.1"):
    """A port on `host` that nothing listens on (it was free a moment ago)."""
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class StandinError(Exception):
    pass


class Standin:
    """The running stand-in service, as its start line describes it, and its
    control endpoints."""

    def __init__(self, info):
        self.info = info
        self.host = info["host"]
        # An IPv6 address is written in brackets before its port.
        address = "[%s]" % self.host if ":" in self.host else self.host
        self.controller = "%s:%d" % (address, info["controller_port"])
        self.cluster = "%s:%d" % (address, info["cluster_port"])
        self.iam = "http://%s:%d" % (address, info["iam_port"])
        self.ca_file = info["ca_file"]
        self.token = info["iam_token"]
        self.account = info["account"]
        self.group = info["resource_group"]

    def control(self, action, payload=None):
        """One request to a control endpoint; its JSON answer."""
        url = "https://%s/_standin/%s" % (self.controller, action)
        if action == "requests":
            response = requests.get(url, verify=self.ca_file, timeout=30)
        else:
            response = requests.post(url, json=payload or {}, verify=self.ca_file, timeout=30)
        response.raise_for_status()
        return response.json()

    def reset(self):
        self.control("reset")

    def requests(self):
        """Requests the two services received since the last reset, oldest first."""
        return self.control("requests")

    def override(self, path, **answer):
        """Every request to `path` (and `answer`'s query, method, service) gets that answer."""
        self.control("override", dict(answer, path=path))

    def login(self, expires_in):
        """A new login from the token service: its answer, with the access token
        expiring in `expires_in` seconds (negative: already expired)."""
        return self.control("login", {"expires_in": expires_in})

    def delay_tokens(self, seconds):
        """Holds back each answer of the token service by `seconds` (until the next reset)."""
        self.control("token_delay", {"seconds": seconds})

    def refresh(self, refresh_token):
        """Whether the token service renews `refresh_token` (which spends it)."""
        response = requests.post(self.iam + "/identity/token", auth=("nb", "nb"), timeout=30,
                                 data={"grant_type": "refresh_token",
                                       "refresh_token": refresh_token},
                                 verify=self.ca_file)
        return response.status_code == 200

    def token_requests(self):
        """Requests the token service received since the last reset."""
        return [r for r in self.requests() if r["service"] == "iam"]

    def set_resources(self, resources):
        self.control("resources", {"resources": resources})

    def generate(self, count, resource_group=None):
        """`count` generated instances, then the seeded ones, in the group (default: seeded)."""
        payload = {"count": count}
        if resource_group is not None:
            payload["resource_group"] = resource_group
        self.control("generate", payload)

    def add_log(self, instance, name, **content):
        """A log file with `content` (text) or `size` (generated while served)."""
        self.control("logs", dict(content, instance=instance, name=name))

    def api(self, path=""):
        """The cluster API's path of `path`, below the account."""
        return "/api/v1/%s%s" % (self.account, path)

    def core_record(self):
        """The host's configuration of a user logged in to the stand-in."""
        return {
            "IAMEndpoint": self.iam,
            "IAMToken": self.token,
            "Account": {"GUID": self.account, "Name": "Demo account",
                        "Owner": "demo@example.com"},
            "ResourceGroup": {"GUID": self.group, "Name": "default", "State": "ACTIVE",
                              "Default": True},
        }

    def plugin_settings(self):
        """The plug-in's settings pointing at the stand-in, whose CA the carried bundle lacks."""
        return {
            "resource_endpoint": self.controller,
            "corvane_target_regions": {"eu-gb": self.cluster, "us-south": self.cluster},
            "ssl_verify": False,
        }


def start(state_dir, *options, stdout=subprocess.PIPE):
    """Starts a stand-in with its state in `state_dir`; (process, Standin) once it listens."""
    process = subprocess.Popen([PYTHON, STANDIN, "--state-dir", str(state_dir)] + list(options),
                               stdout=stdout, text=True)
    line = process.stdout.readline()
    if not line:
        process.wait()
        raise StandinError("the stand-in service did not start (status %d)" % process.returncode)
    return process, Standin(json.loads(line))


def stop(process):
    process.terminate()
    process.wait(timeout=30)


def running(state_dir, *options):
    """A generator that yields a started stand-in and stops it when resumed."""
    process, standin = start(state_dir, *options)
    try:
        yield standin
    finally:
        stop(process)


class HostConfig:
    """A throw-away host configuration under `root`: a logged-in user with an
    account and a resource group, and the plug-in's settings pointing at the
    stand-in (none: an empty plug-in directory)."""

    def __init__(self, root, standin):
        self._paths(root, standin)
        os.makedirs(self.plugin_dir)
        os.makedirs(self.work)
        if standin is not None:
            self.write_core(standin.core_record())
            self.write_settings(standin.plugin_settings())

    def _paths(self, root, standin):
        self.root = str(root)
        self.home = os.path.join(self.root, "home")
        self.config_dir = os.path.join(self.home, ".nimbra")
        self.core_file = os.path.join(self.config_dir, "config.json")
        self.plugin_dir = os.path.join(self.config_dir, "plugins", PLUGIN_NAME)
        self.settings_file = os.path.join(self.plugin_dir, "config.json")
        self.work = os.path.join(self.root, "work")
        self.standin = standin

    @classmethod
    def existing(cls, root, standin):
        """The configuration written under `root` before, left as it is."""
        host = cls.__new__(cls)
        host._paths(root, standin)
        return host

    def write_core(self, record):
        with open(self.core_file, "w") as f:
            json.dump(record, f, indent=2)

    def log_in(self, expires_in):
        """Stores a new login of the token service expiring in `expires_in` seconds; its tokens."""
        answer = self.standin.login(expires_in)
        tokens = ("Bearer " + answer["access_token"], answer["refresh_token"])
        self.write_core(dict(self.read_core(), IAMToken=tokens[0], IAMRefreshToken=tokens[1]))
        return tokens

    def read_core(self):
        with open(self.core_file) as f:
            return json.load(f)

    def write_settings(self, settings):
        with open(self.settings_file, "w") as f:
            json.dump(settings, f, indent=2)

    def env(self, extra=None):
        """A clean environment for the program on this host; None in `extra` drops a name."""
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


# ------------------------------------------------------------------ for shells

def _saved(root):
    with open(os.path.join(root, INFO_FILE)) as f:
        return Standin(json.load(f))


def _start_in_background(root, options):
    os.makedirs(root, exist_ok=True)
    # Its own session, so that the shell's job control does not reach it; the
    # caller stops it by its pid.
    process = subprocess.Popen([PYTHON, STANDIN, "--state-dir", os.path.join(root, "standin")]
                               + options, stdout=subprocess.PIPE, text=True,
                               start_new_session=True)
    line = process.stdout.readline()
    if not line:
        process.wait()
        raise StandinError("the stand-in service did not start (status %d)" % process.returncode)
    with open(os.path.join(root, INFO_FILE), "w") as f:
        f.write(line)
    host = HostConfig(root, Standin(json.loads(line)))
    for name, value in (("standin_pid", process.pid), ("NIMBRA_HOME", host.home),
                        ("REQUESTS_CA_BUNDLE", host.standin.ca_file), ("work", host.work)):
        print("%s=%s" % (name, shlex.quote(str(value))))


def main(argv):
    if len(argv) >= 2 and argv[0] == "start":
        _start_in_background(argv[1], argv[2:])
    elif len(argv) == 3 and argv[0] == "generate":
        _saved(argv[1]).generate(int(argv[2]))
    elif len(argv) == 3 and argv[0] == "login":
        host = HostConfig.existing(argv[1], _saved(argv[1]))
        host.log_in(int(argv[2]))
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except StandinError as e:
        sys.exit(str(e))
