"""Stand-ins for modules that requests loads as it is imported but that no
command uses (character detection, IDNA tables, archives, ...).

Each stand-in sits in sys.modules under the module's name and runs the real
module into itself at the first use of an attribute it lacks, so a command
that never uses one does not pay for loading it, and one that does sees the
real module. Must be loaded before anything imports requests.
"""

import _imp
import os
import sys
import types

DEFERRED = ("chardet", "charset_normalizer", "idna", "zipfile", "bz2", "lzma", "mimetypes",
            "textwrap", "tokenize")
# requests reads the version of its character detectors as it loads; the
# packages keep it in a module of its own.
_VERSION_MODULE = {"chardet": "version.py", "charset_normalizer": "version.py"}


class _Deferred(types.ModuleType):
    """A module not yet run; any attribute it lacks runs it."""

    def __getattr__(self, name):
        _run(self)
        return getattr(self, name)


class _PathOfDeferred(list):
    """The __path__ of a deferred package: a submodule import runs the package first."""

    def __init__(self, entries, module):
        super().__init__(entries)
        self._module = module

    def __iter__(self):
        _run(self._module)
        return super().__iter__()


def _run(module):
    if type(module) is not _Deferred:
        return
    module.__class__ = types.ModuleType
    try:
        module.__spec__.loader.exec_module(module)
    except BaseException:
        # Left as it was: the next use tries again and meets the same error.
        module.__class__ = _Deferred
        raise


def _version(spec):
    file_name = _VERSION_MODULE.get(spec.name)
    if file_name is None or spec.submodule_search_locations is None:
        return None
    namespace = {}
    try:
        if _is_frozen(spec):
            # The program carries the version module as frozen code too.
            exec(_imp.get_frozen_object(spec.name + "." + file_name[:-len(".py")]), namespace)
        else:
            path = os.path.join(spec.submodule_search_locations[0], file_name)
            with open(path, encoding="utf-8") as f:
                exec(compile(f.read(), path, "exec"), namespace)
    except (OSError, SyntaxError, ValueError, ImportError, IndexError):
        return None
    return namespace.get("__version__")


def _is_frozen(spec):
    return spec.origin == "frozen"


def _find_spec(name):
    # The finders of the import system directly: importlib.util alone costs
    # more than some of the modules deferred here.
    for finder in sys.meta_path:
        find_spec = getattr(finder, "find_spec", None)
        spec = find_spec(name, None) if find_spec is not None else None
        if spec is not None:
            return spec
    return None


def _new_module(spec):
    """The module the import system would make for `spec`, not yet run; None for
    modules that are not plain Python code."""
    if spec.loader is None or not hasattr(spec.loader, "exec_module"):
        return None
    # The loader of frozen code makes a plain module, not yet run; other
    # loaders that make their own (extension modules) have run code already.
    module = spec.loader.create_module(spec)
    if module is None:
        module = types.ModuleType(spec.name)
    elif not _is_frozen(spec) or type(module) is not types.ModuleType:
        return None
    module.__spec__ = spec
    module.__loader__ = spec.loader
    module.__package__ = spec.parent
    if spec.has_location:
        module.__file__ = spec.origin
        if spec.cached is not None:
            module.__cached__ = spec.cached
    return module


def defer(name):
    """Puts a stand-in for the top-level module `name` into sys.modules."""
    if name in sys.modules:
        return
    spec = _find_spec(name)
    module = _new_module(spec) if spec is not None else None
    if module is None:
        return
    version = _version(spec)
    if version is not None:
        module.__version__ = version
    # A submodule import found on a path runs the package first, as an import
    # without the stand-in would. Frozen code is found by name, without a path:
    # there the package runs at the first use of an attribute it lacks.
    if spec.submodule_search_locations is not None:
        module.__path__ = _PathOfDeferred(spec.submodule_search_locations, module)
    module.__class__ = _Deferred
    sys.modules[name] = module


for _name in DEFERRED:
    defer(_name)
