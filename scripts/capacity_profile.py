#!/usr/bin/env python3
"""capacity_profile.py <callgrind.out> [<inline ms> <3 workers ms>] [--steps <inline> <3 workers>]: the
instructions of the capacity scene's frame, from a callgrind profile of an
inline run (--workers 0) with --collect-atstart=no and --toggle-collect for
world_frame_advance alone (the world frame with the jobs it runs), or for
game_render and nglPresent (the render), so only that work is counted; the
jobs a render runs would otherwise count as the world frame's.

From a world frame profile: its instructions a world frame (world_frame_advance,
inclusive, without the run's observers), split by the steps it calls (each
callee's inclusive cost from that call site, summed by callee); the share
run as jobs and the fastest a frame at 3 workers can be: the world thread's
own work and a quarter of the jobs', and again with the jobs that the frame
runs whole (one a frame, which no count of workers shares out) counted
whole; the most 3 workers can gain over 1 by those shares, and the share
of the frame in shared jobs that 1.1x would need; given the inline and
3-worker median times, those floors in ms and the measured frame against
them.

With the world thread's step times of two runs (or halves of one run) too,
inline and at 3 workers (files holding a "step times:" line, as
--frame-times prints them), the steps against their own floors: each
step's inline time at the share of its instructions left on the world
thread with its jobs shared out, the time it measured at 3 workers, and
the steps that lose the most to their floors first.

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
    call_site = {}  # (caller, callee): (file, line) of the first call seen
    line_no = 0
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
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                # A cost line: its first field is the position, absolute or
                # relative to the last one.
                cost = line.split()
                at = cost[0]
                if at == "*":
                    pass
                elif at[0] in "+-":
                    line_no += int(at)
                else:
                    line_no = int(at)
                if pending_calls is not None:
                    ir = int(cost[1]) if len(cost) > 1 else 0
                    calls_by_caller[fn][cfn] += ir
                    call_count[(fn, cfn)] += pending_calls
                    call_site.setdefault((fn, cfn), (fl, line_no))
                    pending_calls = None
    return calls_by_caller, call_count, fn_file, call_site

WORLD = "world_frame_advance(world*, float)"
OBSERVERS = "frame_observers_notify(unsigned int, world*, float)"
PRESENT = "nglPresent()"
RENDER = "game_render(game*)"
# The job queue's call of a job's callback and a batch spread's.
JOB_ENTRY = re.compile(r"\(anonymous namespace\)::(run_callback\(jq_job\*\)|run_spread\(.*\)::\{lambda)")
SPREAD_HELPER = "(anonymous namespace)::spread_helper(jq_job*)"

def main():
    args = sys.argv[1:]
    step_files = None
    if "--steps" in args:
        at = args.index("--steps")
        step_files = args[at + 1:at + 3]
        if len(step_files) != 2:
            print("capacity profile: --steps takes the inline and the 3-worker step times' files")
            return 1
        del args[at:at + 3]
    sys.argv[1:] = args
    calls_by_caller, call_count, fn_file, call_site = parse(sys.argv[1])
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
        world_part(calls_by_caller, call_count, call_site, frame, frames, step_files)
    if renders:
        render_part(calls_by_caller, inclusive, is_device, render, renders)
    return 0

# Jobs that the frame runs whole, one a frame, on the world thread, so no
# count of workers shares them out: the vehicle LOD step runs the traffic
# pool's job and waits for it at once, and the particle frame's lone job is
# left to its wait (particle_wait_jobs_once), as a worker's hand-off costs
# more than the steps between its submission and its wait would hide.
PARTICLE_JOB = "(anonymous namespace)::particle_job(jq_job*)"
WAITED_AT_ONCE = ("traffic_pool_job(jq_job*)", PARTICLE_JOB)
PARTICLE_WAIT = "particle_wait_jobs_once(int, int)"

# The world frame's callees that its step timers time, by step number (a
# step of two callees sums them), and the jobs each one waits for: with
# the workers taking them, a step keeps its own work and a share of its
# jobs' (all of a job run whole).
STEP_OF = {
    "entity_sphere_regions_update(float)": 3,
    "animation_frame_advance(float)": 8,
    "traffic_frame_advance(float)": 15,
    "player_interface_frame_update(generic_interface*, float)": 17,
    "ai_frame_advance(float)": 18,
    "physical_interfaces_frame_advance(float)": 20,
    "physics_world_step(float)": 27,
    "particles_frame_advance(float)": 29,
    "polytube_list_frame_advance(float)": 30,
    "moved_entities_render_update(world*, float)": 40,
    PARTICLE_WAIT: 41,
}
JOBS_OF_STEP = {
    8: ("multi_als_mocomp_job(jq_job*)",),
    18: ("(anonymous namespace)::ai_core_job(jq_job*)",),
    27: ("prop_collisions_jq_callback(jq_job*)", "ragdoll_collisions_jq_callback(jq_job*)"),
    41: (PARTICLE_JOB,),
}

def step_times(paths):
    """The step times' lines of the files (a comma-separated list), each
    step's median over them: {step number: (name, ms a frame)}."""
    seen = collections.defaultdict(list)
    names = {}
    for path in paths.split(","):
        with open(path, errors="replace") as f:
            for line in f:
                if "step times:" in line and "ms a frame:" in line:
                    body = line.split("ms a frame:", 1)[1].split(";")[0]
                    for m in re.finditer(r"(\d+) ([^,]+?) ([0-9.]+)(?:,|$)", body):
                        names[int(m.group(1))] = m.group(2).strip()
                        seen[int(m.group(1))].append(float(m.group(3)))
                    break
    steps = {}
    for number, values in seen.items():
        values.sort()
        n = len(values)
        steps[number] = (names[number], values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2)
    return steps

