#!/usr/bin/env python3
"""Runs the examples of the manual page doc/hanzen.1.

- An example block (.EX .. .EE) that starts with "[Common]" is a settings
  file: it is written as columns.ini, the name the other examples use.
- Every other example block line is a command; in a block with lines that
  start with "$ ", those are the commands, and the lines after each are what
  it prints (standard output and error), byte for byte.
- "Example:" followed by a ".B hanzen ..." line is a command; followed by a
  ".B" line of options, they are options of "hanzen text", and a line
  "turns X into Y." after it says what they do to X.

The commands run one after another by bash in a scratch folder holding the
files they name (copies of examples/customers.csv), with the built hanzen
first on PATH. Each must exit 0 (1 where it asks for --same-file-check on two
names of one file); "turns" lines must hold.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ESCAPES = [(r"\-", "-"), (r"\(aq", "'"), (r"\(->", "->"), (r"\[u3000]", "\u3000"),
           (r"\fI", ""), (r"\fR", ""), (r"\fB", ""), (r"\fP", "")]
# The files the examples name, each a copy of the example customer list.
CSV_NAMES = ["customers.csv", "in.csv", "data.csv", "big.csv", "jan.csv", "feb.csv"]


def unescape(line):
    for roff, text in ESCAPES:
        line = line.replace(roff, text)
    return line


def examples(lines):
    """(settings text, [(command, expected output or None)], [(options, before, after)])"""
    settings, commands, turns = None, [], []
    i = 0
    while i < len(lines):
        if lines[i] == ".EX":
            j = lines.index(".EE", i)
            body = [unescape(line) for line in lines[i + 1:j]]
            if body and body[0] == "[Common]":
                settings = "\n".join(body) + "\n"
            elif any(line.startswith("$ ") for line in body):
                for line in body:
                    if line.startswith("$ "):
                        commands.append((line[2:], ""))
                    elif commands:
                        commands[-1] = (commands[-1][0], commands[-1][1] + line + "\n")
            else:
                commands += [(line, None) for line in body if line.strip()]
            i = j
        elif lines[i] == "Example:" and lines[i + 1].startswith(".B "):
            words = unescape(lines[i + 1][3:])
            if words.startswith("hanzen "):
                commands.append((words, None))
            else:
                said = re.fullmatch(r"turns (.*) into (.*)\.", unescape(lines[i + 2]))
                turns.append((words, said.group(1), said.group(2)) if said else (words, "ｱ", None))
        i += 1
    return settings, commands, turns


def run(command, work, env, stdin=None):
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=work, env=env,
                          input=stdin, capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()

    lines = open(os.path.join(args.source_dir, "doc", "hanzen.1"), encoding="utf-8").read().splitlines()
    settings, commands, turns = examples(lines)
    failures = []
    if settings is None:
        failures.append("the manual page has no settings file example")
    if not commands or not turns:
        failures.append("the manual page has no command examples or no hanzen text examples")

    work = tempfile.mkdtemp(prefix="hanzen-man-")
    try:
        csv = os.path.join(args.source_dir, "examples", "customers.csv")
        for name in CSV_NAMES:
            shutil.copy(csv, os.path.join(work, name))
        with open(csv, "rb") as f:
            tsv = f.read().replace(b",", b"\t")
        with open(os.path.join(work, "in.tsv"), "wb") as f:
            f.write(tsv)
        if settings is not None:
            with open(os.path.join(work, "columns.ini"), "w", encoding="utf-8") as f:
                f.write(settings)
        env = dict(os.environ)
        env["PATH"] = os.path.dirname(os.path.abspath(args.hanzen)) + os.pathsep + env.get("PATH", "")
        env["LC_ALL"] = "C.UTF-8"

        for command, expected in commands:
            if expected is not None:
                done = run(command + " 2>&1", work, env)
                got = done.stdout.decode("utf-8", "replace")
                if got != expected:
                    failures.append(f"{command}: printed\n{got}the page says\n{expected}")
                continue
            done = run(command, work, env)
            allowed = (0, 1) if "--same-file-check" in command else (0,)
            if done.returncode not in allowed:
                failures.append(f"{command}: exit {done.returncode}\n{done.stderr.decode('utf-8', 'replace')}")
        for options, before, after in turns:
            done = run("hanzen text " + options, work, env, before.encode("cp932"))
            got = done.stdout.decode("cp932", "replace")
            if done.returncode != 0 or (after is not None and got != after):
                failures.append(f"hanzen text {options}: {before!r} gave {got!r} (exit {done.returncode}), "
                                f"the page says {after!r}")
    finally:
        shutil.rmtree(work)

    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    print(f"{len(commands)} commands and {len(turns)} text examples run, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
