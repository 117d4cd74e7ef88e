"""The installed program: where cmake --install puts it, and what it does
when its interpreter bridge module is missing."""

import os
import subprocess

import pytest

from conftest import BANNER, PLUGIN_NAME, REINSTALL
from test_metadata import golden_metadata

BUILD_DIR = os.environ.get("CORVANE_BUILD_DIR")
INSTALL_DIR = os.environ.get("CORVANE_PLUGIN_INSTALL_DIR")


@pytest.fixture
def installed(tmp_path):
    if not BUILD_DIR or not INSTALL_DIR:
        pytest.skip("run through ctest, which names the build and install directories")
    destdir = tmp_path / "destdir"
    env = dict(os.environ, DESTDIR=str(destdir))
    subprocess.run(["cmake", "--install", BUILD_DIR], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return str(destdir) + INSTALL_DIR


def test_install_places_the_program_beside_its_modules(installed):
    assert sorted(os.listdir(installed)) == [PLUGIN_NAME, "corvane_bridge.so",
                                             "corvane_curl.so"]
    assert os.access(os.path.join(installed, PLUGIN_NAME), os.X_OK)


def test_missing_bridge_module(installed, host, standin):
    os.remove(os.path.join(installed, "corvane_bridge.so"))
    cli = os.path.join(installed, PLUGIN_NAME)

    metadata = subprocess.run([cli, "SendMetadata"], env=host.env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=True)
    assert metadata.stdout == golden_metadata()
    assert metadata.stderr == b""

    host.cli = cli
    result = host.run("user-list", "corvane-eu")
    assert result.status == 0
    assert result.out == BANNER + "FAILED\n" + REINSTALL + "\n\n"
    # One line with the loader's reason.
    assert result.err.count("\n") == 1 and result.err.endswith("\n")
    assert "corvane_bridge.so" in result.err
    # Nothing reached the scripts.
    assert standin.requests() == []
    assert not os.path.exists(os.path.join(host.plugin_dir, "cert.pem"))
