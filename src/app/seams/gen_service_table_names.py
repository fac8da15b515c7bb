#!/usr/bin/env python3
"""Writes service_tables_<library>.cpp: every service table of the tree (each
`extern service_table<X> name;` of a header under src/ or platform/, and each
`static service_table<X> name;` member of a class), with the library whose
header declares it and the names of struct X's members in order.

The app describes every table from these rows at start-up, so the open-seam
report can name each member nobody installed. A test checks each row's
member count against its struct's size; this script checks that every table
it finds has its struct and that struct has members, and lists the
libraries in service_table_libraries.inc.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, '..', '..'))
ROOT = os.path.normpath(os.path.join(SRC, '..'))
TREES = ('src', 'platform')


def output_path(path):
    """In place in the source tree, or, with a folder as the first argument,
    at the same place under that folder (the check of the committed file)."""
    path = os.path.normpath(path)
    if len(sys.argv) < 2:
        return path
    out = os.path.join(sys.argv[1], os.path.relpath(path, SRC))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    return out


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def headers():
    for tree in TREES:
        for folder, dirs, files in os.walk(os.path.join(ROOT, tree)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith('.h'):
                    yield os.path.join(folder, name)


def body_at(text, brace):
    """The text between the brace at `brace` and its match."""
    depth = 0
    for i in range(brace, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return text[brace + 1:i]
    sys.exit('unbalanced braces')


def top_level(body):
    """The body's declarations at its own depth, split at ';'."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(body):
        if c in '({[':
            depth += 1
        elif c in ')}]':
            depth -= 1
        elif c == ';' and depth == 0:
            parts.append(body[start:i])
            start = i + 1
    return parts


def split_declarators(declaration):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(declaration):
        if c in '(<[{':
            depth += 1
        elif c in ')>]}':
            depth -= 1
        elif c == ',' and depth == 0:
            parts.append(declaration[start:i])
            start = i + 1
    parts.append(declaration[start:])
    return parts


def members_of(body, where):
    names = []
    for declaration in top_level(body):
        declaration = ' '.join(declaration.split())
        if not declaration or re.match(r'(using|typedef|static|friend|template)\b', declaration):
            continue
        declaration = re.sub(r'^(public|private|protected)\s*:\s*', '', declaration)
        declaration = re.sub(r'\s*=[^,]*$', '', declaration)
        pointer = re.match(r'.*?\(\s*\*\s*(\w+)\s*\)\s*\(', declaration)
        if pointer:
            names.append(pointer.group(1))
            continue
        for i, part in enumerate(split_declarators(declaration)):
            part = re.sub(r'\s*=.*$', '', part)
            # A services struct holds pointers only, so the declarator's
            # last word names it, whatever the pointer's type is spelt as.
            named = re.search(r'(\w+)\s*$', part) if i or ' ' in part.strip() or '*' in part else None
            if not named:
                sys.exit(f'{where}: cannot read the member in "{declaration}"')
            names.append(named.group(1))
    return names


def scope_at(text, position):
    """The namespaces and classes enclosing `position`, as a qualifier."""
    stack, pending = [], None
    for m in re.finditer(r'\bnamespace\s+([\w:]+)\s*\{|\b(?:class|struct)\s+(\w+)[^;{()]*\{|[{}]', text[:position]):
        token = m.group(0)
        if token == '}':
            if stack:
                stack.pop()
        elif token == '{':
            stack.append(None)
        else:
            stack.append(m.group(1) or m.group(2))
    return ''.join(name + '::' for name in stack if name)


def write(path, lines):
    """Writes a generated file; an unchanged one is left alone, so the build
    does not recompile it."""
    target = output_path(path)
    text = '\n'.join(lines) + '\n'
    old = open(target).read() if os.path.exists(target) else None
    if text != old:
        with open(target, 'w') as f:
            f.write(text)
    return 1


def main():
    texts = {}
    for path in headers():
        texts[path] = strip_comments(open(path, encoding='utf-8').read())
    struct_at = {}
    for path, text in texts.items():
        for m in re.finditer(r'\bstruct\s+(\w+)\s*(?:final\s*)?\{', text):
            struct_at.setdefault(m.group(1), []).append((path, m.start(), m.end() - 1))

    rows = []
    for path, text in texts.items():
        rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
        if rel == 'src/core/base/service_table.h':
            continue
        for m in re.finditer(r'\b(extern|static)\s+service_table<\s*([\w:]+)\s*>\s+(\w+)\s*;', text):
            kind, struct, table = m.groups()
            scope = scope_at(text, m.start())
            if kind == 'static' and not scope:
                sys.exit(f'{rel}: static table {table} outside a class')
            bare = struct.split('::')[-1]
            found = [s for s in struct_at.get(bare, []) if s[0] == path and s[1] < m.start()]
            found = found[-1:] if found else struct_at.get(bare, [])
            if len(found) != 1:
                sys.exit(f'{rel}: {len(found)} definitions of struct {bare} for table {table}')
            spath, _, brace = found[0]
            members = members_of(body_at(texts[spath], brace), f'{rel}: struct {bare}')
            if not members:
                sys.exit(f'{rel}: struct {bare} of table {table} has no members')
            # src/ and platform/ are both include roots.
            include = rel.split('/', 1)[1]
            library = rel.split('/')[1]
            rows.append((library, include, scope + table, members))
    rows.sort(key=lambda r: (r[0], r[2]))
    names = [r[2] for r in rows]
    if len(set(names)) != len(names):
        sys.exit('two tables share a name')

    # One file a library: headers of different areas may not be included
    # together (each area is compiled apart from its peers).
    written = 0
    libraries = sorted({r[0] for r in rows})
    for library in libraries:
        mine = [r for r in rows if r[0] == library]
        out = [f'// Generated by gen_service_table_names.py from the headers of {library}; run it, do not edit.',
               '#include "app/seams/service_table_registry.h"', '']
        out += [f'#include "{include}"' for include in sorted({r[1] for r in mine})]
        out += ['', 'namespace {', '']
        for i, (_, _, table, members) in enumerate(mine):
            listed = ', '.join(f'"{n}"' for n in members)
            out.append(f'constexpr const char* members_{i}[] = {{{listed}}};')
        out += ['', 'constexpr service_table_row rows[] = {']
        for i, (_, _, table, members) in enumerate(mine):
            out.append(f'    {{"{library}", "{table}", &{table}, members_{i}, {len(members)}}},')
        out += ['};', '', '}  // namespace', '',
                f'extern const std::span<const service_table_row> service_table_rows_{library};',
                f'constinit const std::span<const service_table_row> service_table_rows_{library}{{rows}};']
        written += write(os.path.join(HERE, f'service_tables_{library}.cpp'), out)
    out = ['// Generated by gen_service_table_names.py: the libraries with service tables.',
           '// Included by service_table_registry.cpp, which defines SERVICE_TABLE_LIBRARY.']
    out += [f'SERVICE_TABLE_LIBRARY({library})' for library in libraries]
    written += write(os.path.join(HERE, 'service_table_libraries.inc'), out)
    print(f'{len(rows)} service tables, {sum(len(r[3]) for r in rows)} members')


if __name__ == '__main__':
    main()
