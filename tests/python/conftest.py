"""Shared fixtures of the Python module's tests: the hanzen tool to compare
with, and sample texts and files in code page 932."""

import os
import subprocess

import pytest

TOOL = os.environ.get("HANZEN_CLI", "hanzen")
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")

# Every kind of character the options act on, written as text and encoded
# by Python's own cp932 codec, plus bytes that are no character.
SAMPLE_TEXT = (
    "ｶﾞｷﾞｸﾞｹﾞｺﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞ ｱｲｳｴｵ ｧｨｩｪｫｯｬｭｮ ｰ ｡｢｣､･ ﾞﾟ ﾜｦﾝ "
    "ガギグ パピプ ヴ アイウ ァィゥ ッャュョ ヮヵヶ ー。「」、・ "
    "がぎぐ ぱぴぷ あいう ぁぃぅ っゃゅょ ゎ "
    "ＡＢＣｘｙｚ０１２ ！＂＃＄％＆（）＊＋，－．／：；＜＝＞？＠［￥］＾＿｀｛｜｝～ "
    "ABCxyz012 !\"#$%&()*+,-./:;<=>?@[\\]^_`{|}~ "
    "\u3000 \t 漢字 東京都"
)
SAMPLE = SAMPLE_TEXT.encode("cp932") + b" \x81 \x82\x20 \xff\x80\xfd\x0d\x0a\x00"

# Option sets of hanzen text and the keyword arguments of the same meaning.
OPTION_SETS = [
    ({}, []),
    ({"kana": "full"}, ["--kana=full"]),
    ({"kana": "half", "alpha": "half", "space": "half"}, ["--kana=half", "--alpha=half", "--space=half"]),
    ({"kana": "hira", "to_hira": "half"}, ["--kana=hira", "--to-hira=half"]),
    ({"hira": "full", "size": "big"}, ["--hira=full", "--size=big"]),
    ({"hira": 1, "size": 1, "alpha": 2, "space": 2}, ["--hira=1", "--size=1", "--alpha=2", "--space=2"]),
    ({"tab": 3, "space": "full"}, ["--tab=3", "--space=full"]),
    ({"kana": 200, "alpha": 255}, ["--kana=200", "--alpha=255"]),
    # the opt-in keys
    ({"kana": "full", "long_vowel": "long", "digits": "half", "alpha": "full"},
     ["--kana=full", "--long-vowel=long", "--digits=half", "--alpha=full"]),
    ({"kana": "full", "marks": "apart", "keep": "ｰ－", "iteration_marks": 1, "hira": "full"},
     ["--kana=full", "--marks=apart", "--keep=ｰ－", "--iteration-marks=1", "--hira=full"]),
]


def run_tool(*args, input=None, check=True):
    """Runs the hanzen tool; returns the finished process (bytes out)."""
    return subprocess.run([TOOL, *map(os.fsdecode, args)], input=input, capture_output=True, check=check)


def tool_text(options, data):
    """What `hanzen text OPTIONS` makes of data."""
    return run_tool("text", *options, input=data).stdout


@pytest.fixture
def sample():
    return SAMPLE
