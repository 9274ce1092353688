#!/usr/bin/env python3
"""Random differential tests of hanzen convert's record formats.

utf8:   random UTF-8 sources (characters code page 932 lacks, invalid bytes,
        sound marks, byte-order marks, CR/LF and 0x1A) converted with
        --encoding=utf-8 and random column settings, against the reference
        model's second implementation (tests/reference/utf8_model.py).
quoted: random quoted CSV files (separators, quotes, CR and LF inside fields,
        bytes after a closing quote, a quote left open) converted with
        --quoted --lf, read with Python's csv module as the second reader:
        the output must read back as exactly the source's fields, each
        converted by the reference model with its column's settings.

Both run with --jobs 1 and with several threads, in pieces larger than the
parallel path's chunks now and then.

usage: diff_formats.py --hanzen PATH [--cases N] [--seed S] [--only utf8|quoted]
"""
import argparse
import csv
import io
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reference"))
sys.path.insert(0, HERE)

import hanzen_model as hz  # noqa: E402
import utf8_model  # noqa: E402
from diff_text import random_token  # noqa: E402

KEYS = ("kana", "alpha", "size", "space", "tohira", "hiragana")


def random_settings(rng):
    """(settings INI bytes, model settings) with a few columns."""
    lines = ["[Common]", "Separate=%d" % rng.choice((0, 1, 1)), "ColCount=%d" % rng.randint(0, 3)]
    for k in range(0, 5):
        lines.append("[Col %d]" % k)
        for key in hz.COL_KEYS:
            if rng.random() < 0.5:
                lines.append("%s=%d" % (key, rng.randint(0, 3)))
    ini = ("\r\n".join(lines) + "\r\n").encode()
    return ini, hz.load_settings(ini)


# --- UTF-8 sources ---------------------------------------------------------------

UTF8_PIECES = [
    "ｶ", "ﾞ", "ﾟ", "ﾊ", "ｱ", "ｰ", "ｧ", "ガ", "か", "ア", "ａ", "Ａ", "１", "，", "　", "”", "＂", "〜", "～",
    "−", "－", "😀", "é", "\u0301", "\u3099", "髙", "﨑", "∑", "①", "Ⅰ", "≒", "\ufeff", "a", "Z", "1", " ",
    ",", "\t", "\r", "\n", "\r\n", "\"",
]
INVALID = [b"\xff", b"\xc3", b"\xe3\x82", b"\xed\xa0\x80", b"\xc0\xaf", b"\x80", b"\xf0\x9f\x98"]


def random_utf8_source(rng, size):
    out = bytearray()
    if rng.random() < 0.3:
        out += utf8_model.BOM
    while len(out) < size:
        r = rng.random()
        if r < 0.08:
            out += rng.choice(INVALID)
        elif r < 0.1:
            out += random_token(rng)  # code page 932 bytes, invalid UTF-8 mostly
        elif r < 0.101:
            out += b"\x1a"
        else:
            out += rng.choice(UTF8_PIECES).encode()
    return bytes(out)


def utf8_case(hanzen, seed):
    rng = random.Random(seed)
    ini, settings = random_settings(rng)
    size = rng.choice((40, 200, 2000, 1 << 20)) if rng.random() < 0.97 else 3 << 20
    src = random_utf8_source(rng, rng.randint(0, size))
    jobs = rng.choice((1, 1, 3))
    got = run(hanzen, src, ini, ["--encoding=utf-8", "--jobs", str(jobs)])
    want = utf8_model.convert_file(src, settings)
    if got != want:
        return "utf8 seed %d (jobs %d): first difference at byte %d" % (seed, jobs, first_diff(got, want))
    return None


# --- quoted sources ----------------------------------------------------------------

