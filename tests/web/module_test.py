#!/usr/bin/env python3
"""The WebAssembly module (web/hanzen.js) in headless Chromium against the
hanzen tool, byte for byte: the random sources and settings of the
differential test, and the examples. Each case is converted whole and again
as a stream in random pieces, since the pieces' edges are where a carried
byte (a lead byte, a CR before LF, a kana before its mark) can go astray.

usage: module_test.py --hanzen PATH --site DIR [--cases N] [--seed S]
"""

import argparse
import base64
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "differential"))

from browser import ROOT, Browser, Site  # noqa: E402
from diff_convert import make_case, run_tool  # noqa: E402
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
  done(cases.map(([src, ini, cuts]) => {
    const source = bytes(src);
    const settings = ini === null ? null : bytes(ini);
    const whole = hz.convert(source, settings);
    const stream = hz.convertStream(settings);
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


def b64(data):
    return None if data is None else base64.b64encode(data).decode()


def tool_output(hanzen, src, ini):
    rc, dst, stray, err = run_tool(hanzen, src, ini, None, "plain")
    if rc != 0 or stray:
        raise AssertionError(f"hanzen convert failed (exit {rc}, {stray}): {err.decode(errors='replace')}")
    return dst


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    ns = parser.parse_args()
    ns.hanzen = os.path.abspath(ns.hanzen)

    cases = []
    for index in range(ns.cases):
        src, ini, _, _ = make_case(ns.seed, index)
        cases.append((f"random case {index} (seed {ns.seed})", src, ini))
    examples = os.path.join(ROOT, "examples")
    with open(os.path.join(examples, "customers.csv"), "rb") as f:
        customers = f.read()
    with open(os.path.join(examples, "customers.ini"), "rb") as f:
        cases.append(("examples/customers.csv with customers.ini", customers, f.read()))
    cases.append(("examples/customers.csv without settings", customers, None))

    rng = random.Random(ns.seed)
    batch = []
    for name, src, ini in cases:
        cuts = sorted(rng.sample(range(len(src) + 1), min(len(src) + 1, rng.randint(1, 6))))
        batch.append([b64(src), b64(ini), cuts])

    site = Site(ns.site)
    browser = Browser()
    try:
        browser.driver.set_script_timeout(600)
        browser.driver.get(site.origin + "/index.html")
        answers = browser.driver.execute_async_script(CONVERT_CASES, batch)
        if isinstance(answers, str):
            print(answers)
            return 1
        errors = browser.console_errors()
    finally:
        browser.close()
        site.close()

    failures = 0
    for (name, src, ini), (whole, pieces) in zip(cases, answers):
        want = tool_output(ns.hanzen, src, ini)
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
    return 1 if failures or errors else 0


if __name__ == "__main__":
    sys.exit(main())
