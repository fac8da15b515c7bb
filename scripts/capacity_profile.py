#!/usr/bin/env python3
"""capacity_profile.py <callgrind.out> [<inline ms> <3 workers ms>]: the
instructions of the capacity scene's frame, from a callgrind profile of an
inline run (--workers 0) with --collect-atstart=no and --toggle-collect for
world_frame_advance alone (the world frame with the jobs it runs), or for
game_render and nglPresent (the render), so only that work is counted; the
jobs a render runs would otherwise count as the world frame's.

From a world frame profile: its instructions a world frame (world_frame_advance,
inclusive, without the run's observers), split by the steps it calls (each
callee's inclusive cost from that call site, summed by callee); the share
run as jobs and the fastest a frame at 3 workers can be (the world thread's
own work and a quarter of the jobs'); given the inline and 3-worker median
times, that floor in ms and the measured frame against it.

From a render profile: the render's and present's instructions a rendered
frame with the stand-in device's own share (every call from outside
platform/d3d9 into a function of platform/d3d9, inclusive, so what the
device asks of the C library counts as the device's). The renders include
the boot's (title and front end)."""
import collections
import re
import sys

def parse(path):
    names = {}  # compressed ids of functions and files
    files = {}
    calls_by_caller = collections.defaultdict(lambda: collections.Counter())
    call_count = collections.Counter()
    device_calls = 0
    fn = fl = cfn = cfl = None
    pending_calls = None
    fn_file = {}
    def name_of(table, text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), text)
    events = None
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("fl=") or line.startswith("fi=") or line.startswith("fe="):
                fl = name_of(files, line[3:])
                if line.startswith("fl="):
                    fn_file_base = fl
            elif line.startswith("fn="):
                fn = name_of(names, line[3:])
                fn_file[fn] = fl
            elif line.startswith("cfl=") or line.startswith("cfi="):
                cfl = name_of(files, line[4:])
            elif line.startswith("cfn="):
                cfn = name_of(names, line[4:])
                fn_file.setdefault(cfn, cfl)
            elif line.startswith("calls="):
                pending_calls = int(line[6:].split()[0])
            elif pending_calls is not None and line and (line[0].isdigit() or line[0] in "+-*"):
                cost = line.split()
                ir = int(cost[1]) if len(cost) > 1 else 0
                calls_by_caller[fn][cfn] += ir
                call_count[(fn, cfn)] += pending_calls
                pending_calls = None
    return calls_by_caller, call_count, fn_file

WORLD = "world_frame_advance(world*, float)"
OBSERVERS = "frame_observers_notify(unsigned int, world*, float)"
PRESENT = "nglPresent()"
RENDER = "game_render(game*)"
# The job queue's call of a job's callback and a batch spread's.
JOB_ENTRY = re.compile(r"\(anonymous namespace\)::(run_callback\(jq_job\*\)|run_spread\(.*\)::\{lambda)")
SPREAD_HELPER = "(anonymous namespace)::spread_helper(jq_job*)"

def main():
    calls_by_caller, call_count, fn_file = parse(sys.argv[1])
    def is_device(fn):
        return "platform/d3d9/" in (fn_file.get(fn) or "")
    def inclusive(target):
        total = count = 0
        for caller, callees in calls_by_caller.items():
            if caller == target:
                continue
            if target in callees:
                total += callees[target]
                count += call_count[(caller, target)]
        return total, count
    frame, frames = inclusive(WORLD)
    render, renders = inclusive(RENDER)
    if frames == 0 and renders == 0:
        print("capacity profile: no world frame and no render in the profile")
        return 1
    if frames:
        world_part(calls_by_caller, frame, frames)
    if renders:
        render_part(calls_by_caller, inclusive, is_device, render, renders)
    return 0

def world_part(calls_by_caller, frame, frames):
    steps = calls_by_caller[WORLD]
    # The run's own watchers hang on the frame's observer points: not the game's work.
    watchers = steps.get(OBSERVERS, 0)
    world = frame - watchers
    print(f"world frame: {frames} world frames, {world / frames:,.0f} instructions a world frame inline "
          f"(and {watchers / frames:,.0f} in the run's observers, left out)")
    for callee, ir in sorted(steps.items(), key=lambda kv: -kv[1])[:16]:
        if callee == OBSERVERS:
            continue
        print(f"  {ir / frames:>12,.0f}  {100.0 * ir / world:5.1f}%  {callee}")
    # The frame's jobs: what the job queue's threads and the batches'
    # spreads call back, each callee's inclusive cost from those call sites
    # (the helper that runs a spread's share is a way in, not work). With
    # the workers taking every job, the rest of the world frame stays on the
    # world thread: at 3 workers (4 threads) the frame can be no faster than
    # the world thread's own work plus a quarter of the jobs'.
    jobs = collections.Counter()
    for caller, callees in calls_by_caller.items():
        if JOB_ENTRY.match(caller):
            for callee, ir in callees.items():
                if callee != SPREAD_HELPER:
                    jobs[callee] += ir
    job_work = min(sum(jobs.values()), world)
    serial = world - job_work
    bound = serial + job_work / 4.0
    print(f"jobs: {job_work / frames:,.0f} instructions a world frame ({100.0 * job_work / world:.1f}%) run as jobs, "
          f"{serial / frames:,.0f} on the world thread; at 3 workers the world frame takes at least "
          f"{100.0 * bound / world:.1f}% of its inline instructions' time (at most {world / bound:.2f}x as fast)")
    for callee, ir in sorted(jobs.items(), key=lambda kv: -kv[1])[:8]:
        print(f"  {ir / frames:>12,.0f}  {100.0 * ir / world:5.1f}%  {callee}")
    if len(sys.argv) >= 4:
        # The measured medians (ms): the floor is the inline frame's time at
        # that share, and the threaded frame is reported against it.
        inline_ms, threaded_ms = float(sys.argv[2]), float(sys.argv[3])
        floor_ms = inline_ms * bound / world
        print(f"floor at 3 workers: {floor_ms:.3f} ms (the inline median {inline_ms:.3f} ms at that share); "
              f"measured {threaded_ms:.3f} ms, {threaded_ms / floor_ms:.2f}x the floor")

def render_part(calls_by_caller, inclusive, is_device, render, renders):
    present, presents = inclusive(PRESENT)
    device = 0
    for caller, callees in calls_by_caller.items():
        if is_device(caller):
            continue
        for callee, ir in callees.items():
            if is_device(callee):
                device += ir
    if renders:
        drawn = render + present
        print(f"render and present: {renders} renders, {drawn / renders:,.0f} instructions a rendered frame, of "
              f"which the stand-in device's own work {device / renders:,.0f} ({100.0 * device / max(drawn, 1):.0f}%) "
              f"and the engine's {(drawn - device) / renders:,.0f}")
    return 0

if __name__ == "__main__":
    sys.exit(main())
