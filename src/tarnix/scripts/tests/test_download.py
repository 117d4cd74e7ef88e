"""Log downloads: progress bar, local names, and no partial file under the chosen name."""

import os

import pytest

INSTANCE = "cluster-eu-1-0"


def bar(percent):
    return "\r[%s>%s] %d%% " % ("=" * percent, " " * (99 - percent), percent)


def logs_path(standin, name):
    return standin.api("/instances/%s/logs/%s" % (INSTANCE, name))


def test_download_in_blocks(run, standin):
    content = b"0123456789abcdef" * 1280  # 20,480 bytes: blocks of 8192, 8192 and 4096
    standin.add_log(INSTANCE, "big.log", content=content.decode())
    result = run("log-get", "corvane-eu", INSTANCE, "big.log")
    assert (result.code, result.err) == (0, "")
    total = len(content)
    assert result.out == ("Downloading: big.log Bytes: %d\n" % total
                          + bar(40) + bar(80) + "\r[" + "=" * 100 + ">] 100% "
                          + "\nbig.log saved [%d/%d]\n" % (total, total))
    assert (run.work_dir / "big.log").read_bytes() == content
    assert os.listdir(run.work_dir) == ["big.log"]
    request = standin.requests()[-1]
    assert (request["method"], request["path"]) == ("GET", logs_path(standin, "big.log"))
    assert request["headers"]["x-auth-token"] == "standin-token"


def test_taken_names_get_a_suffix(run, standin):
    (run.work_dir / "mongod.log").write_text("mine")
    (run.work_dir / "mongod.log.1").mkdir()
    result = run("log-get", "corvane-eu", INSTANCE, "mongod.log")
    assert result.code == 0, result
    assert result.out.endswith("\nmongod.log.2 saved [1080/1080]\n")
    assert (run.work_dir / "mongod.log").read_text() == "mine"
    assert len((run.work_dir / "mongod.log.2").read_bytes()) == 1080


def test_empty_file(run, standin):
    standin.add_log(INSTANCE, "empty.log", content="")
    result = run("log-get", "corvane-eu", INSTANCE, "empty.log")
    assert (result.code, result.out) == (
        0, "Downloading: empty.log Bytes: 0\n\nempty.log saved [0/0]\n")
    assert (run.work_dir / "empty.log").read_bytes() == b""


@pytest.mark.parametrize("name, local", [
    ("{braces}.log", "{braces}.log"),
    ("dir/../x.log", "x.log"),
])
def test_remote_name_is_one_segment_and_local_name_its_last_part(run, standin, name, local):
    standin.add_log(INSTANCE, name, content="abc")
    result = run("log-get", "corvane-eu", INSTANCE, name)
    assert result.code == 0, result
    assert result.out.startswith("Downloading: %s Bytes: 3\n" % name)
    assert os.listdir(run.work_dir) == [local]
    assert standin.requests()[-1]["path"] == logs_path(
        standin, name.replace("{", "%7B").replace("}", "%7D").replace("/", "%2F"))


def test_missing_log_is_an_error_answer(run, standin):
    result = run("log-get", "corvane-eu", INSTANCE, "nope.log")
    assert result.code == 2
    assert result.err.startswith("404\n{\n")
    assert os.listdir(run.work_dir) == []


@pytest.mark.parametrize("answer, message", [
    ({"body": "x" * 100, "content_length": None}, "'Content-Length'\n"),
    ({"body": "x" * 100, "content_length": 100000, "close": True},
     "\nDownload incomplete: received 100 of 100000 bytes, mongod.log was not saved\n"),
    ({"body": "x" * 20000, "content_length": 100000, "reset": True}, None),
])
def test_incomplete_download_leaves_no_file(run, standin, answer, message):
    standin.override(logs_path(standin, "mongod.log"), **answer)
    result = run("log-get", "corvane-eu", INSTANCE, "mongod.log")
    assert (result.code, result.err) == (1, ""), result
    if message is not None:
        assert result.out.endswith(message)
    assert result.out.endswith("\n") and not result.out.endswith("\n\n")
    assert os.listdir(run.work_dir) == []
