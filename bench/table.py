"""The benchmark table from the measurements bench/run.py leaves in a directory.

Each benchmark was run in rounds of hyperfine (`<bench>-<round>.json`); the
runs of one command across all rounds are pooled before the median is taken.
Peak RSS figures are in `rss-<name>.txt`, one value in KiB per run.
"""

import glob
import json
import os
import statistics

GIB = 1 << 30
MIB = 1 << 20
# Labels of the user-list runs in a small and a large resource group.
SMALL_GROUP = "2 instances"
LARGE_GROUP = "10,000 instances"
# Label of the interpreter's bare start-up in the command benchmark.
BARE_PYTHON = "python3 -I -S -c pass"
# Labels of user-list on the machine and in a root holding only the C library.
ON_THE_MACHINE = "on the machine"
IN_A_BARE_ROOT = "in a bare root"


class Runs:
    """Every run of one command: wall times, and CPU time (user+system) per run on average."""

    def __init__(self):
        self.times = []
        self.cpu_total = 0.0

    def add(self, result):
        self.times.extend(result["times"])
        self.cpu_total += (result["user"] + result["system"]) * len(result["times"])

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def cpu(self):
        return self.cpu_total / len(self.times)


def pooled(directory, bench):
    runs = {}
    for path in sorted(glob.glob(os.path.join(directory, "%s-*.json" % bench))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                runs.setdefault(result["command"], Runs()).add(result)
    return runs


def peak_rss(directory, name):
    """The largest peak RSS of the runs of `name`, in KiB."""
    try:
        with open(os.path.join(directory, "rss-%s.txt" % name)) as f:
            return max(int(line) for line in f if line.strip())
    except (OSError, ValueError):
        return None


def load_average():
    """The machine's load average over 1, 5 and 15 minutes."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def read_text(directory, name):
    try:
        with open(os.path.join(directory, name)) as f:
            return f.read().strip()
    except OSError:
        return "?"


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def time_cell(runs):
    return "%s (%s-%s)" % (ms(runs.median), ms(min(runs.times)).split()[0],
                           ms(max(runs.times)))


def rate_cell(runs, size):
    def rate(seconds):
        return size / seconds / MIB
    return "%.0f MiB/s (%.0f-%.0f)" % (rate(runs.median), rate(max(runs.times)),
                                       rate(min(runs.times)))


def verdict(ok):
    return "met" if ok else "MISSED"


def main(directory):
    rows = []
    meta = pooled(directory, "metadata")
    command = pooled(directory, "command")
    download = pooled(directory, "download")
    pages = pooled(directory, "pages")
    bare = pooled(directory, "bareroot")

    def time_row(name, floor_name, floor, ours, limit):
        ratio = ours.median / floor.median
        rows.append((name, floor_name, time_cell(floor), time_cell(ours), "%.2f" % ratio,
                     "%.2f" % (ours.cpu / floor.cpu), "<= %g" % limit, verdict(ratio <= limit)))

    if meta:
        time_row("SendMetadata", "/bin/true", meta["/bin/true"], meta["corvane-cli"], 1.3)
    if command:
        time_row("user-list", "python3 + requests", command["python3"], command["corvane-cli"],
                 0.6)
        if BARE_PYTHON in command:
            # No target: how far the command is from what the design cannot remove.
            floor, ours = command[BARE_PYTHON], command["corvane-cli"]
            rows.append(("user-list", BARE_PYTHON, time_cell(floor), time_cell(ours),
                         "%.2f" % (ours.median / floor.median), "%.2f" % (ours.cpu / floor.cpu),
                         "none", ""))
    if pages:
        # No target: the row shows what a large account costs.
        small, large = pages[SMALL_GROUP], pages[LARGE_GROUP]
        rows.append(("user-list, " + LARGE_GROUP, "user-list, " + SMALL_GROUP,
                     time_cell(small), time_cell(large), "%.2f" % (large.median / small.median),
                     "%.2f" % (large.cpu / small.cpu), "none", ""))
    if bare:
        # No target: the program must not need, nor be faster with, the
        # machine's libraries; a ratio near 1 says so.
        machine, root = bare[ON_THE_MACHINE], bare[IN_A_BARE_ROOT]
        rows.append(("user-list " + IN_A_BARE_ROOT, "user-list " + ON_THE_MACHINE,
                     time_cell(machine), time_cell(root), "%.2f" % (root.median / machine.median),
                     "%.2f" % (root.cpu / machine.cpu), "none", ""))
    if download:
        ours = download["corvane-cli"]
        # Against the server's ceiling, and never below a bare requests loop.
        for floor_name, label, limit in (("curl", "curl to /dev/null", 0.8),
                                         ("python3", "python3 + requests", 1.0)):
            if floor_name not in download:
                continue
            floor = download[floor_name]
            ratio = floor.median / ours.median
            rows.append(("log-get 1 GiB", label, rate_cell(floor, GIB), rate_cell(ours, GIB),
                         "%.2f" % ratio, "%.2f" % (ours.cpu / floor.cpu), ">= %g" % limit,
                         verdict(ratio >= limit)))

    header = ("benchmark", "floor", "floor: median (min-max)", "corvane-cli: median (min-max)",
              "ratio", "CPU ratio", "target", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())

    command_rss, floor_rss = (peak_rss(directory, "corvane-cli-command"),
                              peak_rss(directory, "python3-command"))
    if None not in (command_rss, floor_rss):
        print("peak RSS user-list: corvane-cli %.1f MiB, python3 + requests %.1f MiB"
              % (command_rss / 1024, floor_rss / 1024))
    if download:
        small, big = peak_rss(directory, "corvane-cli-256m"), peak_rss(directory, "corvane-cli-1g")
        floor_small, floor_big = (peak_rss(directory, "python3-256m"),
                                  peak_rss(directory, "python3-1g"))
        if None not in (small, big):
            growth = (big - small) / 1024
            print("peak RSS corvane-cli: %.1f MiB for 256 MiB, %.1f MiB for 1 GiB: %+.1f MiB"
                  " (target within 5 MiB: %s)"
                  % (small / 1024, big / 1024, growth, verdict(abs(growth) <= 5)))
        if None not in (floor_small, floor_big):
            print("peak RSS python3:     %.1f MiB for 256 MiB, %.1f MiB for 1 GiB"
                  % (floor_small / 1024, floor_big / 1024))

    print("\nratio: of the medians (download: throughput, higher is better); CPU ratio:"
          " user+system time per run.")
    spreads = ["%s %s %.0f%%" % (bench, name, 100 * (max(r.times) - min(r.times)) / r.median)
               for bench, runs in (("metadata", meta), ("command", command),
                                   ("pages", pages), ("bareroot", bare), ("download", download))
               for name, r in runs.items()
               if name not in ("corvane-cli", LARGE_GROUP, IN_A_BARE_ROOT)]
    print("noise, (max-min)/median of the floors: " + ", ".join(spreads))
    load = [read_text(directory, "load-%s.txt" % when) for when in ("before", "after")]
    print("load average (1, 5, 15 min) on %d cores: before %s, after %s"
          % (os.cpu_count(), load[0], load[1]))

