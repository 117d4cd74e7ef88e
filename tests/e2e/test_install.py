"""The installed program: one file, where cmake --install puts it, and that it
runs alone, loading the modules it carries only when they are needed."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import BANNER, CLI, PLUGIN_NAME, Host
from test_metadata import golden_metadata

BUILD_DIR = os.environ.get("CORVANE_BUILD_DIR")


def install(tmp_path, *options, env=None, home=None):
    """Installs under DESTDIR `tmp_path`/root, so that nothing lands outside the test's
    folder whatever the build's cache says; returns the home the install saw:
    `home`, else `tmp_path`/home, made here."""
    if not BUILD_DIR:
        pytest.skip("run through ctest, which names the build directory")
    if home is None:
        home = tmp_path / "home"
        home.mkdir(exist_ok=True)
    install_env = {k: v for k, v in os.environ.items() if k != "NIMBRA_HOME"}
    install_env.update(HOME=str(home), DESTDIR=str(tmp_path / "root"), **(env or {}))
    subprocess.run(["cmake", "--install", BUILD_DIR] + list(options), env=install_env,
                   check=True, stdout=subprocess.DEVNULL)
    return home


def installed(tmp_path, path):
    """Where `path` (absolute) lands under the test's DESTDIR."""
    return str(tmp_path / "root") + str(path)


def files_below(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, files in os.walk(root) for f in files)


def is_stripped(path):
    sections = subprocess.run(["readelf", "-S", "-W", path], check=True,
                              stdout=subprocess.PIPE, text=True).stdout
    return ".symtab" not in sections and ".debug_info" not in sections


@pytest.mark.parametrize("nimbra_home", [None, "elsewhere"])
def test_install_puts_one_file_where_the_host_looks(tmp_path, nimbra_home):
    env = {}
    if nimbra_home is not None:
        env["NIMBRA_HOME"] = str(tmp_path / nimbra_home)
    home = install(tmp_path, env=env)
    base = tmp_path / nimbra_home if nimbra_home is not None else home
    program = installed(tmp_path, base / ".nimbra" / "plugins" / PLUGIN_NAME / PLUGIN_NAME)
    assert files_below(tmp_path) == [os.path.relpath(program, tmp_path)]


def test_install_honours_a_prefix_and_strips_when_asked(tmp_path):
    prefix = tmp_path / "prefix"
    install(tmp_path, "--prefix", str(prefix), "--strip")
    program = installed(tmp_path, prefix / "bin" / PLUGIN_NAME)
    assert files_below(tmp_path) == [os.path.relpath(program, tmp_path)]
    assert os.access(program, os.X_OK)
    assert is_stripped(program)


def test_program_alone_in_an_empty_folder_runs_commands(tmp_path, host, standin):
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy2(CLI, alone)
    host.cli = str(alone / PLUGIN_NAME)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, "")
    assert result.out.startswith(BANNER + "GET: ") and result.out.endswith("OK\n")
    result = host.run("log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log")
    assert result.status == 0, result
    assert result.out.endswith("mongod.log saved [1080/1080]\n")
    assert os.listdir(alone) == [PLUGIN_NAME]


def test_metadata_loads_no_module(tmp_path):
    host = Host(tmp_path, None)
    result = host.run("SendMetadata", env={"LD_DEBUG": "files"})
    assert result.out.encode() == golden_metadata()
    assert "/proc/self/fd/" not in result.err
    assert "libpython" not in result.err and "libcurl" not in result.err


def test_command_loads_no_library_of_the_machine(host):
    # The interpreter and its modules are inside the program: the loader
    # opens the C library and nothing else.
    result = host.run("user-list", "corvane-eu", env={"LD_DEBUG": "files"})
    assert result.out.endswith("OK\n"), result
    opened = set(re.findall(r"file=(\S+) \[", result.err))
    assert opened == {"libm.so.6", "libc.so.6"}, result.err
