"""Second implementation of the converter's UTF-8 mode, for the differential
tests: decode, convert by the reference model, encode, with the pass-through
rules. It shares nothing with the C++ code: characters are judged by Python's
own utf-8 and cp932 codecs, not by the generated table.

- A character counts when cp932 encodes it and that encoding decodes back to
  it (U+301C encodes as 0x8160, which decodes as U+FF5E: it does not count).
- Runs of counted characters convert together (look-ahead across them); any
  other character, and every byte of invalid UTF-8, is copied and ends the run.
- The result of a run is decoded with cp932 (a byte that decodes to nothing
  becomes U+FFFD) and written as UTF-8.
"""
import hanzen_model as hz

BOM = b"\xef\xbb\xbf"


def _cp932_of(ch: str):
    try:
        raw = ch.encode("cp932")
    except UnicodeEncodeError:
        return None
    return raw if raw.decode("cp932") == ch else None


def _next_char(data: bytes, i: int):
    """(character, its length) of the valid UTF-8 sequence at i, or (None, 1)."""
    for n in (1, 2, 3, 4):
        try:
            return data[i:i + n].decode("utf-8"), n
        except UnicodeDecodeError:
            continue
    return None, 1


def _decode_cp932(raw: bytes) -> str:
    return raw.decode("cp932", errors="replace")


def convert_text(data: bytes, opts: "hz.Options") -> bytes:
    out = bytearray()
    run = bytearray()

    def flush():
        if run:
            out.extend(_decode_cp932(hz.convert(bytes(run), opts)).encode("utf-8"))
            run.clear()

    i = 0
    while i < len(data):
        ch, n = _next_char(data, i)
        raw = _cp932_of(ch) if ch is not None else None
        if raw is None:
            flush()
            out.extend(data[i:i + n])
        else:
            run.extend(raw)
        i += n
    flush()
    return bytes(out)


def convert_record(line: bytes, settings: "hz.Settings") -> bytes:
    sep = b"," if settings.separate != 0 else b"\t"
    out = []
    for i, text in enumerate(line.split(sep)):
        record = settings.col(i + 1) if i < settings.col_count else settings.col(0)
        out.append(convert_text(text, hz.column_options(record)))
    return sep.join(out) + hz.CRLF


def convert_file(src: bytes, settings: "hz.Settings") -> bytes:
    """The UTF-8 mode over a whole source (records as the library cuts them)."""
    out = bytearray()
    cut = src.find(b"\x1a")
    if cut >= 0:
        src = src[:cut]
    if src.startswith(BOM):
        out += BOM
        src = src[len(BOM):]
    for line in hz.split_lines(src):
        out += hz.CRLF if not line else convert_record(line, settings)
    return bytes(out)
