"""The Python examples of README.md (its ```pycon blocks) run as doctests, in
order, in one scratch folder holding a copy of examples/."""

import doctest
import os
import re
import shutil

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def test_readme_python_examples(tmp_path, monkeypatch):
    readme = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    blocks = re.findall(r"^```pycon\n(.*?)^```\n", readme, re.S | re.M)
    assert blocks, "the README shows no Python example"
    for name in os.listdir(os.path.join(ROOT, "examples")):
        shutil.copy(os.path.join(ROOT, "examples", name), tmp_path / name)
    monkeypatch.chdir(tmp_path)
    parser, runner, names = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS), {}
    for n, block in enumerate(blocks):
        test = parser.get_doctest(block, names, f"README.md pycon block {n + 1}", "README.md", 0)
        runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
