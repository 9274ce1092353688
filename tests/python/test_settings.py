"""hanzen.settings.read and write against `hanzen settings --write`."""

import glob
import os

import pytest

import hanzen
from conftest import FIXTURES, run_tool
from test_convert_file import SOURCE

SETTINGS_FIXTURES = sorted(glob.glob(os.path.join(FIXTURES, "settings", "*.ini")))
EXAMPLE_INI = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "customers.ini")


def tool_write(tmp_path, *options):
    out = tmp_path / "tool.ini"
    run_tool("settings", "--write", out, *options)
    return out.read_bytes()


@pytest.mark.parametrize("keywords,options", [
    ({}, []),
    ({"cols": {1: {"alpha": "half"}, 3: {"kana": "full"}}}, ["--col", "1:alpha=half", "--col", "3:kana=full"]),
    ({"separator": "tab", "all": {"kana": "hira", "to_hira": 2}}, ["--separator", "tab", "--all", "kana=hira,ToHira=2"]),
    ({"preset": "bank", "cols": {2: {"size": "none"}}}, ["--preset", "bank", "--col", "2:size=none"]),
    ({"cols": {2: {"kana": 258, "Space": "0x10"}}}, ["--col", "2:kana=258,Space=0x10"]),
    ({"base": EXAMPLE_INI, "cols": {6: {"hira": "half"}}}, [EXAMPLE_INI, "--col", "6:hira=half"]),
], ids=["none", "cols", "all-tab", "preset", "numbers", "base"])
def test_write_matches_the_tool(tmp_path, keywords, options):
    path = tmp_path / "py.ini"
    hanzen.settings.write(path, **keywords)
    assert path.read_bytes() == tool_write(tmp_path, *options)


@pytest.mark.parametrize("fixture", SETTINGS_FIXTURES + [EXAMPLE_INI], ids=os.path.basename)
def test_read_then_write_gives_the_tools_file(tmp_path, fixture):
    settings = hanzen.settings.read(fixture)
    assert hanzen.settings.ini(settings) == tool_write(tmp_path, fixture)
    # And converts as the file does.
    src = tmp_path / "src.csv"
    src.write_bytes(SOURCE)
    hanzen.convert_file(src, tmp_path / "from-file.csv", settings=fixture)
    hanzen.convert_file(src, tmp_path / "from-dict.csv", settings=settings)
    assert (tmp_path / "from-dict.csv").read_bytes() == (tmp_path / "from-file.csv").read_bytes()


def test_read_gives_names_and_numbers(tmp_path):
    path = tmp_path / "s.ini"
    path.write_bytes(b"[Common]\r\nSeparate=0\r\nColCount=3\r\n[Col 0]\r\nKana=3\r\nToHira=1\r\n"
                     b"[Col 2]\r\nAlphabet=258\r\nSpace=x\r\n[Col 3]\r\nConvert=-1\r\n")
    assert hanzen.settings.read(path) == {
        "separator": "tab",
        "all": {"kana": "hira", "to_hira": "half"},
        "cols": {1: {}, 2: {"alpha": 258}, 3: {"size": -1}},  # Space=x is no integer: the default
    }
    with pytest.raises(FileNotFoundError):
        hanzen.settings.read(tmp_path / "none.ini")
    with pytest.raises(FileNotFoundError):
        hanzen.settings.read(tmp_path)
    with pytest.raises(ValueError, match="unknown option 'kata'"):
        hanzen.settings.ini(cols={1: {"kata": 1}})
    with pytest.raises(ValueError, match="no column"):
        hanzen.settings.ini(cols={0: {"kana": 1}})
