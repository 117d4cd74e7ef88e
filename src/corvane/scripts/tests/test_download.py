"""Log downloads: progress bar, local names, and no partial file under the chosen name."""

import importlib
import io
import os
import sys

import pytest

INSTANCE = "cluster-eu-1-0"
SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def script_module(name):
    sys.path.insert(0, SCRIPTS)
    try:
        return importlib.import_module(name)
    finally:
        sys.path.remove(SCRIPTS)


@pytest.fixture(scope="module")
def apiclient():
    return script_module("apiclient")


@pytest.fixture(scope="module")
def download():
    return script_module("download")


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


@pytest.mark.parametrize("answer, reason", [
    ({"content_length": -1}, 'the answer announces its length as "-1"'),
    ({"content_length": "12abc"}, 'the answer announces its length as "12abc"'),
    ({"content_length": "0x10"}, 'the answer announces its length as "0x10"'),
    ({"headers": {"Transfer-Encoding": "chunked"}},
     "the answer is sent in chunks and announces a length as well"),
    ({"headers": {"Content-Encoding": "gzip"}},
     'the answer is encoded as "gzip", which was not asked for'),
])
def test_answer_that_is_not_the_file_is_refused(run, standin, answer, reason):
    # A 400 KB body behind "Content-Length: -1" once took a gigabyte of bar history.
    standin.override(logs_path(standin, "mongod.log"), body="x" * 400000, close=True, **answer)
    result = run("log-get", "corvane-eu", INSTANCE, "mongod.log")
    assert (result.code, result.err) == (1, ""), result
    assert result.out.endswith("Download refused: %s; nothing was saved\n" % reason)
    assert os.listdir(run.work_dir) == []


def test_download_asks_for_the_file_as_it_is(run, standin):
    result = run("log-get", "corvane-eu", INSTANCE, "mongod.log")
    assert result.code == 0, result
    assert standin.requests()[-1]["headers"]["Accept-Encoding"] == "identity"


@pytest.mark.parametrize("name", ["logs/", "logs/.", "logs/..", "a/b/.."])
def test_name_without_a_file_part_is_refused_before_the_request(run, standin, name):
    result = run("log-get", "corvane-eu", INSTANCE, name)
    assert result.code == 2, result
    assert result.err == ('Cannot save "%s": a log file name must not end in "/", "." or ".."\n'
                          % name)
    assert not [r for r in standin.requests() if "/logs/" in r["path"]]
    assert os.listdir(run.work_dir) == []


@pytest.mark.parametrize("length", [240, 250, 255])
def test_longest_names_download(run, standin, length):
    name = "n" * (length - 4) + ".log"
    standin.add_log(INSTANCE, name, content="abc")
    result = run("log-get", "corvane-eu", INSTANCE, name)
    assert result.code == 0, result
    assert os.listdir(run.work_dir) == [name]


def test_stale_temporary_files_of_the_same_name_are_removed(run, standin):
    day = 24 * 60 * 60
    stale = run.work_dir / ".mongod.log.0badf00d.part"
    fresh = run.work_dir / ".mongod.log.00c0ffee.part"
    other = run.work_dir / ".other.log.0badf00d.part"
    for path in (stale, fresh, other):
        path.write_bytes(b"partial")
        os.utime(path, (0, 0) if path != fresh else None)
    result = run("log-get", "corvane-eu", INSTANCE, "mongod.log")
    assert result.code == 0, result
    assert sorted(os.listdir(run.work_dir)) == sorted(
        [fresh.name, other.name, "mongod.log"])
    assert os.stat(fresh).st_mtime > day


# Leftovers of a killed download, a day old: what each is, and whether it goes.
LEFTOVERS = [
    ("own file", "file", True),
    ("another user's file", "foreign", False),
    ("link to an own file", "link", False),
    ("named pipe", "fifo", False),
]


@pytest.mark.parametrize("kind, removed", [case[1:] for case in LEFTOVERS],
                         ids=[case[0] for case in LEFTOVERS])
def test_only_own_stale_files_are_removed(download, tmp_path, monkeypatch, kind, removed):
    monkeypatch.chdir(tmp_path)
    target = tmp_path / "target"
    target.write_bytes(b"someone's")
    leftover = tmp_path / ".mongod.log.0badf00d.part"
    if kind == "link":
        leftover.symlink_to(target)
    elif kind == "fifo":
        os.mkfifo(leftover)
    else:
        leftover.write_bytes(b"partial")
    for path in (target, leftover):
        os.utime(path, (0, 0), follow_symlinks=False)
    if kind == "foreign":
        # Whoever the tests run as, the file belongs to someone else.
        uid = os.geteuid()
        monkeypatch.setattr(download.os, "geteuid", lambda: uid + 1)
    download._remove_stale_temps("mongod.log")
    assert os.path.lexists(leftover) is not removed
    assert target.read_bytes() == b"someone's"


@pytest.fixture
def client(apiclient, standin, tmp_path, monkeypatch):
    """An API client of the stand-in, in-process, saving into an empty folder."""
    monkeypatch.chdir(tmp_path)
    host, port = standin.cluster.rsplit(":", 1)
    return apiclient.APIClient(host, port, standin.account, False, standin.token.split(" ")[1],
                               environ={}, stdout=io.StringIO())


