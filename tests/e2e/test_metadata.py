"""The host's metadata request, and what is not one."""

import os
import shutil

from conftest import BANNER, FAILED_SCRIPT, HERE, Host, files_under


def golden_metadata():
    with open(os.path.join(HERE, "data", "metadata.json"), "rb") as f:
        data = f.read()
    # The file ends with a line break for editors; the document itself has none.
    assert data.endswith(b"}\n")
    return data[:-1]


def test_metadata_document_byte_for_byte_without_reading_configuration(tmp_path):
    host = Host(tmp_path, None)
    shutil.rmtree(host.config_dir)
    proc_out = host.run("SendMetadata")
    assert proc_out.status == 0
    assert proc_out.err == ""
    assert proc_out.out.encode() == golden_metadata()
    # Only the host's temporary directory is made at start; no configuration
    # file is read or created.
    assert files_under(host.home) == [".nimbra/", ".nimbra/tmp/"]


def test_metadata_into_a_file(tmp_path):
    host = Host(tmp_path, None)
    target = os.path.join(host.root, "metadata.out")
    with open(target, "wb") as f:
        result = host.run("SendMetadata", stdout=f)
    assert result.status == 0
    with open(target, "rb") as f:
        assert f.read() == golden_metadata()


def test_other_forms_of_the_word_run_as_commands(host, standin):
    # A second argument: the parser rejects the unknown command before any request.
    for command in ("SendMetadata", "SENDMETADATA"):
        result = host.run(command, "corvane-eu")
        assert (result.status, result.out) == (2, BANNER), result
        assert "invalid choice: '%s'" % command in result.err
    assert standin.requests() == []
    # Another letter case: an unknown command with too few arguments.
    result = host.run("sendmetadata")
    assert result.status == 0, result
    assert result.out.startswith(BANNER + "Incorrect usage.\n"), result
    assert result.out.endswith(FAILED_SCRIPT)
    assert result.err == "Too few argument\n"
