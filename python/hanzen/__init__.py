"""hanzen: half-width and full-width forms of Japanese text, converted exactly.

Converts text in code page 932 (Shift_JIS), or str through its UTF-8 form,
between half-width and full-width katakana (marks merged: ｶﾞ -> ガ, or split
back), full-width letters, digits and symbols and ASCII, katakana and
hiragana, wide and narrow spaces, small kana and letter case; and delimited
files (CSV, TSV) column by column, as the ``hanzen`` tool does.

- ``Converter(kana='full', alpha='half', ...)``: ``convert(text)`` for one
  text, ``convert_many(items)`` for a list or a pandas Series in one call.
- ``convert_file(src, dst, settings=..., cols=...)``: ``hanzen convert``,
  with its atomic replacement of the destination.
- ``hanzen.settings.read(path)`` / ``write(path, ...)``: settings files.
- ``hanzen.dask``: ``convert_files``, ``convert_large`` and
  ``convert_columns`` on a ``dask.distributed`` cluster.

Example:
    >>> import hanzen
    >>> hanzen.Converter(kana='full', alpha='half').convert('ｶﾞｲﾄﾞ ＡＢ１')
    'ガイド AB1'
    >>> hanzen.convert_file('in.csv', 'out.csv', cols={3: {'kana': 'full'}})
    'out.csv'
"""

import os
import warnings

from hanzen import _hanzen
from hanzen._errors import ConversionError, ConversionWarning, SameFileError
from hanzen._hanzen import Converter
from hanzen import settings

__all__ = [
    "Converter",
    "ConversionError",
    "ConversionWarning",
    "SameFileError",
    "convert_file",
    "settings",
]

# The keyword arguments of convert_file that stand for options of a run of
# hanzen convert; hanzen.dask passes them on as they are.
_RUN_OPTIONS = (
    "settings", "cols", "all", "separator", "preset", "quoted", "encoding",
    "lf", "eol", "header", "force", "same_file_check", "jobs",
)


def _word(what, value):
    """One name or value of an option list, checked to be one word."""
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise ValueError(f"{what} takes a value name or a number, not {value!r}")
    text = str(value)
    if not text or any(c in text for c in ",=: \t\r\n"):
        raise ValueError(f"{what}: {text!r} is no value name or number")
    return text


def _assignments(what, options):
    """{'kana': 'full', 'to_hira': 1} as the tool's kana=full,to-hira=1."""
    if not isinstance(options, dict):
        raise ValueError(f"{what} takes a dict of options, such as {{'kana': 'full'}}, not {options!r}")
    items = []
    for key, value in options.items():
        if not isinstance(key, str):
            raise ValueError(f"{what}: option names are str, not {key!r}")
        name = _word(what, key).replace("_", "-")
        if name.lower() == "keep":  # characters, any but the list's comma and line ends
            if not isinstance(value, str) or any(c in value for c in ",\r\n"):
                raise ValueError(f"{what}[{key!r}] takes characters without ',' or line ends, not {value!r}")
            items.append(f"{name}={value}")
            continue
        items.append(name + "=" + _word(f"{what}[{key!r}]", value))
    return ",".join(items)


def _settings_arguments(settings=None, cols=None, all=None, separator=None, preset=None):
    """The settings options of hanzen convert for these keyword arguments."""
    args = []
    if isinstance(settings, dict):
        # A settings dict (as hanzen.settings.read gives it) is what its file
        # would be: its columns first, then the other arguments on top.
        if preset is not None:
            raise ValueError("preset and settings do not combine: a preset gives every column its settings")
        unknown = set(settings) - {"separator", "all", "cols"}
        if unknown:
            raise ValueError(f"settings: unknown entries {sorted(unknown)} (expected separator, all, cols)")
        args += ["--separator", _word("separator", settings.get("separator", "comma"))]
        if settings.get("all"):
            args += ["--all", _assignments("all", settings["all"])]
        for n, options in sorted((settings.get("cols") or {}).items()):
            # A column without keys still counts towards ColCount.
            text = _assignments(f"cols[{n}]", options) or "size=0"
            args += ["--col", f"{_column(n)}:{text}"]
    elif settings is not None:
        args += ["--settings", os.fsencode(settings)]
    if preset is not None:
        args += ["--preset", _word("preset", preset)]
    if separator is not None:
        args += ["--separator", _word("separator", separator)]
    if all:
        args += ["--all", _assignments("all", all)]
    if cols:
        if not isinstance(cols, dict):
            raise ValueError(f"cols takes a dict {{column: options}}, such as {{3: {{'kana': 'full'}}}}, not {cols!r}")
        for n, options in cols.items():
            args += ["--col", f"{_column(n)}:{_assignments(f'cols[{n!r}]', options)}"]
    return args