def no_space(download, monkeypatch):
    # The temporary file is made, but every byte written to it goes to a full disk.
    make = download._open_temp

    def open_temp(local_name):
        temp_name, stream = make(local_name)
        stream.close()
        return temp_name, open("/dev/full", "wb")

    monkeypatch.setattr(download, "_open_temp", open_temp)


def no_permission(download, monkeypatch):
    # As a folder without write permission answers (root would be let in).
    def refuse(name, mode="r", *args, **kwargs):
        raise PermissionError(13, "Permission denied", name)

    monkeypatch.setattr(download, "open", refuse, raising=False)


# Why the file cannot be written, its size, and the reason shown.
CANNOT_SAVE = [
    ("full disk, a large file", no_space, 100000, "no space left on device"),
    # Smaller than the write buffer: the disk is found full only as the file is closed.
    ("full disk, a small file", no_space, 100, "no space left on device"),
    ("unwritable folder", no_permission, 100, "permission denied"),
]


@pytest.mark.parametrize("fault, size, reason", [case[1:] for case in CANNOT_SAVE],
                         ids=[case[0] for case in CANNOT_SAVE])
def test_file_that_cannot_be_written(download, standin, client, tmp_path, monkeypatch,
                                     fault, size, reason):
    standin.add_log(INSTANCE, "app.log", content="x" * size)
    fault(download, monkeypatch)
    with pytest.raises(SystemExit) as ended:
        client.get_file("/api/v1/{userid}/instances/%s/logs/app.log" % INSTANCE, "app.log")
    assert ended.value.code == 1
    out = client._stdout.getvalue()
    assert out.startswith("Downloading: app.log Bytes: %d\n" % size)
    assert out.splitlines()[-1] == "Cannot save app.log: %s" % reason
    assert out.endswith("\n") and "\n\n" not in out
    assert os.listdir(tmp_path) == []


def test_bar_is_clamped(download):
    out = io.StringIO()
    bar_ = download._Bar(out)
    for percent in (-5, 250):
        bar_.draw(percent)
    assert out.getvalue() == bar(0) + "\r[" + "=" * 100 + ">] 100% "


@pytest.mark.parametrize("columns", [110, 200])
def test_bar_on_a_wide_terminal_keeps_its_form(download, columns):
    out = io.StringIO()
    bar_ = download._Bar(out, columns)
    bar_.draw(42)
    assert out.getvalue() == bar(42)


@pytest.mark.parametrize("columns", [20, 40, 80, 109])
def test_bar_fits_a_narrow_terminal(download, columns):
    out = io.StringIO()
    bar_ = download._Bar(out, columns)
    for percent in range(0, 101):
        bar_.draw(percent)
    lines = out.getvalue().split("\r")[1:]
    assert len(lines) == 101
    assert max(len(line) for line in lines) == columns - 1
    assert lines[50].startswith("[") and lines[50].endswith("] 50% ")
    assert lines[100].endswith(">] 100% ")


def test_bar_on_a_tiny_terminal_shows_the_percentage(download):
    out = io.StringIO()
    download._Bar(out, 12).draw(7)
    assert out.getvalue() == "\r7% "


def drawn_block_by_block(download, size, total):
    """The bar as reading the body in BLOCK_SIZE blocks draws it."""
    out = io.StringIO()
    bar_ = download._Bar(out)
    for end in range(download.BLOCK_SIZE, size + download.BLOCK_SIZE, download.BLOCK_SIZE):
        done = min(end, size)
        bar_.draw(done * 100 // total if total else 100)
    return out.getvalue()


@pytest.mark.parametrize("sizes, total", [
    ([], 0),                              # an empty file
    ([8192, 8192, 4096], 20480),          # pieces that are blocks
    ([16384, 16384, 16384], 49152),       # pieces of two blocks
    ([1, 8191, 8193, 3, 20000], 36388),   # pieces off the block edges
    ([65536, 1, 65535], 131072),          # the largest pieces
    ([5000, 6000], 40000),                # cut short: the last part of a block still drawn
])
def test_pieces_draw_the_bar_as_blocks_would(download, sizes, total):
    data = bytes(i % 251 for i in range(sum(sizes)))
    pieces, start = [], 0
    for size in sizes:
        pieces.append(data[start:start + size])
        start += size
    out, stream = io.StringIO(), io.BytesIO()
    assert download._save(iter(pieces), total, download._Bar(out), stream) == len(data)
    assert stream.getvalue() == data
    assert out.getvalue() == drawn_block_by_block(download, len(data), total)


def test_nothing_received_is_held_back_while_the_server_pauses(download):
    out, stream = io.StringIO(), io.BytesIO()

    def pieces():
        yield b"x" * 12000
        # The server pauses here: the complete block is on the bar and every
        # byte received is in the file.
        assert out.getvalue() == bar(40)
        assert stream.getvalue() == b"x" * 12000
        yield b"x" * 8480

    assert download._save(pieces(), 20480, download._Bar(out), stream) == 20480
    assert out.getvalue() == bar(40) + bar(80) + "\r[" + "=" * 100 + ">] 100% "


def test_a_log_name_is_repeated_short_and_escaped(run, standin):
    result = run("log-get", "corvane-eu", "cluster-eu-1-0", "\x1b]0;PWNED\x07" + "x" * 300 + "/")
    assert result.code == 2, result
    assert result.err.startswith('Cannot save "\\x1b]0;PWNED\\a' + "x" * 90 + '...": '), result
    assert [r["service"] for r in standin.requests()] == ["controller"]
