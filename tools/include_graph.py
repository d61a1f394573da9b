"""The product's include graph from its #include "..." lines: prints the edges from the files
in the given folders or of the given names (from all files when none is given), every include
circle and every include against the layers, and exits 1 when there is either.

    python3 tools/include_graph.py [render/picture ...]
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PRODUCT = ('app', 'render', 'voice', 'settings', 'common', 'resources')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# The layers, lowest first: a file includes from its own folder and from lower layers only
# (settings and voice do not include each other; common and resources neither).
LAYER = {'common': 0, 'resources': 0, 'settings': 1, 'voice': 1, 'render': 2, 'app': 3}
# The includes back up that the design asks for: renderFrame and setBackground are ClockApp's
# operations kept with the frame, the background and font choosers ClockApp's kept with the
# settings; the build links both files into the app library.
ALLOWED_UP = {
    ('render/frame_composition.cpp', 'app/clock_app.h'),
    ('settings/background_font_choosers.cpp', 'app/clock_app.h'),
    ('settings/background_font_choosers.cpp', 'app/messages.h'),
}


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


def against_layers(edges):
    """Every include from a file into another folder that is not below it, except those allowed."""
    def folder(name):
        return name.split('/', 1)[0]
    return [(name, included) for name, includes in edges.items() for included in includes
            if folder(name) != folder(included) and LAYER[folder(included)] >= LAYER[folder(name)]
            and (name, included) not in ALLOWED_UP]


def main(folders):
    edges = graph()
    shown = [name for name in edges if not folders or any(name == f or name.startswith(f.rstrip('/') + '/') for f in folders)]
    for name in shown:
        for included in edges[name]:
            print(f'{name} -> {included}')
    found = circles(edges)
    for group in found:
        print('circle: ' + ' , '.join(group))
    crossing = against_layers(edges)
    for name, included in crossing:
        print(f'against the layers: {name} -> {included}')
    print(f'{sum(len(e) for e in edges.values())} edges among {len(edges)} files, {len(found)} circles, '
          f'{len(crossing)} against the layers')
    return 1 if found or crossing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
