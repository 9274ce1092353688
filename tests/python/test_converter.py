"""hanzen.Converter against `hanzen text`, its options, and its use from
several threads."""

import pickle
import threading

import pandas as pd
import pytest

import hanzen
from conftest import OPTION_SETS, SAMPLE, SAMPLE_TEXT, run_tool, tool_text


@pytest.mark.parametrize("keywords,flags", OPTION_SETS, ids=[" ".join(f) or "none" for _, f in OPTION_SETS])
def test_convert_matches_the_tool(keywords, flags):
    converter = hanzen.Converter(**keywords)
    expected = tool_text(flags, SAMPLE)
    assert converter.convert(SAMPLE) == expected
    # Items convert one by one: no look-ahead across them (ｶ then ﾞ stay
    # apart). An LF between them, which no option changes or joins, gives
    # the tool the same cuts (a CR would: a lone CR gains an LF).
    items = SAMPLE.replace(b"\n", b"").replace(b"\r", b"").split(b" ") + [b"\xb6", b"\xde", b"\x82", b"\xa0", b""]
    assert converter.convert_many(items) == tool_text(flags, b"\n".join(items)).split(b"\n")


# Texts as str: characters code page 932 has convert as their bytes do;
# those it lacks (emoji, U+301C and U+2212, whose code page 932 bytes decode to
# other characters, a combining mark) are copied and end any look-ahead.
STR_TEXTS = [
    SAMPLE_TEXT,
    "ｶ😀ﾞ ｶﾞ〜ｶﾞ−ｶ\u3099 ｶ\u0301ﾟ",
    "é ｱ 𠮷野家 ｶﾞ",
    "",
]


@pytest.mark.parametrize("keywords,flags", OPTION_SETS, ids=[" ".join(f) or "none" for _, f in OPTION_SETS])
def test_str_converts_as_the_tools_utf8_mode(tmp_path, keywords, flags):
    converter = hanzen.Converter(**keywords)
    # One field per line of a UTF-8 file, converted by the tool with the same
    # options for every column.
    texts = [t.replace("\t", " ") for t in STR_TEXTS]
    src, dst = tmp_path / "src.txt", tmp_path / "dst.txt"
    src.write_bytes("\r\n".join(texts).encode("utf-8"))
    assignments = ",".join(f[2:] for f in flags if not f.startswith("--tab")) or "size=0"
    run_tool("convert", src, dst, "--encoding=utf-8", "--separator=tab", "--all", assignments)
    expected = dst.read_bytes().decode("utf-8").split("\r\n")[: len(texts)]
    if any(f.startswith("--tab") for f in flags):
        converter = hanzen.Converter(**{k: v for k, v in keywords.items() if k != "tab"})
    assert converter.convert_many(texts) == expected
    assert [converter.convert(t) for t in texts] == expected


def test_str_and_bytes_agree_where_code_page_932_has_every_character():
    converter = hanzen.Converter(kana="full", alpha="half", space="half")
    assert converter.convert(SAMPLE_TEXT) == converter.convert(SAMPLE_TEXT.encode("cp932")).decode("cp932")
    assert converter.convert("ｶﾞｲﾄﾞ ＡＢ１") == "ガイド AB1"
    mixed = converter.convert_many(["ｶﾞ", b"\xb6\xde", None])
    assert mixed == ["ガ", b"\x83\x4b", None]
    with pytest.raises(UnicodeEncodeError):
        converter.convert("\ud800")  # a lone surrogate has no UTF-8 form


