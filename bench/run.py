"""Runs the benchmarks of bench/run.sh against the stand-in service and prints their table.

Usage: run.py BIN_DIR (the directory of a release build's corvane-cli and its modules)
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools", "standin"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
import bare_root  # noqa: E402
import standin_client  # noqa: E402
from standin_client import PYTHON, HostConfig  # noqa: E402

import table  # noqa: E402

BIG = 1 << 30
QUARTER = 1 << 28
INSTANCE = "cluster-eu-1-0"
# A resource group of this many service instances: 100 pages of the resource
# controller's answer.
LARGE_GROUP_ID = "bench-large-group"
LARGE_GROUP_SIZE = 10000


def start_standin(state_dir):
    # The logs are generated while they are served, so the stand-in stays small.
    try:
        return standin_client.start(state_dir,
                                    "--big-log", "%s:big.log:%d" % (INSTANCE, BIG),
                                    "--big-log", "%s:quarter.log:%d" % (INSTANCE, QUARTER))
    except standin_client.StandinError as e:
        sys.exit(str(e))


class Bench:
    """hyperfine runs over the throw-away host, results gathered in one directory."""

    def __init__(self, host, results):
        self.host = host
        self.env = host.env()
        self.results = results

    def check(self, argv, expect=None):
        """Fails the whole run if a benchmarked command does not do its work."""
        proc = subprocess.run(argv, env=self.env, cwd=self.host.work, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
        if proc.returncode != 0 or (expect is not None and expect not in proc.stdout):
            sys.exit("%s failed (status %d):\n%s" % (shlex.join(argv), proc.returncode,
                                                      proc.stdout))

    def run(self, name, round_number, commands, options):
        """One hyperfine run of the named `commands`; every other round in reverse order."""
        # hyperfine runs one command's runs together; rounds with alternating
        # order spread the machine's changing load over both sides.
        if round_number % 2 == 0:
            commands = commands[::-1]
        argv = ["hyperfine", "-N", "--style", "none", "--output", "null",
                "--export-json", os.path.join(self.results, "%s-%d.json" % (name, round_number))]
        argv += options
        for label, command in commands:
            argv += ["-n", label, shlex.join(command)]
        proc = subprocess.run(argv, env=self.env, cwd=self.host.work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if proc.returncode != 0:
            sys.exit(proc.stderr)

    def rss(self, name):
        """/usr/bin/time in front of a command, keeping its peak RSS."""
        return ["/usr/bin/time", "-a", "-o", os.path.join(self.results, "rss-%s.txt" % name),
                "-f", "%M"]


def main(bin_dir):
    cli = os.path.join(bin_dir, "corvane-cli")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    only = os.environ.get("BENCH_ONLY", "metadata command download pages bareroot").split()
    tmp = tempfile.mkdtemp(prefix="corvane-bench.")
    proc = None
    try:
        proc, standin = start_standin(os.path.join(tmp, "standin"))
        host = HostConfig(tmp, standin)
        results = os.path.join(tmp, "results")
        os.makedirs(results)
        bench = Bench(host, results)
        token_type, token = standin.token.split(" ", 1)

        def log_url(name):
            return "https://%s/api/v1/%s/instances/%s/logs/%s" % (
                standin.cluster, standin.account, INSTANCE, name)

        floor_command = [PYTHON, os.path.join(HERE, "floor_command.py"), standin.controller,
                         standin.cluster, token_type, token, standin.group,
                         standin.account, standin.ca_file, "corvane-eu"]
        command = [cli, "user-list", "corvane-eu"]

        def downloads(size_name, log_name):
            return [("python3", bench.rss("python3-" + size_name) + [
                        PYTHON, os.path.join(HERE, "floor_download.py"), log_url(log_name),
                        token, log_name]),
                    ("corvane-cli", bench.rss("corvane-cli-" + size_name) + [
                        cli, "log-get", "corvane-eu", INSTANCE, log_name])]

        # The same command in the seeded group of 2 and in a group of 10,000,
        # each host named in the command line so that both pay the same exec.
        standin.generate(LARGE_GROUP_SIZE - 2, resource_group=LARGE_GROUP_ID)
        large = HostConfig(os.path.join(tmp, "large"), standin)
        core = large.read_core()
        core["ResourceGroup"]["GUID"] = LARGE_GROUP_ID
        large.write_core(core)

        def in_home(home_host):
            return ["/usr/bin/env", "HOME=" + home_host.home, "NIMBRA_HOME=" + home_host.home,
                    cli, "user-list", "corvane-eu"]

        # The same command in a root holding only the C library, and on the
        # machine, both through chroot (root only: skipped for other users).
        bare = []
        chroot = shutil.which("chroot", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
        if os.getuid() == 0 and chroot and "bareroot" in only:
            root = os.path.join(tmp, "bare")
            inside = bare_root.make(root, cli, files=[host.home, standin.ca_file])
            bare = [(table.ON_THE_MACHINE, [chroot, "/", cli, "user-list", "corvane-eu"]),
                    (table.IN_A_BARE_ROOT, [chroot, root, inside, "user-list", "corvane-eu"])]
            for _, argv in bare:
                bench.check(argv, expect="\nOK\n")

        bench.check(command, expect="\nOK\n")
        bench.check(in_home(host), expect="\nOK\n")
        bench.check(in_home(large), expect="\nOK\n")
        bench.check(floor_command, expect="\n200\n")
        bench.check([cli, "log-get", "corvane-eu", INSTANCE, "quarter.log"])
        saved = os.path.join(host.work, "quarter.log")
        if os.path.getsize(saved) != QUARTER:
            sys.exit("log-get saved %d bytes of %d" % (os.path.getsize(saved), QUARTER))
        clean_work = ["find", host.work, "-mindepth", "1", "-delete"]
        subprocess.run(clean_work, check=True)

        with open(os.path.join(results, "load-before.txt"), "w") as f:
            f.write(table.load_average())
        # Options per benchmark, and its commands; the downloads go to the work
        # directory, emptied before each run.
        download_options = ["--runs", "1", "--prepare", shlex.join(clean_work)]
        curl = ["curl", "-sS", "-k", "-o", "/dev/null", "-H", "x-auth-token: " + token,
                log_url("big.log")]
        plan = {
            "metadata": [("metadata", ["--warmup", "10", "--runs", "100"],
                          [("/bin/true", ["/bin/true"]),
                           ("corvane-cli", [cli, "SendMetadata"])])],
            # The interpreter's own start-up is the floor no command can go below.
            "command": [("command", ["--warmup", "2", "--runs", "8"],
                         [("python3", floor_command), ("corvane-cli", command),
                          (table.BARE_PYTHON, [PYTHON, "-I", "-S", "-c", "pass"])])],
            "pages": [("pages", ["--warmup", "1", "--runs", "4"],
                       [(table.SMALL_GROUP, in_home(host)),
                        (table.LARGE_GROUP, in_home(large))])],
            "bareroot": [("bareroot", ["--warmup", "2", "--runs", "8"], bare)] if bare else [],
            "download": [("download", download_options,
                          downloads("1g", "big.log") + [("curl", curl)]),
                         ("download256", download_options, downloads("256m", "quarter.log"))],
        }
        # One benchmark after the other, so that the write-back of the downloads
        # does not weigh on the short runs.
        for name in ("metadata", "command", "pages", "bareroot", "download"):
            if name not in only:
                continue
            for r in range(1, rounds + 1):
                print("%s: round %d of %d" % (name, r, rounds), file=sys.stderr)
                for result, options, commands in plan[name]:
                    bench.run(result, r, commands, options)
        if "command" in only:
            # Peak memory apart from the timed runs: /usr/bin/time in front would
            # add its own start to every one of them.
            for _ in range(3):
                subprocess.run(bench.rss("python3-command") + floor_command, env=bench.env,
                               cwd=host.work, stdout=subprocess.DEVNULL, check=True)
                subprocess.run(bench.rss("corvane-cli-command") + command, env=bench.env,
                               cwd=host.work, stdout=subprocess.DEVNULL, check=True)
        subprocess.run(clean_work, check=True)
        with open(os.path.join(results, "load-after.txt"), "w") as f:
            f.write(table.load_average())
        table.main(results)
    finally:
        if proc is not None:
            standin_client.stop(proc)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
