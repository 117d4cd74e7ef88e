"""The installed program in a bare root: the dynamic loader, the C library and
libm, /etc/hosts, /etc/resolv.conf, a minimal /etc/passwd, the host's
configuration in a HOME and the stand-in's CA; no /proc, /dev or /tmp, no
Python, nothing else of the machine. Every command, a trace, a download with
its bar and the renewal of an expired login run there, against the stand-in
on 127.0.0.1 (a chroot shares the network of the machine).

The root is built once for the module; each test starts from the stand-in's
seed data, the host configuration as written and an empty work folder."""

import os
import shutil
import sys

import pytest

from conftest import BANNER, CLI, PLUGIN_NAME, SOURCE_DIR, Host, files_under
from test_commands import CASE_IDS, CASES, check_command
from test_install import install
from test_interrupts_and_output import run_on_terminal
from test_metadata import golden_metadata

sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import bare_root as root_builder  # noqa: E402

# Where things are inside the root.
HOME = "/home"
WORK = "/work"
CA_FILE = "/etc/ssl/standin-ca.pem"
PROGRAM = "%s/.nimbra/plugins/%s/%s" % (HOME, PLUGIN_NAME, PLUGIN_NAME)
HIDDEN = "[PRIVATE DATA HIDDEN]"


class BareHost(Host):
    """The host configuration inside the root, and the program run in the root
    through chroot, in its work folder, with paths as they are seen there."""

    def __init__(self, root, standin):
        super().__init__(root, standin, cli=PROGRAM)

    def env(self, extra=None):
        inside = {"HOME": HOME, "NIMBRA_HOME": HOME, "PATH": "/bin:/usr/bin",
                  "REQUESTS_CA_BUNDLE": CA_FILE, "SSL_CERT_FILE": CA_FILE}
        return super().env(dict(inside, **(extra or {})))

    def spawn_options(self, env=None):
        root = self.root

        def enter():
            os.chroot(root)
            os.chdir(WORK)

        return dict(super().spawn_options(env), preexec_fn=enter)

    def reset(self):
        """The configuration as written for the stand-in, and an empty work folder."""
        self.write_core(self.standin.core_record())
        self.write_settings(self.standin.plugin_settings())
        shutil.rmtree(self.work)
        os.mkdir(self.work)


def build_root(base, standin):
    """The bare root under `base`/root, with the program installed in its HOME
    as cmake --install puts it; (host, the files of the root as built, the
    loader and the libraries among them)."""
    root = base / "root"
    host = BareHost(root, standin)
    install(base, home=HOME)
    program = str(root) + PROGRAM
    copied = root_builder.add_c_library(str(root), program)
    names = sorted(os.path.basename(p) for p in copied)
    assert [n for n in names if not n.startswith("ld-linux")] == ["libc.so.6", "libm.so.6"], copied
    assert len(names) == 3, copied
    root_builder.add_etc(str(root), HOME)
    os.makedirs(str(root) + os.path.dirname(CA_FILE))
    shutil.copy(standin.ca_file, str(root) + CA_FILE)
    return host, files_under(root), [path[1:] for path in copied]


@pytest.fixture(scope="module")
def bare_root(tmp_path_factory, standin):
    if os.geteuid() != 0:
        pytest.skip("a chroot needs root (CI runs as root)")
    if any(os.path.basename(p).startswith(("libasan", "libubsan"))
           for p in root_builder.needed_libraries(CLI)):
        pytest.skip("the sanitizers' run time reads /proc, which a bare root has not")
    return build_root(tmp_path_factory.mktemp("bare"), standin)


@pytest.fixture
def bare(bare_root, standin):
    host = bare_root[0]
    standin.reset()
    host.reset()
    return host


def test_the_root_holds_nothing_else(bare_root):
    _, files, copied = bare_root
    assert [f for f in files if not f.endswith("/")] == sorted(copied + [
        "etc/hosts", "etc/passwd", "etc/resolv.conf", CA_FILE[1:],
        "home/.nimbra/config.json",
        "home/.nimbra/plugins/%s/%s" % (PLUGIN_NAME, PLUGIN_NAME),
        "home/.nimbra/plugins/%s/config.json" % PLUGIN_NAME,
    ])
    assert not any(f.startswith(("proc/", "dev/", "usr/lib/python")) for f in files)


def test_metadata(bare):
    result = bare.run("SendMetadata")
    assert (result.status, result.err) == (0, "")
    assert result.out.encode() == golden_metadata()


@pytest.mark.parametrize("command, args, resources, method, path, sent, shown", CASES,
                         ids=CASE_IDS)
