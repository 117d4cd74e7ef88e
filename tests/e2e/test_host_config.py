"""The host configuration around a run: repair, fatal errors, locale,
colours, and the files a run leaves behind."""

import json
import os

from conftest import BANNER, FAILED_SCRIPT, SOURCE_DIR, files_under


def test_damaged_core_file_is_repaired(host):
    with open(host.core_file, "w") as f:
        f.write('{"IAMToken": "Bearer standin-token", ')
    result = host.run("user-list", "corvane-eu")
    # The repaired file holds the defaults: nobody is logged in any more.
    assert (result.status, result.out) == (0, BANNER + FAILED_SCRIPT), result
    assert result.err == "Can not authenticate user, please re-login using 'nb login'\n"
    core = host.read_core()
    assert core["IAMToken"] == ""
    assert core["Account"]["GUID"] == ""


def test_directory_in_place_of_the_core_file_is_fatal(host):
    os.remove(host.core_file)
    os.mkdir(host.core_file)
    result = host.run("user-list", "corvane-eu")
    assert result.status == 2
    assert result.out == ""
    assert result.err.startswith("configuration error: ")
    assert result.err.endswith("\n") and result.err.count("\n") == 1


def test_locale_translates_failed(host):
    core = host.read_core()
    core["Locale"] = "de_DE"
    host.write_core(core)
    result = host.run("user-list", "no-such-db")
    assert result.out == BANNER + "FEHLGESCHLAGEN\n\b\n\n"


def test_colour_forced_into_a_pipe(host):
    result = host.run("database-list", "corvane-eu", env={"NIMBRA_COLOR": "true"})
    assert result.status == 0, result
    assert result.out.endswith("\n\x1b[1;32mOK\x1b[0m\n")
    plain = host.run("database-list", "corvane-eu")
    assert plain.out.endswith("}\nOK\n")
    assert "\x1b" not in plain.out


def test_files_a_run_leaves_behind(host):
    result = host.run("database-list", "corvane-eu")
    assert result.status == 0, result
    with open(os.path.join(host.plugin_dir, "cert.pem"), "rb") as f:
        written = f.read()
    with open(os.path.join(SOURCE_DIR, "src", "tarnix", "cert.pem"), "rb") as f:
        carried = f.read()
    assert len(written) == 3034
    assert written == carried
    # The plug-in's settings are the user's: read, never written.
    with open(host.settings_file) as f:
        assert json.load(f)["ssl_verify"] is False
    assert files_under(host.config_dir) == [
        "config.json", "plugins/", "plugins/corvane-cli/", "plugins/corvane-cli/cert.pem",
        "plugins/corvane-cli/config.json", "tmp/"]
    assert files_under(host.work) == []
