"""No run shows a token or a password the user gave, whichever way it ends:
accepted, refused by the server or by the password rule, rejected by the
parser, undecodable, unreachable, unauthorised, with its login renewed or not;
nor does its trace, on standard error or in a file."""

import pytest
import requests

from conftest import closed_port
from secret_check import TRACES, assert_no_secret, trace_env

PASSWORD = "Pw-Secret-4711"
WEAK = "weak-secret-pw"
UNDECODABLE = PASSWORD.encode() + b"\xff"
RULE = "Parameter Error: \n"
MASKED = '"password": "********"'


def add_instance(standin, name):
    """Lists one more service instance, in the eu region."""
    resources = requests.get("https://%s/v1/resource_instances" % standin.controller,
                             headers={"Authorization": standin.token},
                             verify=standin.ca_file, timeout=10).json()["resources"]
    standin.set_resources(resources + [{"name": name, "guid": "cluster-eu-1",
                                        "region_id": "eu-gb"}])


def users_path(standin):
    return "/api/v1/%s/clusters/cluster-eu-1/users" % standin.info["account"]


def renewed_login(host, standin):
    """An expired login, renewed by the run: both old tokens and both new ones are secrets."""
    old_token, old_refresh = host.log_in(-60)
    return [old_token.split(" ")[1], old_refresh]


def renewal_refused(host, standin):
    secrets = renewed_login(host, standin)
    standin.override(path="/identity/token", service="iam", status=400,
                     json={"errorCode": "NBNIM0407E",
                           "errorMessage": "refresh token %s is invalid" % secrets[1]})
    return secrets


def unreachable_cluster(host, standin):
    host.write_settings({"resource_endpoint": standin.controller,
                         "corvane_target_regions": {"eu-gb": "127.0.0.1:%d" % closed_port()},
                         "ssl_verify": False})


# Arguments, what to set up first, a text the output must show (so the run
# took the intended road), and the passwords it was given.
CASES = [
    ("user created", ["user-create", "corvane-eu", "admin.carol", PASSWORD, "sales"],
     None, MASKED, [PASSWORD]),
    ("user refused by the server", ["user-create", "corvane-eu", "admin.alice", PASSWORD],
     None, "409", [PASSWORD]),
    ("user password breaks the rule", ["user-create", "corvane-eu", "admin.carol", WEAK],
     None, RULE, [WEAK]),
    # A password is a value wherever it stands, never an option.
    ("user password like an option", ["user-create", "corvane-eu", "admin.carol",
                                      "-" + PASSWORD], None, MASKED, [PASSWORD]),
    ("user password like help with a value", ["user-create", "corvane-eu", "admin.bob",
                                              "-hX9kLm2Qz7Tw", "--bad"],
     None, "error: unrecognized arguments: --bad\n", ["X9kLm2Qz7Tw"]),
    ("user password like long help with a value", ["user-create", "corvane-eu", "admin.bob",
                                                   "--he=X9kLm2Qz7Tw"],
     None, MASKED, ["X9kLm2Qz7Tw"]),
    ("user password not decodable", ["user-create", "corvane-eu", "admin.carol", UNDECODABLE],
     None, "Cannot decode the parameter: ********", [PASSWORD]),
    ("user password holding a comma", ["user-create", "corvane-eu", "admin.carol",
                                       "Pw-Se,cret-4711"], None, 'contains ","',
     ["Pw-Se", "cret-4711"]),
    ("user endpoint unreachable", ["user-create", "corvane-eu", "admin.carol", PASSWORD],
     unreachable_cluster, "Connection Error: ", [PASSWORD]),
    ("user endpoint rejects the token", ["user-create", "corvane-eu", "admin.carol", PASSWORD],
     lambda host, standin: standin.override(path=users_path(standin), method="POST",
                                            status=401, json={"error": "invalid token"}),
     "Can not authenticate user", [PASSWORD]),
    ("cluster created", ["cluster-create", "mongodb", "books", "admin", PASSWORD],
     lambda host, standin: add_instance(standin, "mongodb"), MASKED, [PASSWORD]),
    ("cluster password breaks the rule", ["cluster-create", "mongodb", "books", "admin", WEAK],
     lambda host, standin: add_instance(standin, "mongodb"), RULE, [WEAK]),
    ("cluster password like an option",
     ["cluster-create", "mongodb", "books", "admin", "-h" + PASSWORD, "x"],
     lambda host, standin: add_instance(standin, "mongodb"),
     "error: unrecognized arguments: x\n", [PASSWORD]),
    ("cluster password not decodable", ["cluster-create", "mongodb", "books", "admin",
                                        UNDECODABLE],
     None, "Cannot decode the parameter: ********", [PASSWORD]),
    ("controller rejects the token", ["user-list", "corvane-eu"],
     lambda host, standin: host.write_core(dict(host.read_core(),
                                                IAMToken="Bearer stale-secret-token")),
     "Can not authenticate user", ["stale-secret-token"]),
    ("controller unreachable", ["user-list", "corvane-eu"],
     lambda host, standin: host.write_settings({"resource_endpoint":
                                                "127.0.0.1:%d" % closed_port()}),
     "Cannot reach the resource controller", []),
    ("login renewed", ["user-create", "corvane-eu", "admin.carol", PASSWORD],
     renewed_login, MASKED, [PASSWORD]),
    ("login renewal refused", ["user-create", "corvane-eu", "admin.carol", PASSWORD],
     renewal_refused, "could not be renewed", [PASSWORD]),
]

COMMANDS = [
    ["cluster-show", "corvane-eu"], ["cluster-list", "corvane-eu"],
    ["cluster-delete", "cluster-eu-1"], ["instance-start", "corvane-eu", "cluster-eu-1-0"],
    ["instance-stop", "corvane-eu", "cluster-eu-1-0"],
    ["instance-restart", "corvane-eu", "cluster-eu-1-0"], ["log-list", "corvane-eu",
                                                          "cluster-eu-1-0"],
    ["log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log"], ["user-list", "corvane-eu"],
    ["user-show", "corvane-eu", "admin.alice"], ["user-delete", "corvane-eu", "admin.alice"],
    ["database-create", "corvane-eu", "books", "novels"], ["database-list", "corvane-eu"],
    ["database-delete", "corvane-eu", "sales"],
]


@pytest.mark.parametrize("args, setup, shows, passwords", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
@pytest.mark.parametrize("trace", TRACES, ids=["", "traced", "traced to a file"])
def test_passwords_and_token_stay_hidden(host, standin, tmp_path, args, setup, shows, passwords,
                                         trace):
    secrets = list(passwords)
    if setup is not None:
        secrets += setup(host, standin) or []
    env, trace_file = trace_env(trace, tmp_path)
    result = host.run(*args, env=env)
    assert shows in result.out + result.err, result
    core = host.read_core()
    secrets += [s for s in (core.get("IAMToken", "").split(" ", 1)[-1],
                            core.get("IAMRefreshToken")) if s]
    assert_no_secret(result, standin, *secrets, trace_file=trace_file)


@pytest.mark.parametrize("args", COMMANDS, ids=[args[0] for args in COMMANDS])
@pytest.mark.parametrize("trace", TRACES, ids=["", "traced", "traced to a file"])
def test_no_command_shows_the_token(host, standin, tmp_path, args, trace):
    env, trace_file = trace_env(trace, tmp_path)
    result = host.run(*args, env=env)
    assert result.status in (0, 2), result
    assert_no_secret(result, standin, trace_file=trace_file)