def step_part(steps_ir, jobs, job_calls, frames, inline_steps, threaded_steps, threads):
    """Each timed step's floor at `threads` threads against its measured time."""
    rows = []
    for number in sorted(set(STEP_OF.values())):
        ir = sum(v for k, v in steps_ir.items() if STEP_OF.get(k) == number)
        if ir <= 0 or number not in inline_steps or number not in threaded_steps:
            continue
        name, inline_ms = inline_steps[number]
        measured = threaded_steps[number][1]
        job_ir = min(ir, sum(jobs.get(j, 0) for j in JOBS_OF_STEP.get(number, ())))
        job_count = sum(job_calls.get(j, 0) for j in JOBS_OF_STEP.get(number, ()))
        whole = all(j in WAITED_AT_ONCE for j in JOBS_OF_STEP.get(number, ()))
        share = 0.0 if whole else job_ir * (1.0 - 1.0 / threads)
        floor_ms = inline_ms * (ir - share) / ir
        rows.append((measured - floor_ms, number, name, ir, job_ir, job_count, inline_ms, floor_ms, measured))
    print(f"steps against their floors at {threads - 1} workers (the inline time at the share of the step's "
          f"instructions left on the world thread with its jobs shared out; a job run whole counts whole), "
          f"most over first:")
    for over, number, name, ir, job_ir, job_count, inline_ms, floor_ms, measured in sorted(rows, reverse=True):
        count = job_count / frames
        jobs_text = (f", {job_ir / frames:,.0f} of them in {count:.0f} job{'' if round(count) == 1 else 's'} a frame"
                     if job_ir else ", no jobs")
        ratio = f"{measured / floor_ms:.2f}x" if floor_ms > 0 else "-"
        print(f"  step {number} {name}: {ir / frames:,.0f} instructions{jobs_text}; inline {inline_ms:.3f} ms, "
              f"floor {floor_ms:.3f} ms, measured {measured:.3f} ms ({ratio}, {over:+.3f} ms)")

