#!/usr/bin/env python3
"""Runs the examples of README.md and compares what they print with the text
shown there.

The settings file of the quick start (the first ```ini block) must be the
text of examples/customers.ini, and is what the commands read: it is written
over the copy of examples/ they run on. In every ```sh block that holds lines
starting with "$ ", each such line is a command, run by bash in one scratch
folder shared by the whole file (so a later block may use a file an earlier
one wrote), with the built hanzen first on PATH; the lines after it, up to
the next command or the end of the block, are its standard output, byte for
byte (CR LF read as one line end, as a terminal shows it). Every command
must exit 0. Blocks without "$ " lines (the set-up commands, the build
commands) are not run.

With HANZEN_README_CPP_EXAMPLE naming the program CMake built from the first
```cpp block, what it prints must be the ```text block right after it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)


def blocks(text):
    return [(m.group(1), m.group(2)) for m in FENCE.finditer(text)]


def commands(block):
    """[(command, expected stdout)] of a block's "$ " lines."""
    result = []
    for line in block.splitlines(keepends=True):
        if line.startswith("$ "):
            result.append([line[2:].rstrip("\n"), ""])
        elif result:
            result[-1][1] += line
    return [tuple(c) for c in result]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()

    readme = open(os.path.join(args.source_dir, "README.md"), encoding="utf-8").read()
    found = blocks(readme)
    ini = [body for lang, body in found if lang == "ini"]
    examples = os.path.join(args.source_dir, "examples")
    shipped = open(os.path.join(examples, "customers.ini"), encoding="utf-8", newline="").read()
    failures = []
    if not ini:
        failures.append("README.md has no ```ini settings block")
    elif ini[0] != shipped.replace("\r\n", "\n"):  # the file has Windows line ends
        failures.append("the README's settings block differs from examples/customers.ini")

    # The C++ example, built by CMake, prints the ```text block after it.
    cpp_example = os.environ.get("HANZEN_README_CPP_EXAMPLE")
    if cpp_example:
        langs = [lang for lang, _ in found]
        at = langs.index("cpp") if "cpp" in langs else -1
        if at < 0 or at + 1 >= len(found) or found[at + 1][0] != "text":
            failures.append("the README's ```cpp example is not followed by the ```text it prints")
        else:
            printed = subprocess.run([cpp_example], capture_output=True).stdout.decode("utf-8", "replace")
            if printed != found[at + 1][1]:
                failures.append(f"the C++ example prints\n{printed}the README shows\n{found[at + 1][1]}")

    runs = [c for lang, body in found if lang == "sh" for c in commands(body)]
    if not runs:
        failures.append("README.md has no '$ ' commands")

    work = tempfile.mkdtemp(prefix="hanzen-readme-")
    try:
        shutil.copytree(examples, os.path.join(work, "examples"))
        if ini:
            with open(os.path.join(work, "examples", "customers.ini"), "w", encoding="utf-8", newline="") as f:
                f.write(ini[0])
        env = dict(os.environ)
        env["PATH"] = os.path.dirname(os.path.abspath(args.hanzen)) + os.pathsep + env.get("PATH", "")
        env["LC_ALL"] = "C.UTF-8"  # iconv writes UTF-8, as on the reader's terminal
        for command, expected in runs:
            done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=work, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True)
            # CR LF is one line end on the terminal the README shows
            out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            if done.returncode != 0 or out != expected:
                failures.append(f"$ {command}\n  exit {done.returncode}\n  stdout:\n{out}"
                                f"  expected:\n{expected}  stderr:\n{done.stderr.decode('utf-8', 'replace')}")
    finally:
        shutil.rmtree(work)

    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    print(f"{len(runs)} README commands run, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
