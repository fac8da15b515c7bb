#!/usr/bin/env python3
"""test_groups.py <build-dir> [--size N] [--jobs N] [test-target ...]
test_groups.py --check <build-dir>

Writes cmake/test_groups/<test-target>.txt: the test files of each test
program, in the build's order, gathered into groups of at most N (8) that
compile as one file (each group a line). A file joins the group before it
only when the group with it still compiles, without a warning (files that
define the same helper, or whose names would clash or become ambiguous,
or whose types would read as a header's, stay apart), when
neither defines a free function of a name the other defines or calls, and
when no file before it in the group has a using-directive or a macro of
its own. Run it on a build folder configured with -DRUVADE_TEST_GROUPS=OFF
(every test file has its own compile command and object there: build it
first) after adding or renaming test files; a file that no group names
compiles alone, so a new test never needs it.

With --check, reads a build's group objects and fails when two files of
one group define a free function of one name.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEGMENT = 48  # files grouped independently of the segments beside them


def test_commands(build):
    """{test-target: [(source, argv, folder)]} from the build's compile commands."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    targets = {}
    for e in entries:
        src = e["file"]
        if not src.endswith("_test.cpp"):
            continue
        argv = shlex.split(e["command"])
        out = argv[argv.index("-o") + 1]
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m:
            continue
        targets.setdefault(m.group(1), []).append((os.path.realpath(src), argv, e["directory"]))
    for files in targets.values():
        files.sort(key=lambda t: t[0])
    return targets


def syntax_argv(argv, unity):
    """The member's compile command, checking the group's file instead."""
    out, skip = [], 0
    for i, a in enumerate(argv):
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MF", "-MT"):
            skip = 1
            continue
        if a in ("-MD", "-c") or a == argv[-1]:
            continue
        out.append(a)
    return [a for a in out if a != "ccache" and not a.endswith("/ccache")] + ["-fsyntax-only", unity]


# Words a symbol's parse can end on that are no function's name.
KEYWORDS = {"decltype", "const", "void", "volatile", "auto", "bool", "int", "unsigned", "char", "float", "double"}


def free_function(name):
    """The name of a free function (of the file's anonymous namespace or
    the global one) from a demangled symbol, or None for anything else."""
    if "[clone" in name:
        return None  # a part the optimiser split off; its whole is listed too
    s = name.replace("(anonymous namespace)", "@anon")
    at = s.find("operator")
    if at >= 0 and (at == 0 or s[at - 1] in " :"):
        # "operator<<(...)": the operator's characters run to its "(".
        qualifier = s[:at].split(" ")[-1]
        rest = s[at + len("operator"):]
        op = "()" if rest.startswith("()") else rest.split("(")[0].strip()
        base = qualifier + "operator" + op
    else:
        depth, end = 0, len(s)
        for i, c in enumerate(s):
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif c == "(" and depth == 0:
                end = i
                break
        # What a function holds (its lambdas, its local classes) follows
        # its parameters: "f()::{lambda()#1}::_FUN()" is no free function.
        depth = 0
        for i in range(end, len(s)):
            depth += {"(": 1, ")": -1}.get(s[i], 0)
            if depth == 0:
                if s.startswith("::", i + 1):
                    return None
                break
        depth, plain = 0, []
        for c in s[:end]:
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif depth == 0:
                plain.append(c)
        # A template's instance names its return type first.
        words = "".join(plain).split()
        base = words[-1] if words else ""
    if base.startswith("@anon::"):
        base = base[len("@anon::"):]
    # Members and qualified names, and what the compiler makes for each
    # file (its static initialisers), which never clash.
    if not base or "::" in base or "@anon" in base or base.startswith("_") or base in KEYWORDS:
        return None
    return base


def function_names(obj, src):
    """The free functions a test file's object defines itself (strong or
    local, not the weak copies of a header's inline functions) and those it
    calls elsewhere, by name. A file that defines a function stays apart from
    one that defines or calls a function of that name, whatever its
    parameters: together, the overloads could change which one a call
    picks."""
    names, used = set(), set()
    for kind, base, _, where in free_functions(obj, ["-l"], ("t", "T", "U", "W", "w")):
        # Only what the file itself defines counts as its own: a header's
        # static or inline function is the same one in every file.
        # (By the path from the source root: an object the compiler cache
        # made in another clone names that clone's files.)
        if kind != "U" and where.rpartition(":")[0].endswith("/" + os.path.relpath(src, ROOT)):
            names.add(base)
        elif kind in ("U", "W", "w"):
            used.add(base)
    return names, used


