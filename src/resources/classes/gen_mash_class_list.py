#!/usr/bin/env python3
"""Turns mash_classes.txt into mash_class_list.inc (the rows of mash_class_table).

Checks the list as it goes: every base is listed, no chain loops, no two
classes share a hash, the registered counts are 692 game classes and 27
effect-library classes, and every recorded size is whole words, no smaller
than its base's recorded size and, for a registered class, within the
8192-byte block the registry builds each class in.

It checks the hash rule itself against values that packs carry, and the
parameter vocabulary that modules exchange through parameter lists (the
stored block of anim/als/als_variable_names.inc, whose hashes the compiler
works out by the same rule): 141 value, 15 vector and 5 identifier names in
that order, none listed twice in any case and no two sharing a hash.
"""
import re
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, '..', '..'))


def string_hash(text):
    h = 0
    for b in text.encode('ascii'):
        if 65 <= b <= 90:
            b += 32
        if b >= 128:
            b -= 256
        h = (h * 33 + b) & 0xFFFFFFFF
    return h


# Hashes that packs carry in objects' first words: the rule must give them.
PINNED_HASHES = (('BasicFlicker', 0xE9CECEE2), ('basicflicker', 0xE9CECEE2), ('light_source', 0xFF8D0588))


def check_hash_rule():
    for text, want in PINNED_HASHES:
        got = string_hash(text)
        if got != want:
            sys.exit(f'string_hash("{text}") gives 0x{got:08x}; packs carry 0x{want:08x}')


PARAMETER_KINDS = (('NUM', 141), ('VEC', 15), ('ID', 5))


def check_parameter_names():
    path = os.path.join(SRC, 'anim', 'als', 'als_variable_names.inc')
    entries = re.findall(r'^ALS_(C?NUM|C?VEC|C?ID)\((\w+)\)', open(path).read(), re.M)
    stored = [e for e in entries if not e[0].startswith('C')]
    at = 0
    for kind, count in PARAMETER_KINDS:
        run = [n for k, n in stored[at:at + count] if k == kind]
        if len(run) != count:
            sys.exit(f'als_variable_names.inc: expected {count} ALS_{kind} names from id {at}')
        at += count
    if len(stored) != at or any(e[0].startswith('C') for e in entries[:at]):
        sys.exit(f'als_variable_names.inc: the stored names are not the {at} that start the list')
    names, hashes = set(), {}
    for kind, name in entries:
        if name.lower() in names:
            sys.exit(f'als_variable_names.inc: {name} is listed twice')
        names.add(name.lower())
        h = string_hash(name)
        if h in hashes:
            sys.exit(f'als_variable_names.inc: {name} and {hashes[h]} share the hash 0x{h:08x}')
        hashes[h] = name
    return at


def output_path(path):
    """Where a generated file goes: in place in the source tree, or, with a
    folder as the first argument, at the same place under that folder (the
    test that compares the committed tables with their lists writes there)."""
    path = os.path.normpath(path)
    if len(sys.argv) < 2:
        return path
    out = os.path.join(sys.argv[1], os.path.relpath(path, SRC))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    return out


def main():
    check_hash_rule()
    parameters = check_parameter_names()
    rows = []
    for n, line in enumerate(open(os.path.join(HERE, 'mash_classes.txt')), 1):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        parts = line.split()
        if len(parts) not in (4, 5):
            sys.exit(f'mash_classes.txt:{n}: expected kind name base size [hashed text]')
        kind, name, base, size = parts[:4]
        text = parts[4] if len(parts) == 5 else name
        rows.append((kind, name, base, int(size), text))
    by_name = {r[1]: r for r in rows}
    if len(by_name) != len(rows):
        sys.exit('a class is listed twice')
    hashes = {}
    for kind, name, base, size, text in rows:
        if base != '-' and base not in by_name:
            sys.exit(f'{name}: base {base} is not listed')
        h = string_hash(text)
        if h in hashes:
            sys.exit(f'{name} and {hashes[h]} share the hash 0x{h:08x}')
        hashes[h] = name
        seen, c = set(), name
        while c != 'mash_virtual_base':
            if c in seen:
                sys.exit(f'{name}: base chain loops')
            seen.add(c)
            c = by_name[c][2]
        if size:
            if size % 4:
                sys.exit(f'{name}: size {size} is not a whole number of words')
            if kind in 'RE' and size > 8192:
                sys.exit(f'{name}: size {size} does not fit the 8192-byte registration block')
            base_size = by_name[base][3] if base != '-' else 0
            if base_size > size:
                sys.exit(f'{name}: size {size} is smaller than its base {base} ({base_size})')
    game = sum(1 for r in rows if r[0] == 'R')
    effect = sum(1 for r in rows if r[0] == 'E')
    if game != 692 or effect != 27:
        sys.exit(f'expected 692 game and 27 effect classes, found {game} and {effect}')
    lib = {'R': 0, 'A': 0, 'E': 1, 'a': 1}
    out = ['// Generated by gen_mash_class_list.py from mash_classes.txt; edit the list, not this file.',
           '// name, hashed text, hash, direct base hash, size, library, registered']
    for kind, name, base, size, text in rows:
        bh = string_hash(base) if base != '-' else 0
        if base != '-':
            bh = string_hash(by_name[base][4])
        reg = 1 if kind in 'RE' else 0
        out.append(f'{{"{name}", "{text}", 0x{string_hash(text):08X}u, 0x{bh:08X}u, {size}u, {lib[kind]}, {reg}}},')
    target = output_path(os.path.join(HERE, 'mash_class_list.inc'))
    text = '\n'.join(out) + '\n'
    # An unchanged list is left alone, so the build does not recompile
    # everything that includes it.
    old = open(target).read() if os.path.exists(target) else None
    if text != old:
        with open(target, 'w') as f:
            f.write(text)
    print(f'{len(rows)} classes ({game} game, {effect} effect-library registered); {parameters} parameter names')


if __name__ == '__main__':
    main()
