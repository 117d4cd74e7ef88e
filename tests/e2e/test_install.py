"""The installed program: one file, where cmake --install puts it, and that it
runs alone, loading the modules it carries only when they are needed."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import BANNER, CLI, PLUGIN_NAME, Host
from test_metadata import golden_metadata

BUILD_DIR = os.environ.get("CORVANE_BUILD_DIR")
# What a sanitizer build also loads: the sanitizers' runtimes, and what such a
# build links as shared libraries rather than static ones (the C++ runtime, zlib).
SANITIZER_BUILD_LIBRARIES = ("libasan.so", "libubsan.so", "libstdc++.so", "libgcc_s.so", "libz.so")


def sanitizer_build():
    """Whether the build under test has the sanitizers (its CMake cache says so)."""
    try:
        with open(os.path.join(BUILD_DIR or "", "CMakeCache.txt")) as f:
            return "CORVANE_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


def install(tmp_path, *options, env=None, home=None):
    """Installs under DESTDIR `tmp_path`/root, so that nothing lands outside the test's
    folder whatever the build's cache says; returns the home the install saw:
    `home`, else `tmp_path`/home, made here."""
    if not BUILD_DIR:
        pytest.skip("run through ctest, which names the build directory")
    if home is None:
        home = tmp_path / "home"
        home.mkdir(exist_ok=True)
    install_env = {k: v for k, v in os.environ.items() if k != "NIMBRA_HOME"}
    install_env.update(HOME=str(home), DESTDIR=str(tmp_path / "root"), **(env or {}))
    subprocess.run(["cmake", "--install", BUILD_DIR] + list(options), env=install_env,
                   check=True, stdout=subprocess.DEVNULL)
    return home


def installed(tmp_path, path):
    """Where `path` (absolute) lands under the test's DESTDIR."""
    return str(tmp_path / "root") + str(path)


def files_below(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, files in os.walk(root) for f in files)


def is_stripped(path):
    sections = subprocess.run(["readelf", "-S", "-W", path], check=True,
                              stdout=subprocess.PIPE, text=True).stdout
    return ".symtab" not in sections and ".debug_info" not in sections


@pytest.mark.parametrize("nimbra_home", [None, "elsewhere"])
def test_install_puts_one_file_where_the_host_looks(tmp_path, nimbra_home):
    env = {}
    if nimbra_home is not None:
        env["NIMBRA_HOME"] = str(tmp_path / nimbra_home)
    home = install(tmp_path, env=env)
    base = tmp_path / nimbra_home if nimbra_home is not None else home
    program = installed(tmp_path, base / ".nimbra" / "plugins" / PLUGIN_NAME / PLUGIN_NAME)
    assert files_below(tmp_path) == [os.path.relpath(program, tmp_path)]


def test_install_honours_a_prefix_and_strips_when_asked(tmp_path):
    prefix = tmp_path / "prefix"
    install(tmp_path, "--prefix", str(prefix), "--strip")
    program = installed(tmp_path, prefix / "bin" / PLUGIN_NAME)
    assert files_below(tmp_path) == [os.path.relpath(program, tmp_path)]
    assert os.access(program, os.X_OK)
    assert is_stripped(program)


def test_program_alone_in_an_empty_folder_runs_commands(tmp_path, host, standin):
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy2(CLI, alone)
    host.cli = str(alone / PLUGIN_NAME)
    result = host.run("user-list", "corvane-eu")
    assert (result.status, result.err) == (0, "")
    assert result.out.startswith(BANNER + "GET: ") and result.out.endswith("OK\n")
    result = host.run("log-get", "corvane-eu", "cluster-eu-1-0", "mongod.log")
    assert result.status == 0, result
    assert result.out.endswith("mongod.log saved [1080/1080]\n")
    assert os.listdir(alone) == [PLUGIN_NAME]


def test_metadata_loads_no_module(tmp_path):
    host = Host(tmp_path, None)
    result = host.run("SendMetadata", env={"LD_DEBUG": "files"})
    assert result.out.encode() == golden_metadata()
    assert "/proc/self/fd/" not in result.err
    assert "libpython" not in result.err and "libcurl" not in result.err


def test_command_loads_no_library_of_the_machine(host):
    # The interpreter and its modules are inside the program: the loader
    # opens the C library and nothing else.
    result = host.run("user-list", "corvane-eu", env={"LD_DEBUG": "files"})
    assert result.out.endswith("OK\n"), result
    opened = set(re.findall(r"file=(\S+) \[", result.err))
    if sanitizer_build():
        opened = {name for name in opened if not name.startswith(SANITIZER_BUILD_LIBRARIES)}
    assert opened == {"libm.so.6", "libc.so.6"}, result.err


# The program runs on any x86-64 or arm64 Linux with glibc 2.34 or newer and nothing
# else: what it carries is linked in or loaded from its own bytes.
GLIBC_FLOOR = (2, 34)
SYSTEM_LIBRARIES = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}


