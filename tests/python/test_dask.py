"""hanzen.dask on a LocalCluster of three worker processes, against the tool:
many files, one large file cut at every kind of line end, a worker killed in
the middle of a task, and DataFrame columns."""

import os
import signal
import warnings

import dask.dataframe as dd
import distributed
import pandas as pd
import pytest

import hanzen
import hanzen.dask
from conftest import SAMPLE, run_tool
from test_convert_file import CUSTOMERS_INI, SOURCE

# Every line end and its neighbours: CR LF, a lone CR, a lone LF inside a
# line, CR CR LF, empty lines, a CR as the very last byte; kana and marks
# around them so that a wrong cut would change a conversion.
EDGES = (
    "ｶﾞ,ＡＢ\r\nｷﾞ\rﾊﾟ\nﾋﾟ,\r\r\n\r\n\r,ｸﾞ\n\n,ＣＤ\r\r\rｹ\r\nﾞ\r".encode("cp932")
    + SOURCE + b"\r\n" + SAMPLE + b"\r"
)


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True,
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as c:
        yield c


def tool_convert(tmp_path, source, *options):
    src, dst = tmp_path / "tool-src.csv", tmp_path / "tool-dst.csv"
    src.write_bytes(source)
    run_tool("convert", src, dst, *options)
    return dst.read_bytes()


def test_convert_files(tmp_path, client):
    sources = {f"f{n}.csv": SOURCE * (n + 1) + EDGES[: 10 * n] for n in range(6)}
    for name, data in sources.items():
        (tmp_path / name).write_bytes(data)
    out = tmp_path / "out" / "new"  # created with its parents
    paths = [tmp_path / name for name in sources]
    result = hanzen.dask.convert_files(paths, out, client=client, settings=CUSTOMERS_INI, cols={2: {"kana": "half"}})
    assert result == [str(out / name) for name in sources]
    for name, data in sources.items():
        assert (out / name).read_bytes() == tool_convert(tmp_path, data, "--settings", CUSTOMERS_INI,
                                                         "--col", "2:kana=half")
    assert sorted(os.listdir(out)) == sorted(sources)


def test_convert_files_attempts_every_file_then_raises_the_first_failure(tmp_path, client):
    (tmp_path / "a.csv").write_bytes(SOURCE)
    (tmp_path / "c.csv").write_bytes(EDGES)
    out = tmp_path / "out"
    out.mkdir()
    (out / "b.csv").mkdir()  # the destination of b is a folder: refused
    paths = [tmp_path / "a.csv", tmp_path / "b.csv", tmp_path / "c.csv", tmp_path / "d.csv"]
    with pytest.raises(hanzen.ConversionError) as failure:
        hanzen.dask.convert_files(paths, out, client=client, all={"kana": "full"})
    assert failure.value.path == str(tmp_path / "b.csv") or failure.value.path == str(out / "b.csv")
    results = failure.value.results
    assert results[0] == str(out / "a.csv") and results[2] == str(out / "c.csv")
    assert isinstance(results[1], hanzen.ConversionError) and isinstance(results[3], hanzen.ConversionError)
    assert results[3].code == 2 and results[3].path == str(tmp_path / "d.csv")
    assert (out / "c.csv").read_bytes() == tool_convert(tmp_path, EDGES, "--all", "kana=full")

    with pytest.raises(ValueError, match="both be written"):
        hanzen.dask.convert_files([tmp_path / "a.csv", out / "a.csv"], out, client=client)
    with pytest.raises(ValueError, match="in place"):
        hanzen.dask.convert_files([out / "a.csv"], out, client=client)
    with pytest.raises(ValueError, match="invalid value 'wide'"):
        hanzen.dask.convert_files([tmp_path / "a.csv"], out, client=client, all={"kana": "wide"})


# Chunk sizes in MiB: 1, 2, 3, 5 and 13 bytes put a cut after every line end
# of EDGES in turn (before and after the LF of a CR LF, between CRs), and
# 0.0001 MiB cuts within longer runs.
CHUNKS = [1 / 2**20, 2 / 2**20, 3 / 2**20, 5 / 2**20, 13 / 2**20, 0.0001, 64]


@pytest.mark.parametrize("chunk_mb", CHUNKS, ids=lambda c: f"{c * 2**20:g}B")
def test_convert_large_is_the_tools_output_for_any_chunk(tmp_path, client, chunk_mb):
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(EDGES)
    dst.write_bytes(b"old")
    assert hanzen.dask.convert_large(src, dst, client=client, chunk_mb=chunk_mb, settings=CUSTOMERS_INI,
                                     all={"kana": "full"}) == str(dst)
    assert dst.read_bytes() == tool_convert(tmp_path, EDGES, "--settings", CUSTOMERS_INI, "--all", "kana=full")
    assert sorted(os.listdir(tmp_path)) == ["dst.csv", "src.csv", "tool-dst.csv", "tool-src.csv"]


