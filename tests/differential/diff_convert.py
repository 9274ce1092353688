#!/usr/bin/env python3
"""Random differential test of `hanzen convert` against the reference model.

Each case writes a random source file and a random settings file, runs
`hanzen convert SRC DST --settings INI` and compares DST with the model. The
folder must hold nothing else afterwards (no temporary file left behind). A
failing case is shrunk (source bytes, then settings lines) and printed. Some
cases run without a settings file (no --settings at all)
and some convert the source in place (SRC named as DST).

usage: diff_convert.py --hanzen PATH [--cases N] [--seed S]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reference"))
sys.path.insert(0, HERE)

import hanzen_model as hz  # noqa: E402
from diff_text import first_difference, hexs, random_token  # noqa: E402

COL_KEYS = list(hz.COL_KEYS)
SHRUNK_FAILURES = 3


# ---------------------------------------------------------------------------
# Source files
# ---------------------------------------------------------------------------

def random_field(rng: random.Random) -> bytes:
    r = rng.random()
    if r < 0.15:
        return b""
    if r < 0.2:
        return b" " + b"".join(random_token(rng) for _ in range(2)) + b" "
    if r < 0.23:  # a long field
        text = b"".join(random_token(rng) for _ in range(rng.randint(500, 3000)))
    else:
        text = b"".join(random_token(rng) for _ in range(rng.randint(1, 8)))
    # CR and 0x1A shape the lines; they are placed by random_source
    return text.replace(b"\r", b"").replace(b"\x1a", b"")


def random_line(rng: random.Random, max_fields: int, min_fields: int = 1) -> bytes:
    if rng.random() < 0.1:
        return b""
    count = rng.randint(min_fields, max_fields)
    sep_mix = rng.random()
    out = bytearray()
    for i in range(count):
        if i:
            # mostly one separator per line, sometimes both kinds
            if sep_mix < 0.45:
                out += b","
            elif sep_mix < 0.9:
                out += b"\t"
            else:
                out += rng.choice((b",", b"\t"))
        out += random_field(rng)
    if rng.random() < 0.1:
        out += rng.choice((b",", b"\t", b'"x,y"', b"\n"))
    return bytes(out)


def random_source(rng: random.Random, max_fields: int, min_fields: int = 1) -> bytes:
    if rng.random() < 0.03:
        return b""
    lines = [random_line(rng, max_fields, min_fields) for _ in range(rng.randint(1, 12))]
    out = bytearray()
    for i, line in enumerate(lines):
        out += line
        last = i == len(lines) - 1
        if last and rng.random() < 0.4:
            break  # no final line end
        out += rng.choice((b"\r\n", b"\r\n", b"\r", b"\n", b"\r\r\n", b"\r\n\r\n"))
    if rng.random() < 0.12:
        cut = rng.randint(0, len(out))
        tail = b"".join(random_token(rng) for _ in range(rng.randint(0, 6)))
        out[cut:cut] = b"\x1a" + tail + rng.choice((b"", b"\r\n", b"\x1a"))
    return bytes(out)


# ---------------------------------------------------------------------------
# Settings files
# ---------------------------------------------------------------------------

def case_variant(rng: random.Random, name: str) -> str:
    r = rng.random()
    if r < 0.7:
        return name
    if r < 0.8:
        return name.lower()
    if r < 0.9:
        return name.upper()
    return "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in name)


def quoted(rng: random.Random, text: str) -> str:
    r = rng.random()
    if r < 0.85:
        return text
    if r < 0.91:
        return f'"{text}"'
    if r < 0.96:
        return f"'{text}'"
    return rng.choice([f"\"{text}'", f'"{text}', f"' {text}'", f'"{text} "'])


def option_value(rng: random.Random) -> str:
    r = rng.random()
    if r < 0.6:
        return str(rng.randint(0, 3))
    if r < 0.7:
        return str(rng.choice([4, 7, 9, 255, 256, 257, 258, 259, 513, -1, -253, -254, -2147483647]))
    if r < 0.75:  # long values: only the first 1023 bytes count
        return rng.choice(["0" * 1021 + "3", "0" * 1022 + "2", "0" * 1023 + "2",
                           "0x" + "0" * 1020 + "2", " " * 1022 + "1", "0" * 1030 + "1"])
    if r < 0.8:
        v = rng.choice([0, 1, 2, 3, 0x102, 0xFF, 0xFFFFFFFF, 0xFFFFFF02])
        return rng.choice(["0x%x", "0X%X", "$%X", "0x%08x"]) % v
    return rng.choice(["", "x", "1.5", "+2", "-0", "002", "2 ;c", "2x", " 2", "0x", "$",
                       "-$1", "2147483649", "$100000002", "\t3", "-2147483648"])


def separate_value(rng: random.Random) -> str:
    return rng.choice(["0", "1", "2", "-1", "0x0", "$0", "00", "junk", "", "0 ", "'0'", "1e0",
                       "0x1", "4294967296", "0xFFFFFFFF"])


def col_count_value(rng: random.Random):
    """(text, rough number of columns worth generating sections for)."""
    r = rng.random()
    if r < 0.12:
        return rng.choice(["-1", "-5", "0xFFFFFFFF", "-2147483647", "-2147483648", "2147483648"]), 3
    if r < 0.22:
        return "0", 2
    if r < 0.7:
        n = rng.randint(1, 6)
        return rng.choice([str(n), "0x%x" % n, "$%X" % n, "+%d" % n, "00%d" % n]), n
    if r < 0.8:
        return rng.choice(["junk", "", "1.0", "2 ", "0x"]), 2
    if r < 0.93:
        n = rng.choice([255, 256, 260, 300])
        return rng.choice([str(n), "0x%x" % n]), n
    return rng.choice(["70000", "0x7FFFFFFF", "65536"]), 300


def key_line(rng: random.Random, key: str, value: str) -> str:
    blank = lambda: rng.choice(["", "", "", " ", "  ", "\t", " \t"])  # noqa: E731
    return f"{blank()}{case_variant(rng, key)}{blank()}={blank()}{quoted(rng, value)}{blank()}"


def section_line(rng: random.Random, name: str) -> str:
    inner = rng.choice(["", "", "", " ", "\t"])
    return f"{rng.choice(['', '', ' ', chr(9)])}[{inner}{case_variant(rng, name)}{inner}]"


def random_col_section(rng: random.Random, k: int):
    lines = [section_line(rng, f"Col {k}")]
    keys = [key for key in COL_KEYS if rng.random() < 0.6]
    rng.shuffle(keys)
    for key in keys:
        lines.append(key_line(rng, key, option_value(rng)))
        if rng.random() < 0.08:  # a repeated key: the first one counts
            lines.append(key_line(rng, key, option_value(rng)))
        if rng.random() < 0.05:
            lines.append(rng.choice(["; " + key + "=3", "  ;x", "", "#" + key + "=2", key + "X=2"]))
    if rng.random() < 0.03:
        lines.append(rng.choice(COL_KEYS))  # a key without '='
    if rng.random() < 0.4:  # the opt-in keys
        for key in hz.OPT_IN_KEYS:
            if rng.random() < 0.3:
                lines.append(key_line(rng, key, keep_value(rng) if key == "Keep" else option_value(rng)))
        if rng.random() < 0.05:
            lines.append(rng.choice(hz.OPT_IN_KEYS))  # without '=': missing
    return lines


def keep_value(rng: random.Random) -> str:
    """A Keep value: code page 932 text, as latin-1 for the line."""
    chars = [b"\xb6", b"\xde", b"\xdf", b"\xb0", b"\x81\x5b", b"\x81\x7c", b"\x81\x60", b"\x83\x41",
             b"\x83\x4a", b"\x81\x4a", b"A", b"1", b"\x82\xa0", b"\x81\x52", b",", b" "]
    text = b"".join(rng.choice(chars) for _ in range(rng.randint(0, 4)))
    return text.decode("latin-1")


def random_settings(rng: random.Random):
    """(settings bytes, number of fields worth putting in a record)."""
    lines = []
    if rng.random() < 0.1:
        lines += ["Separate=0", "ColCount=3", "; before any section"]
    columns = 1
    if rng.random() < 0.88:
        common = [section_line(rng, "Common")]
        if rng.random() < 0.85:
            common.append(key_line(rng, "Separate", separate_value(rng)))
        if rng.random() < 0.85:
            text, columns = col_count_value(rng)
            common.append(key_line(rng, "ColCount", text))
        else:
            columns = 2
        if rng.random() < 0.1:
            common.append(key_line(rng, "Index", "1"))
        keys = common[1:]
        rng.shuffle(keys)
        lines += common[:1] + keys
    sections = []
    top = min(columns, 8) + 1
    for k in range(top + 1):
        if rng.random() < 0.8:
            sections.append(random_col_section(rng, k))
    if columns > 8:  # wide tables: the band around 255 and a few sections far out
        for k in range(250, min(columns, 262) + 2):
            if rng.random() < 0.8:
                sections.append(random_col_section(rng, k))
        for k in rng.sample(range(9, columns + 2), min(6, columns - 7)):
            sections.append(random_col_section(rng, k))
    if rng.random() < 0.15:  # a repeated section: only the first is searched
        sections.append(random_col_section(rng, rng.randint(0, top)))
    if rng.random() < 0.08:
        sections.append([section_line(rng, "Common"), "Separate=0", "ColCount=1"])
    if rng.random() < 0.3:
        rng.shuffle(sections)
    for section in sections:
        lines += section
        if rng.random() < 0.2:
            lines.append(rng.choice(["", "; comment", "   ", "\t; x = y"]))
    out = bytearray(b"\xef\xbb\xbf" if rng.random() < 0.08 else b"")
    end = rng.choice([b"\r\n", b"\n", b"\r", None])
    for line in lines:
        out += line.encode("latin-1") + (end or rng.choice((b"\r\n", b"\n", b"\r")))
    if rng.random() < 0.2 and out:
        out = out.rstrip(b"\r\n")
    return bytes(out), min(columns, 310)


# ---------------------------------------------------------------------------
# Running
# ---------------------------------------------------------------------------

def run_tool(hanzen: str, src: bytes, ini, old_dst, mode: str = "plain"):
    """(exit code, DST bytes or None, stray files, stderr).

    mode "plain" passes a settings path (missing when ini is None),
    "no-option" leaves --settings out, "in-place" names SRC as DST too.
    """
    with tempfile.TemporaryDirectory(prefix="hanzen-diff-") as work:
        src_path = os.path.join(work, "in.csv")
        dst_path = src_path if mode == "in-place" else os.path.join(work, "out.csv")
        ini_path = os.path.join(work, "settings.ini")
        with open(src_path, "wb") as f:
            f.write(src)
        if ini is not None:
            with open(ini_path, "wb") as f:
                f.write(ini)
        if old_dst is not None and mode != "in-place":
            with open(dst_path, "wb") as f:
                f.write(old_dst)
        command = [hanzen, "convert", src_path, dst_path]
        if mode == "in-place":
            # bytes after a 0x1A are dropped, as the model drops them, rather
            # than refused
            command.append("--force")
        if mode != "no-option":
            command += ["--settings", ini_path]
        # run inside the folder, so a temporary file left in the working
        # directory shows up as a stray file too
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, cwd=work)
        dst = None
        if os.path.isfile(dst_path):
            with open(dst_path, "rb") as f:
                dst = f.read()
        stray = sorted(set(os.listdir(work)) - {"in.csv", "out.csv", "settings.ini"})
        return proc.returncode, dst, stray, proc.stderr


def outcome_ok(result, want) -> bool:
    rc, dst, stray, _ = result
    return rc == 0 and dst == want and not stray


def _drop_pieces(pieces, still_fails, budget):
    """Remove pieces one at a time while the case still fails."""
    pos = 0
    while pos < len(pieces) and budget[0] > 0:
        candidate = pieces[:pos] + pieces[pos + 1:]
        budget[0] -= 1
        if still_fails(candidate):
            pieces = candidate
        else:
            pos += 1
    return pieces


def shrink(hanzen: str, src: bytes, ini, old_dst, mode: str, budget: int = 200):
    """Whole source lines first, then settings lines, then source bytes."""
    left = [budget]

    def fails(s, i):
        return not outcome_ok(run_tool(hanzen, s, i, old_dst, mode), hz.convert_file(s, i))

    lines = [line for line in re.findall(rb"[^\r]*(?:\r\n?|$)", src) if line]
    src = b"".join(_drop_pieces(lines, lambda c: fails(b"".join(c), ini), left))
    if ini is not None:
        ini_lines = ini.splitlines(keepends=True)
        ini = b"".join(_drop_pieces(ini_lines, lambda c: fails(src, b"".join(c)), left))
    chunk = max(len(src) // 4, 1)
    while chunk >= 1 and left[0] > 0:
        pos = 0
        while pos < len(src) and left[0] > 0:
            candidate = src[:pos] + src[pos + chunk:]
            left[0] -= 1
            if fails(candidate, ini):
                src = candidate
            else:
                pos += chunk
        chunk //= 2
    return src, ini


def make_case(seed: int, index: int):
    rng = random.Random(f"{seed}:convert:{index}")
    mode = "in-place" if index % 10 == 7 else "plain"
    if index % 25 == 3:
        # no settings file: TAB separator, all options 0 (a --settings path
        # that names no file is an error of the tool's, which the model has not)
        ini, fields = None, 4
        mode = "no-option"
    else:
        ini, fields = random_settings(rng)
    if fields > 8:  # wide records reach the columns past 255
        src = random_source(rng, fields + 3, min_fields=min(fields, 250))
    else:
        src = random_source(rng, rng.randint(1, 10))
    old_dst = b"old content\r\n" if rng.random() < 0.3 else None
    return src, ini, old_dst, mode


def check_case(hanzen: str, seed: int, index: int) -> bool:
    src, ini, old_dst, mode = make_case(seed, index)
    return outcome_ok(run_tool(hanzen, src, ini, old_dst, mode), hz.convert_file(src, ini))


def report_case(hanzen: str, seed: int, index: int) -> str:
    src, ini, old_dst, mode = make_case(seed, index)
    src, ini = shrink(hanzen, src, ini, old_dst, mode)
    rc, dst, stray, err = run_tool(hanzen, src, ini, old_dst, mode)
    want = hz.convert_file(src, ini)
    settings = "(missing)" if ini is None else repr(ini.decode("latin-1"))
    return (f"MISMATCH seed {seed} case {index} ({mode})\n"
            f"  settings: {settings}\n"
            f"  source:   {hexs(src)}\n"
            f"  tool:     {'(no file)' if dst is None else hexs(dst)} (exit {rc}"
            f"{', stray files ' + str(stray) if stray else ''}"
            f"{', ' + err.decode(errors='replace').strip() if err else ''})\n"
            f"  model:    {hexs(want)}\n"
            f"  {first_difference(dst or b'', want)}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzen", required=True, help="path of the built hanzen tool")
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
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
    print(f"diff_convert: {ns.cases - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
