"""A command stopped by the user or the system, and output that cannot be written:
clear ends with defined statuses, no traceback, no temporary file left behind."""

import fcntl
import os
import pty
import signal
import struct
import subprocess
import termios
import time

import pytest

from conftest import BANNER

INSTANCE = "cluster-eu-1-0"


def log_path(standin, name):
    return "/api/v1/%s/instances/%s/logs/%s" % (standin.info["account"], INSTANCE, name)


def start(host, *args, **popen):
    popen.setdefault("stdout", subprocess.PIPE)
    popen.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen([host.cli] + list(args), **host.spawn_options(), **popen)


def wait_for(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail("timed out waiting for " + what)
        time.sleep(0.05)


def temp_files(host):
    return [n for n in os.listdir(host.work) if n.endswith(".part")]


def stall_download(host, standin):
    """A download whose server sends part of the file and then nothing more."""
    host.write_settings(dict(host_settings(host, standin), request_timeout=60))
    standin.override(path=log_path(standin, "mongod.log"), body="x" * 20000,
                     content_length=100000)


def host_settings(host, standin):
    return {"resource_endpoint": standin.controller,
            "corvane_target_regions": {"eu-gb": standin.cluster},
            "ssl_verify": False}


# A renewal starts the interpreter before the scripts run, under the program's
# own handlers: the scripts must still get theirs.
RENEWED = pytest.mark.parametrize("renewed", [False, True], ids=["valid login", "renewed login"])


@RENEWED
@pytest.mark.parametrize("signum, status, err", [
    (signal.SIGINT, 130, "Interrupted.\n"),
    (signal.SIGTERM, 128 + signal.SIGTERM, ""),
    (signal.SIGHUP, 128 + signal.SIGHUP, ""),
])
def test_signal_during_a_download_removes_the_temporary_file(host, standin, signum, status,
                                                             err, renewed):
    if renewed:
        host.log_in(-60)
    stall_download(host, standin)
    proc = start(host, "log-get", "corvane-eu", INSTANCE, "mongod.log")
    wait_for(lambda: temp_files(host), "the temporary file")
    time.sleep(0.3)
    proc.send_signal(signum)
    out, err_bytes = proc.communicate(timeout=30)
    assert (proc.returncode, err_bytes.decode()) == (status, err)
    # The bar's line is ended, so that a shell prompt does not start on it.
    assert out.decode().endswith("% \n")
    assert os.listdir(host.work) == []


@pytest.mark.parametrize("stalled", ["controller", "cluster"])
def test_interrupt_while_waiting_for_an_answer(host, standin, stalled):
    if stalled == "controller":
        standin.override(path="/v1/resource_instances", service="controller",
                         json={"resources": []}, content_length=100000)
    else:
        standin.override(path="/api/v1/%s/clusters/cluster-eu-1/users" % standin.info["account"],
                         json=[], content_length=100000)
    proc = start(host, "user-list", "corvane-eu")
    wait_for(lambda: any(r["service"] == stalled for r in standin.requests()),
             "the request to the " + stalled)
    time.sleep(0.3)
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=30)
    assert (proc.returncode, err.decode()) == (130, "Interrupted.\n")
    assert out.decode().startswith(BANNER)


def test_output_that_cannot_be_written_runs_no_command(host, standin):
    with open("/dev/full", "w") as full:
        proc = start(host, "user-create", "corvane-eu", "admin.zed", "Secret123", stdout=full)
        _, err = proc.communicate(timeout=60)
    assert (proc.returncode, err.decode()) == (
        1, "Cannot write the output: No space left on device\n")
    assert not [r for r in standin.requests() if r["service"] == "cluster"]


@pytest.mark.parametrize("args", [("SendMetadata",), ("user-list", "corvane-eu")])
def test_closed_standard_output_is_a_failure(host, standin, args):
    proc = start(host, *args, stdout=None, stderr=subprocess.PIPE,
                 preexec_fn=lambda: os.close(1))
    _, err = proc.communicate(timeout=60)
    assert (proc.returncode, err.decode()) == (
        1, "Cannot write the output: standard output is closed\n")
    assert not [r for r in standin.requests() if r["service"] == "cluster"]


def test_metadata_that_cannot_be_written_is_a_failure(host):
    with open("/dev/full", "w") as full:
        proc = start(host, "SendMetadata", stdout=full)
        _, err = proc.communicate(timeout=60)
    assert (proc.returncode, err.decode()) == (
        1, "Cannot write the metadata: No space left on device\n")


@RENEWED
def test_reader_gone_during_a_download_still_saves_the_file(host, standin, renewed):
    if renewed:
        host.log_in(-60)
    size = 4 * 1024 * 1024
    standin.override(path=log_path(standin, "gone.log"), body="y" * size)
    read_end, write_end = os.pipe()
    proc = start(host, "log-get", "corvane-eu", INSTANCE, "gone.log", stdout=write_end)
    os.close(write_end)
    reader = os.fdopen(read_end, "rb")
    assert reader.readline() == BANNER.encode()
    assert reader.readline().startswith(b"Downloading: gone.log")
    reader.close()
    _, err = proc.communicate(timeout=60)
    # Nothing to say to a reader that has gone, and no success either.
    assert (proc.returncode, err.decode()) == (128 + signal.SIGPIPE, "")
    with open(os.path.join(host.work, "gone.log"), "rb") as f:
        assert len(f.read()) == size
    assert temp_files(host) == []


def run_on_terminal(host, columns, *args):
    """Runs the program with a terminal of `columns` columns as its output."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    proc = start(host, *args, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    chunks = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal is gone once the program has ended
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    proc.wait(timeout=60)
    return proc.returncode, b"".join(chunks).decode()


def test_bar_fits_a_narrow_terminal(host, standin):
    standin.override(path=log_path(standin, "wide.log"), body="z" * (4 * 1024 * 1024))
    status, out = run_on_terminal(host, 80, "log-get", "corvane-eu", INSTANCE, "wide.log")
    assert status == 0, out
    bars = [part for line in out.split("\r\n") for part in line.split("\r") if "%" in part]
    assert bars and max(len(b) for b in bars) <= 79
    assert bars[-1].endswith(">] 100% ")
