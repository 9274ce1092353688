"""hanzen on a dask.distributed cluster: many files, one large file, DataFrames.

Each function takes a ``client`` (``dask.distributed.Client``); without one,
it starts a ``LocalCluster`` of worker processes for the call and closes it
afterwards. On a real cluster, pass its client and give paths that every
worker and the caller see alike (a shared file system)::

    from dask.distributed import Client
    client = Client('scheduler:8786')
    hanzen.dask.convert_files(paths, '/shared/out', client=client, settings='/shared/columns.ini')

The settings keywords are those of hanzen.convert_file (settings, cols, all,
separator, preset, quoted, encoding, lf, eol, header, ...). A worker process
converts one file or range at a time (the library's settings are
process-wide and taken under its lock), so workers of one thread each, and
as many processes as cores, use a machine best.
"""

import collections
import contextlib
import os
from typing import Any, Iterable, Mapping, Optional, Union

import distributed

import hanzen
from hanzen import _hanzen

__all__ = ["convert_files", "convert_large", "convert_columns"]

_MIB = 1 << 20


@contextlib.contextmanager
def _client_for(client):
    if client is not None:
        yield client
        return
    with distributed.LocalCluster(threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
            distributed.Client(cluster) as own:
        yield own


def _convert_one(src, dst, options):
    return hanzen.convert_file(src, dst, **options)


def convert_files(paths: Iterable[Union[str, "os.PathLike[str]"]], out_dir: Union[str, "os.PathLike[str]"], *,
                  client: Optional["distributed.Client"] = None, **settings: Any) -> list:
    """Converts each file of paths into out_dir under its own name, one task
    per file, each as hanzen.convert_file does it (the destination replaced
    in one step, or left as it was).

    Every file is attempted; then, if any failed, the first failure (in the
    order of paths) is raised, with ``.path`` naming its file and
    ``.results`` holding every file's outcome in order (its destination, or
    its exception). Returns the destinations in the order of paths. out_dir
    is created when missing. Each task converts on one thread (jobs=1)
    unless jobs says otherwise.

    Example:
        >>> from dask.distributed import Client, LocalCluster
        >>> with LocalCluster(n_workers=3) as cluster, Client(cluster) as client:
        ...     hanzen.dask.convert_files(['jan.csv', 'feb.csv'], 'out', client=client,
        ...                               cols={3: {'kana': 'full'}})
        ['out/jan.csv', 'out/feb.csv']
    """
    paths = [os.fspath(p) for p in paths]
    out_dir = os.fspath(out_dir)
    settings.setdefault("jobs", 1)
    hanzen._run_arguments(**settings)  # a bad option is refused here, not on every worker
    destinations, taken = [], {}
    for src in paths:
        name = os.path.basename(src)
        if not name or name in (".", ".."):
            raise ValueError(f"{src!r} names no file to write into {out_dir!r}")
        if name in taken:
            raise ValueError(f"{taken[name]!r} and {src!r} would both be written to {name!r} in {out_dir!r}")
        taken[name] = src
        dst = os.path.join(out_dir, name)
        if os.path.exists(dst) and os.path.exists(src) and os.path.samefile(src, dst):
            raise ValueError(f"{src!r} is in {out_dir!r} already: it would be converted in place")
        destinations.append(dst)
    os.makedirs(out_dir, exist_ok=True)

    with _client_for(client) as c:
        futures = c.map(_convert_one, paths, destinations, options=settings, pure=False)
        distributed.wait(futures)
        results = [f.exception() if f.status == "error" else f.result() for f in futures]
    for outcome in results:
        if isinstance(outcome, BaseException):
            outcome.results = results
            raise outcome
    return results


def _convert_range(arguments, src, start, end, after_cr):
    return _hanzen.large_convert_range(arguments, src, start, end, after_cr)


def _range_size(part):
    data, mark = part
    return len(data), mark


def _write_range(path, offset, part):
    _hanzen.large_write_at(path, offset, part[0])


def convert_large(src: Union[str, "os.PathLike[str]"], dst: Union[str, "os.PathLike[str]"], *,
                  client: Optional["distributed.Client"] = None, chunk_mb: float = 64, **settings: Any) -> str:
    """Converts one large file as hanzen.convert_file does, on the cluster's
    workers: the source is cut into ranges of about chunk_mb MiB (any
    positive number, fractions too) that end after a line end, each range is
    converted on a worker, and the results are written in order into a new
    file beside dst, which then takes dst's place in one step. The result is
    byte for byte that of ``hanzen convert`` whatever the chunk size; on any
    failure dst keeps what it had. A worker that dies has its ranges done
    again elsewhere.

    src and dst must be on a file system that every worker sees. Returns
    dst. Raises hanzen.ConversionError as convert_file does, with the code
    -1 when the source changed while it was converted.

    Example:
        >>> hanzen.dask.convert_large('big.csv', 'big-out.csv', client=client,
        ...                           settings='columns.ini', chunk_mb=128)
        'big-out.csv'
    """
    if isinstance(chunk_mb, bool) or not isinstance(chunk_mb, (int, float)) or not chunk_mb > 0:
        raise ValueError(f"chunk_mb takes a positive number of MiB, not {chunk_mb!r}")
    if settings.pop("jobs", None):
        raise ValueError("convert_large takes no jobs: the workers are its threads")
    same_file_check = settings.pop("same_file_check", False)
    force = settings.pop("force", False)
    src, dst = os.fspath(src), os.fspath(dst)
    # The command line of hanzen convert for this conversion: the workers
    # convert as it would.
    arguments = hanzen._run_arguments(**settings) + [b"--", os.fsencode(src), os.fsencode(dst)]
    hanzen._warn(_hanzen.large_check(arguments), stacklevel=2)
    in_place = os.path.exists(dst) and os.path.exists(src) and os.path.samefile(src, dst)
    if same_file_check and in_place:
        text = f"'{src}' and '{dst}' are the same file; nothing converted"
        raise hanzen.SameFileError(0, text, dst, text)

    before = _hanzen.large_source_state(os.fsencode(src))
    chunk = max(1, int(chunk_mb * _MIB))
    ranges, unclosed_quote_line, scanned_mark = _hanzen.large_ranges(arguments, os.fsencode(src), chunk)
    destination = _hanzen.LargeDestination(os.fsencode(dst))
    try:
        with _client_for(client) as c:
            size, mark = _convert_ranges(c, arguments, src, ranges, os.fsdecode(destination.temp_path))
        mark = mark if mark >= 0 else scanned_mark
        if _hanzen.large_source_state(os.fsencode(src)) != before:
            raise hanzen.ConversionError(-1, _hanzen.SOURCE_CHANGED, src)
        report = _hanzen.ConvertReport()
        report.unclosed_quote_line = unclosed_quote_line
        if mark >= 0:
            report.ended_at_mark, report.mark_offset = True, mark
            report.bytes_after_mark_known, report.bytes_after_mark = True, before[0] - mark - 1
            if in_place and report.bytes_after_mark > 0 and not force:
                text = hanzen._decode(_hanzen.large_end_mark_refusal(os.fsencode(src), mark, report.bytes_after_mark))
                raise hanzen.ConversionError(0, text, src, text)
        destination.commit(size)
    except BaseException:
        destination.abort()
        raise
    hanzen._warn(_hanzen.large_notices(arguments, os.fsencode(src), report), stacklevel=2)
    return dst


def _convert_ranges(client, arguments, src, ranges, temp_path):
    """Converts the ranges on the workers and writes each at its offset into
    temp_path; returns the size of the whole and the offset of the 0x1A
    that ended the input (-1 for none). A few ranges more than there
    are workers are in flight at once, so the cluster holds a bounded part
    of the output whatever the file's size."""
    window = 2 * max(1, len(client.scheduler_info().get("workers", {}))) + 2
    pending = collections.deque()
    following = iter(ranges)

    def submit_next():
        r = next(following, None)
        if r is not None:
            pending.append(client.submit(_convert_range, arguments, src, *r, pure=False))

    for _ in range(window):
        submit_next()
    offset, writes, mark = 0, [], -1
    while pending:
        part = pending.popleft()
        size, mark = client.submit(_range_size, part, pure=False).result()
        writes.append(client.submit(_write_range, temp_path, offset, part, pure=False))
        offset += size
        if mark >= 0:  # the 0x1A that ends the input: nothing after it is output
            client.cancel(list(pending))
            break
        submit_next()
        # Bound what is converted but not yet on disk as well.
        unwritten = [w for w in writes if not w.done()]
        if len(unwritten) > window:
            distributed.wait(unwritten, return_when="FIRST_COMPLETED")
    distributed.wait(writes)
    for w in writes:
        if w.status == "error":
            w.result()
    return offset, mark


def _convert_partition(frame, converters):
    import pandas
    frame = frame.copy()
    for column, converter in converters.items():
        values = frame[column]
        frame[column] = pandas.Series(converter.convert_many(values), index=values.index, name=values.name,
                                      dtype=values.dtype)
    return frame


def convert_columns(frame: Any, columns: Mapping[Any, Union[Mapping[str, Union[str, int]], "hanzen.Converter"]]) -> Any:
    """The DataFrame with its string columns converted: columns maps each
    column name to the options of a hanzen.Converter for it. A Dask
    DataFrame is converted partition by partition on the cluster (lazily, as
    Dask does); a pandas DataFrame at once. Missing values stay missing.

    Example:
        >>> import dask.dataframe as dd
        >>> ddf = dd.read_csv('customers-*.csv', dtype=str)
        >>> out = hanzen.dask.convert_columns(ddf, {'reading': {'kana': 'full'},
        ...                                         'phone': {'alpha': 'half'}})
        >>> out.to_csv('converted-*.csv')
    """
    converters = {}
    for column, options in columns.items():
        if isinstance(options, hanzen.Converter):
            converters[column] = options
        elif isinstance(options, dict):
            converters[column] = hanzen.Converter(**options)
        else:
            raise ValueError(f"{column!r}: takes a dict of options or a hanzen.Converter, not {options!r}")
        if column not in frame.columns:
            raise KeyError(f"no column {column!r} (the columns are {list(frame.columns)})")
    if hasattr(frame, "map_partitions"):
        return frame.map_partitions(_convert_partition, converters, meta=frame._meta)
    return _convert_partition(frame, converters)
