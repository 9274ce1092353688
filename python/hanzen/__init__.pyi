# Type hints of the hanzen package (the native Converter included).
import os
from typing import Any, Iterable, Literal, Mapping, Optional, Sequence, TypeVar, Union, overload

from hanzen import settings as settings

_Text = TypeVar("_Text", bytes, str)
_Value = Union[str, int]
_Options = Mapping[str, _Value]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class ConversionError(Exception):
    code: int
    message: str
    path: str
    text: Optional[str]
    results: list[Any]  # set by hanzen.dask.convert_files
    def __init__(self, code: int, message: str, path: str, text: Optional[str] = ...) -> None: ...

class SameFileError(ConversionError): ...
class ConversionWarning(UserWarning): ...

class Converter:
    def __init__(
        self,
        *,
        size: _Value = ...,
        kana: _Value = ...,
        to_hira: _Value = ...,
        hira: _Value = ...,
        space: _Value = ...,
        alpha: _Value = ...,
        tab: Optional[int] = ...,
        **options: _Value,
    ) -> None: ...
    @overload
    def convert(self, data: bytes) -> bytes: ...
    @overload
    def convert(self, data: str) -> str: ...
    def convert_many(self, items: Iterable[Union[bytes, str, None, float]]) -> list[Union[bytes, str, None, float]]: ...
    @property
    def options(self) -> dict[str, _Value]: ...

def convert_file(
    src: _Path,
    dst: Optional[_Path] = ...,
    *,
    settings: Union[_Path, Mapping[str, Any], None] = ...,
    cols: Optional[Mapping[int, _Options]] = ...,
    all: Optional[_Options] = ...,
    separator: Optional[Literal["comma", "tab"]] = ...,
    preset: Optional[str] = ...,
    quoted: bool = ...,
    encoding: str = ...,
    lf: bool = ...,
    eol: Optional[Literal["crlf", "lf"]] = ...,
    header: bool = ...,
    force: bool = ...,
    same_file_check: bool = ...,
    jobs: Optional[int] = ...,
) -> str: ...
