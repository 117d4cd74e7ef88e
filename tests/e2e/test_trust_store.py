"""The trust store that checks the resource controller, as the program finds it
from inside: with nothing but SSL_CERT_FILE, and on a machine without any."""

import os
import shlex
import shutil
import subprocess
import sys

import pytest

from conftest import BANNER, CLI, FAILED_SCRIPT, SOURCE_DIR, Host
from hostile_server import HostileServer, http_answer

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


@pytest.fixture(scope="module")
def common_name_only(standin, tmp_path_factory):
    """A server whose certificate, from the stand-in's CA, names localhost only
    in its subject's common name."""
    state = tmp_path_factory.mktemp("common-name-only")
    ca_dir = os.path.dirname(standin.ca_file)
    key, csr, cert = (str(state / name) for name in ("server.key", "server.csr", "server.pem"))
    shutil.copy(standin.ca_file, str(state / "ca.pem"))
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", csr,
                    "-subj", "/CN=localhost"], check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", standin.ca_file, "-CAkey",
                    os.path.join(ca_dir, "ca.key"), "-CAcreateserial", "-out", cert,
                    "-days", "30"], check=True, capture_output=True)
    server = HostileServer(str(state))
    server.answer(http_answer(200, b'{"resources": []}'))
    yield "localhost:%s" % server.address.split(":")[1]
    server.stop()


def use_controller(host, address):
    host.write_settings(dict(host.standin.plugin_settings(), resource_endpoint=address))


def use_token_service(host, address):
    host.write_core(dict(host.read_core(), IAMEndpoint="https://" + address))
    host.log_in(-60)


@pytest.mark.parametrize("use, shown", [
    (use_controller, "Cannot reach the resource controller at {address}: hostname 'localhost'"
                     " doesn't match: the certificate names no subjectAltName"),
    (use_token_service, "The expired login could not be renewed: "),
], ids=["controller", "token service"])
def test_a_name_only_in_the_common_name_is_refused(host, standin, common_name_only, use, shown):
    use(host, common_name_only)
    result = host.run("user-list", "corvane-eu")
    assert shown.format(address=common_name_only) in result.err, result
    assert "Warning" not in result.err


def test_a_trust_store_that_cannot_be_read_is_named(host, standin, tmp_path):
    store = tmp_path / "store.pem"
    store.write_text("not a certificate\n")
    result = host.run("user-list", "corvane-eu", env={"REQUESTS_CA_BUNDLE": str(store)})
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == (
        "Cannot check the certificate of the resource controller at %s: the trust store %s"
        " cannot be read: it holds no certificate that can be read\n"
        % (standin.controller, store))
    assert standin.requests() == []