def test_command(bare, standin, command, args, resources, method, path, sent, shown):
    check_command(bare, standin, command, args, resources, method, path, sent, shown)


def test_download_saves_the_file_in_the_root(bare):
    result = bare.run("log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log")
    assert result.status == 0, result
    assert os.listdir(bare.work) == ["mongod.log"]
    with open(os.path.join(bare.work, "mongod.log"), "rb") as f:
        assert f.read() == b"2024-01-01T00:00:00 I CONTROL  [main] mongod starting\n" * 20


def test_download_bar_fits_a_narrow_terminal(bare, standin):
    size = 4 * 1024 * 1024
    standin.override(path=standin.api("/instances/cluster-eu-1-0/logs/wide.log"),
                     body="z" * size)
    status, out = run_on_terminal(bare, 60, "log-get", "corvane-eu", "cluster-eu-1-0",
                                  "wide.log")
    assert status == 0, out
    bars = [part for line in out.split("\r\n") for part in line.split("\r") if "%" in part]
    assert len(bars) > 1 and max(len(b) for b in bars) <= 59, out
    assert bars[-1].endswith(">] 100% ")
    assert os.path.getsize(os.path.join(bare.work, "wide.log")) == size


@pytest.mark.parametrize("where", ["standard error", "file"])
def test_traced_command(bare, standin, where):
    untraced = bare.run("user-list", "corvane-eu")
    assert (untraced.status, untraced.err) == (0, ""), untraced
    trace_file = os.path.join(bare.work, "trace.log")
    value = "true" if where == "standard error" else WORK + "/trace.log"
    traced = bare.run("user-list", "corvane-eu", env={"NIMBRA_TRACE": value})
    assert (traced.status, traced.out) == (0, untraced.out), traced
    if where == "file":
        assert traced.err == ""
        assert oct(os.stat(trace_file).st_mode & 0o777) == oct(0o600)
        with open(trace_file) as f:
            trace = f.read()
    else:
        trace = traced.err
    assert trace.count("\nREQUEST: [") == 2 and trace.count("\nRESPONSE: [") == 2, trace
    users = standin.api("/clusters/cluster-eu-1/users")
    for shown in ("GET https://%s/v1/resource_instances?resource_group_id=%s\n"
                  % (standin.controller, standin.group),
                  "GET https://%s%s\n" % (standin.cluster, users),
                  "Authorization: %s\n" % HIDDEN, "x-auth-token: %s\n" % HIDDEN,
                  "\nHTTP/1.1 200 OK\n"):
        assert shown in trace, "missing %r in:\n%s" % (shown, trace)
    assert standin.token.split(" ")[1] not in trace


def test_expired_login_is_renewed(bare, standin):
    old_token, old_refresh = bare.log_in(-60)
    result = bare.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, ""), result
    assert result.out.startswith(BANNER) and result.out.endswith("OK\n"), result
    core = bare.read_core()
    assert core["IAMToken"] != old_token and core["IAMRefreshToken"] != old_refresh
    assert len(standin.token_requests()) == 1


# Variables a Python reads as it starts, each set to change what it does.
PYTHON_VARIABLES = {
    "PYTHONHOME": WORK, "PYTHONPATH": WORK, "PYTHONPLATLIBDIR": "x", "PYTHONEXECUTABLE": "/x",
    "PYTHONSTARTUP": "/x", "PYTHONWARNINGS": "error", "PYTHONVERBOSE": "1", "PYTHONDEBUG": "1",
    "PYTHONINSPECT": "1", "PYTHONOPTIMIZE": "2", "PYTHONMALLOC": "debug", "PYTHONDEVMODE": "1",
    "PYTHONUTF8": "0", "PYTHONIOENCODING": "latin-1", "PYTHONCOERCECLOCALE": "0",
    "PYTHONPROFILEIMPORTTIME": "1", "PYTHONTRACEMALLOC": "5", "PYTHONFAULTHANDLER": "1",
    "PYTHONPYCACHEPREFIX": WORK, "PYTHONSAFEPATH": "1", "PYTHONINTMAXSTRDIGITS": "640",
}


@pytest.mark.parametrize("expired", [False, True], ids=["login", "expired login"])
@pytest.mark.parametrize("variables", [{"PYTHONHOME": WORK}, PYTHON_VARIABLES],
                         ids=["PYTHONHOME", "all"])
def test_python_variables_change_nothing(bare, standin, expired, variables):
    if expired:
        bare.log_in(-60)
    result = bare.run("user-list", "corvane-eu", env=variables)
    assert (result.status, result.err) == (0, ""), result
    assert result.out.startswith(BANNER) and result.out.endswith("OK\n"), result
    assert os.listdir(bare.work) == []
