#!/usr/bin/env python3
"""The WebAssembly module (web/hanzen.js) in headless Chromium against the
hanzen tool, byte for byte: the random sources and settings of the
differential test with random run options (quoted fields, UTF-8, LF line
ends, the written line end, a header; sources shaped to use them), and the
examples. Each case is converted whole and again
as a stream in random pieces, since the pieces' edges are where a carried
byte (a lead byte, a CR before LF, a kana before its mark) can go astray.

usage: module_test.py --hanzen PATH --site DIR [--cases N] [--seed S]
"""

import argparse
import base64
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "differential"))

from browser import ROOT, Browser, Site  # noqa: E402
from diff_convert import make_case  # noqa: E402
from diff_text import first_difference, hexs  # noqa: E402

# Converts each case whole and in pieces; answers [whole, pieces] in base64.
CONVERT_CASES = r"""
const [cases, done] = arguments;
import('/hanzen.js').then(async ({ loadHanzen, concat }) => {
  const hz = await loadHanzen();
  const bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
  const text = (b) => {
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  };
  done(cases.map(([src, ini, cuts, options]) => {
    const source = bytes(src);
    const settings = ini === null ? null : bytes(ini);
    const whole = hz.convert(source, settings, options);
    const stream = hz.convertStream(settings, options);
    const parts = [];
    let at = 0;
    for (const cut of cuts) {
      parts.push(stream.push(source.subarray(at, cut)));
      // another conversion in between must not disturb the stream's settings
      hz.convert(new Uint8Array([0x41, 0x09, 0x42]), null);
      at = cut;
    }
    parts.push(stream.push(source.subarray(at)));
    parts.push(stream.finish());
    stream.close();
    return [text(whole), text(concat(parts))];
  }));
}).catch((e) => done('ERROR ' + e.stack));
"""


# Writes settings files for the given control values; answers each one's bytes
# in base64, or the module's error.
WRITE_SETTINGS = r"""
const [requests, done] = arguments;
import('/hanzen.js').then(async ({ loadHanzen }) => {
  const hz = await loadHanzen();
  done(requests.map((request) => {
    try {
      return btoa(String.fromCharCode(...hz.writeSettings(request)));
    } catch (e) {
      return 'ERROR ' + e.message;
    }
  }));
}).catch((e) => done('ERROR ' + e.stack));
"""

KEEP_TEXTS = ["ー", "ｰﾞ", "－～（）", " ａ ", "カ゛"]


def random_controls(rng, keys):
    """Control values as the page holds them, with opt-in keys given, missing
    and 0, and the same settings as `hanzen settings` options."""
    separate, quote, encoding = rng.choice([0, 1]), rng.choice([0, 1]), rng.choice([0, 65001])
    args = ["--separator=" + ("comma" if separate else "tab")]
    if quote:
        args.append("--quoted")
    if encoding:
        args.append("--encoding=utf-8")
    columns = []
    for n in range(rng.randint(1, 4)):
        record, named = [], []
        for key in keys:
            if key["kind"] == "text":
                value = rng.choice(KEEP_TEXTS) if rng.random() < 0.4 else ""
                if value:
                    named.append(f"{key['key']}={value}")
            elif key["kind"] == "bymark" and rng.random() < 0.5:
                value = None
            else:
                value = rng.choice([0, 0, len(key["values"]) - 1, rng.randrange(len(key["values"])), 258])
                if value != 0 or key["kind"] == "bymark" or rng.random() < 0.3:
                    named.append(f"{key['key']}={value}")
            record.append(value)
        columns.append(record)
        if n == 0:
            if named:
                args += ["--all", ",".join(named)]
        else:
            args += ["--col", f"{n}:" + ",".join(named or ["Kana=0"])]
    return {"separate": separate, "quote": quote, "encoding": encoding, "columns": columns}, args