def _column(n):
    if isinstance(n, bool) or not isinstance(n, int):
        raise ValueError(f"cols: {n!r} is no column (columns count from 1; 'all' sets every other column)")
    return str(n)


def _run_arguments(*, settings=None, cols=None, all=None, separator=None, preset=None, quoted=False,
                   encoding="cp932", lf=False, eol=None, header=False, force=False, same_file_check=False,
                   jobs=None):
    """The options of hanzen convert for convert_file's keyword arguments."""
    args = _settings_arguments(settings, cols, all, separator, preset)
    # Options left at their defaults are not passed, so that the command
    # line is the one a user would type.
    if quoted:
        args.append("--quoted")
    if encoding is not None and str(encoding).lower() not in ("cp932", "932"):
        args.append("--encoding=" + _word("encoding", encoding))
    if lf:
        args.append("--lf")
    if eol is not None:
        args.append("--eol=" + _word("eol", eol))
    if header:
        args.append("--header")
    if force:
        args.append("--force")
    if same_file_check:
        args.append("--same-file-check")
    if jobs is not None:
        args += ["--jobs", _word("jobs", jobs)]
    return [a if isinstance(a, bytes) else a.encode() for a in args]


def _decode(raw):
    return raw.decode("utf-8", "surrogateescape")


def _warn(notices, stacklevel):
    for notice in notices:
        warnings.warn(_decode(notice), ConversionWarning, stacklevel=stacklevel + 1)


def _raise_failure(status, failures, src):
    if failures:
        _, code, same_file, message, path, text = failures[0]
        path = os.fsdecode(path)
        if same_file:
            raise SameFileError(0, _decode(text), path, _decode(text))
        raise ConversionError(code, _decode(message) or _decode(text), path, _decode(text))
    raise ConversionError(-1, f"hanzen convert ended with status {status}", os.fsdecode(src))


def convert_file(src, dst=None, *, settings=None, cols=None, all=None, separator=None, preset=None,
                 quoted=False, encoding="cp932", lf=False, eol=None, header=False, force=False,
                 same_file_check=False, jobs=None):
    """Converts the delimited file src into dst as ``hanzen convert`` does.

    dst is replaced in one step once the whole of src is converted, and keeps
    what it had on any failure; without dst, src is converted in place.
    Returns the destination's path.

    Settings, as on the tool's command line:
        settings: a settings (INI) file, or a dict as hanzen.settings.read
            gives it.
        cols: options of single columns, {3: {'kana': 'full'}} for
            --col 3:kana=full (keys and values as hanzen.Converter takes).
        all: options of every column that has none of its own (--all).
        separator: 'comma' or 'tab'.
        preset: 'bank', 'widen' or 'narrow'.
    Options of the run: quoted (--quoted), encoding ('cp932' or 'utf-8'),
    lf (--lf), eol ('crlf' or 'lf'), header (--header), force (--force),
    same_file_check (--same-file-check), jobs (threads, --jobs).

    Raises ConversionError (code, message, path) when the conversion fails,
    SameFileError when same_file_check finds src and dst the same, and
    ValueError for an option the tool would refuse. Notices of the tool
    come as ConversionWarning.

    Calls from several threads run one at a time, each with its own
    settings.

    Example:
        >>> hanzen.convert_file('customers.csv', 'out.csv',
        ...                     settings='customers.ini', cols={4: {'space': 'half'}})
        'out.csv'
    """
    args = _run_arguments(settings=settings, cols=cols, all=all, separator=separator, preset=preset,
                          quoted=quoted, encoding=encoding, lf=lf, eol=eol, header=header, force=force,
                          same_file_check=same_file_check, jobs=jobs)
    paths = [os.fsencode(src)] + ([] if dst is None else [os.fsencode(dst)])
    status, notices, failures = _hanzen.run_convert(args + [b"--"] + paths)
    _warn(notices, stacklevel=2)
    if status != 0 or failures:
        _raise_failure(status, failures, src)
    return os.fspath(src if dst is None else dst)
