#!/usr/bin/env python3
"""Random differential test of `hanzen text` against the reference model.

Each case is a random text and a random option set; the tool's output must
equal the model's byte for byte. A failing case is shrunk to a short input and
printed in hex with both outputs. A last check pipes a text of several
megabytes through the tool so that characters, marks and CR LF pairs straddle
the tool's read buffers.

usage: diff_text.py --hanzen PATH [--cases N] [--seed S]
"""

import argparse
import os
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reference"))

import hanzen_model as hz  # noqa: E402

# option flag -> (field of hz.Options, names in value order)
OPTION_FLAGS = [
    ("--size", "conv_size", ["none", "small", "big"]),
    ("--space", "space", ["none", "half", "full"]),
    ("--kana", "kata", ["none", "half", "full", "hira"]),
    ("--to-hira", "to_hira", ["all", "half", "full"]),
    ("--hira", "hira", ["none", "half", "full"]),
    ("--alpha", "mark", ["none", "half", "full"]),
]
# the opt-in options, each given in about a quarter of the cases
OPT_IN_FLAGS = [
    ("--letters", "letters", ["none", "half", "full"]),
    ("--digits", "digits", ["none", "half", "full"]),
    ("--symbols", "symbols", ["none", "half", "full"]),
    ("--long-vowel", "long_vowel", ["minus", "long"]),
    ("--marks", "marks", ["merge", "apart", "join"]),
    ("--iteration-marks", "iteration_marks", ["none", "follow"]),
]
# characters for --keep, as typed on a UTF-8 terminal
KEEP_CHARS = ["ｶ", "ﾞ", "ﾟ", "ｰ", "ー", "－", "～", "ア", "カ", "゛", "゜", "A", "1", "あ", "ヽ", "ゝ", " ", "ﾊ"]
# texts the opt-in options act on: the full-width marks, the iteration marks,
# ｰ, a full-width kana before a mark
OPT_IN_TOKENS = [b"\x81\x4a", b"\x81\x4b", b"\x81\x52", b"\x81\x53", b"\x81\x54", b"\x81\x55", b"\xb0",
                 b"\x83\x4a\x81\x4a", b"\x83\x6e\x81\x4b", b"\x82\xa9\x81\x4a", b"\x83\x45\x81\x4a"]

BASES = [0xB3] + list(range(0xB6, 0xC5)) + list(range(0xCA, 0xCF))
LEADS = [0x81, 0x82, 0x83]
OTHER_LEADS = [0x84, 0x88, 0x9F, 0xE0, 0xEA, 0xFC]
NON_TRAILS = list(range(0x00, 0x40)) + [0x7F, 0xFD, 0xFE, 0xFF]
TRAILS = [t for t in range(0x40, 0xFD) if t != 0x7F]
SHRUNK_FAILURES = 5
KIND0 = [0x00, 0x09, 0x0A, 0x0D, 0x20, 0x7F, 0x80, 0xFD, 0xFE, 0xFF, 0x01, 0x1A]


