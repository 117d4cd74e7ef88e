"""The check every end-to-end run of these suites ends with: what the program
printed, and the trace it wrote, hold neither a token nor a password the user
gave."""

import os

# Where a run may trace: nowhere, standard error, or a file.
TRACES = [None, "stderr", "file"]


def access_token(standin):
    """The secret part of the IAM token the stand-in accepts (without its type word)."""
    return standin.info["iam_token"].split(" ", 1)[1]


def trace_env(trace, directory):
    """The environment that asks for `trace`, and the trace file (or None)."""
    if trace == "stderr":
        return {"NIMBRA_TRACE": "true"}, None
    if trace == "file":
        path = os.path.join(str(directory), "trace.log")
        return {"NIMBRA_TRACE": path}, path
    return {}, None


def assert_no_secret(result, standin, *secrets, trace_file=None):
    """Fails when stdout, stderr or the trace file of `result` quotes the access
    token or one of `secrets`."""
    texts = [("stdout", result.out or ""), ("stderr", result.err)]
    # A run refused before it starts its trace writes no file.
    if trace_file is not None and os.path.exists(trace_file):
        with open(trace_file, encoding="utf-8", errors="replace") as f:
            texts.append(("the trace file", f.read()))
    for secret in (access_token(standin),) + secrets:
        for name, text in texts:
            assert secret not in text, "%s shows the secret %r: %r" % (name, secret, result)
