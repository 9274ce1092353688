#!/usr/bin/env python3
"""Counts, informally, how two converted files differ, line by line.

    python3 bench/count_diff.py A B

Prints one line: the lines that differ, and the bytes that differ, counted in
each differing line as the longer line's length less the start and the end the
two lines share (so one changed character in a line counts as its bytes, not
as a shift of everything after it). Lines are compared at their LF.
"""

import sys


def shared_start(a, b):
    lo, hi = 0, min(len(a), len(b))
    while lo < hi:  # the longest k with a[:k] == b[:k]
        mid = (lo + hi + 1) // 2
        if a[:mid] == b[:mid]:
            lo = mid
        else:
            hi = mid - 1
    return lo


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: count_diff.py A B")
    lines = differing_lines = differing_bytes = 0
    with open(sys.argv[1], "rb") as fa, open(sys.argv[2], "rb") as fb:
        while True:
            a, b = fa.readline(), fb.readline()
            if not a and not b:
                break
            lines += 1
            if a == b:
                continue
            differing_lines += 1
            start = shared_start(a, b)
            end = shared_start(a[start:][::-1], b[start:][::-1])
            differing_bytes += max(len(a), len(b)) - start - end
    print("%d of %d lines differ, %d bytes in them" % (differing_lines, lines, differing_bytes))


if __name__ == "__main__":
    main()
