#!/usr/bin/env bash
# apply.sh <repo>: moves the files of moves.txt (beside this script) with git mv
# and rewrites every mention of a moved path: quoted includes (roots src,
# platform, tools), CMake and cmake files, scripts, generators, READMEs and
# the peer folders given to ruvade_peer_folders. Files the plan does not name
# stay where they are. Running it again changes nothing.
set -euo pipefail
repo=${1:?usage: apply.sh <repo>}
plan=${MOVES:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/moves.txt}
cd "$repo"
git rev-parse --show-toplevel >/dev/null

missing=0 moved=0 done_before=0 kept=0
declare -a applied=()
while read -r old new rest; do
  [[ -z "${old:-}" || "$old" == \#* ]] && continue
  if [[ -e "$old" ]]; then
    if [[ -e "$new" ]]; then
      # A file of the same name is already in the new folder: this one keeps its folder.
      echo "kept (name taken in $(dirname "$new")): $old"
      kept=$((kept + 1))
      continue
    fi
    if ! git ls-files --error-unmatch "$old" >/dev/null 2>&1; then
      echo "kept (not tracked by git): $old"
      kept=$((kept + 1))
      continue
    fi
    mkdir -p "$(dirname "$new")"
    git mv "$old" "$new"
    moved=$((moved + 1))
    applied+=("$old $new")
  elif [[ -e "$new" ]]; then
    done_before=$((done_before + 1))
    applied+=("$old $new")
  else
    echo "missing (no longer in the tree): $old"
    missing=$((missing + 1))
  fi
done < "$plan"
echo "apply.sh: moved $moved, already moved $done_before, kept $kept, missing $missing"

# The mentions: every old path whose file now lives at the new one.
applied_list=$(mktemp)
printf '%s\n' "${applied[@]}" > "$applied_list"
python3 - "$applied_list" <<'PY'
import os, re, subprocess, sys
pairs = [l.split() for l in open(sys.argv[1]) if l.strip()]
roots = ['src/', 'platform/', 'tools/']

def rel(p):
    for r in roots:
        if p.startswith(r): return r, p[len(r):]
    return '', p

# File paths, relative to their include root: "ai/framework/x.h" -> "ai/framework/x.h".
files = {}
for old, new in pairs:
    ro, o = rel(old); rn, n = rel(new)
    if ro == rn and ro: files[o] = n
    else: files[old] = new
# Folders whose every file has gone: mentions of the folder itself follow its
# files (to the deepest folder they all went under).
folders = {}
by_dir = {}
for old, new in pairs:
    by_dir.setdefault(os.path.dirname(old), []).append(os.path.dirname(new))
def has_files(d):
    return any(files_ for _, _, files_ in os.walk(d))
# git mv leaves the emptied folders behind: they go, deepest first.
for d in sorted(by_dir, key=lambda x: x.count('/'), reverse=True):
    for root, dirs, fs in sorted(os.walk(d), key=lambda w: w[0].count('/'), reverse=True) if os.path.isdir(d) else []:
        if not has_files(root): os.rmdir(root)
for d, news in by_dir.items():
    if os.path.isdir(d): continue
    common = os.path.commonpath(news)
    ro, o = rel(d); rn, n = rel(common)
    if ro and ro == rn and o != n: folders[o] = n

def alternation(keys):
    return '|'.join(re.escape(k) for k in sorted(keys, key=len, reverse=True))

prefix = r'(?<![\w.\-/])((?:\$\{[A-Za-z_]+\}/)?(?:src/|platform/|tools/)?)'
file_rx = re.compile(prefix + '(' + alternation(files) + r')(?![\w.\-])') if files else None
folder_rx = re.compile(prefix + '(' + alternation(folders) + r')(?=/|[^\w.\-/]|$)') if folders else None

listed = subprocess.run(['git', 'ls-files', '-z'], capture_output=True, check=True).stdout.split(b'\0')
def wanted(p):
    if not p: return False
    if p.startswith(('src/', 'platform/', 'tools/', 'bench/', 'fuzz/', 'cmake/', 'scripts/', 'docs/')): return True
    return p in ('CMakeLists.txt', 'README.md') or p.endswith(('CMakeLists.txt', '.cmake'))
changed = 0
for b in listed:
    p = b.decode()
    if not wanted(p) or not os.path.isfile(p): continue
    data = open(p, 'rb').read()
    if b'\0' in data: continue
    try: text = data.decode('utf-8')
    except UnicodeDecodeError: continue
    out = text
    if file_rx: out = file_rx.sub(lambda m: m.group(1) + files[m.group(2)], out)
    if folder_rx: out = folder_rx.sub(lambda m: m.group(1) + folders[m.group(2)], out)
    if out != text:
        open(p, 'w', encoding='utf-8', newline='').write(out)
        changed += 1

# The peer folders, named relative to their library's folder.
cm = 'src/CMakeLists.txt'
if os.path.isfile(cm):
    text = open(cm).read()
    libdir = dict(re.findall(r'ruvade_library\((\w+)\s+\$\{S\}/([\w/]+)', text))
    def fix(m):
        words = m.group(2).split()
        target, rest = words[0], words[2:]
        base = libdir.get(target)
        if base is None: return m.group(0)
        fixed = []
        for f in rest:
            full = f'{base}/{f}'
            for o in sorted(folders, key=len, reverse=True):
                if full == o or full.startswith(o + '/'):
                    full = folders[o] + full[len(o):]
                    break
            fixed.append(os.path.relpath(full, base) if full.startswith(base + '/') else f)
        return m.group(1) + ' '.join(words[:2] + fixed) + ')'
    new = re.sub(r'(ruvade_peer_folders\()([^)]*)\)', fix, text)
    if new != text:
        open(cm, 'w').write(new); changed += 1
print(f'apply.sh: rewrote the mentions in {changed} files')
PY
rm -f "$applied_list"

# What is still crowded, for whoever comes next.
echo "apply.sh: folders still holding more than 20 sources (.cpp/.h, tests aside) directly:"
find src platform tools -type d | sort | while read -r d; do
  n=$(find "$d" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' | wc -l)
  if (( n > 20 )); then echo "  $n $d"; fi
done