@pytest.mark.parametrize("source", [
    b"",
    b"\r",
    b"\r\n",
    b"no line end",
    EDGES[:40] + b"\x1a" + EDGES,  # the input ends at the first 0x1A
    b"\x1a" + EDGES,
    EDGES + b"\x1a",
], ids=["empty", "cr", "crlf", "no-end", "eof-mark", "eof-mark-first", "eof-mark-last"])
def test_convert_large_edges_of_the_input(tmp_path, client, source):
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(source)
    for chunk_mb in (1 / 2**20, 7 / 2**20, 1):
        hanzen.dask.convert_large(src, dst, client=client, chunk_mb=chunk_mb, cols={1: {"kana": "full"}})
        assert dst.read_bytes() == tool_convert(tmp_path, source, "--col", "1:kana=full"), chunk_mb


# Quoted fields with separators, quotes and line ends inside; LF-only lines;
# UTF-8 text with characters code page 932 lacks and a byte-order mark.
QUOTED = (
    'ｶﾞ,"ＡＢ,\r\nｷﾞ","x""\ry"\r\n"ﾊﾟ\n",ﾋﾟ\r\n\r\n"","\r",\r"unclosed\r\nｶﾞ,'
).encode("cp932")
LF_LINES = "ｶﾞ,ＡＢ\nｷﾞ\r\nﾊﾟ\n\nﾋﾟ\rｸﾞ\n".encode("cp932")
UTF8 = "\ufeffｶﾞ,ＡＢ😀ｶ\r\nｷﾞ〜,\"ｸ,ﾞ\"\r\n\r\nﾊﾟ−\r".encode("utf-8") + b"\xff\xfe\r\n"

FORMATS = [
    (QUOTED, {"quoted": True}, ["--quoted"]),
    (QUOTED, {"quoted": True, "header": True, "eol": "lf"}, ["--quoted", "--header", "--eol=lf"]),
    (LF_LINES, {"lf": True}, ["--lf"]),
    (LF_LINES, {"lf": True, "eol": "crlf", "header": True}, ["--lf", "--eol=crlf", "--header"]),
    (UTF8, {"encoding": "utf-8", "quoted": True}, ["--encoding=utf-8", "--quoted"]),
    (UTF8, {"encoding": "utf-8", "lf": True}, ["--encoding=utf-8", "--lf"]),
]


@pytest.mark.parametrize("source,keywords,options", FORMATS, ids=[" ".join(o) for _, _, o in FORMATS])
def test_convert_large_in_every_record_format(tmp_path, client, source, keywords, options):
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(source)
    expected = tool_convert(tmp_path, source, *options, "--all", "kana=full,alpha=half")
    for chunk_mb in (1 / 2**20, 2 / 2**20, 3 / 2**20, 7 / 2**20, 1):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", hanzen.ConversionWarning)  # the unclosed quote, said below
            hanzen.dask.convert_large(src, dst, client=client, chunk_mb=chunk_mb, all={"kana": "full", "alpha": "half"},
                                      **keywords)
        assert dst.read_bytes() == expected, chunk_mb


def test_convert_large_notices_and_the_end_mark_in_place(tmp_path, client):
    src = tmp_path / "src.csv"
    src.write_bytes(QUOTED)
    with pytest.warns(hanzen.ConversionWarning, match="quote"):
        hanzen.dask.convert_large(src, tmp_path / "dst.csv", client=client, chunk_mb=1 / 2**20, quoted=True)
    marked = EDGES[:30] + b"\x1a" + EDGES
    src.write_bytes(marked)
    with pytest.warns(hanzen.ConversionWarning, match="0x1A byte at offset 30.*not converted"):
        hanzen.dask.convert_large(src, tmp_path / "dst.csv", client=client, chunk_mb=5 / 2**20)
    with pytest.raises(hanzen.ConversionError, match="would be lost converting it in place") as refused:
        hanzen.dask.convert_large(src, src, client=client, chunk_mb=5 / 2**20)
    assert refused.value.code == 0 and src.read_bytes() == marked
    hanzen.dask.convert_large(src, src, client=client, chunk_mb=5 / 2**20, force=True)
    assert src.read_bytes() == tool_convert(tmp_path, marked)
    assert sorted(os.listdir(tmp_path)) == ["dst.csv", "src.csv", "tool-dst.csv", "tool-src.csv"]


