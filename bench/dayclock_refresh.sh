#!/usr/bin/env bash
# Processor time of "dayclock /R" redrawing its line in a pseudo-terminal for 10 seconds (as the
# scheduler counts it, where the kernel keeps scheduler statistics), as a share of one core.
# Target: at most 1 %.
set -euo pipefail
build=${1:-build}
dayclock=$(realpath -e "$build/dayclock")
seconds=${2:-10}
python3 - "$dayclock" "$seconds" <<'PYTHON'
import os, pty, select, sys, time

program, seconds = sys.argv[1], float(sys.argv[2])
pid, master = pty.fork()
if pid == 0:
    os.execv(program, [program, "/R"])

def cpu_seconds():
    # The scheduler's own count of the time run, in nanoseconds; the user and system times of
    # /proc/PID/stat are charged a whole clock tick at a time, too coarse for a hundredth of that.
    try:
        return int(open(f"/proc/{pid}/schedstat").read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

received = 0
def drain(until):
    global received
    while (left := until - time.monotonic()) > 0:
        if select.select([master], [], [], left)[0]:
            try:
                received += len(os.read(master, 65536))
            except OSError:
                return

drain(time.monotonic() + 0.2)  # start-up is not part of the measure
start_cpu, start = cpu_seconds(), time.monotonic()
drain(start + seconds)
used, elapsed = cpu_seconds() - start_cpu, time.monotonic() - start
os.write(master, b"q")
drain(time.monotonic() + 0.5)
_, status = os.waitpid(pid, 0)
print(f"dayclock /R: {used:.4f} s of processor time in {elapsed:.2f} s = {100 * used / elapsed:.2f} % of one core; "
      f"{received} bytes to the terminal; exit status {os.waitstatus_to_exitcode(status)}")
share = 100 * used / elapsed
met = os.waitstatus_to_exitcode(status) == 0 and share <= 1
print(f"RESULT|dayclock /R in a terminal|-|{share:.2f} % of a core|at most 1 %|{'met' if met else 'NOT met'}")
PYTHON
