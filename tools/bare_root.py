"""A bare root for running the program as on a machine that has nothing but the
C library: the dynamic loader, libc and libm at the paths the program names,
the few files of /etc that name resolution and the user database read, and the
program. No Python, no /proc, no /usr/lib/python3*, no trust store.

Used by the benchmarks and the end-to-end tests (run through chroot, as root).
"""

import os
import pwd
import re
import shutil
import subprocess


# Where each architecture's C library lives (Debian's multiarch folders).
LIBRARY_DIRS = {"X86-64": ["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"],
                "AArch64": ["/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu"]}


def _readelf(*args):
    return subprocess.run(["readelf", "-W"] + list(args), check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def needed_libraries(program):
    """Paths of the shared objects the loader maps for `program`: the loader by
    the path the program asks for, the libraries it names (directly: the C
    library needs nothing but the loader) where this machine
    keeps them for the program's architecture (read from the file, so that a
    program of another architecture is answered too)."""
    machine = re.search(r"Machine:\s+(?:Advanced Micro Devices )?(\S+)", _readelf("-h", program))
    dirs = LIBRARY_DIRS.get(machine.group(1), []) if machine else []
    interpreter = re.search(r"program interpreter: (/[^\]]+)\]", _readelf("-l", program))
    paths = [interpreter.group(1)] if interpreter else []
    for name in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", _readelf("-d", program)):
        if paths and name == os.path.basename(paths[0]):
            continue  # the loader, named once more
        found = [os.path.join(d, name) for d in dirs if os.path.exists(os.path.join(d, name))]
        if not found:
            raise FileNotFoundError("%s, which %s needs, is not in %s" % (name, program, dirs))
        paths.append(found[0])
    return paths


def copy_keeping_path(root, path):
    """Copies the file at absolute `path` to the same path under `root`, links resolved."""
    target = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(os.path.realpath(path), target)
    return target


def add_c_library(root, program):
    """The loader and the libraries `program` needs, at their paths under `root`;
    their paths."""
    paths = needed_libraries(program)
    for path in paths:
        copy_keeping_path(root, path)
    return paths


def add_etc(root, home):
    """/etc/hosts and /etc/resolv.conf of the machine, and an /etc/passwd that
    names the running user with `home`; the paths inside the root."""
    etc = os.path.join(root, "etc")
    os.makedirs(etc, exist_ok=True)
    written = []
    for name in ("hosts", "resolv.conf"):
        if os.path.exists("/etc/" + name):
            shutil.copy("/etc/" + name, os.path.join(etc, name))
            written.append("/etc/" + name)
    user = pwd.getpwuid(os.getuid()).pw_name
    with open(os.path.join(etc, "passwd"), "w") as f:
        f.write("%s:x:%d:%d::%s:/nonexistent\n" % (user, os.getuid(), os.getgid(), home))
    return written + ["/etc/passwd"]


def make(root, program, files=(), user_home="/root"):
    """Builds the root at `root` with `program` as /corvane-cli; `files` are copied
    to the same paths inside (trees too); `user_home` is the running user's home."""
    os.makedirs(root, exist_ok=True)
    add_c_library(root, program)
    add_etc(root, user_home)
    os.makedirs(os.path.join(root, "tmp"), mode=0o1777, exist_ok=True)
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    for path in files:
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(root, path.lstrip("/")), symlinks=True,
                            dirs_exist_ok=True)
        else:
            copy_keeping_path(root, path)
    inside = os.path.join(root, "corvane-cli")
    shutil.copy2(program, inside)
    return "/corvane-cli"
