#!/usr/bin/env python3
"""Times the Python module hanzen, in one run, and prints two tables.

    /usr/bin/python3 bench/python_compare.py [--strings N] [--size-mb MB] [--workers 1,2,4] [--runs R]

1. Converter.convert_many on N strings (default 1,000,000) of a pandas
   Series, against unicodedata.normalize('NFKC', s) applied per string and
   against a str.translate table doing the same width conversion (it cannot
   merge a voiced mark into its kana, which normalize and hanzen do). The
   strings are the fields of bench/make_csv.py's customer list, decoded.
   The hanzen options are those of the same job: kana='full',
   alpha='half', space='half'.
2. hanzen.dask.convert_large on a customer list of MB (default 1000, 10^6
   bytes) with a LocalCluster of 1, 2 and 4 worker processes (one thread
   each), against `hanzen convert --jobs N` on the same file and settings
   (columns.ini of bench/compare.sh); every output is checked to be the
   tool's. The cluster is started before the clock starts.

Needs the build with -DHANZEN_PYTHON=ON (default folder build/, or
--build DIR) and Debian's python3-pandas and python3-distributed. The
generated files are kept in DIR/python-compare/.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

COLUMNS_INI = (
    b"[Common]\r\nSeparate=1\r\nColCount=4\r\n[Col 0]\r\n[Col 1]\r\nAlphabet=1\r\n"
    b"[Col 3]\r\nKana=2\r\n[Col 4]\r\nAlphabet=1\r\n"
)


def make_csv(path, size_mb):
    if not os.path.exists(path):
        print(f"generating {path}", file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_csv.py"), path + ".part", str(size_mb)],
                       check=True)
        os.replace(path + ".part", path)
    return path


def best_of(runs, work):
    """The median wall time of runs calls of work, and its last result."""
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def translate_table():
    """Half-width katakana to full width (each alone), full-width ASCII to
    ASCII, the ideographic space to a space."""
    table = {}
    for code in range(0xFF61, 0xFFA0):
        table[code] = unicodedata.normalize("NFKC", chr(code))
    for code in range(0xFF01, 0xFF5F):
        table[code] = chr(code - 0xFEE0)
    table[0x3000] = " "
    return str.maketrans(table)


def strings_table(args, work, hanzen, pd):
    size_mb = 14 * max(1, -(-args.strings // 1_000_000))  # 11 fields of about 12 bytes a record
    data = open(make_csv(os.path.join(work, f"strings-{size_mb}MB.csv"), size_mb), "rb").read()
    fields = [f for line in data.split(b"\r\n") for f in line.split(b",")][: args.strings]
    texts = pd.Series([f.decode("cp932") for f in fields], dtype=object)
    raw = pd.Series(fields, dtype=object)
    converter = hanzen.Converter(kana="full", alpha="half", space="half")
    normalize = unicodedata.normalize
    table = translate_table()

    rows = [
        ("Converter.convert_many(Series of str)", lambda: converter.convert_many(texts)),
        ("Converter.convert_many(Series of cp932 bytes)", lambda: converter.convert_many(raw)),
        ("[unicodedata.normalize('NFKC', s) for s in Series]", lambda: [normalize("NFKC", s) for s in texts]),
        ("Series.map(lambda s: normalize('NFKC', s))", lambda: texts.map(lambda s: normalize("NFKC", s))),
        ("[s.translate(table) for s in Series]", lambda: [s.translate(table) for s in texts]),
    ]
    results = {}
    for name, work_ in rows:
        results[name] = best_of(args.runs, work_)
    base = results[rows[0][0]][0]
    nfkc = results[rows[2][0]][0]
    print(f"\n{len(texts):,} strings ({sum(len(f) for f in fields) / 1e6:.1f} MB in code page 932), "
          f"median of {args.runs} runs")
    print(f"{'what':55} {'seconds':>9} {'ns/string':>10} {'x hanzen':>9}")
    for name, _ in rows:
        seconds = results[name][0]
        print(f"{name:55} {seconds:9.3f} {seconds / len(texts) * 1e9:10.0f} {seconds / base:9.2f}")
    same = sum(a == b for a, b in zip(results[rows[0][0]][1], results[rows[2][0]][1]))
    print(f"convert_many is {nfkc / base:.2f}x the speed of normalize per string; "
          f"its result equals NFKC's for {same / len(texts):.1%} of the strings")


def large_table(args, work, hanzen, distributed):
    import hanzen.dask

    src = make_csv(os.path.join(work, f"customers-{args.size_mb}MB.csv"), args.size_mb)
    ini = os.path.join(work, "columns.ini")
    with open(ini, "wb") as f:
        f.write(COLUMNS_INI)
    out = os.path.join(work, "out.csv")
    tool = os.path.join(args.build, "cli", "hanzen")

    def digest(path):
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 24), b""):
                h.update(block)
        return h.hexdigest()

    def tool_run(jobs):
        subprocess.run([tool, "convert", src, out, "--settings", ini, "--jobs", str(jobs), "--quiet"], check=True)

    tool_run(1)
    expected = digest(out)
    size = os.path.getsize(src)
    tool_seconds, engine_seconds = {}, {}
    for workers in args.workers:
        tool_seconds[workers], _ = best_of(args.runs, lambda: tool_run(workers))
        assert digest(out) == expected
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
            client.run(lambda: __import__("hanzen.dask"))  # the module loaded before the clock starts
            engine_seconds[workers], _ = best_of(args.runs, lambda: hanzen.dask.convert_large(
                src, out, client=client, chunk_mb=args.chunk_mb, settings=ini))
            assert digest(out) == expected, "convert_large differs from the tool"
    os.remove(out)

    first = args.workers[0]
    print(f"\nconvert_large on {size / 1e6:.0f} MB, chunk_mb={args.chunk_mb:g}, median of {args.runs} runs")
    print(f"{'what':44} {'seconds':>8} {'MB/s':>7} {'x ' + str(first) + ' worker':>11} {'x --jobs N':>10}")
    for label, seconds in (("hanzen convert --jobs {}", tool_seconds),
                           ("hanzen.dask.convert_large, {} worker(s)", engine_seconds)):
        for workers in args.workers:
            t = seconds[workers]
            print(f"{label.format(workers):44} {t:8.2f} {size / t / 1e6:7.1f} {seconds[first] / t:11.2f} "
                  f"{tool_seconds[workers] / t:10.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--strings", type=int, default=1_000_000)
    parser.add_argument("--size-mb", type=int, default=1000)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--chunk-mb", type=float, default=64)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--skip", choices=["strings", "large"], action="append", default=[])
    args = parser.parse_args()
    args.workers = [int(w) for w in args.workers.split(",")]

    sys.path.insert(0, os.path.join(args.build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(args.build, "python") + os.pathsep + os.environ.get("PYTHONPATH", "")
    import distributed
    import pandas as pd

    import hanzen

    work = os.path.join(args.build, "python-compare")
    os.makedirs(work, exist_ok=True)
    if "strings" not in args.skip:
        strings_table(args, work, hanzen, pd)
    if "large" not in args.skip:
        large_table(args, work, hanzen, distributed)


if __name__ == "__main__":
    main()
