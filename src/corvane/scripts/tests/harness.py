"""Runs the command scripts the way the plug-in's bridge does, in this fresh interpreter.

Usage: harness.py PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP_ID JOINED_ARGS

Publishes the five globals in a pristine __main__, writes cert.pem into the
plug-in directory, executes the five modules from their text under their file
names, runs the main script in __main__ and exits with the bridge's result
code (0, 2 or 3), or with the status the scripts end with: a SystemExit's
code, 130 after an interrupt, 141 or 1 when the output cannot be written.
"""

import errno
import os
import signal
import sys
import traceback
import types

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.dirname(HERE)
CERT = os.path.join(os.path.dirname(SCRIPTS), "cert.pem")
MODULES = ("exception", "apiclient", "cluster", "corvane_resource", "service")


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def _stderr(text):
    sys.stdout.flush()
    sys.stderr.flush()
    sys.stderr.buffer.write(text.encode("utf-8", "surrogateescape"))
    sys.stderr.buffer.flush()


# Errors of a write to a standard stream that mean the output is lost.
_OUTPUT_ERRNOS = (errno.EPIPE, errno.ENOSPC, errno.EDQUOT, errno.EFBIG, errno.EIO)


def _output_failed(error):
    # What is still buffered cannot be written either.
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.close(null)
    if error.errno == errno.EPIPE:
        return 128 + signal.SIGPIPE
    _stderr("Cannot write the output: %s\n" % os.strerror(error.errno))
    return 1


def _flush_output():
    try:
        sys.stdout.flush()
    except OSError as e:
        if e.errno in _OUTPUT_ERRNOS:
            return _output_failed(e)
    return 0


def _system_exit(error):
    code = error.code
    if code is None:
        code = 0
    elif not isinstance(code, int):
        _stderr("%s\n" % code)
        code = 1
    flushed = _flush_output()
    return flushed if flushed and code == 0 else code


def _ending(error):
    """The exit status an interrupt or lost output asks for, or None."""
    if isinstance(error, SystemExit):
        return _system_exit(error)
    if isinstance(error, KeyboardInterrupt):
        _stderr("Interrupted.\n")
        return 130
    if isinstance(error, OSError) and error.errno in _OUTPUT_ERRNOS:
        return _output_failed(error)
    return None


def run(plugin_dir, iam_token, account_id, group_id, joined_args):
    main = types.ModuleType("__main__")
    main.__dict__["__builtins__"] = __builtins__
    sys.modules["__main__"] = main
    sys.argv = [""]
    main.IAM_token = iam_token
    main.Nb_plugin_dir = plugin_dir
    main.User_account_id = account_id
    main.Resrouce_group_id = group_id
    main.Nb_pass_args = joined_args

    path = "%s/%s" % (plugin_dir, "cert.pem")
    try:
        with open(CERT, "rb") as src, open(path, "wb") as dst:
            dst.write(src.read())
    except OSError:
        _stderr("Can not open file for writing: %s\n" % path)
        return 2

    for name in MODULES:
        file_name = name + ".py"
        try:
            code = compile(_read(os.path.join(SCRIPTS, file_name)), file_name, "exec")
        except SyntaxError:
            _stderr("Something is wrong when compile %s\n" % file_name)
            return 2
        module = types.ModuleType(name)
        module.__file__ = file_name
        sys.modules[name] = module
        try:
            exec(code, module.__dict__)
        except BaseException as e:
            ending = _ending(e)
            if ending is not None:
                return ending
            del sys.modules[name]
            _stderr("Something is wrong when import module %s\n" % name)
            return 2
        setattr(main, name, module)

    try:
        exec(compile(_read(os.path.join(SCRIPTS, "tarnix.py")), "<string>", "exec"),
             main.__dict__)
    except BaseException as e:
        if type(e).__name__ == "CorvaneException":
            _stderr("%s\n" % e)
            return 2
        ending = _ending(e)
        if ending is not None:
            return ending
        sys.stdout.flush()
        traceback.print_exc()
        return 3
    return _flush_output()


if __name__ == "__main__":
    code = run(*sys.argv[1:6])
    sys.stdout.flush()
    sys.stderr.flush()
    sys.exit(code)
