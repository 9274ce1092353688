#!/usr/bin/env python3
"""Converts a set of inputs with csvconvert.dll under Wine and with the Linux
build of the hanzen tool, and compares the two outputs of each with cmp.

    parity_test.py --wine wine --host bin/test_host.exe --dll bin/csvconvert.dll \\
                   --native build-win-native/cli/hanzen --examples examples \\
                   --make-csv bench/make_csv.py --work parity

The inputs: examples/customers.csv with customers.ini; customer lists from
bench/make_csv.py (one of them larger than the 1 MiB read buffer, and one
without any CR); and files made here, the same bytes on every run: line ends
(CR alone, LF alone, LF CR, empty lines, none at the end), 0x1A, half-width
kana with their marks, lead bytes followed by bytes that cannot be trail bytes,
pairs split by the read buffer's end, settings files with hexadecimal,
out-of-range and malformed values, ColCount above 255 and above 65535, a
settings file named 表ソ表 (its last byte 0x5C), the opt-in column keys, and
random mixtures from fixed seeds.

Each conversion is a process of its own on each side (test_host.exe convert,
hanzen convert), so both start from the settings a freshly loaded library has.
Everything runs in WORK, which is emptied first and removed when all agree.
Exits 1 when any output differs or either side fails.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

READ_SIZE = 1 << 20  # the library reads its source in pieces of this size

KEYS = ("Convert", "Kana", "ToHira", "Hiragana", "Space", "Alphabet")


def cp932(text):
    return text.encode("cp932")


def settings(cols, separate=1, colcount=None):
    """A settings file: cols maps a column number (0 for the rest) to its keys."""
    lines = ["[Common]", f"Separate={separate}",
             f"ColCount={max(cols, default=0) if colcount is None else colcount}"]
    for k in sorted(cols):
        lines.append(f"[Col {k}]")
        lines += [f"{key}={value}" for key, value in cols[k].items()]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def every_column(**keys):
    """Settings giving every column the same keys."""
    return settings({0: keys})


# A line with a bit of everything the options act on.
SAMPLER = cp932(
    "ａｂＣ１２　ｱｲｳｶﾞﾊﾟｳﾞﾜﾞｦﾞ ABC xyz 123 あいう がぱ アイウ ガパヴ ヵヶ ｧｨｩｯｬ ぁぃっゃ "
    "ｰ ー －-＿_ ～~ ￥\\ ＼ 漢字表ソ ･・「」｢｣、､。｡ ゛゜ﾞﾟ ＠＃＄％＆ !#$%& ｛｝{} ’'”\"")

HALF_KANA = bytes(range(0xA1, 0xE0))  # ｡ .. ﾟ


def marks_source():
    """Every half-width kana bare and with each mark, and marks in odd places."""
    rows = []
    for b in HALF_KANA:
        rows.append(bytes([b]) + b"," + bytes([b, 0xDE]) + b"," + bytes([b, 0xDF]) + b"," +
                    bytes([b, 0xDE, 0xDF]) + b"," + bytes([b, 0xDF, 0xDE]))
    rows += [
        b"\xde,\xdf\xde,a\xde,\x83\x4a\xde,\x82\xa9\xdf",  # marks at a field's start, after ASCII and after full width
        b"\xb6,\xde\xb6\r\xde",  # ｶ then a mark across the separator and across the line end
        b"\xb3\xde\xb3\xde\xb3\xde,\xdc\xde\xa6\xde\xb0\xde",
        cp932("ガギグゲゴ,ザジズゼゾ,パピプペポ,ヴ,ワ゛,ウ゛,ヴ゛"),
        cp932("がぎぐげご,ばびぶべぼ,ぱぴぷぺぽ,う゛,か゛,は゜"),
        b"\xb6",  # a lone ｶ at the end of the input
    ]
    return b"\r\n".join(rows)


def full_width_source():
    """Every full-width katakana, hiragana and the symbols row of code page 932."""
    kata = bytes(b for t in range(0x40, 0x97) if t != 0x7F for b in (0x83, t))
    hira = bytes(b for t in range(0x9F, 0xF2) for b in (0x82, t))
    alnum = bytes(b for t in range(0x4F, 0x9B) if t != 0x7F for b in (0x82, t))
    symbols = bytes(b for t in range(0x40, 0xFD) if t != 0x7F for b in (0x81, t))
    return b",".join([kata, hira, alnum, symbols, bytes(range(0x20, 0x7F)).replace(b",", b"")]) + b"\r\n"


def bad_trails_source():
    """Lead bytes followed by what cannot be a trail byte, and stray bytes."""
    leads = [0x81, 0x9F, 0xE0, 0xEF, 0xF0, 0xFC]
    bad = [0x00, 0x09, 0x0A, 0x20, 0x2C, 0x30, 0x3F, 0x7F, 0x80, 0xA0, 0xB6, 0xDE, 0xFD, 0xFE, 0xFF]
    rows = [bytes([lead, t]) + b"a" + bytes([lead, t]) + b"\xb6\xde" for lead in leads for t in bad]
    rows += [
        b"\x81\r\n\x82",  # a lead byte before CR, and one starting the next line
        b"\x82,\x83\t\x84",  # lead bytes right before the separators
        b"\x80\xa0\xfd\xfe\xff,\x80\xb6\xde\xa0\xca\xdf\xfd",
        b"\x00\x00,\x00\x82\xa0\x00",
        b"\x95\x5c\x83\x5c,\\\x81\x5f",  # 表ソ and ＼: trail bytes 0x5C
        b"\x82\x60\x82",  # Ａ then a lead byte at the end of the input
    ]
    return b"\r\n".join(rows)


def line_ends_source():
    return (b"a,\xb6\xde\rb,\xca\xdf\r\r\nc\n,d\r\n\r\n\n\r\xb3\xde,x\n\r"
            b"\r\r\r\n\n\n,\r,,\r\n\x82\x60\n\x82\x60\r\xb6\r\n\xde\r"
            + SAMPLER + b"\n" + SAMPLER + b"\r" + SAMPLER + b"\r\n" + SAMPLER)


def eof_source():
    # 0x1A after a lead byte, between CR and LF, and plain; the first ends it all
    return b"ab,\xb6\xde\r\n\x82\x60\xb6\x1a\xde\r\nnot,\xb6\xde\r\n\x1a" + SAMPLER


def boundary_source(pair):
    """Short records filling the first read piece up to pair, which the end of
    that piece then splits, followed by a line of the sampler."""
    filler = b"".join(b"%06d,abc,\xb6\xde\r\n" % n for n in range(READ_SIZE // 14 + 1))
    return filler[: READ_SIZE - 1] + pair + b"\r\n" + SAMPLER + b"\r\n"


def wide_source(columns, rows=3):
    """Records of the given number of fields, each field the sampler's start."""
    field = SAMPLER[:40].replace(b",", b"")
    return b"".join(b",".join(field for _ in range(columns)) + b"\r\n" for _ in range(rows))