def random_quoted_field(rng):
    r = rng.random()
    text = b"".join(random_token(rng) for _ in range(rng.randint(0, 6)))
    text = text.replace(b"\x1a", b"").replace(b"\x00", b"")
    if r < 0.45:
        # a quoted field: anything inside, quotes doubled
        body = text + rng.choice((b"", b",", b"\t", b"\r\n", b"\n", b"\r", b'"'))
        if rng.random() < 0.08:
            # Bytes after the closing quote. The tool converts them apart from
            # the part in quotes (the quote ends the look-ahead), which csv
            # joins to them; a '.' keeps a lead byte from pairing across it.
            return b'"' + (body + b".").replace(b'"', b'""') + b'"' + rng.choice((b"ab", b"x", b"z9"))
        return b'"' + body.replace(b'"', b'""') + b'"'
    # unquoted: no separator, quote at the start, CR or LF
    text = text.replace(b"\r", b"").replace(b"\n", b"").replace(b",", b"").replace(b"\t", b"")
    return text.lstrip(b'"')


def random_quoted_source(rng, sep, size):
    out = bytearray()
    while len(out) < size:
        fields = [random_quoted_field(rng) for _ in range(rng.randint(1, 5))]
        out += sep.join(fields) + rng.choice((b"\r\n", b"\n", b"\r"))
    if rng.random() < 0.1:
        out += b'"never closed, ' + b"".join(random_token(rng) for _ in range(5)).replace(b"\x1a", b"").replace(b'"', b"")
    return bytes(out)


def read_csv(data: bytes, sep: bytes):
    return list(csv.reader(io.StringIO(data.decode("latin-1"), newline=""), delimiter=sep.decode()))


def quoted_case(hanzen, seed):
    rng = random.Random(seed)
    ini, settings = random_settings(rng)
    sep = b"," if settings.separate != 0 else b"\t"
    size = rng.choice((60, 600, 6000)) if rng.random() < 0.97 else 2 << 20
    src = random_quoted_source(rng, sep, rng.randint(1, size))
    jobs = rng.choice((1, 1, 3))
    got = run(hanzen, src, ini, ["--quoted", "--lf", "--jobs", str(jobs)])
    before = read_csv(src, sep)
    after = read_csv(got, sep)
    if len(before) != len(after):
        return "quoted seed %d (jobs %d): %d records read back, %d in the source" % (seed, jobs, len(after), len(before))
    for n, (b, a) in enumerate(zip(before, after)):
        want = []
        for i, text in enumerate(b):
            record = settings.col(i + 1) if i < settings.col_count else settings.col(0)
            want.append(hz.convert(text.encode("latin-1"), hz.column_options(record)).decode("latin-1"))
        if a != want:
            return "quoted seed %d (jobs %d): record %d reads back as %r, expected %r" % (seed, jobs, n + 1, a, want)
    return None


# --- running --------------------------------------------------------------------

def run(hanzen, src, ini, options):
    with tempfile.TemporaryDirectory(prefix="diff_formats.") as work:
        paths = [os.path.join(work, name) for name in ("in.csv", "out.csv", "columns.ini")]
        for path, data in zip((paths[0], paths[2]), (src, ini)):
            with open(path, "wb") as f:
                f.write(data)
        proc = subprocess.run([hanzen, "convert", paths[0], paths[1], "--settings", paths[2], "--quiet"] + options,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            raise RuntimeError("hanzen exited %d: %s" % (proc.returncode, proc.stderr.decode(errors="replace")))
        with open(paths[1], "rb") as f:
            return f.read()


def first_diff(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--cases", type=int, default=200, help="cases of each kind")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", choices=("utf8", "quoted"))
    args = parser.parse_args()
    kinds = [k for k in (("utf8", utf8_case), ("quoted", quoted_case)) if args.only in (None, k[0])]
    failures = 0
    with ThreadPoolExecutor(max_workers=4) as pool:
        for name, case in kinds:
            results = list(pool.map(lambda s: case(args.hanzen, s), range(args.seed, args.seed + args.cases)))
            bad = [r for r in results if r]
            for r in bad[:5]:
                print("MISMATCH", r)
            print("%s: %d cases, %d mismatches" % (name, len(results), len(bad)))
            failures += len(bad)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