def test_names_numbers_and_bad_options():
    assert hanzen.Converter(kana="full", to_hira="half") == hanzen.Converter(kana=2, to_hira=1)
    assert hanzen.Converter(kana="FULL").options == {"kana": "full"}
    assert hanzen.Converter(kana=7).options == {"kana": 7}  # outside the enumeration: kept as the number
    assert hanzen.Converter(tab=0).options == {"tab": 0}  # TAB removed, not kept
    with pytest.raises(ValueError, match=r"kana.*none, half, full, hira"):
        hanzen.Converter(kana="wide")
    with pytest.raises(ValueError, match=r"alpha"):
        hanzen.Converter(alpha=256)
    with pytest.raises(ValueError, match=r"tab.*0\.\.4096"):
        hanzen.Converter(tab=5000)
    with pytest.raises(TypeError, match=r"unknown option 'kata'.*kana"):
        hanzen.Converter(kata="full")
    with pytest.raises(TypeError):
        hanzen.Converter(kana=True)
    with pytest.raises(TypeError, match="not bytes .* or str"):
        hanzen.Converter().convert_many([b"a", 3])


def test_convert_many_takes_any_iterable_and_keeps_missing_values():
    converter = hanzen.Converter(kana="full")
    series = pd.Series([b"\xb6\xde", None, float("nan"), b"abc"])
    result = converter.convert_many(series)
    assert result[0] == b"\x83\x4b" and result[1] is None and result[2] != result[2] and result[3] == b"abc"
    assert converter.convert_many(x for x in [b"\xb3\xde"]) == [b"\x83\x94"]
    assert converter.convert_many(()) == []
    unchanged = [b"plain ascii", "plain ascii", "漢字と😀"]
    assert all(a is b for a, b in zip(converter.convert_many(unchanged), unchanged))
    with pytest.raises(TypeError):
        converter.convert_many(5)


def test_convert_many_gives_each_items_convert_from_every_container_and_across_blocks():
    import numpy as np

    converter = hanzen.Converter(kana="full", alpha="half", space="half")
    # More items than one block of the batch, mixing every kind: ASCII,
    # code page 932 text, characters it lacks, bytes, missing values.
    pool = ["ｶﾞｲﾄﾞ", "plain", "ＡＢ　１", "漢字と😀", b"\xb6\xde", None, "ﾃｽﾄ\u301c", ""]
    items = [pool[i % len(pool)] for i in range(5003)]
    expected = [None if x is None else converter.convert(x) for x in items]
    array = np.array(items, dtype=object)
    containers = {
        "list": items,
        "tuple": tuple(items),
        "object array": array,
        "strided view": array[::3],
        "reversed view": array[::-1],
        "Series with its own index": pd.Series(items, index=range(10**6, 10**6 + len(items)), dtype=object),
        "Series slice": pd.Series(items, dtype=object).iloc[7:],
    }
    wanted = {"strided view": expected[::3], "reversed view": expected[::-1], "Series slice": expected[7:]}
    for name, container in containers.items():
        assert converter.convert_many(container) == wanted.get(name, expected), name
    texts = [x for x in items if isinstance(x, str)]
    assert converter.convert_many(pd.Series(texts, dtype="string")) == [converter.convert(x) for x in texts]
    with pytest.raises(TypeError, match="item 4100 is int"):
        converter.convert_many(items[:4100] + [7])


def test_pickles_and_repr():
    converter = hanzen.Converter(kana="hira", to_hira=2, tab=4)
    copy = pickle.loads(pickle.dumps(converter))
    assert copy == converter and copy.convert(SAMPLE) == converter.convert(SAMPLE)
    assert repr(converter) == "hanzen.Converter(kana='hira', to_hira='full', tab=4)"


def test_threads_share_one_converter():
    converters = [hanzen.Converter(**keywords) for keywords, _ in OPTION_SETS]
    items = [SAMPLE[i:] + SAMPLE[:i] for i in range(0, len(SAMPLE), 7)]
    expected = [[c.convert(item) for item in items] for c in converters]
    shared = converters[2]
    failures = []

    def work(n):
        # Each thread switches between option sets, and also uses the shared one.
        for round_ in range(30):
            c = converters[(n + round_) % len(converters)]
            if c.convert_many(items) != expected[converters.index(c)]:
                failures.append((n, round_))
            if shared.convert_many(items) != expected[2]:
                failures.append((n, round_, "shared"))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