RANDOM_PIECES = [
    b"a", b"Z", b"5", b" ", b",", b",", b"\t", b"\r", b"\n", b"\r\n", b"\r\n", b'"', b"\\",
    b"\xb6", b"\xca", b"\xb3", b"\xb0", b"\xa7", b"\xde", b"\xdf", b"\xb6\xde", b"\xca\xdf", b"\xb3\xde",
    b"\x81\x40", b"\x82\x60", b"\x82\x81", b"\x82\x4f", b"\x82\xa0", b"\x82\xaa", b"\x83\x4b", b"\x83\x94",
    b"\x83\x40", b"\x81\x5b", b"\x81\x7c", b"\x81\x4a", b"\x95\x5c", b"\x88\x9f",
    b"\x81", b"\xe0", b"\xfc", b"\x80", b"\xa0", b"\xfd", b"\xff", b"\x00",
]
RANDOM_VALUES = [0, 1, 2, 3, 0, 1, 2, 3, 4, 255, 258, -1, "$2", "0x1", "1.5", " 2"]


def random_case(seed, size):
    rng = random.Random(seed)
    data = bytearray()
    while len(data) < size:
        data += rng.choice(RANDOM_PIECES)
    colcount = rng.randint(0, 12)
    cols = {}
    for k in range(colcount + 1):
        if rng.random() < 0.8:
            cols[k] = {key: rng.choice(RANDOM_VALUES) for key in KEYS if rng.random() < 0.6}
    return bytes(data), settings(cols, separate=rng.choice([0, 1, 1, 2]), colcount=colcount)


