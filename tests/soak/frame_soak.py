#!/usr/bin/env python3
"""Runs frame_soak.exe under Wine and adds the kernel's view of the process to its figures:
threads, resident set and open file descriptors, read from /proc while the program waits
between its own measurements. Exit code 0 only when the program passed and the process has
as many threads and descriptors after the run as before, and a resident set within the bound.

usage: frame_soak.py FRAMES [PICTURE_FOLDER]   (DISPLAY, WINEPREFIX as the test command sets)
"""
import os
import subprocess
import sys
from pathlib import Path

BUILD = Path(os.environ.get('VELQUIN_BUILD', Path(__file__).resolve().parents[2] / 'build'))
EXE = BUILD / 'tests' / 'soak' / 'frame_soak.exe'
RSS_GROWTH_LIMIT_KB = 4 * 1024


def soak_pid():
    """The Linux process of frame_soak.exe in this session's Wine prefix."""
    own = ('WINEPREFIX=' + os.environ.get('WINEPREFIX', '')).encode()
    for entry in Path('/proc').iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if b'frame_soak.exe' in (entry / 'cmdline').read_bytes() and \
                    own in (entry / 'environ').read_bytes().split(b'\0'):
                return int(entry.name)
        except OSError:
            pass
    raise SystemExit('frame_soak.exe is not running')


def kernel_view(pid):
    status = {}
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        name, _, value = line.partition(':')
        status[name] = value.split()[0] if value.split() else ''
    return {'threads': int(status['Threads']), 'vm_rss_kb': int(status['VmRSS']),
            'vm_size_kb': int(status['VmSize']), 'fds': len(os.listdir(f'/proc/{pid}/fd'))}


def main():
    frames = sys.argv[1] if len(sys.argv) > 1 else '1000000'
    args = ['wine', str(EXE), frames]
    if len(sys.argv) > 2:
        args.append(subprocess.run(['winepath', '-w', sys.argv[2]], capture_output=True, text=True,
                                   check=True).stdout.strip())
    args.append('--pause')
    soak = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    views = {}
    for line in soak.stdout:
        line = line.rstrip('\n')
        if line.startswith('paused '):
            when = line.split()[1]
            views[when] = kernel_view(soak_pid())
            print(f'{when:<8} ' + ' '.join(f'{k}={v}' for k, v in views[when].items()), flush=True)
            soak.stdin.write('\n')
            soak.stdin.flush()
        else:
            print(line, flush=True)
    code = soak.wait()
    if 'before' not in views or 'after' not in views:
        print('FAILED: the program did not reach both measurements')
        return 1
    before, after = views['before'], views['after']
    growth = after['vm_rss_kb'] - before['vm_rss_kb']
    print(f"threads_gained={after['threads'] - before['threads']} fds_gained={after['fds'] - before['fds']} "
          f"vm_rss_growth_kb={growth} (limit {RSS_GROWTH_LIMIT_KB}) "
          f"vm_size_growth_kb={after['vm_size_kb'] - before['vm_size_kb']}")
    failures = []
    if after['threads'] > before['threads']:
        failures.append('threads were left running')
    if after['fds'] > before['fds']:
        failures.append('file descriptors were left open')
    if growth > RSS_GROWTH_LIMIT_KB:
        failures.append('the resident set grew')
    if code != 0:
        failures.append(f'frame_soak.exe ended with {code}')
    for failure in failures:
        print('FAILED: ' + failure)
    print('soak of composed frames: ' + ('FAILED' if failures else 'PASSED'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