class Elf:
    """What readelf and objdump tell of one program file."""

    def __init__(self, path):
        def run(*tool):
            return subprocess.run(list(tool) + [path], check=True, stdout=subprocess.PIPE,
                                  text=True).stdout
        self.header = run("readelf", "-h", "-W")
        self.segments = run("readelf", "-l", "-W")
        self.dynamic = run("readelf", "-d", "-W")
        self.symbols = run("objdump", "-T")

    def type(self):
        return re.search(r"Type:\s+(\S+)", self.header).group(1)

    def needed(self):
        return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", self.dynamic))

    def glibc_versions(self):
        """(symbol, (major, minor, ...)) of each symbol bound to a GLIBC_ version."""
        return [(m.group(2), tuple(int(n) for n in m.group(1).split(".")))
                for m in re.finditer(r"\(GLIBC_([0-9.]+)\)\s+(\S+)", self.symbols)]

    def segment_flags(self, kind):
        """The flags (R, W, E) of the program header `kind`, None when there is none."""
        m = re.search(r"^\s*%s(?:\s+0x[0-9a-f]+){5} ([RWE ]{3}) " % kind, self.segments,
                      re.MULTILINE)
        return m.group(1).replace(" ", "") if m else None

    def flags(self):
        """The words of the dynamic section's FLAGS and FLAGS_1, and BIND_NOW
        when it has an entry of that name."""
        found = {"BIND_NOW"} if "(BIND_NOW)" in self.dynamic else set()
        for words in re.findall(r"\(FLAGS(?:_1)?\)\s+(?:Flags:)?(.*)", self.dynamic):
            found.update(words.split())
        return found

    def symbol_names(self):
        return set(re.findall(r"\s(\S+)$", self.symbols, re.MULTILINE))


def not_only_system_libraries(elf):
    needed = elf.needed()
    return (needed - SYSTEM_LIBRARIES or "libc.so.6" not in needed) and (
        "needs libraries other than libc, libm and the loader: %s" % sorted(needed))


def newer_than_the_glibc_floor(elf):
    newer = sorted("%s (GLIBC_%s)" % (name, ".".join(map(str, version)))
                   for name, version in elf.glibc_versions() if version > GLIBC_FLOOR)
    return newer and "needs glibc newer than 2.34: " + ", ".join(newer)


def fortified_calls(elf):
    return {s for s in elf.symbol_names() if re.fullmatch(r"__\w+_chk", s)} - {"__stack_chk_fail"}


# What the program file must be: each check gives what is wrong, or nothing.
ELF_CHECKS = [
    ("libraries", not_only_system_libraries),
    ("glibc", newer_than_the_glibc_floor),
    ("type", lambda elf: elf.type() != "EXEC" and (
        "is not a position-dependent executable: ELF type %s, not EXEC" % elf.type())),
    ("relro", lambda elf: elf.segment_flags("GNU_RELRO") is None and (
        "has no GNU_RELRO segment: what the loader relocates stays writable")),
    ("bind now", lambda elf: not {"BIND_NOW", "NOW"} & elf.flags() and (
        "binds symbols lazily (no BIND_NOW, no FLAGS_1 NOW): its GOT stays writable")),
    ("stack", lambda elf: "E" in (elf.segment_flags("GNU_STACK") or "E") and (
        "has an executable stack (GNU_STACK flags %s)"
        % (elf.segment_flags("GNU_STACK") or "missing"))),
    ("stack protector", lambda elf: "__stack_chk_fail" not in elf.symbol_names() and (
        "references no __stack_chk_fail: built without -fstack-protector-strong")),
    ("fortify", lambda elf: not fortified_calls(elf) and (
        "references no fortified __*_chk call: built without _FORTIFY_SOURCE")),
]


def elf_problems(path):
    """{check: what is wrong} of the program file at `path`."""
    elf = Elf(path)
    return {name: problem for name, check in ELF_CHECKS for problem in [check(elf)] if problem}


def need_binutils():
    if not shutil.which("readelf") or not shutil.which("objdump"):
        pytest.skip("readelf and objdump (binutils) are needed to read the program file")


def built_program(tmp_path):
    return CLI


def installed_stripped_program(tmp_path):
    prefix = tmp_path / "prefix"
    install(tmp_path, "--prefix", str(prefix), "--strip")
    return installed(tmp_path, prefix / "bin" / PLUGIN_NAME)


@pytest.mark.parametrize("program", [built_program, installed_stripped_program],
                         ids=["built", "installed"])
def test_program_file_runs_on_glibc_2_34_and_is_hardened(tmp_path, program):
    need_binutils()
    if sanitizer_build():
        pytest.skip("a sanitizer build links the sanitizers' runtimes and the shared C++ runtime"
                    " and leaves _FORTIFY_SOURCE out: it is not the program users install")
    assert elf_problems(program(tmp_path)) == {}


UNHARDENED_C = """
#include <stdlib.h>
int main(void) {
#if __GLIBC_MINOR__ >= 36
  return (int)(arc4random() & 1);
#else
  return 0;
#endif
}
"""


def test_elf_checks_find_each_fault_of_an_unhardened_program(tmp_path):
    """Every check of the table above has a fault to find in a program built
    the other way, so none of them passes whatever it reads."""
    need_binutils()
    if not shutil.which("cc"):
        pytest.skip("a C compiler is needed to build the unhardened program")
    source = tmp_path / "unhardened.c"
    source.write_text(UNHARDENED_C)
    program = str(tmp_path / "unhardened")
    subprocess.run(["cc", "-O0", "-fPIE", "-pie", "-fno-stack-protector", "-U_FORTIFY_SOURCE",
                    "-Wl,-z,norelro,-z,lazy,-z,execstack", "-Wl,--no-as-needed", "-lgcc_s",
                    "-o", program, str(source)], check=True)
    problems = elf_problems(program)
    expected = {name for name, _ in ELF_CHECKS}
    if "arc4random" not in Elf(program).symbol_names():
        expected.discard("glibc")  # built on a glibc older than 2.36
    assert set(problems) == expected, problems
    assert "libgcc_s.so.1" in problems["libraries"]