def cases(examples, make_csv, work):
    """(name, source bytes, settings bytes, settings file name or None)."""
    yield ("customers", open(os.path.join(examples, "customers.csv"), "rb").read(),
           open(os.path.join(examples, "customers.ini"), "rb").read(), None)

    lists = {}
    for name, args in [("list", ["1", "--seed", "5"]), ("list_big", ["2.5", "--seed", "6"]),
                       ("list_one_line", ["1", "--seed", "7", "--one-line"])]:
        path = os.path.join(work, name + ".gen")
        subprocess.run([sys.executable, make_csv, path] + args, check=True, stderr=subprocess.DEVNULL)
        lists[name] = open(path, "rb").read()
        os.remove(path)
    columns = settings({
        0: dict(Kana=2), 1: dict(Alphabet=1), 2: dict(Kana=3, ToHira=0), 3: dict(Kana=2, Convert=2),
        4: dict(Alphabet=1, Space=1), 5: dict(Alphabet=2), 6: dict(Kana=1, Alphabet=1, Space=1),
        7: dict(Convert=1), 8: dict(Alphabet=2, Space=2), 10: dict(Hiragana=1), 11: dict(Convert=2)})
    yield ("list", lists["list"], columns, None)
    yield ("list_bank", lists["list"], every_column(Kana=1, Hiragana=1, Alphabet=1, Convert=2, Space=1), None)
    yield ("list_widen", lists["list"], every_column(Kana=2, Hiragana=2, Alphabet=2, Space=2), None)
    yield ("list_big", lists["list_big"], columns, None)
    yield ("list_one_line", lists["list_one_line"], columns, None)

    widen = every_column(Kana=2, Alphabet=2, Space=2)
    narrow = every_column(Kana=1, Hiragana=1, Alphabet=1, Space=1)
    yield ("line_ends", line_ends_source(), widen, None)
    yield ("line_ends_tab", line_ends_source(), settings({0: dict(Kana=2, Alphabet=1)}, separate=0), None)
    yield ("eof_0x1a", eof_source(), widen, None)
    yield ("only_0x1a", b"\x1a\r\n", widen, None)
    yield ("empty", b"", widen, None)
    yield ("empty_lines", b"\r\n\r\n\r\r\n\n\n", widen, None)

    marks = marks_source()
    yield ("marks_full", marks, every_column(Kana=2), None)
    yield ("marks_hira", marks, settings({0: dict(Kana=3, ToHira=1), 2: dict(Kana=3, ToHira=0),
                                          3: dict(Kana=3, ToHira=2), 4: dict(Kana=2, Convert=1)}), None)
    yield ("marks_half", marks, narrow, None)
    # the opt-in keys of the Col sections
    extra = cp932("ヽヾゝゞカ゛ハ゜か゛ｺｰﾋｰ")
    opt_in_line = SAMPLER + extra + b"," + SAMPLER + b"," + extra + SAMPLER + b"," + SAMPLER + extra + b"\r\n"
    opt_in = (b"[Common]\r\nSeparate=1\r\nColCount=3\r\n[Col 0]\r\nKana=2\r\nMarks=1\r\nLongVowel=1\r\n"
              b"[Col 1]\r\nAlphabet=1\r\nDigits=0\r\nSymbols=2\r\n[Col 2]\r\nKana=3\r\nIterationMarks=1\r\n"
              b"Marks=2\r\nLongVowel=1\r\n[Col 3]\r\nKana=1\r\nAlphabet=1\r\nLetters=junk\r\nKeep=\"" +
              cp932("ー－～ｶﾞ") + b"\"\r\n")
    yield ("opt_in_keys", opt_in_line * 3, opt_in, None)
    # the record formats a settings file asks for: quoted fields ([Common]
    # Quote=1) and UTF-8 text (Encoding=65001), alone and together
    quoted_lines = (b'"' + SAMPLER.replace(b'"', b'""') + b'",' + cp932("ｶﾞ，ｷ") + b',"a\r\nb,c"x\r\n' +
                    cp932("ｱ，ｲ") + b',"' + cp932("”ｶ") + b'"\r\n"open' + cp932("ｶﾞ") + b"\r\n")
    utf8_lines = ("\ufeff" + SAMPLER.decode("cp932") + ",ｶ😀ﾞ〜−é\r\n\"ｶ,ｷ\",ｸ\r\n").encode() + b"\xff\xc3\r\n"
    for name, source, common in [("quoted", quoted_lines, b"Quote=1\r\n"),
                                 ("utf8", utf8_lines, b"Encoding=65001\r\n"),
                                 ("quoted_utf8", utf8_lines, b"Quote=1\r\nEncoding=65001\r\n")]:
        ini = b"[Common]\r\nSeparate=1\r\nColCount=1\r\n" + common + b"[Col 0]\r\nKana=2\r\nAlphabet=1\r\n" \
              b"[Col 1]\r\nAlphabet=2\r\n"
        yield (name, source * 2, ini, None)
    full = full_width_source()
    for name, keys in [("full_half", dict(Kana=1, Alphabet=1, Space=1)), ("full_hira", dict(Kana=3)),
                       ("full_hiragana_half", dict(Hiragana=1)), ("full_hiragana_full", dict(Hiragana=2)),
                       ("full_small", dict(Convert=1)), ("full_big", dict(Convert=2, Alphabet=2))]:
        yield (name, full, every_column(**keys), None)

    bad = bad_trails_source()
    yield ("bad_trails", bad, widen, None)
    yield ("bad_trails_half", bad, narrow, None)
    yield ("bad_trails_tab", bad, settings({0: dict(Kana=2, Alphabet=2)}, separate=0), None)

    for name, pair in [("split_pair", b"\x82\xa0"), ("split_mark", b"\xb6\xde"), ("split_crlf", b"\r\n"),
                       ("split_bad_trail", b"\x81\r")]:
        yield (name, boundary_source(pair), widen, None)

    sampler = b"\r\n".join([SAMPLER, SAMPLER.replace(b" ", b"\t"), SAMPLER.replace(b" ", b",")]) + b"\r\n"
    yield ("hex_values", sampler, (
        b"[Common]\r\nSeparate=$1\r\nColCount=0X3\r\n[Col 0]\r\nKana=$2\r\nSpace=0x00000002\r\n"
        b"[Col 1]\r\nAlphabet=0x1\r\nConvert=$FFFFFFFF\r\n[Col 2]\r\nKana=0X3\r\nToHira=$1\r\n"
        b"[Col 3]\r\nHiragana=$02\r\nAlphabet=0x102\r\n"), None)
    yield ("out_of_range", sampler, settings({
        0: dict(Kana=258, Alphabet=-255), 1: dict(Space=7, Convert=256, ToHira=99), 2: dict(Kana=4, Hiragana=3),
        3: dict(Kana=255, Alphabet=2147483647, Space=-2147483647), 4: dict(Convert=3, Kana=-254)},
        separate=-1), None)
    yield ("malformed", sampler, (
        b"\xef\xbb\xbf; a byte-order mark, then lines before the first section\r\n"
        b"Separate=0\r\n[common]\r\n  separate = 1  \r\nCOLCOUNT=\"4\"\r\nSeparate=0\r\n"
        b"[Col 1]\r\nKana=1.5\r\nAlphabet= 2\r\nSpace\r\n[col 2]\r\nkana='2'\r\nAlphabet=0x\r\n"
        b"[Col 1]\r\nKana=2\r\n[Col 3]\rKana=+0002\rAlphabet=2147483648\rSpace=\"2\r"
        b"[ Col 4 ]\r\nKana=2\r\n[Col 4]\r\nAlphabet=2 1\r\nSpace=$\r\n[Col 0]\r\nKana=$100000002\r\n"
        b"Alphabet=-1\r\n"), None)
    yield ("colcount_300", wide_source(310), settings({
        0: dict(Kana=2), 1: dict(Alphabet=2), 255: dict(Kana=1), 256: dict(Alphabet=2), 257: dict(Space=2),
        299: dict(Kana=3), 300: dict(Alphabet=1, Kana=1)}, colcount=300), None)
    yield ("colcount_70000", wide_source(70), settings({
        0: dict(Alphabet=2), 3: dict(Kana=2), 69: dict(Kana=1)}, colcount=70000), None)
    yield ("colcount_max", wide_source(5), settings({0: dict(Alphabet=1), 2: dict(Kana=2)}, colcount=2147483647), None)
    yield ("colcount_negative", wide_source(5), settings({0: dict(Kana=2)}, separate=0, colcount=-1), None)

    # 表ソ表 in code page 932 ends in the byte 0x5C; the name reaches the DLL
    # as those bytes, and the Linux tool as UTF-8.
    yield ("settings_named_hyo", sampler, every_column(Kana=2, Alphabet=2), "表ソ表")

    for seed in range(1, 6):
        yield (f"random_{seed}",) + random_case(seed, 64 * 1024) + (None,)
    yield ("random_big",) + random_case(6, READ_SIZE + 300 * 1024) + (None,)