def random_token(rng: random.Random) -> bytes:
    """One piece of text, chosen among the bytes where the rules branch."""
    if rng.random() < 0.06:
        return rng.choice(OPT_IN_TOKENS)
    r = rng.random()
    if r < 0.18:  # half-width kana, often with a mark after it
        c = rng.choice(BASES) if rng.random() < 0.6 else rng.randrange(0xA0, 0xE0)
        if rng.random() < 0.6:
            return bytes((c, rng.choice((0xDE, 0xDF))))
        return bytes((c,))
    if r < 0.23:  # a bare mark
        return bytes((rng.choice((0xDE, 0xDF)),))
    if r < 0.45:  # a full-width character under the mapped leads
        lead = rng.choice(LEADS)
        if lead == 0x81:
            trail = rng.choice([0x40, 0x40, 0x5B, 0x7C, 0x8B]) if rng.random() < 0.3 else rng.randrange(0x40, 0xA1)
        elif lead == 0x82:
            trail = rng.randrange(0x4F, 0xF2)
        else:
            trail = rng.choice([0x90, 0x91, 0x94, 0x95, 0x96]) if rng.random() < 0.2 else rng.randrange(0x40, 0x97)
        if trail == 0x7F:
            trail = 0x80
        return bytes((lead, trail))
    if r < 0.50:  # any other double-byte character
        return bytes((rng.choice(OTHER_LEADS + LEADS), rng.choice(TRAILS)))
    if r < 0.58:  # a lead byte without a valid trail
        return bytes((rng.choice(LEADS + OTHER_LEADS), rng.choice(NON_TRAILS)))
    if r < 0.66:  # line ends
        return rng.choice([b"\r", b"\n", b"\r\n", b"\r\r\n", b"\n\r"])
    if r < 0.76:
        return bytes((rng.choice(KIND0),))
    if r < 0.82:
        return b" " * rng.randint(1, 3)
    if r < 0.94:  # printable ASCII
        return bytes((rng.randrange(0x21, 0x7F),))
    return bytes((rng.randrange(256),))


def random_text(rng: random.Random) -> bytes:
    r = rng.random()
    if r < 0.08:  # fully random bytes
        return bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))
    count = rng.randint(0, 12) if rng.random() < 0.5 else rng.randint(0, 80)
    text = b"".join(random_token(rng) for _ in range(count))
    if rng.random() < 0.15:  # a lone lead byte at the end
        text += bytes((rng.choice(LEADS + OTHER_LEADS),))
    return text


def random_value(rng: random.Random) -> int:
    r = rng.random()
    if r < 0.75:
        return rng.randint(0, 3)
    if r < 0.9:
        return rng.randint(4, 9)
    return rng.randint(0, 255)


def random_options(rng: random.Random):
    """(command-line arguments, hz.Options) for one case."""
    args = []
    opts = hz.Options()
    for flag, attr, names in OPTION_FLAGS:
        if rng.random() < 0.35:
            continue  # left at its default 0
        value = random_value(rng)
        if value < len(names) and rng.random() < 0.6:
            args.append(f"{flag}={names[value]}")
        else:
            args.append(f"{flag}={value}")
        setattr(opts, attr, value)
    for flag, attr, names in OPT_IN_FLAGS:
        if rng.random() < 0.75:
            continue
        value = random_value(rng)
        args.append(f"{flag}={names[value]}" if value < len(names) and rng.random() < 0.6 else f"{flag}={value}")
        setattr(opts, attr, value)
    if rng.random() < 0.25:
        keep = "".join(rng.choice(KEEP_CHARS) for _ in range(rng.randint(1, 3)))
        args.append(f"--keep={keep}")
        opts.keep = keep.encode("cp932")
    if rng.random() < 0.3:
        n = rng.choice([0, 1, 2, 3, 4, 8]) if rng.random() < 0.9 else rng.randint(0, 4096)
        args.append(f"--tab={n}")
        opts.tab, opts.sp_len = 1, n
    rng.shuffle(args)
    return args, opts