def free_functions(obj, extra, kinds):
    """(kind, name, symbol, file:line) of each free function among the
    object's symbols of those kinds (nm's letters; the line only with -l)."""
    r = subprocess.run(["nm", "-C"] + extra + [obj], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        line, _, where = line.partition("\t")
        parts = line.strip().split(" ", 2)
        if len(parts) == 2 and parts[0] == "U":
            parts = ["", "U", parts[1]]
        if len(parts) == 3 and parts[1] in kinds:
            base = free_function(parts[2])
            if base:
                yield parts[1], base, parts[2], where


LEAKS = re.compile(r"^(using namespace |#\s*define )", re.M)


def leaks(src):
    """A file whose using-directives or macros reach the files after it in
    a group ends its group."""
    with open(src) as f:
        return bool(LEAKS.search(f.read()))


def flags(argv):
    return tuple(syntax_argv(argv, "")[:-2])


def compiles(group, scratch):
    path = os.path.join(scratch, "group.cpp")
    with open(path, "w") as f:
        for src, _, _ in group:
            f.write('#include "%s"\n' % src)
    _, argv, cwd = group[0]
    # Without a warning: each file compiles alone without one, so a warning
    # here is the group's own (a file's types included into another file
    # read as a header's), and the test command's build would stop on it.
    command = syntax_argv(argv, path)
    command.insert(-2, "-Werror")
    r = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def object_of(argv, cwd):
    return os.path.join(cwd, argv[argv.index("-o") + 1])


def group_segment(files, size, common):
    groups, current, names, used, ended = [], [], set(), set(), False

    def close():
        if len(current) > 1:
            groups.append(list(current))

    with tempfile.TemporaryDirectory() as scratch:
        for f in files:
            if flags(f[1]) != common:
                # Flags of its own (a define, an include folder): a group
                # file is compiled with the program's common flags only.
                close()
                current, names, used, ended = [], set(), set(), False
                continue
            own, calls = function_names(object_of(f[1], f[2]), f[0])
            if (current and not ended and len(current) < size and not (own & (names | used))
                    and not (names & calls) and compiles(current + [f], scratch)):
                current.append(f)
            else:
                close()
                current, names, used = [f], set(), set()
            names |= own
            used |= calls
            ended = leaks(f[0])
    close()
    return [[os.path.relpath(src, ROOT) for src, _, _ in g] for g in groups]


def clashes(obj):
    """The free functions of one name that two files of a group object
    define, as (name, files)."""
    # A file's own functions are local or strong; the weak ones are mostly a
    # header's templates, the same in every file.
    own = ("t", "T")
    # Line lookups are slow: only names with more than one symbol need them.
    symbols = {}
    for _, base, symbol, _ in free_functions(obj, ["--defined-only"], own):
        symbols.setdefault(base, set()).add(symbol)
    if not any(len(v) > 1 for v in symbols.values()):
        return []
    files = {}
    for _, base, _, where in free_functions(obj, ["--defined-only", "-l"], own):
        src = where.rpartition(":")[0]
        if len(symbols.get(base, ())) > 1 and src.endswith("_test.cpp"):
            files.setdefault(base, set()).add(os.path.normpath(src))
    return [(base, srcs) for base, srcs in sorted(files.items()) if len(srcs) > 1]


def check(build):
    """Fails when two files of one group define a free function of one name
    (an edit since the groups were written): together they overload it."""
    objects = []
    for dirpath, _, files in os.walk(build):
        if "test_groups" in dirpath:
            objects += [os.path.join(dirpath, n) for n in files if n.endswith(".cpp.o")]
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for obj, found in zip(objects, pool.map(clashes, objects)):
            for base, srcs in found:
                bad += 1
                print("%s: %s is defined in %s" % (os.path.relpath(obj, build), base, " and ".join(sorted(srcs))))
    if bad:
        print("rename one of each pair, or run scripts/test_groups.py on a build configured with "
              "-DRUVADE_TEST_GROUPS=OFF to write the groups again")
    return 1 if bad else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("targets", nargs="*")
    ap.add_argument("--size", type=int, default=8)
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--check", action="store_true", help="check a build's group files instead of writing groups")
    args = ap.parse_intermixed_args()
    if args.check:
        return check(args.build)
    targets = test_commands(args.build)
    names = args.targets or sorted(t for t, files in targets.items() if len(files) > 1)
    work = []
    for t in names:
        files = targets[t]
        counts = {}
        for f in files:
            counts[flags(f[1])] = counts.get(flags(f[1]), 0) + 1
        common = max(counts, key=counts.get)
        for i in range(0, len(files), SEGMENT):
            work.append((t, i, files[i:i + SEGMENT], common))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(group_segment, seg, args.size, common): (t, i) for t, i, seg, common in work}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()
    os.makedirs(os.path.join(ROOT, "cmake", "test_groups"), exist_ok=True)
    for t in names:
        groups = [g for (tt, i) in sorted(k for k in results if k[0] == t) for g in results[(tt, i)]]
        path = os.path.join(ROOT, "cmake", "test_groups", t + ".txt")
        if not groups:
            if os.path.exists(path):
                os.remove(path)
            continue
        grouped = sum(len(g) for g in groups)
        with open(path, "w") as f:
            f.write("# Test files of %s that compile as one file, a group a line; written by\n" % t)
            f.write("# scripts/test_groups.py. A file named by no group compiles alone.\n")
            for g in groups:
                f.write(" ".join(g) + "\n")
        print("%s: %d of %d files in %d groups" % (t, grouped, len(targets[t]), len(groups)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