def run(command, cwd, log, env=None):
    """Runs command with its output in the file log, and returns (exit status,
    output). A file, not a pipe: a Wine process may start Wine's own service
    processes, which keep its output open for as long as they live."""
    with open(os.path.join(cwd, log), "wb") as out:
        status = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT).returncode
    with open(os.path.join(cwd, log), "rb") as out:
        return status, out.read().decode(errors="replace").strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("--wine", "--host", "--dll", "--native", "--examples", "--make-csv", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Relative to the work folder, where both sides run: the same short names
    # on both, and no Unix path for the Windows side to interpret.
    dll = os.path.relpath(os.path.abspath(args.dll), work).replace("/", "\\")
    host = os.path.abspath(args.host)
    native = os.path.abspath(args.native)

    failures = 0
    count = 0
    for name, source, ini, ini_name in cases(args.examples, args.make_csv, work):
        count += 1
        src, ini_path = name + ".csv", ini_name or name + ".ini"
        with open(os.path.join(work, src), "wb") as f:
            f.write(source)
        with open(os.path.join(work, ini_path), "wb") as f:
            f.write(ini)
        dll_out, native_out = name + ".dll.out", name + ".linux.out"

        problems = []
        status, output = run([args.wine, host, "convert", dll, src, dll_out, ini_path], work, name + ".dll.log")
        if status != 0:
            problems.append(f"csvconvert.dll: exit {status}: {output}")
        status, output = run([native, "convert", src, native_out, "--settings", ini_path, "--quiet"], work,
                             name + ".linux.log")
        if status != 0:
            problems.append(f"hanzen: exit {status}: {output}")
        if not problems:
            status, output = run(["cmp", dll_out, native_out], work, name + ".cmp.log",
                                 dict(os.environ, LC_ALL="C"))
            if status != 0:
                problems.append(f"outputs differ: {output}")

        out_path = os.path.join(work, native_out)
        size = os.path.getsize(out_path) if os.path.exists(out_path) else -1
        print(f"{'ok  ' if not problems else 'FAIL'} {name}: {len(source)} bytes in, {size} out", flush=True)
        for problem in problems:
            print("     " + problem)
        failures += bool(problems)

    print(f"{count - failures} of {count} conversions byte for byte the same")
    if failures:
        print(f"inputs and outputs kept in {work}")
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