def tool_settings(hanzen, args):
    with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
        out = os.path.join(work, "out.ini")
        proc = subprocess.run([hanzen, "settings", *args, "--write", out], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        if proc.returncode != 0:
            raise AssertionError(f"hanzen settings {' '.join(args)} failed: {proc.stderr.decode(errors='replace')}")
        with open(out, "rb") as f:
            return f.read()


def check_written_settings(browser, hanzen, rng, count):
    """The module's settings files for random control values, opt-in keys
    included, equal `hanzen settings --write` for the same settings; a Keep
    text code page 932 cannot hold is refused, naming the key."""
    keys = browser.driver.execute_async_script(
        "const done = arguments[0]; import('/hanzen.js').then(async ({ loadHanzen }) => "
        "done((await loadHanzen()).keys().keys));")
    cases = [random_controls(rng, keys) for _ in range(count)]
    bad = random_controls(rng, keys)[0]
    bad["columns"][0][[k["kind"] for k in keys].index("text")] = "😀"
    answers = browser.driver.execute_async_script(WRITE_SETTINGS, [c for c, _ in cases] + [bad])
    if isinstance(answers, str):
        print(answers)
        return 1
    failures = 0
    for (controls, args), got in zip(cases, answers):
        want = tool_settings(hanzen, args)
        if got.startswith("ERROR") or base64.b64decode(got) != want:
            failures += 1
            if failures <= 3:
                print(f"MISMATCH written settings for {args}\n  module: {got[:200]}\n  tool:   {want!r}")
    if not (answers[-1].startswith("ERROR") and "Keep" in answers[-1]):
        failures += 1
        print(f"a Keep text code page 932 lacks was not refused: {answers[-1]}")
    print(f"module_test: {count} written settings files, {failures} mismatches")
    return failures


def random_format(rng):
    """Run options for the module and the same as `hanzen convert` flags."""
    options, flags = {}, []
    if rng.random() < 0.3:
        options["quoted"] = True
        flags.append("--quoted")
    if rng.random() < 0.25:
        encoding = rng.choice(["cp932", "utf-8"])
        options["encoding"] = encoding
        flags.append(f"--encoding={encoding}")
    if rng.random() < 0.25:
        options["lf"] = True
        flags.append("--lf")
    if rng.random() < 0.2:
        eol = rng.choice(["crlf", "lf"])
        options["eol"] = eol
        flags.append(f"--eol={eol}")
    if rng.random() < 0.2:
        options["header"] = True
        flags.append("--header")
    return options, flags


QUOTED_PIECES = [b'"a,b"', b'"x""y"', b'"two\r\nlines"', b'"tab\tin"', b'""', b'"\xb6\xde,"', b'"end', b'a"b']


def shaped_source(rng, src, options):
    """The source made to exercise the options: quoted fields, UTF-8 text, LF ends."""
    if options.get("quoted"):
        parts = src.split(b",")
        src = b",".join(rng.choice(QUOTED_PIECES) if rng.random() < 0.3 else p for p in parts)
    if options.get("encoding") == "utf-8" and rng.random() < 0.8:
        text = src.decode("cp932", errors="replace").encode("utf-8")
        src = (b"\xef\xbb\xbf" if rng.random() < 0.2 else b"") + text + (b"\xff" if rng.random() < 0.1 else b"")
    if options.get("lf") and rng.random() < 0.8:
        src = src.replace(b"\r\n", b"\n")
    return src


def b64(data):
    return None if data is None else base64.b64encode(data).decode()


def tool_output(hanzen, src, ini, flags):
    with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
        src_path, dst_path = os.path.join(work, "in.csv"), os.path.join(work, "out.csv")
        with open(src_path, "wb") as f:
            f.write(src)
        command = [hanzen, "convert", src_path, dst_path, "--quiet"] + flags
        if ini is not None:
            command += ["--settings", os.path.join(work, "settings.ini")]
            with open(command[-1], "wb") as f:
                f.write(ini)
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if proc.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {proc.stderr.decode(errors='replace')}")
        with open(dst_path, "rb") as f:
            return f.read()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    ns = parser.parse_args()
    ns.hanzen = os.path.abspath(ns.hanzen)

    cases = []
    rng = random.Random(ns.seed)
    for index in range(ns.cases):
        src, ini, _, _ = make_case(ns.seed, index)
        options, flags = random_format(rng) if index % 3 else ({}, [])
        src = shaped_source(rng, src, options)
        cases.append((f"random case {index} (seed {ns.seed}) {' '.join(flags)}", src, ini, options, flags))
    examples = os.path.join(ROOT, "examples")
    with open(os.path.join(examples, "customers.csv"), "rb") as f:
        customers = f.read()
    with open(os.path.join(examples, "customers.ini"), "rb") as f:
        customers_ini = f.read()
    cases.append(("examples/customers.csv with customers.ini", customers, customers_ini, {}, []))
    cases.append(("examples/customers.csv without settings", customers, None, {}, []))
    cases.append(("examples/customers.csv --header --eol=lf", customers, customers_ini,
                  {"header": True, "eol": "lf"}, ["--header", "--eol=lf"]))

    batch = []
    for name, src, ini, options, _ in cases:
        cuts = sorted(rng.sample(range(len(src) + 1), min(len(src) + 1, rng.randint(1, 6))))
        batch.append([b64(src), b64(ini), cuts, options])

    site = Site(ns.site)
    browser = Browser()
    try:
        browser.driver.set_script_timeout(600)
        browser.driver.get(site.origin + "/index.html")
        answers = browser.driver.execute_async_script(CONVERT_CASES, batch)
        if isinstance(answers, str):
            print(answers)
            return 1
        written_failures = check_written_settings(browser, ns.hanzen, rng, 100)
        errors = browser.console_errors()
    finally:
        browser.close()
        site.close()

    failures = 0
    for (name, src, ini, _, flags), (whole, pieces) in zip(cases, answers):
        want = tool_output(ns.hanzen, src, ini, flags)
        for how, got in (("whole", whole), ("in pieces", pieces)):
            got = base64.b64decode(got)
            if got != want:
                failures += 1
                if failures <= 5:
                    print(f"MISMATCH {name}, converted {how}\n  source: {hexs(src)}\n"
                          f"  settings: {'(none)' if ini is None else ini!r}\n"
                          f"  module: {hexs(got)}\n  tool:   {hexs(want)}\n  {first_difference(got, want)}")
    if errors:
        print("console errors:", errors)
    print(f"module_test: {len(cases)} cases, {failures} mismatches")
    return 1 if failures or written_failures or errors else 0


if __name__ == "__main__":
    sys.exit(main())
