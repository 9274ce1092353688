"""hanzen.convert_file against `hanzen convert` on the same inputs, its
errors, and calls from several threads."""

import os
import threading
import warnings

import pytest

import hanzen
from conftest import FIXTURES, SAMPLE, run_tool

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
CUSTOMERS = os.path.join(EXAMPLES, "customers.csv")
CUSTOMERS_INI = os.path.join(EXAMPLES, "customers.ini")

# A source with every line shape: CR LF, lone CR, lone LF inside a line,
# empty lines, both separators, and no line end at the end.
SOURCE = (
    "ｱｲｳ,ＡＢＣ,ｶﾞｷﾞ\tﾊﾟ,がぎ\r\n\r\n,,ｶﾞ,\rｶﾞ\nｷﾞ,ＡＢ\u3000ＣＤ,x\r\n".encode("cp932") + SAMPLE + b",end"
)

# Keyword arguments of convert_file and the options of hanzen convert of the
# same meaning.
CASES = [
    ({}, []),
    ({"settings": CUSTOMERS_INI}, ["--settings", CUSTOMERS_INI]),
    ({"cols": {3: {"kana": "full"}, 1: {"alpha": "half", "space": 1}}},
     ["--col", "3:kana=full", "--col", "1:alpha=half,space=1"]),
    ({"all": {"kana": "hira", "to_hira": "half"}, "separator": "tab"},
     ["--all", "kana=hira,to-hira=half", "--separator", "tab"]),
    ({"settings": CUSTOMERS_INI, "cols": {2: {"Kana": 1}}, "all": {"Alphabet": 2}},
     ["--settings", CUSTOMERS_INI, "--col", "2:Kana=1", "--all", "Alphabet=2"]),
    ({"preset": "bank", "cols": {1: {"size": "none"}}}, ["--preset", "bank", "--col", "1:size=none"]),
    ({"cols": {2: {"kana": 258}}, "jobs": 3}, ["--col", "2:kana=258", "--jobs", "3"]),
]


def tool_convert(tmp_path, source, options):
    src, dst = tmp_path / "tool-src.csv", tmp_path / "tool-dst.csv"
    src.write_bytes(source)
    run_tool("convert", src, dst, *options)
    return dst.read_bytes()


@pytest.mark.parametrize("keywords,options", CASES, ids=[" ".join(o) or "none" for _, o in CASES])
@pytest.mark.parametrize("source", [SOURCE, open(CUSTOMERS, "rb").read()], ids=["shapes", "customers"])
def test_matches_the_tool(tmp_path, source, keywords, options):
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(source)
    assert hanzen.convert_file(src, dst, **keywords) == str(dst)
    assert dst.read_bytes() == tool_convert(tmp_path, source, options)
    assert src.read_bytes() == source
    # In place: the source is the destination.
    assert hanzen.convert_file(src, **keywords) == str(src)
    assert src.read_bytes() == dst.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dst.csv", "src.csv", "tool-dst.csv", "tool-src.csv"]


def test_settings_of_one_call_never_reach_the_next(tmp_path):
    """Each call converts as a fresh `hanzen convert` would: the library's
    settings are process-wide, and a call without settings once kept those
    of the call before."""
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(SOURCE)
    hanzen.convert_file(src, dst, settings=CUSTOMERS_INI)
    hanzen.convert_file(src, dst)
    assert dst.read_bytes() == tool_convert(tmp_path, SOURCE, [])
    hanzen.convert_file(src, dst, cols={1: {"kana": "full"}})
    converted = dst.read_bytes()
    # A settings file that is named and missing is an error, as in the tool:
    # nothing is converted with settings other than those asked for.
    with pytest.raises(hanzen.ConversionError, match="cannot read the settings file '.*missing.ini'"):
        hanzen.convert_file(src, dst, settings=tmp_path / "missing.ini")
    assert dst.read_bytes() == converted


def test_errors(tmp_path):
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(SOURCE)
    dst.write_bytes(b"old")

    with pytest.raises(hanzen.ConversionError) as missing:
        hanzen.convert_file(tmp_path / "nothing.csv", dst)
    assert (missing.value.code, missing.value.path) == (2, str(tmp_path / "nothing.csv"))
    assert missing.value.message and "code 2" in str(missing.value)

    folder = tmp_path / "folder"
    folder.mkdir()
    with pytest.raises(hanzen.ConversionError) as denied:
        hanzen.convert_file(src, folder)
    assert (denied.value.code, denied.value.path) == (5, str(folder))

    with pytest.raises(hanzen.SameFileError) as same:
        hanzen.convert_file(src, src, same_file_check=True)
    assert isinstance(same.value, hanzen.ConversionError) and same.value.path == str(src)

    with pytest.raises(ValueError, match=r"invalid value 'wide' for Kana.*none\|half\|full\|hira"):
        hanzen.convert_file(src, dst, cols={1: {"kana": "wide"}})
    with pytest.raises(ValueError, match=r"unknown key 'kata'"):
        hanzen.convert_file(src, dst, all={"kata": 1})
    with pytest.raises(ValueError, match=r"invalid separator 'semicolon'"):
        hanzen.convert_file(src, dst, separator="semicolon")
    with pytest.raises(ValueError, match=r"cols\[1\]"):
        hanzen.convert_file(src, dst, cols={1: {"kana": "full,alpha=half"}})
    with pytest.raises(ValueError, match=r"no column"):
        hanzen.convert_file(src, dst, cols={"3": {"kana": "full"}})
    with pytest.raises(TypeError):
        hanzen.convert_file(src, dst, kana="full")
    # Nothing of that touched the destination, nor left a file behind.
    assert dst.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dst.csv", "folder", "src.csv"]


def test_a_path_that_looks_like_an_option_is_a_path(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "--help").write_bytes(SOURCE)
    hanzen.convert_file("--help", "--jobs", cols={1: {"kana": "full"}})
    assert (tmp_path / "--jobs").read_bytes() == tool_convert(tmp_path, SOURCE, ["--col", "1:kana=full"])


def test_threads_never_mix_settings(tmp_path):
    """Sixteen threads, each with settings of its own (a growing ColCount
    among them), convert at once; every output is the tool's for its
    settings."""
    source = SOURCE * 50
    jobs = [{"cols": {n + 1: {"kana": "full"}}, "all": {"alpha": n % 3}} for n in range(16)]
    expected = []
    for n, keywords in enumerate(jobs):
        options = ["--col", f"{n + 1}:kana=full", "--all", f"alpha={n % 3}"]
        expected.append(tool_convert(tmp_path, source, options))
    (tmp_path / "src.csv").write_bytes(source)
    results = [None] * len(jobs)

    def work(n):
        for round_ in range(3):
            dst = tmp_path / f"dst{n}.csv"
            hanzen.convert_file(tmp_path / "src.csv", dst, **jobs[n])
            if dst.read_bytes() != expected[n]:
                results[n] = f"round {round_} differs"
                return
        results[n] = "ok"

    threads = [threading.Thread(target=work, args=(n,)) for n in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == ["ok"] * len(jobs)
    assert len(set(expected)) > 3  # the settings do differ


def test_no_warning_when_nothing_to_say(tmp_path):
    src = tmp_path / "src.csv"
    src.write_bytes(SOURCE)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        hanzen.convert_file(src, tmp_path / "dst.csv", settings=CUSTOMERS_INI)
