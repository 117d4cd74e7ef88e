"""The stand-ins of lazy_modules: nothing deferred runs until it is used, and
the first use gives the real module, whatever the way it is reached."""

import os
import subprocess
import sys

import pytest

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Debian's interpreter, the one the bridge runs.
PYTHON = "/usr/bin/python3"

PRELUDE = """
import sys, warnings
sys.path.insert(0, %r)
import lazy_modules
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    import requests
print("warnings:", [str(w.message) for w in caught])
def deferred(name):
    return type(sys.modules[name]).__name__ == "_Deferred"
""" % SCRIPTS


def run(code):
    """Runs `code` after the stand-ins and requests in a fresh interpreter; its output lines."""
    proc = subprocess.run([PYTHON, "-I", "-c", PRELUDE + code], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.splitlines()
    assert lines[0] == "warnings: []"
    return lines[1:]


def test_requests_loads_without_running_what_is_deferred():
    out = run("""
import lazy_modules
print([name for name in lazy_modules.DEFERRED if name in sys.modules and not deferred(name)])
print(requests.packages.chardet is sys.modules["chardet"])
print(sys.modules["chardet"].__version__ == __import__("chardet.version").version.__version__)
""")
    assert out == ["[]", "True", "True"]


@pytest.mark.parametrize("module, use, expected", [
    # Character detection, as the library's apparent_encoding does it.
    ("chardet", "print(requests.compat.chardet.detect('Grüße'.encode('utf-8'))['encoding'])",
     "utf-8"),
    ("charset_normalizer", "from charset_normalizer import from_bytes\n"
     "print(from_bytes(b'plain text').best().encoding)", "ascii"),
    # A submodule first: the package itself runs before it.
    ("chardet", "import chardet.universaldetector\n"
     "print(deferred('chardet'), chardet.universaldetector.UniversalDetector.__name__)",
     "False UniversalDetector"),
    # A host name that is not ASCII, which the library encodes with idna.
    ("idna", "p = requests.models.PreparedRequest()\n"
     "p.prepare_url('https://bücher.example/x', None)\nprint(p.url)",
     "https://xn--bcher-kva.example/x"),
    ("zipfile", "import io, zipfile\nb = io.BytesIO()\n"
     "with zipfile.ZipFile(b, 'w') as z: z.writestr('a.txt', 'zipped')\n"
     "print(zipfile.ZipFile(b).read('a.txt').decode())", "zipped"),
])
def test_first_use_runs_the_real_module(module, use, expected):
    out = run(use + "\nprint(deferred(%r), deferred('lzma'))" % module)
    # What was used is real now; the others are still waiting.
    assert out == [expected, "False True"]


def test_a_failing_first_use_is_tried_again():
    out = run("""
import lazy_modules
sys.modules.pop("textwrap")
lazy_modules.defer("textwrap")
real_path = sys.modules["textwrap"].__spec__.loader.path
sys.modules["textwrap"].__spec__.loader.path = "/nonexistent/textwrap.py"
try:
    sys.modules["textwrap"].dedent
except OSError:
    print("failed", deferred("textwrap"))
sys.modules["textwrap"].__spec__.loader.path = real_path
print(sys.modules["textwrap"].dedent("  x"))
""")
    assert out == ["failed True", "x"]


def test_a_module_already_loaded_is_left_alone():
    out = run("""
import json, lazy_modules
lazy_modules.defer("json")
print(type(sys.modules["json"]).__name__, sys.modules["json"] is json)
""")
    assert out == ["module True"]
