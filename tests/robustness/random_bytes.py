#!/usr/bin/env python3
"""Sources (and settings files) of random bytes through `hanzen convert`.

Every byte value may come up: lead bytes without a trail byte, marks without
a kana, lone CRs and LFs, NUL bytes. Most sources leave out 0x1A, which would
end the input at its first place; some keep it. Some cases use a settings
file of random option values, some a settings file that is random bytes
itself. Each output is compared with the reference model's convert_file, and
the folder must hold no temporary file afterwards. The larger sources cross
the driver's 1 MiB reads.

usage: random_bytes.py --hanzen PATH [--cases N] [--seed S] [--max-size BYTES]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reference"))

import hanzen_model as hz  # noqa: E402

TEMP_PREFIX = "$$$$$$$$.~kn"


def random_settings(rng: random.Random) -> bytes:
    count = rng.choice([0, 1, 2, 3, 5, 8])
    lines = ["[Common]", "Separate=%d" % rng.choice([0, 1]), "ColCount=%d" % count]
    for k in range(count + 1):
        lines.append("[Col %d]" % k)
        for key in hz.COL_KEYS:
            if rng.random() < 0.7:
                # mostly the values that mean something, sometimes any byte
                value = rng.randrange(4) if rng.random() < 0.8 else rng.randrange(-300, 300)
                lines.append("%s=%d" % (key, value))
    return ("\r\n".join(lines) + "\r\n").encode()


def make_case(rng: random.Random, index: int, max_size: int):
    size = rng.choice([0, 1, 2, 17, 4096, 65537, 300_000])
    if index % 4 == 3:
        size = rng.randint(max_size * 3 // 4, max_size)
    src = bytes(rng.getrandbits(8) for _ in range(size))
    keep_eof = index % 5 == 4
    if not keep_eof:
        src = src.replace(b"\x1a", b"")
    kind = index % 3
    if kind == 0:
        settings = None  # no settings file: TAB, nothing converted
    elif kind == 1:
        settings = random_settings(rng)
    else:
        settings = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 4000)))
        # a few real lines among the junk, so that something is read
        settings += b"\n" + random_settings(rng) + bytes(rng.getrandbits(8) for _ in range(200))
    return src, settings, keep_eof


def first_difference(a: bytes, b: bytes) -> int:
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--cases", type=int, default=12)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--max-size", type=int, default=1_300_000)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="random_bytes.") as folder:
        src_path = os.path.join(folder, "in.csv")
        dst_path = os.path.join(folder, "out.csv")
        ini_path = os.path.join(folder, "columns.ini")
        for index in range(args.cases):
            src, settings, keep_eof = make_case(rng, index, args.max_size)
            with open(src_path, "wb") as f:
                f.write(src)
            command = [args.hanzen, "convert", src_path, dst_path]
            if settings is not None:
                with open(ini_path, "wb") as f:
                    f.write(settings)
                command += ["--settings", ini_path]
            # Each run starts with the library's settings all zero.
            expected = hz.convert_file(src, settings)
            run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            name = "case %d: %d bytes%s, %s" % (
                index, len(src), " with 0x1A" if keep_eof else "",
                "no settings" if settings is None else "settings of %d bytes" % len(settings))
            problems = []
            if run.returncode != 0:
                problems.append("exit %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
            else:
                with open(dst_path, "rb") as f:
                    got = f.read()
                if got != expected:
                    at = first_difference(got, expected)
                    problems.append("output differs at byte %d (got %d bytes, expected %d): got %s, expected %s"
                                    % (at, len(got), len(expected), got[at:at + 16].hex(" "),
                                       expected[at:at + 16].hex(" ")))
            left = [n for n in os.listdir(folder) if n.startswith(TEMP_PREFIX)]
            if left:
                problems.append("temporary files left: %s" % left)
            print("%s: %s" % (name, "; ".join(problems) if problems else "ok (%d bytes out)" % len(expected)))
            failures += bool(problems)
            if os.path.exists(ini_path):
                os.remove(ini_path)
    print("%d of %d cases failed" % (failures, args.cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
