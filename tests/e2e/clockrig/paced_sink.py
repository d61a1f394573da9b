"""The other end of the tests' sound device: takes what the clock plays at the rate a sound card
would (BYTES_PER_SECOND) and appends it to a file, or, given 0, takes nothing at all, as a
device that stalls. The pipe between is made as small as the system allows, so that the player
waits for the card about as long as it would for a real one."""
import fcntl
import os
import sys
import time

F_SETPIPE_SZ = 1031
CHUNK = 512


def main():
    rate, out = int(sys.argv[1]), sys.argv[2]
    try:
        fcntl.fcntl(0, F_SETPIPE_SZ, 4096)
    except OSError:
        pass
    if rate == 0:
        time.sleep(int(sys.argv[3]) if len(sys.argv) > 3 else 60)
        return
    start, taken = None, 0
    with open(out, 'ab', buffering=0) as file:
        while True:
            if start is not None:
                ahead = start + taken / rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
            chunk = os.read(0, CHUNK)
            if not chunk:
                break
            if start is None:
                start = time.monotonic()
            file.write(chunk)
            taken += len(chunk)


if __name__ == '__main__':
    main()
