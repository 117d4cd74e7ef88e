"""Compiles every pure-Python module the carried scripts can reach into one
blob of marshalled code objects and writes the table the interpreter finds
them by (struct _frozen), so that nothing is ever imported from the disk of
the machine the program runs on.

Run by Debian's python3 of the same version as the static interpreter the
program links: marshalled code is only understood by the version that wrote
it, and the table carries no magic number to check it by.

Usage: freeze_modules.py --blob OUT.bin --table OUT.c --list OUT.txt
                         [--script FILE ...] [--package NAME ...]
                         [--module NAME ...] [--exclude NAME ...]
  --script   a carried script: everything it imports, transitively
  --package  a package taken whole, every submodule
  --module   a module (and what it imports) no import statement names
  --exclude  a module or package never carried (nor what only it imports)
"""

import argparse
import ast
import importlib.util
import marshal
import modulefinder
import os
import pkgutil
import sys
import _imp

# Debian's python3 must be the version of the static library (the build checks
# this too, before running here).
EXPECTED = (3, 11)


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--blob", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--script", action="append", default=[])
    parser.add_argument("--package", action="append", default=[])
    parser.add_argument("--module", action="append", default=[])
    parser.add_argument("--exclude", action="append", default=[])
    return parser.parse_args()


def excluded(name, excludes):
    return any(name == e or name.startswith(e + ".") for e in excludes)


def submodules(package, excludes):
    """`package` and every module below it, by name."""
    names = [package]
    spec = importlib.util.find_spec(package)
    if spec is None or not spec.submodule_search_locations:
        return names
    for info in pkgutil.walk_packages(spec.submodule_search_locations, package + "."):
        if not excluded(info.name, excludes):
            names.append(info.name)
    return names


def reachable(args):
    """name -> (source path, is package) of every pure-Python module reachable."""
    finder = modulefinder.ModuleFinder(excludes=args.exclude)
    for script in args.script:
        finder.run_script(script)
    roots = list(args.module)
    for package in args.package:
        roots.extend(submodules(package, args.exclude))
    for name in roots:
        finder.import_hook(name)
    modules = {}
    for name, module in finder.modules.items():
        path = module.__file__
        if name == "__main__" or excluded(name, args.exclude) or not path:
            continue
        if not path.endswith(".py"):
            continue  # a C module: built in, or it fails the import test
        modules[name] = (path, module.__path__ is not None)
    return modules


def without_docstrings(tree):
    """`tree` with the docstrings of its module, classes and functions left out, as
    python -OO leaves them out; unlike -OO, every assert stays."""
    for node in ast.walk(tree):
        if not isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef,
                                 ast.AsyncFunctionDef)):
            continue
        first = node.body[0] if node.body else None
        if (isinstance(first, ast.Expr) and isinstance(first.value, ast.Constant)
                and isinstance(first.value.value, str)):
            # Dropped, not replaced: a module's "from __future__" imports must
            # stay first.
            node.body[0:1] = [] if len(node.body) > 1 else [ast.copy_location(ast.Pass(), first)]
    return tree


def code_of(name, path):
    with open(path, "rb") as f:
        source = f.read()
    # The name a traceback shows for a carried module, as the interpreter's
    # own frozen modules are shown. Docstrings are a sixth of the code's size
    # and no code path of the scripts reads them.
    filename = "<frozen %s>" % name
    tree = without_docstrings(ast.parse(source, filename))
    return compile(tree, filename, "exec", dont_inherit=True, optimize=0)


def main():
    args = parse_args()
    if sys.version_info[:2] != EXPECTED:
        sys.exit("freeze_modules.py needs Python %d.%d, not %s" % (EXPECTED + (sys.version,)))
    modules = reachable(args)
    # The interpreter's own frozen modules (os, codecs, io, ...) are in it already.
    names = sorted(n for n in modules if not _imp.is_frozen(n))
    entries = []
    offset = 0
    with open(args.blob, "wb") as blob:
        for name in names:
            path, is_package = modules[name]
            data = marshal.dumps(code_of(name, path))
            blob.write(data)
            entries.append((name, offset, len(data), is_package))
            offset += len(data)
    blob_path = os.path.abspath(args.blob).replace("\\", "\\\\").replace('"', '\\"')
    with open(args.table, "w", encoding="utf-8") as table:
        table.write("/* Written by freeze_modules.py; do not edit. */\n")
        table.write("#include <Python.h>\n\n")
        table.write('__asm__(".section .rodata\\n"\n'
                    '        ".balign 16\\n"\n'
                    '        "corvane_frozen_code:\\n"\n'
                    '        ".incbin \\"%s\\"\\n"\n'
                    '        ".previous\\n");\n' % blob_path)
        table.write("extern const unsigned char corvane_frozen_code[];\n\n")
        table.write("const struct _frozen corvane_frozen_modules[] = {\n")
        for name, start, size, is_package in entries:
            table.write('    {"%s", corvane_frozen_code + %d, %d, %d, NULL},\n'
                        % (name, start, size, int(is_package)))
        table.write("    {NULL, NULL, 0, 0, NULL},\n};\n")
    with open(args.list, "w", encoding="utf-8") as listing:
        for name in names:
            listing.write(name + "\n")


if __name__ == "__main__":
    main()