def run_tool(hanzen: str, args, text: bytes):
    proc = subprocess.run([hanzen, "text", *args], input=text,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return proc.returncode, proc.stdout, proc.stderr


def differs(hanzen: str, args, opts, text: bytes) -> bool:
    rc, out, _ = run_tool(hanzen, args, text)
    return rc != 0 or out != hz.convert(text, opts)


def shrink(hanzen: str, args, opts, text: bytes, budget: int = 400) -> bytes:
    """Drop chunks, then single bytes, while the outputs still differ."""
    chunk = max(len(text) // 2, 1)
    while chunk >= 1 and budget > 0:
        pos = 0
        while pos < len(text) and budget > 0:
            candidate = text[:pos] + text[pos + chunk:]
            budget -= 1
            if differs(hanzen, args, opts, candidate):
                text = candidate
            else:
                pos += chunk
        chunk //= 2
    return text


def hexs(data: bytes, limit: int = 400) -> str:
    shown = data[:limit].hex(" ").upper()
    return shown + (f" ... ({len(data)} bytes)" if len(data) > limit else "")


def first_difference(got: bytes, want: bytes) -> str:
    """Where two outputs part, with a few bytes of each from there."""
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return (f"first difference at offset {at}: "
            f"tool {hexs(got[at:at + 16]) or '(end)'}, model {hexs(want[at:at + 16]) or '(end)'}")


def make_case(seed: int, index: int):
    rng = random.Random(f"{seed}:{index}")
    text = random_text(rng)
    args, opts = random_options(rng)
    return text, args, opts


def check_case(hanzen: str, seed: int, index: int) -> bool:
    text, args, opts = make_case(seed, index)
    return not differs(hanzen, args, opts, text)


def report_case(hanzen: str, seed: int, index: int) -> str:
    text, args, opts = make_case(seed, index)
    small = shrink(hanzen, args, opts, text)
    rc, out, err = run_tool(hanzen, args, small)
    return (f"MISMATCH seed {seed} case {index}\n"
            f"  options: {' '.join(args) or '(none)'}\n"
            f"  input:   {hexs(small)}\n"
            f"  tool:    {hexs(out)} (exit {rc}{', ' + err.decode(errors='replace').strip() if err else ''})\n"
            f"  model:   {hexs(hz.convert(small, opts))}\n"
            f"  {first_difference(out, hz.convert(small, opts))}\n"
            f"  original input: {hexs(text, 120)}")


def check_stream(hanzen: str, seed: int, size: int):
    """A multi-megabyte text through the tool in one run per option set."""
    failures = []
    for round_ in range(3):
        rng = random.Random(f"{seed}:stream:{round_}")
        parts, total = [], 0
        while total < size:
            piece = random_token(rng)
            parts.append(piece)
            total += len(piece)
        if rng.random() < 0.5:
            parts.append(bytes((rng.choice(LEADS),)))
        text = b"".join(parts)
        args, opts = random_options(rng)
        if round_ == 0:  # every mapping at once
            args = ["--kana=full", "--alpha=full", "--space=full", "--size=big", "--tab=2"]
            opts = hz.Options(conv_size=2, space=2, tab=1, kata=2, mark=2, sp_len=2)
        rc, out, _ = run_tool(hanzen, args, text)
        want = hz.convert(text, opts)
        if rc != 0 or out != want:
            failures.append(f"STREAM MISMATCH seed {seed} round {round_}: options {' '.join(args)}; "
                            f"exit {rc}, {len(out)} bytes from the tool, {len(want)} from the model, "
                            f"{first_difference(out, want)}")
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzen", required=True, help="path of the built hanzen tool")
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--stream-bytes", type=int, default=4 << 20)
    ns = parser.parse_args()

    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        ok = list(pool.map(lambda i: check_case(ns.hanzen, ns.seed, i), range(ns.cases)))
    failures = [i for i, good in enumerate(ok) if not good]
    # shrinking costs many runs: only the first few failures are shrunk
    for index in failures[:SHRUNK_FAILURES]:
        print(report_case(ns.hanzen, ns.seed, index))
    if len(failures) > SHRUNK_FAILURES:
        print(f"... and {len(failures) - SHRUNK_FAILURES} more mismatching cases: "
              f"{' '.join(map(str, failures[SHRUNK_FAILURES:50]))}")

    stream_failures = check_stream(ns.hanzen, ns.seed, ns.stream_bytes) if ns.stream_bytes > 0 else []
    for report in stream_failures:
        print(report)

    failed = len(failures) + len(stream_failures)
    passed = ns.cases + (3 if ns.stream_bytes > 0 else 0) - failed
    print(f"diff_text: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
