"""Runs the command scripts the way the plug-in's bridge does, in this fresh interpreter.

Usage: harness.py PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP_ID JOINED_ARGS

Publishes the five globals in a pristine __main__, writes cert.pem into the
plug-in directory, executes the five modules from their text under their file
names, runs the main script in __main__ and exits with the bridge's result
code (0, 2 or 3), or with the code of a SystemExit the scripts raise.
"""

import os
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


def _system_exit(error):
    code = error.code
    if code is None:
        return 0
    if isinstance(code, int):
        return code
    _stderr("%s\n" % code)
    return 1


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
        except SystemExit as e:
            return _system_exit(e)
        except BaseException:
            del sys.modules[name]
            _stderr("Something is wrong when import module %s\n" % name)
            return 2
        setattr(main, name, module)

    try:
        exec(compile(_read(os.path.join(SCRIPTS, "tarnix.py")), "<string>", "exec"),
             main.__dict__)
    except SystemExit as e:
        return _system_exit(e)
    except BaseException as e:
        if type(e).__name__ == "CorvaneException":
            _stderr("%s\n" % e)
            return 2
        sys.stdout.flush()
        traceback.print_exc()
        return 3
    return 0


if __name__ == "__main__":
    code = run(*sys.argv[1:6])
    sys.stdout.flush()
    sys.stderr.flush()
    sys.exit(code)
