"""The commands the host is offered against the scripts' command table: the
metadata is written in C++ without the scripts, so nothing else keeps the two
lists of commands and their arguments in step."""

import json
import os
import re
import sys

import pytest

from conftest import SOURCE_DIR, Host

sys.path.insert(0, os.path.join(SOURCE_DIR, "src", "corvane", "scripts"))
import service  # noqa: E402

OFFERED = [command for command in service.COMMANDS if command.usage is not None]


def named_arguments(usage):
    """The arguments a usage line names: "<name>", or "[name]" for one that may be left out."""
    return re.findall(r"<[^<>]+>|\[[^\[\]]+\]", usage)


@pytest.fixture(scope="module")
def host_commands(tmp_path_factory):
    """Command name -> the arguments its usage names, as the metadata has them."""
    result = Host(tmp_path_factory.mktemp("metadata"), None).run("SendMetadata")
    assert result.status == 0, result
    return {command["Name"]: named_arguments(command["Usage"])
            for command in json.loads(result.out)["Commands"]}


def test_the_host_is_offered_the_commands_with_a_usage_text(host_commands):
    assert sorted(host_commands) == sorted(command.name for command in OFFERED)


@pytest.mark.parametrize("command", OFFERED, ids=[command.name for command in OFFERED])
def test_metadata_usage_and_table_count_the_same_arguments(host_commands, command):
    table = [argument.name for argument in command.arguments]
    counts = {"metadata": len(host_commands.get(command.name, table)),
              "usage text": len(named_arguments(command.usage.line)),
              "table": len(table)}
    assert counts == dict.fromkeys(counts, len(table)), (
        host_commands.get(command.name), command.usage.line, table)
