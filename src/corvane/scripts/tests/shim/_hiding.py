"""The program's built-in module _hiding for the tests that import the scripts
with Debian's python3, which lacks it: every call goes to hiding_driver, which
runs the program's own hiding. One driver process holds the secrets of one
run; `forget` ends it, so that the next test starts with none."""

import os
import subprocess

_DRIVER = os.environ["CORVANE_HIDING_DRIVER"]
_process = None


def _encoded(text):
    if not isinstance(text, str):
        raise TypeError("a str is needed, not %s" % type(text).__name__)
    try:
        return text.encode("utf-8", "surrogateescape"), "surrogateescape"
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogatepass"), "surrogatepass"


def _call(function, *args, handler="surrogateescape"):
    global _process
    if _process is None:
        _process = subprocess.Popen([_DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    request = [("%s %d\n" % (function, len(args))).encode()]
    for arg in args:
        data, handler = _encoded(arg)
        request += [b"%d\n" % len(data), data]
    _process.stdin.write(b"".join(request))
    _process.stdin.flush()
    answer = _process.stdout.read(int(_process.stdout.readline()))
    try:
        return answer.decode("utf-8", handler)
    except UnicodeDecodeError:
        return answer.decode("utf-8", "surrogateescape")


def forget():
    """Ends the driver: its secrets are forgotten."""
    global _process
    if _process is not None:
        _process.stdin.close()
        _process.wait()
        _process = None


def add_secret(text):
    _call("add_secret", text)


def hide(text):
    return _call("hide", text)


def hide_url(url):
    return _call("hide_url", url)


def hide_text(body):
    return _call("hide_text", body)


def hide_field(name, value):
    return _call("hide_field", name, value)


def is_credential_name(name):
    return _call("is_credential_name", name) == "1"


HIDDEN = _call("hidden")
forget()
