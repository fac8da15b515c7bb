#!/usr/bin/env python3
"""The sample outputs in the README and docs/ are real runs: each indented
block after a "<!-- sample: RUN -->" line is checked line by line against
the output of RUN, played here on freshly written demo data.

  doc_samples_check.py --game <ruvade> --demo <ruvade_demo_data> --work <folder> [--update] <doc.md>...

A sample line must equal a line of the run's output, except that "..." stands
for any text (a line of only "..." for any lines). A block holding the
tour's separator line matches the lines before it against the tour and those
after against its Continue. With --update a line that does not match is
replaced by the run's line that begins as it does (up to its first digit),
so a sample is regenerated from the run rather than by hand."""

import argparse
import os
import re
import shutil
import subprocess
import sys

CONTINUE_SEPARATOR = "--- the Continue: a second run loads the tour's autosave"
WALK = "50:50,250:50,250:250"


def run_game(game, folder, words, user):
    env = dict(os.environ, XDG_DATA_HOME=user)
    done = subprocess.run([game, "--data", folder, "--workers", "0"] + words, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=600, text=True)
    if done.returncode != 0:
        sys.exit(f"the run {' '.join(words)} ended with exit code {done.returncode}")
    return done.stdout.splitlines()


def demo_folder(demo, work, name, words, pad_script):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([demo, folder] + words, check=True, stdout=subprocess.DEVNULL)
    if pad_script:
        shutil.copyfile(os.path.join(folder, pad_script), os.path.join(folder, "pad_script.txt"))
    return folder


# Each run as the docs give it: scripts/run.sh's tour and its Continue, and
# the walk across the city.
def play(name, game, demo, work):
    user = os.path.join(work, name + "-user")
    shutil.rmtree(user, ignore_errors=True)
    if name == "tour":
        folder = demo_folder(demo, work, name, ["--fight"], "pad_script_tour.txt")
        first = run_game(game, folder, ["--frames", "6200", "--walk", "50:50,150:50,79:80", "--walk-after", "11"],
                         user)
        second = run_game(game, folder, ["--frames", "900", "--continue"], user)
        return {"tour": first, "tour-continue": second}
    match = re.fullmatch(r"walk(\d+)", name)
    if match:
        folder = demo_folder(demo, work, name, [], None)
        return {name: run_game(game, folder, ["--frames", match.group(1), "--place-walk", WALK], user)}
    sys.exit(f"no run is named {name}")


def matches(sample, line):
    if "..." not in sample:
        return sample == line
    parts = sample.split("...")
    pattern = ".*".join(re.escape(p) for p in parts)
    return re.fullmatch(pattern, line) is not None


def key_of(sample):
    found = re.search(r"\d", sample)
    key = sample[: found.start()] if found else sample
    return key.split("...")[0]


def blocks(lines):
    """(run, first line index, last line index + 1, indent) of each sample."""
    i = 0
    while i < len(lines):
        marker = re.fullmatch(r"\s*<!-- sample: ([\w-]+) -->\s*", lines[i])
        i += 1
        if not marker:
            continue
        while i < len(lines) and lines[i].strip() == "":
            i += 1
        start = i
        indent = len(lines[i]) - len(lines[i].lstrip(" ")) if i < len(lines) else 0
        while i < len(lines) and (lines[i].startswith(" " * indent) and lines[i].strip() != ""):
            i += 1
        yield marker.group(1), start, i, indent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    outputs = {}
    faults = []
    samples = 0
    for doc in args.docs:
        with open(doc) as f:
            lines = f.read().split("\n")
        changed = False
        for run, start, end, indent in blocks(lines):
            samples += 1
            base = run.split("-")[0]
            if run not in outputs:
                outputs.update(play(base, args.game, args.demo, args.work))
            current = run
            for n in range(start, end):
                sample = lines[n][indent:]
                if sample == CONTINUE_SEPARATOR:
                    current = "tour-continue"
                    continue
                if sample.strip() == "...":
                    continue
                output = outputs[current]
                if any(matches(sample, line) for line in output):
                    continue
                candidates = [line for line in output if line.startswith(key_of(sample))]
                if args.update and len(candidates) == 1:
                    lines[n] = " " * indent + candidates[0]
                    changed = True
                    continue
                faults.append(f"{doc}:{n + 1}: no line of the {current} run is\n    {sample}\n  the run has\n    "
                              + ("\n    ".join(candidates) if candidates else "(no line that begins so)"))
        if changed:
            with open(doc, "w") as f:
                f.write("\n".join(lines))
    if samples == 0:
        sys.exit("no sample found in " + " ".join(args.docs))
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