def test_convert_large_failures_keep_the_destination(tmp_path, client):
    dst = tmp_path / "dst.csv"
    dst.write_bytes(b"old")
    with pytest.raises(hanzen.ConversionError) as missing:
        hanzen.dask.convert_large(tmp_path / "none.csv", dst, client=client)
    assert missing.value.code == 2
    with pytest.raises(hanzen.ConversionError) as folder:
        hanzen.dask.convert_large(tmp_path / "dst.csv", tmp_path, client=client)
    assert folder.value.code == 5
    for bad in (0, -1, "1", True):
        with pytest.raises(ValueError, match="chunk_mb"):
            hanzen.dask.convert_large(dst, dst, client=client, chunk_mb=bad)
    with pytest.raises(hanzen.SameFileError):
        hanzen.dask.convert_large(dst, dst, client=client, same_file_check=True)
    assert dst.read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["dst.csv"]


class _KillOnce(distributed.WorkerPlugin):
    """Makes the worker that first starts the named task step die in its
    middle (once across the cluster, by a marker file): a range conversion
    dies before it converts, a write after half of its bytes."""

    def __init__(self, marker, step):
        self.marker, self.step = marker, step

    def setup(self, worker):
        import hanzen.dask as hd
        marker, step = self.marker, self.step
        original = getattr(hd, step)

        def dying(*args):
            try:
                fd = os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
            except FileExistsError:
                return original(*args)
            os.close(fd)
            if step == "_write_range":
                path, offset, part = args
                hd._hanzen.large_write_at(path, offset, part[0][: len(part[0]) // 2])
            os.kill(os.getpid(), signal.SIGKILL)

        setattr(hd, step, dying)


@pytest.mark.parametrize("step", ["_convert_range", "_write_range"])
def test_a_worker_killed_mid_task_still_gives_the_whole_destination(tmp_path, step):
    source = (EDGES + SOURCE * 20) * 30
    src, dst = tmp_path / "src.csv", tmp_path / "dst.csv"
    src.write_bytes(source)
    marker = tmp_path / "killed"
    # A cluster of its own, whose workers take the plugin before any task.
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
        client.register_worker_plugin(_KillOnce(str(marker), step), name="kill")
        hanzen.dask.convert_large(src, dst, client=client, chunk_mb=len(source) / 12 / 2**20, settings=CUSTOMERS_INI)
    assert marker.exists()  # a worker did die
    assert dst.read_bytes() == tool_convert(tmp_path, source, "--settings", CUSTOMERS_INI)
    assert sorted(os.listdir(tmp_path)) == ["dst.csv", "killed", "src.csv", "tool-dst.csv", "tool-src.csv"]


def test_convert_columns(client):
    def cp932(values):
        return [None if v is None else v.encode("cp932") for v in values]

    frame = pd.DataFrame({
        "code": cp932(["Ｃ０００１", "Ｃ０００２", None, "A012"]),
        "reading": cp932(["ﾔﾏﾀﾞ ﾀﾛｳ", "ｽｽﾞｷ", "ｲﾄｳ", None]),
        "other": cp932(["ｶﾞ", "ｶﾞ", "ｶﾞ", "ｶﾞ"]),
    })
    columns = {"code": {"alpha": "half"}, "reading": {"kana": "full"}}
    expected = frame.copy()
    expected["code"] = cp932(["C0001", "C0002", None, "A012"])
    expected["reading"] = cp932(["ヤマダ タロウ", "スズキ", "イトウ", None])
    pd.testing.assert_frame_equal(hanzen.dask.convert_columns(frame, columns), expected)
    lazy = hanzen.dask.convert_columns(dd.from_pandas(frame, npartitions=2), columns)
    pd.testing.assert_frame_equal(client.compute(lazy).result(), expected)
    assert frame["reading"].tolist()[0] == "ﾔﾏﾀﾞ ﾀﾛｳ".encode("cp932")  # the frame given is left as it was

    # str columns, of object and of pandas' string type.
    for dtype in (object, "string"):
        texts = pd.DataFrame({"reading": ["ﾔﾏﾀﾞ ﾀﾛｳ", None, "ｽｽﾞｷ😀"]}, dtype=dtype)
        wanted = pd.DataFrame({"reading": ["ヤマダ タロウ", None, "スズキ😀"]}, dtype=dtype)
        lazy = hanzen.dask.convert_columns(dd.from_pandas(texts, npartitions=2), {"reading": {"kana": "full"}})
        pd.testing.assert_frame_equal(client.compute(lazy).result(), wanted)
    with pytest.raises(KeyError):
        hanzen.dask.convert_columns(frame, {"missing": {"kana": "full"}})
