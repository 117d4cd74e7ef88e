"""A bare root for running the program as on a machine that has nothing but the
C library: the dynamic loader, libc and libm at the paths the program names,
the few files of /etc name resolution and the user database read, and the
program. No Python, no /proc, no /usr/lib/python3*, no trust store.

Used by the benchmarks and the end-to-end tests (run through chroot, as root).
"""

import os
import re
import shutil
import subprocess


def needed_libraries(program):
    """Paths of the shared objects the loader maps for `program` (from ldd)."""
    out = subprocess.run(["ldd", program], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    paths = []
    for line in out.splitlines():
        m = re.search(r"(/\S+) \(0x", line)
        if m:
            paths.append(m.group(1))
    return paths


def copy_keeping_path(root, path):
    """Copies the file at absolute `path` to the same path under `root`, links resolved."""
    target = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(os.path.realpath(path), target)
    return target


def make(root, program, files=(), user_home=None):
    """Builds the root at `root` with `program` as /corvane-cli; `files` are copied
    to the same paths inside (trees too); `user_home` is made for the running user."""
    os.makedirs(root, exist_ok=True)
    # ldd names the loader by the path the program asks for, libc and libm
    # by where this machine keeps them.
    for library in needed_libraries(program):
        copy_keeping_path(root, library)
    etc = os.path.join(root, "etc")
    os.makedirs(etc, exist_ok=True)
    for name in ("hosts", "resolv.conf"):
        if os.path.exists("/etc/" + name):
            shutil.copy2("/etc/" + name, os.path.join(etc, name))
    uid, gid = os.getuid(), os.getgid()
    home = user_home or "/root"
    with open(os.path.join(etc, "passwd"), "w") as f:
        f.write("root:x:0:0:root:/root:/bin/sh\n")
        if uid != 0:
            f.write("user:x:%d:%d:user:%s:/bin/sh\n" % (uid, gid, home))
    with open(os.path.join(etc, "group"), "w") as f:
        f.write("root:x:0:\n")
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