def world_part(calls_by_caller, call_count, call_site, frame, frames, step_files=None):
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
    job_calls = collections.Counter()
    for caller, callees in calls_by_caller.items():
        if JOB_ENTRY.match(caller):
            for callee, ir in callees.items():
                if callee != SPREAD_HELPER:
                    jobs[callee] += ir
                    job_calls[callee] += call_count[(caller, callee)]
    job_work = min(sum(jobs.values()), world)
    serial = world - job_work
    bound, _ = floors(world, job_work, 0)
    print(f"jobs: {job_work / frames:,.0f} instructions a world frame ({100.0 * job_work / world:.1f}%) run as jobs, "
          f"{serial / frames:,.0f} on the world thread; with every job shared out, at 3 workers the world frame "
          f"takes at least {100.0 * bound / world:.1f}% of its inline instructions' time (at most {world / bound:.2f}x as fast)")
    for callee, ir in sorted(jobs.items(), key=lambda kv: -kv[1])[:8]:
        print(f"  {ir / frames:>12,.0f}  {100.0 * ir / world:5.1f}%  {callee}  ({job_calls[callee] / frames:.2f} a frame)")
    # The jobs run whole, on the world thread: each adds all of itself to
    # the frame's time at any count of workers.
    waited = sum(jobs[name] for name in WAITED_AT_ONCE)
    _, whole = floors(world, job_work, waited)
    print_whole(lambda x: f"{x / frames:,.0f}", "instructions", waited, whole, world)
    # More workers shorten only the jobs' share: the world thread's own work
    # runs at every count, so the frame at 3 workers can beat the frame at 1
    # by no more than their floors' ratio.
    print_most_gain("", "of the inline instructions", world, job_work, waited)
    if len(sys.argv) >= 4:
        print_floors("", float(sys.argv[2]), float(sys.argv[3]), world, bound, whole)
    if step_files:
        step_part(steps, jobs, job_calls, frames, step_times(step_files[0]), step_times(step_files[1]), 4)

def floors(world, job_work, waited, threads=4):
    """The least the world frame takes at `threads` threads (3 workers and
    the world thread by default), in the units of `world`: the world
    thread's own work and its share of the jobs'; and again with the jobs
    the frame runs whole (`waited`, one a frame on the world thread)
    counted whole."""
    bound = world - job_work + job_work / threads
    return bound, bound + waited * (1.0 - 1.0 / threads)

# The gain of 3 workers over 1 that the paired runs are held to.
GAIN_GOAL = 1.1

def print_most_gain(how, of_what, world, job_work, waited):
    """The most 3 workers can gain over 1 by the jobs' share of `world`
    (the floors at 2 and 4 threads, the jobs run whole counted whole), and
    the share of the frame the shared jobs would need for GAIN_GOAL: more
    workers shorten only the shared jobs, and the world thread's own work
    runs at every count."""
    _, whole = floors(world, job_work, waited)
    _, whole1 = floors(world, job_work, waited, threads=2)
    print(f"3 workers against 1{how}: at most {whole1 / whole:.2f}x as fast, by the floors at 2 and 4 threads "
          f"({100.0 * whole1 / world:.1f}% and {100.0 * whole / world:.1f}% {of_what}); "
          f"the rest of the frame is the world thread's own steps")
    # (1 - s/2) / (1 - 3s/4) = goal for the share s of the frame in shared jobs.
    needed = (GAIN_GOAL - 1.0) / (GAIN_GOAL * 0.75 - 0.5)
    shared = (job_work - waited) / world if world > 0 else 0.0
    print(f"3 workers against 1{how}: {GAIN_GOAL:.1f}x needs at least {100.0 * needed:.1f}% of the frame in jobs "
          f"shared out, every one scaling perfectly; the run shares out {100.0 * shared:.1f}%")

def print_whole(number, unit, waited, whole, world):
    """The jobs run whole, a world frame's as `number` writes it (`unit`
    after it), and the share of `world` they leave at least."""
    print(f"jobs run whole: {number(waited)} {unit} a world frame in jobs the world thread runs whole (the "
          f"traffic pool's, waited for at once, and the particle frame's, in its wait); counting them whole, "
          f"the world frame takes at least {100.0 * whole / world:.1f}% (at most {world / whole:.2f}x as fast)")

def print_floors(how, inline_ms, threaded_ms, world, bound, whole):
    """The floors in ms, as the inline median's time at their shares of
    `world`, and the measured 3-worker median against them."""
    floor_ms = inline_ms * bound / world
    whole_ms = inline_ms * whole / world
    print(f"floor at 3 workers{how}: {floor_ms:.3f} ms with every job shared out, {whole_ms:.3f} ms with the jobs "
          f"run whole counted whole (the inline median {inline_ms:.3f} ms at those shares); measured "
          f"{threaded_ms:.3f} ms, {threaded_ms / floor_ms:.2f}x and {threaded_ms / whole_ms:.2f}x the floors")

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
