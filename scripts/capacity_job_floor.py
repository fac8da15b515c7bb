#!/usr/bin/env python3
"""capacity_job_floor.py <inline run's output> <inline ms> <3 workers ms> [<runs>]:
the floor of the capacity scene's frame at 3 workers from the real time of
an inline run (--workers 0 --job-times), as capacity_profile.py makes it from
instructions: the world thread's own work and a quarter of the jobs', and
again with the jobs the frame runs whole counted whole (the traffic pool's,
waited for at once, and the particle frame's, left to its wait).
Instructions are not time: the jobs' code and the
world thread's run at different rates, so the shares by time give the floor
the instructions only estimate. The shares are the run's; the floors in ms
are the inline median's at those shares, and the 3-worker median is
reported against them; then the most 3 workers can gain over 1 by the
shares of time, and the share 1.1x would need. With the runs' file (a line a run: workers, mean and
median frame in ms, round, and the pinned cores' largest round trip in ns
before and after the run), each round's 3-worker median frame is reported
against the floor at its own round's inline median, beside its round trips:
the threaded frame follows how far from each other the host has put the
cores."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capacity_profile import floors, print_floors, print_most_gain, print_whole  # noqa: E402

WAITED_AT_ONCE = ("vehicle_lod_jqCallback", "particle_frame_advance_jqCallback")

def job_times(line):
    m = re.match(r"job times: (\d+) world frames after \d+, ms a frame in job callbacks on the world thread "
                 r"([0-9.]+) of the world frame's ([0-9.]+) \([0-9.]+%\); by type:(.*)$", line)
    if not m:
        return None
    per_type = {}
    for name, ms in re.findall(r" ([^,]+?) ([0-9]+\.[0-9]{3})(?:,|$)", m.group(4)):
        per_type[name] = float(ms)
    return int(m.group(1)), float(m.group(2)), float(m.group(3)), per_type

def step_times(line):
    """Each numbered step's ms, by number, with its name."""
    m = re.match(r"step times: \d+ world frames after \d+, ms a frame:(.*?)(?:; the other .*)?$", line)
    if not m:
        return None
    steps = {}
    # A step is "N name ms"; names may hold ", " themselves, so each entry
    # is found from its number to its figure.
    for number, name, ms in re.findall(r"(?:^ |, )(\d+) (.+?) ([0-9]+\.[0-9]{3})(?=, \d+ |$)", m.group(1)):
        steps[int(number)] = (name, float(ms))
    return steps

def rounds(path):
    """{round: {workers: (median ms, round trip before, after)}} from the
    runs' file; a round trip that is not a number is None."""
    def number(word):
        try:
            return float(word)
        except ValueError:
            return None
    out = {}
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            if len(words) < 6 or number(words[2]) is None or number(words[3]) is None:
                continue
            out.setdefault(int(number(words[3])), {})[words[0]] = (float(words[2]), number(words[4]), number(words[5]))
    return out

def print_rounds(path, share):
    """Each round's 3-worker median frame against `share` of its own inline
    median, and how many come within 1.5x."""
    within = counted = 0
    for name, runs in sorted(rounds(path).items()):
        if "0" not in runs or "3" not in runs or runs["0"][0] <= 0.0:
            continue
        inline, threaded = runs["0"][0], runs["3"]
        floor_ms = inline * share
        ratio = threaded[0] / floor_ms
        trips = " to ".join("unknown" if ns is None else f"{ns:.0f} ns" for ns in threaded[1:])
        print(f"round {name}: 3 workers {threaded[0]:.3f} ms, {ratio:.2f}x the floor of {floor_ms:.3f} ms at its "
              f"round's inline {inline:.3f} ms (the cores' largest round trip {trips})")
        counted += 1
        within += 1 if ratio <= 1.5 else 0
    if counted:
        print(f"rounds within 1.5x of their floor by time: {within} of {counted}")

def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    jobs = steps = None
    with open(sys.argv[1], errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("job times:"):
                jobs = job_times(line)
            elif line.startswith("step times:"):
                steps = step_times(line)
    if jobs is None or steps is None:
        print("capacity job floor: no job times or step times in the run's output")
        return 1
    frames, job_ms, world_ms, per_type = jobs
    if world_ms <= 0.0:
        print("capacity job floor: no world frame in the run")
        return 1
    inline_ms, threaded_ms = float(sys.argv[2]), float(sys.argv[3])
    serial_ms = world_ms - job_ms
    bound, _ = floors(world_ms, job_ms, 0.0)
    print(f"job times: {frames} world frames inline, {job_ms:.3f} ms a world frame in job callbacks of "
          f"{world_ms:.3f} ({100.0 * job_ms / world_ms:.1f}%), {serial_ms:.3f} on the world thread; with every job "
          f"shared out, at 3 workers the world frame takes at least {100.0 * bound / world_ms:.1f}% of its inline "
          f"time (at most {world_ms / bound:.2f}x as fast)")
    waited = sum(per_type.get(name, 0.0) for name in WAITED_AT_ONCE)
    _, whole = floors(world_ms, job_ms, waited)
    print_whole(lambda x: f"{x:.3f}", "ms", waited, whole, world_ms)
    print_floors(" by time", inline_ms, threaded_ms, world_ms, bound, whole)
    print_most_gain(" by time", "of the inline time", world_ms, job_ms, waited)
    if len(sys.argv) == 5:
        print_rounds(sys.argv[4], whole / world_ms)
    return 0

if __name__ == "__main__":
    sys.exit(main())
