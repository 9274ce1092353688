"""Settings files as dicts, and back.

A settings file becomes::

    {'separator': 'comma',                  # or 'tab' ([Common] Separate)
     'all': {'kana': 'full'},               # [Col 0]: every column without its own
     'cols': {1: {'alpha': 'half'}, 2: {}}} # [Col 1] .. [Col ColCount]

with the option names of hanzen.Converter and, for each value, its name
where the number has one (else the number as stored); keys at 0 are left
out. The values are those the library converts with: a value that is no
integer reads as the default, as it does for the library.

Example:
    >>> hanzen.settings.write('columns.ini', cols={1: {'alpha': 'half'}, 3: {'kana': 'full'}})
    >>> hanzen.settings.read('columns.ini')
    {'separator': 'comma', 'all': {}, 'cols': {1: {'alpha': 'half'}, 2: {}, 3: {'kana': 'full'}}}
"""

import os
from typing import Any, Mapping, Optional, Union

from hanzen import _hanzen

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Options = Mapping[str, Union[str, int]]

__all__ = ["read", "write", "ini"]


def read(path: _Path) -> dict:
    """The settings file at path as a dict (see the module's help).

    Raises FileNotFoundError when there is no file the library would load
    (nothing there, a folder, unreadable).

    Example:
        >>> hanzen.settings.read('examples/customers.ini')['cols'][3]
        {'kana': 'full'}
    """
    settings = _hanzen.settings_read(os.fsencode(path))
    if settings is None:
        raise FileNotFoundError(2, "no settings file to read", os.fspath(path))
    return settings


def _merged(settings, separator, all, cols, preset):
    spec = {}
    if settings is not None:
        if not isinstance(settings, dict):
            raise ValueError(f"settings takes a dict as read gives it, not {settings!r}")
        spec.update(settings)
    if separator is not None:
        spec["separator"] = separator
    if preset is not None:
        spec["preset"] = preset
    if all:
        spec["all"] = {**(spec.get("all") or {}), **all}
    if cols:
        merged = {n: dict(options) for n, options in (spec.get("cols") or {}).items()}
        for n, options in cols.items():
            merged[n] = {**merged.get(n, {}), **options}
        spec["cols"] = merged
    return spec


def ini(settings: Optional[Mapping[str, Any]] = None, *, separator: Optional[str] = None,
        all: Optional[_Options] = None, cols: Optional[Mapping[int, _Options]] = None, preset: Optional[str] = None,
        base: Optional[_Path] = None) -> bytes:
    """The bytes of the settings file for these settings: those
    ``hanzen settings --write`` writes for the same options (ASCII, CR LF
    line ends, a comment in words above each section).

    settings is a dict as read gives it; separator, all, cols and preset
    change it as the tool's --separator, --all, --col and --preset do; base
    is a settings file to start from (as ``hanzen settings FILE --write``).
    """
    spec = _merged(settings, separator, all, cols, preset)
    data = _hanzen.settings_ini(spec, None if base is None else os.fsencode(base))
    if data is None:
        raise FileNotFoundError(2, "no settings file to start from", os.fspath(base))
    return data


def write(path: _Path, settings: Optional[Mapping[str, Any]] = None, *, separator: Optional[str] = None,
          all: Optional[_Options] = None, cols: Optional[Mapping[int, _Options]] = None, preset: Optional[str] = None,
          base: Optional[_Path] = None) -> None:
    """Writes the settings file for these settings (see ini) to path.

    Example:
        >>> hanzen.settings.write('bank.ini', preset='bank', cols={1: {'size': 'none'}})
    """
    data = ini(settings, separator=separator, all=all, cols=cols, preset=preset, base=base)
    with open(path, "wb") as f:
        f.write(data)
