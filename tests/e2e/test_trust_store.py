"""The trust store that checks the resource controller, as the program finds it
from inside: with nothing but SSL_CERT_FILE, and on a machine without any."""

import os
import shlex
import subprocess
import sys

import pytest

from conftest import BANNER, CLI, FAILED_SCRIPT, SOURCE_DIR, Host

sys.path.insert(0, os.path.join(SOURCE_DIR, "src", "corvane", "scripts"))
import trust_store  # noqa: E402


def test_ssl_cert_file_alone_is_enough(host, standin):
    result = host.run("user-list", "corvane-eu",
                      env={"REQUESTS_CA_BUNDLE": None, "SSL_CERT_FILE": standin.ca_file})
    assert result.status == 0, result
    assert result.out.endswith("\nOK\n"), result
    assert [r["service"] for r in standin.requests()] == ["controller", "cluster"]


def covered_directories():
    """The directories that, covered by empty ones, leave no place of the table holding anything."""
    parents = {os.path.dirname(path) for path in trust_store.CANDIDATES}
    existing = sorted(p for p in parents if os.path.isdir(p))
    return [p for p in existing if not any(p.startswith(q + "/") for q in existing)]


def mount_namespace_options(directories):
    """unshare's options under which the directories can be covered here, or None."""
    for options in (["--mount"], ["--mount", "--map-root-user"]):
        probe = subprocess.run(["unshare"] + options + ["--", "sh", "-c", covering(directories)
                                                        + "true"], capture_output=True)
        if probe.returncode == 0:
            return options
    return None


def covering(directories):
    return "".join("mount -t tmpfs -o size=64k none %s || exit 97; " % shlex.quote(d)
                   for d in directories)


@pytest.fixture
def host_without_trust_store(standin, tmp_path):
    """A host whose program sees every place of the table empty."""
    directories = covered_directories()
    options = mount_namespace_options(directories)
    if options is None:
        pytest.skip("no mount namespace can be made here")
    wrapper = tmp_path / "without-trust-store"
    wrapper.write_text("#!/bin/sh\nexec unshare %s -- sh -c %s sh %s \"$@\"\n" % (
        " ".join(options), shlex.quote(covering(directories) + 'exec "$@"'), shlex.quote(CLI)))
    wrapper.chmod(0o755)
    standin.reset()
    return Host(tmp_path, standin, cli=str(wrapper))


def test_no_trust_store_fails_before_anything_is_sent(host_without_trust_store, standin):
    host = host_without_trust_store
    result = host.run("user-list", "corvane-eu", env={"REQUESTS_CA_BUNDLE": None})
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == (
        "Cannot check the certificate of the resource controller at %s: no trust store was"
        " found; set SSL_CERT_FILE (or REQUESTS_CA_BUNDLE) to a file of trusted CA"
        " certificates.\n" % standin.controller)
    assert standin.requests() == []
