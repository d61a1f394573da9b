"""The product's include graph from its #include "..." lines: prints the edges from the files
in the given folders or of the given names (from all files when none is given) and every
include circle, and exits 1 when there is one.

    python3 tools/include_graph.py [render/picture ...]
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PRODUCT = ('app', 'render', 'voice', 'settings', 'common', 'resources')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def graph():
    """Each product file (a path from the root) and the product files it includes."""
    files = sorted(path for folder in PRODUCT for path in (ROOT / folder).rglob('*')
                   if path.suffix in ('.h', '.cpp', '.rc'))
    known = {path.relative_to(ROOT).as_posix() for path in files}
    edges = {}
    for path in files:
        name = path.relative_to(ROOT).as_posix()
        edges[name] = []
        for included in INCLUDE.findall(path.read_text(encoding='utf-8', errors='replace')):
            # From the root, as the build's include path has it, else beside the file.
            for candidate in (included, (path.parent / included).relative_to(ROOT).as_posix()):
                if candidate in known:
                    edges[name].append(candidate)
                    break
    return edges


def circles(edges):
    """Every strongly connected group of more than one file, or of one that includes itself."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in edges.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1 or node in edges.get(node, ()):
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in edges:
        if node not in index:
            visit(node)
    return found


def main(folders):
    edges = graph()
    shown = [name for name in edges if not folders or any(name == f or name.startswith(f.rstrip('/') + '/') for f in folders)]
    for name in shown:
        for included in edges[name]:
            print(f'{name} -> {included}')
    found = circles(edges)
    for group in found:
        print('circle: ' + ' , '.join(group))
    print(f'{sum(len(e) for e in edges.values())} edges among {len(edges)} files, {len(found)} circles')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
