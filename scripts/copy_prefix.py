"""Copies a ready Wine prefix for a lane while other tests may be using it.

    copy_prefix.py BASE COPY

The system's DLLs, programs, fonts and tables are only ever read, so they become hard links to
the base's files (a copy of each would cost half a gigabyte a lane); everything else (the
registry, the users' folders, the ini files) is a copy of its own. The temporary folders are
left empty: the tests using the base at the same time make and remove files there, which a copy
would race with. So is the file naming the folder of the base's server's sockets: the copy's
server makes its own. A file that goes away while it is being copied was not there to copy.
"""
import os
import re
import shutil
import sys

SHARED = re.compile(r'\.(dll|exe|drv|sys|vxd|ocx|acm|cpl|tlb|ds|nls|ttf|ttc|fon)$', re.IGNORECASE)


def temporary(relative):
    parts = relative.lower().split(os.sep)
    return parts[-1] == 'temp' and parts[:1] == ['drive_c'] and ('users' in parts or parts[1:2] == ['windows'])


def copy(base, target):
    for folder, subfolders, files in os.walk(base):
        relative = os.path.relpath(folder, base)
        os.makedirs(os.path.join(target, relative), exist_ok=True)
        if relative != '.' and temporary(relative):
            subfolders.clear()
            continue
        # Links to folders (the drive letters) stay links; os.walk does not go into them.
        linked = [name for name in subfolders if os.path.islink(os.path.join(folder, name))]
        subfolders[:] = [name for name in subfolders if name not in linked]
        for name in linked + files:
            if relative == '.' and name == 'wineserver':
                continue
            source, destination = os.path.join(folder, name), os.path.join(target, relative, name)
            try:
                if os.path.islink(source):
                    os.symlink(os.readlink(source), destination)
                elif SHARED.search(name):
                    os.link(source, destination)
                else:
                    shutil.copy2(source, destination)
            except FileNotFoundError:
                pass


if __name__ == '__main__':
    copy(sys.argv[1], sys.argv[2])
