"""Build tool: compiles a carried script into the code object the bridge runs.

Usage: compile_script.py SOURCE NAME OUT
Writes the magic number of this interpreter's bytecode, then the code object
of SOURCE compiled under the file name NAME (as the bridge would compile the
text), marshalled. The bridge runs it only when its interpreter has the same
magic number, and compiles the text otherwise.
"""

import importlib.util
import marshal
import os
import sys


def main(source_path, name, out_path):
    with open(source_path, "rb") as f:
        source = f.read()
    code = compile(source, name, "exec", dont_inherit=True, optimize=0)
    temp = out_path + ".tmp"
    with open(temp, "wb") as f:
        f.write(importlib.util.MAGIC_NUMBER + marshal.dumps(code))
    os.replace(temp, out_path)


if __name__ == "__main__":
    main(*sys.argv[1:4])
