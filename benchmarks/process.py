"""What the benchmarks read of a running process from /proc, and how they sum up
what they measured. Standard library only."""
import os
import statistics
import time


def median_min_max(values):
    """(median, min, max) of the values."""
    return statistics.median(values), min(values), max(values)


def spread(values):
    """(median, min, max) of times in seconds, in milliseconds."""
    return median_min_max([v * 1000 for v in values])


def status_field(pid, field):
    """A field of /proc/PID/status in KiB, or 0 if the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def cpu_time(pid):
    """Seconds the process's threads have run on a CPU so far (steadier than wall time on a busy machine)."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return total / 1e9


def wait_quiet(pid, quiet, share, deadline, alive=lambda: True):
    """Waits until the process has used less than `share` of a CPU for `quiet`
    seconds; True once it has, False when `deadline` seconds pass first or
    alive() turns false."""
    end = time.monotonic() + deadline
    before = cpu_time(pid)
    while time.monotonic() < end and alive():
        time.sleep(quiet)
        now = cpu_time(pid)
        if now - before < quiet * share:
            return True
        before = now
    return False
