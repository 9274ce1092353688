"""Plain scalar reference model of the hanzen converter and the file driver.

Everything here is written for clarity, not speed: each mapping operation is
the pending-buffer walk it is in the converter, the tables are typed in row by
row, and the field conversion decides character by character. The random
tests in tests/differential compare the built tool with this module.

Byte model of code page 932 text, relied on by every walk below:

  kind 0  0x00..0x20, 0x7F, 0x80, 0xFD..0xFF   controls, the space, no-char bytes
  kind 1  0x21..0x7E                           printable ASCII
  kind 2  0xA0..0xDF                           half-width kana (0xDE voiced mark,
                                               0xDF semi-voiced mark)
  kind 3  0x81..0x9F, 0xE0..0xFC               lead byte of a double-byte char

  A double-byte character is a lead byte followed by a trail byte in
  0x40..0x7E or 0x80..0xFC (0x7F never trails).

  Mark-taking bases: 0xB3 (ｳ), 0xB6..0xC4 (ｶ..ﾄ), 0xCA..0xCE (ﾊ..ﾎ); a
  0xDE/0xDF right after one of them is used up by HanToZen.

Texts are `bytes`; every byte value, 0x00 included, is an ordinary byte.
"""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

VOICED_MARK = 0xDE
SEMI_VOICED_MARK = 0xDF
FULL_SPACE = b"\x81\x40"
CRLF = b"\r\n"


# ---------------------------------------------------------------------------
# Options
# ---------------------------------------------------------------------------

@dataclass
class Options:
    """The eight converter options. Enumerated ones hold any byte 0..255."""

    conv_size: int = 0  # 0 cvNone, 1 cvSmall, 2 cvBig
    space: int = 0      # 0 spNone, 1 sp1byte, 2 sp2byte
    tab: int = 0        # 0 tbNone, 1 tbSpace
    kata: int = 0       # 0 kNone, 1 k1byte, 2 k2byte, 3 kHira
    to_hira: int = 0    # 0 thAll, 1 th1Only, 2 th2Only
    hira: int = 0       # 0 hNone, 1 h1Kata, 2 h2Kata
    mark: int = 0       # 0 mNone, 1 m1All, 2 m2All
    sp_len: int = 0     # 32-bit signed: spaces per TAB under tbSpace
    # Opt-in options; at these defaults nothing changes.
    letters: Optional[int] = None  # the mark of A..Z a..z instead of `mark`
    digits: Optional[int] = None   # of 0..9
    symbols: Optional[int] = None  # of the other 0x21..0x7E and their full-width forms
    keep: bytes = b""              # characters never changed
    long_vowel: int = 0            # 1: the widened 0xB0 is 81 5B, not 81 7C
    marks: int = 0                 # 1 marks kept apart; 2 full-width kana + mark joined
    iteration_marks: int = 0       # 1: ヽヾ <-> ゝゞ with kata=3 / hira=1,2


# ---------------------------------------------------------------------------
# Classification
# ---------------------------------------------------------------------------

def is_lead(b: int) -> bool:
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def is_zen_pair(lead: int, trail: int) -> bool:
    return is_lead(lead) and 0x40 <= trail <= 0xFC and trail != 0x7F


def char_kind(text: bytes) -> int:
    """Kind of the first byte; the empty text counts as kind 0."""
    if not text:
        return 0
    b = text[0]
    if 0x21 <= b <= 0x7E:
        return 1
    if 0x81 <= b <= 0x9F:
        return 3
    if 0xA0 <= b <= 0xDF:
        return 2
    if 0xE0 <= b <= 0xFC:
        return 3
    return 0


def is_mark_base(b: int) -> bool:
    return b == 0xB3 or 0xB6 <= b <= 0xC4 or 0xCA <= b <= 0xCE


def _code(lead: int, trail: int) -> bytes:
    return bytes((lead, trail))


# ---------------------------------------------------------------------------
# Half-width to full-width
# ---------------------------------------------------------------------------

# Full-width forms of the ASCII symbols; 0x7F has none (empty text).
HAN_SYMBOLS: Dict[int, bytes] = {
    0x20: b"\x81\x40",  # space -> full-width space
    0x21: b"\x81\x49",  # ! ！
    0x22: b"\x81\x68",  # " ”
    0x23: b"\x81\x94",  # # ＃
    0x24: b"\x81\x90",  # $ ＄
    0x25: b"\x81\x93",  # % ％
    0x26: b"\x81\x95",  # & ＆
    0x27: b"\x81\x66",  # ' ’
    0x28: b"\x81\x69",  # ( （
    0x29: b"\x81\x6A",  # ) ）
    0x2A: b"\x81\x96",  # * ＊
    0x2B: b"\x81\x7B",  # + ＋
    0x2C: b"\x81\x43",  # , ，
    0x2D: b"\x81\x7C",  # - －
    0x2E: b"\x81\x44",  # . ．
    0x2F: b"\x81\x5E",  # / ／
    0x3A: b"\x81\x46",  # : ：
    0x3B: b"\x81\x47",  # ; ；
    0x3C: b"\x81\x83",  # < ＜
    0x3D: b"\x81\x81",  # = ＝
    0x3E: b"\x81\x84",  # > ＞
    0x3F: b"\x81\x48",  # ? ？
    0x40: b"\x81\x97",  # @ ＠
    0x5B: b"\x81\x6D",  # [ ［
    0x5C: b"\x81\x8F",  # \ ￥
    0x5D: b"\x81\x6E",  # ] ］
    0x5E: b"\x81\x4F",  # ^ ＾
    0x5F: b"\x81\x51",  # _ ＿
    0x60: b"\x81\x4D",  # ` ｀
    0x7B: b"\x81\x6F",  # { ｛
    0x7C: b"\x81\x62",  # | ｜
    0x7D: b"\x81\x70",  # } ｝
    0x7E: b"\x81\x60",  # ~ ～
    0x7F: b"",          # delete: no full-width form
}

# Kana table, rows for 0xA0..0xDF: (byte, plain, voiced, semi-voiced); None
# marks a form that does not exist.
HAN_KANA_ROWS: List[Tuple[int, bytes, Optional[bytes], Optional[bytes]]] = [
    (0xA0, b"\x81\x40", None, None),  # unassigned -> full-width space
    (0xA1, b"\x81\x42", None, None),  # ｡ 。
    (0xA2, b"\x81\x75", None, None),  # ｢ 「
    (0xA3, b"\x81\x76", None, None),  # ｣ 」
    (0xA4, b"\x81\x41", None, None),  # ､ 、
    (0xA5, b"\x81\x45", None, None),  # ･ ・
    (0xA6, b"\x83\x92", None, None),  # ｦ ヲ
    (0xA7, b"\x83\x40", None, None),  # ｧ ァ
    (0xA8, b"\x83\x42", None, None),  # ｨ ィ
    (0xA9, b"\x83\x44", None, None),  # ｩ ゥ
    (0xAA, b"\x83\x46", None, None),  # ｪ ェ
    (0xAB, b"\x83\x48", None, None),  # ｫ ォ
    (0xAC, b"\x83\x83", None, None),  # ｬ ャ
    (0xAD, b"\x83\x85", None, None),  # ｭ ュ
    (0xAE, b"\x83\x87", None, None),  # ｮ ョ
    (0xAF, b"\x83\x62", None, None),  # ｯ ッ
    (0xB0, b"\x81\x7C", None, None),  # ｰ － (not ー)
    (0xB1, b"\x83\x41", None, None),  # ｱ ア
    (0xB2, b"\x83\x43", None, None),  # ｲ イ
    (0xB3, b"\x83\x45", b"\x83\x94", None),  # ｳ ウ ヴ
    (0xB4, b"\x83\x47", None, None),  # ｴ エ
    (0xB5, b"\x83\x49", None, None),  # ｵ オ
    (0xB6, b"\x83\x4A", b"\x83\x4B", None),  # ｶ カ ガ
    (0xB7, b"\x83\x4C", b"\x83\x4D", None),  # ｷ キ ギ
    (0xB8, b"\x83\x4E", b"\x83\x4F", None),  # ｸ ク グ
    (0xB9, b"\x83\x50", b"\x83\x51", None),  # ｹ ケ ゲ
    (0xBA, b"\x83\x52", b"\x83\x53", None),  # ｺ コ ゴ
    (0xBB, b"\x83\x54", b"\x83\x55", None),  # ｻ サ ザ
    (0xBC, b"\x83\x56", b"\x83\x57", None),  # ｼ シ ジ
    (0xBD, b"\x83\x58", b"\x83\x59", None),  # ｽ ス ズ
    (0xBE, b"\x83\x5A", b"\x83\x5B", None),  # ｾ セ ゼ
    (0xBF, b"\x83\x5C", b"\x83\x5D", None),  # ｿ ソ ゾ
    (0xC0, b"\x83\x5E", b"\x83\x5F", None),  # ﾀ タ ダ
    (0xC1, b"\x83\x60", b"\x83\x61", None),  # ﾁ チ ヂ
    (0xC2, b"\x83\x63", b"\x83\x64", None),  # ﾂ ツ ヅ
    (0xC3, b"\x83\x65", b"\x83\x66", None),  # ﾃ テ デ
    (0xC4, b"\x83\x67", b"\x83\x68", None),  # ﾄ ト ド
    (0xC5, b"\x83\x69", None, None),  # ﾅ ナ
    (0xC6, b"\x83\x6A", None, None),  # ﾆ ニ
    (0xC7, b"\x83\x6B", None, None),  # ﾇ ヌ
    (0xC8, b"\x83\x6C", None, None),  # ﾈ ネ
    (0xC9, b"\x83\x6D", None, None),  # ﾉ ノ
    (0xCA, b"\x83\x6E", b"\x83\x6F", b"\x83\x70"),  # ﾊ ハ バ パ
    (0xCB, b"\x83\x71", b"\x83\x72", b"\x83\x73"),  # ﾋ ヒ ビ ピ
    (0xCC, b"\x83\x74", b"\x83\x75", b"\x83\x76"),  # ﾌ フ ブ プ
    (0xCD, b"\x83\x77", b"\x83\x78", b"\x83\x79"),  # ﾍ ヘ ベ ペ
    (0xCE, b"\x83\x7A", b"\x83\x7B", b"\x83\x7C"),  # ﾎ ホ ボ ポ
    (0xCF, b"\x83\x7D", None, None),  # ﾏ マ
    (0xD0, b"\x83\x7E", None, None),  # ﾐ ミ
    (0xD1, b"\x83\x80", None, None),  # ﾑ ム
    (0xD2, b"\x83\x81", None, None),  # ﾒ メ
    (0xD3, b"\x83\x82", None, None),  # ﾓ モ
    (0xD4, b"\x83\x84", None, None),  # ﾔ ヤ
    (0xD5, b"\x83\x86", None, None),  # ﾕ ユ
    (0xD6, b"\x83\x88", None, None),  # ﾖ ヨ
    (0xD7, b"\x83\x89", None, None),  # ﾗ ラ
    (0xD8, b"\x83\x8A", None, None),  # ﾘ リ
    (0xD9, b"\x83\x8B", None, None),  # ﾙ ル
    (0xDA, b"\x83\x8C", None, None),  # ﾚ レ
    (0xDB, b"\x83\x8D", None, None),  # ﾛ ロ
    (0xDC, b"\x83\x8F", None, None),  # ﾜ ワ
    (0xDD, b"\x83\x93", None, None),  # ﾝ ン
    (0xDE, b"\x81\x4A", None, None),  # ﾞ ゛
    (0xDF, b"\x81\x4B", None, None),  # ﾟ ゜
]
HAN_KANA = {row[0]: row[1:] for row in HAN_KANA_ROWS}
assert len(HAN_KANA) == 64 and min(HAN_KANA) == 0xA0 and max(HAN_KANA) == 0xDF


def han_to_zen_char(ch: int, nxt: int) -> bytes:
    """Full-width form of one single-byte character; `nxt` is the byte after it."""
    if ch <= 0x1F:
        return b""
    if 0x30 <= ch <= 0x39 or 0x41 <= ch <= 0x5A:
        return _code(0x82, ch + 0x1F)
    if 0x61 <= ch <= 0x7A:
        return _code(0x82, ch + 0x20)
    if ch <= 0x7F:
        return HAN_SYMBOLS[ch]
    if 0xA0 <= ch <= 0xDF:
        plain, voiced, semi = HAN_KANA[ch]
        if nxt == VOICED_MARK and voiced is not None:
            return voiced
        if nxt == SEMI_VOICED_MARK and semi is not None:
            return semi
        return plain
    return b""  # 0x80..0x9F, 0xE0..0xFF


def han_to_zen(s: bytes) -> bytes:
    out = bytearray()
    buf: List[int] = []
    for b in s:
        buf.append(b)
        if len(buf) < 2:
            continue
        first, second = buf
        if is_zen_pair(first, second):
            out += bytes(buf)
            buf = []
        elif 0x20 <= first <= 0x7E or 0xA0 <= first <= 0xDF:
            out += han_to_zen_char(first, second)
            # a mark after a base is used up, combined form or not
            if is_mark_base(first) and second in (VOICED_MARK, SEMI_VOICED_MARK):
                buf = []
            else:
                buf = [second]
        else:
            # no full-width form and no pair: First vanishes, Second is retried
            buf = [second]
    if buf:
        out += han_to_zen_char(buf[0], 0x00)
    return bytes(out)


# ---------------------------------------------------------------------------
# Full-width to half-width
# ---------------------------------------------------------------------------

# Lead 0x81: trail -> single half-width byte. Trails not listed stay double-byte.
ZEN_81: Dict[int, int] = {
    0x40: 0x20,  # full-width space
    0x41: 0xA4,  # 、 ､
    0x42: 0xA1,  # 。 ｡
    0x43: 0x2C,  # ， ,
    0x44: 0x2E,  # ． .
    0x45: 0xA5,  # ・ ･
    0x46: 0x3A,  # ： :
    0x47: 0x3B,  # ； ;
    0x48: 0x3F,  # ？ ?
    0x49: 0x21,  # ！ !
    0x4A: 0xDE,  # ゛ ﾞ
    0x4B: 0xDF,  # ゜ ﾟ
    0x4D: 0x60,  # ｀ `
    0x4F: 0x5E,  # ＾ ^
    0x51: 0x5F,  # ＿ _
    0x5B: 0xB0,  # ー ｰ
    0x5C: 0x2D,  # ― -
    0x5D: 0x2D,  # ‐ -
    0x5E: 0x2F,  # ／ /
    0x60: 0x7E,  # ～ ~
    0x62: 0x7C,  # ｜ |
    0x65: 0x27,  # ‘ '
    0x66: 0x27,  # ’ '
    0x67: 0x22,  # “ "
    0x68: 0x22,  # ” "
    0x69: 0x28,  # （ (
    0x6A: 0x29,  # ） )
    0x6D: 0x5B,  # ［ [
    0x6E: 0x5D,  # ］ ]
    0x6F: 0x7B,  # ｛ {
    0x70: 0x7D,  # ｝ }
    0x71: 0x3C,  # 〈 <
    0x72: 0x3E,  # 〉 >
    0x75: 0xA2,  # 「 ｢
    0x76: 0xA3,  # 」 ｣
    0x7B: 0x2B,  # ＋ +
    0x7C: 0x2D,  # － -
    0x81: 0x3D,  # ＝ =
    0x83: 0x3C,  # ＜ <
    0x84: 0x3E,  # ＞ >
    0x8B: 0xDF,  # ° ﾟ
    0x8C: 0x27,  # ′ '
    0x8D: 0x22,  # ″ "
    0x8F: 0x5C,  # ￥ backslash
    0x90: 0x24,  # ＄ $
    0x93: 0x25,  # ％ %
    0x94: 0x23,  # ＃ #
    0x95: 0x26,  # ＆ &
    0x96: 0x2A,  # ＊ *
    0x97: 0x40,  # ＠ @
}

# Lead 0x83: every trail 0x3F..0x94 -> half-width text (one or two bytes).
ZEN_83: Dict[int, bytes] = {
    0x3F: b"\x20",      # no character
    0x40: b"\xA7",      # ァ ｧ
    0x41: b"\xB1",      # ア ｱ
    0x42: b"\xA8",      # ィ ｨ
    0x43: b"\xB2",      # イ ｲ
    0x44: b"\xA9",      # ゥ ｩ
    0x45: b"\xB3",      # ウ ｳ
    0x46: b"\xAA",      # ェ ｪ
    0x47: b"\xB4",      # エ ｴ
    0x48: b"\xAB",      # ォ ｫ
    0x49: b"\xB5",      # オ ｵ
    0x4A: b"\xB6",      # カ ｶ
    0x4B: b"\xB6\xDE",  # ガ ｶﾞ
    0x4C: b"\xB7",      # キ ｷ
    0x4D: b"\xB7\xDE",  # ギ ｷﾞ
    0x4E: b"\xB8",      # ク ｸ
    0x4F: b"\xB8\xDE",  # グ ｸﾞ
    0x50: b"\xB9",      # ケ ｹ
    0x51: b"\xB9\xDE",  # ゲ ｹﾞ
    0x52: b"\xBA",      # コ ｺ
    0x53: b"\xBA\xDE",  # ゴ ｺﾞ
    0x54: b"\xBB",      # サ ｻ
    0x55: b"\xBB\xDE",  # ザ ｻﾞ
    0x56: b"\xBC",      # シ ｼ
    0x57: b"\xBC\xDE",  # ジ ｼﾞ
    0x58: b"\xBD",      # ス ｽ
    0x59: b"\xBD\xDE",  # ズ ｽﾞ
    0x5A: b"\xBE",      # セ ｾ
    0x5B: b"\xBE\xDE",  # ゼ ｾﾞ
    0x5C: b"\xBF",      # ソ ｿ
    0x5D: b"\xBF\xDE",  # ゾ ｿﾞ
    0x5E: b"\xC0",      # タ ﾀ
    0x5F: b"\xC0\xDE",  # ダ ﾀﾞ
    0x60: b"\xC1",      # チ ﾁ
    0x61: b"\xC1\xDE",  # ヂ ﾁﾞ
    0x62: b"\xAF",      # ッ ｯ
    0x63: b"\xC2",      # ツ ﾂ
    0x64: b"\xC2\xDE",  # ヅ ﾂﾞ
    0x65: b"\xC3",      # テ ﾃ
    0x66: b"\xC3\xDE",  # デ ﾃﾞ
    0x67: b"\xC4",      # ト ﾄ
    0x68: b"\xC4\xDE",  # ド ﾄﾞ
    0x69: b"\xC5",      # ナ ﾅ
    0x6A: b"\xC6",      # ニ ﾆ
    0x6B: b"\xC7",      # ヌ ﾇ
    0x6C: b"\xC8",      # ネ ﾈ
    0x6D: b"\xC9",      # ノ ﾉ
    0x6E: b"\xCA",      # ハ ﾊ
    0x6F: b"\xCA\xDE",  # バ ﾊﾞ
    0x70: b"\xCA\xDF",  # パ ﾊﾟ
    0x71: b"\xCB",      # ヒ ﾋ
    0x72: b"\xCB\xDE",  # ビ ﾋﾞ
    0x73: b"\xCB\xDF",  # ピ ﾋﾟ
    0x74: b"\xCC",      # フ ﾌ
    0x75: b"\xCC\xDE",  # ブ ﾌﾞ
    0x76: b"\xCC\xDF",  # プ ﾌﾟ
    0x77: b"\xCD",      # ヘ ﾍ
    0x78: b"\xCD\xDE",  # ベ ﾍﾞ
    0x79: b"\xCD\xDF",  # ペ ﾍﾟ
    0x7A: b"\xCE",      # ホ ﾎ
    0x7B: b"\xCE\xDE",  # ボ ﾎﾞ
    0x7C: b"\xCE\xDF",  # ポ ﾎﾟ
    0x7D: b"\xCF",      # マ ﾏ
    0x7E: b"\xD0",      # ミ ﾐ
    0x7F: b"",          # no character
    0x80: b"\xD1",      # ム ﾑ
    0x81: b"\xD2",      # メ ﾒ
    0x82: b"\xD3",      # モ ﾓ
    0x83: b"\xAC",      # ャ ｬ
    0x84: b"\xD4",      # ヤ ﾔ
    0x85: b"\xAD",      # ュ ｭ
    0x86: b"\xD5",      # ユ ﾕ
    0x87: b"\xAE",      # ョ ｮ
    0x88: b"\xD6",      # ヨ ﾖ
    0x89: b"\xD7",      # ラ ﾗ
    0x8A: b"\xD8",      # リ ﾘ
    0x8B: b"\xD9",      # ル ﾙ
    0x8C: b"\xDA",      # レ ﾚ
    0x8D: b"\xDB",      # ロ ﾛ
    0x8E: b"\xDC",      # ヮ ﾜ
    0x8F: b"\xDC",      # ワ ﾜ
    0x90: b"\x83\x90",  # ヰ has no half-width form
    0x91: b"\x83\x91",  # ヱ has no half-width form
    0x92: b"\xA6",      # ヲ ｦ
    0x93: b"\xDD",      # ン ﾝ
    0x94: b"\xB3\xDE",  # ヴ ｳﾞ
}
assert len(ZEN_83) == 0x94 - 0x3F + 1


def zen_to_han_char(lead: int, trail: int) -> bytes:
    if lead == 0x81:
        if 0x40 <= trail <= 0x9F and trail in ZEN_81:
            return bytes((ZEN_81[trail],))
        return _code(lead, trail)
    if lead == 0x82:
        if 0x4F <= trail <= 0x58 or 0x60 <= trail <= 0x79:
            return bytes((trail - 0x1F,))
        if 0x81 <= trail <= 0x9A:
            return bytes((trail - 0x20,))
        return _code(lead, trail)
    if lead == 0x83:
        if 0x3F <= trail <= 0x94:
            return ZEN_83[trail]
        return _code(lead, trail)
    return b""


def zen_to_han(s: bytes) -> bytes:
    out = bytearray()
    buf: List[int] = []
    for b in s:
        buf.append(b)
        if len(buf) < 2:
            continue
        first, second = buf
        if is_zen_pair(first, second):
            if first in (0x81, 0x82, 0x83):
                out += zen_to_han_char(first, second)
            else:
                out += bytes(buf)
            buf = []
        else:
            out.append(first)
            buf = [second]
    out += bytes(buf)
    return bytes(out)


# ---------------------------------------------------------------------------
# Letter-size folding
# ---------------------------------------------------------------------------

# Single bytes: (small, big).
HAN_SIZE_PAIRS: List[Tuple[int, int]] = [(c, c - 0x20) for c in range(0x61, 0x7B)] + [
    (0xA7, 0xB1),  # ｧ ｱ
    (0xA8, 0xB2),  # ｨ ｲ
    (0xA9, 0xB3),  # ｩ ｳ
    (0xAA, 0xB4),  # ｪ ｴ
    (0xAB, 0xB5),  # ｫ ｵ
    (0xAC, 0xD4),  # ｬ ﾔ
    (0xAD, 0xD5),  # ｭ ﾕ
    (0xAE, 0xD6),  # ｮ ﾖ
    (0xAF, 0xC2),  # ｯ ﾂ
]
HAN_TO_BIG = {small: big for small, big in HAN_SIZE_PAIRS}
HAN_TO_SMALL = {big: small for small, big in HAN_SIZE_PAIRS}

# Double-byte codes: (small, big); leads 0x82 and 0x83 only.
ZEN_SIZE_PAIRS: List[Tuple[int, int]] = [(0x8200 + t, 0x8200 + t - 0x21) for t in range(0x81, 0x9B)] + [
    (0x829F, 0x82A0),  # ぁ あ
    (0x82A1, 0x82A2),  # ぃ い
    (0x82A3, 0x82A4),  # ぅ う
    (0x82A5, 0x82A6),  # ぇ え
    (0x82A7, 0x82A8),  # ぉ お
    (0x82C1, 0x82C2),  # っ つ
    (0x82E1, 0x82E2),  # ゃ や
    (0x82E3, 0x82E4),  # ゅ ゆ
    (0x82E5, 0x82E6),  # ょ よ
    (0x82EC, 0x82ED),  # ゎ わ
    (0x8340, 0x8341),  # ァ ア
    (0x8342, 0x8343),  # ィ イ
    (0x8344, 0x8345),  # ゥ ウ
    (0x8346, 0x8347),  # ェ エ
    (0x8348, 0x8349),  # ォ オ
    (0x8362, 0x8363),  # ッ ツ
    (0x8383, 0x8384),  # ャ ヤ
    (0x8385, 0x8386),  # ュ ユ
    (0x8387, 0x8388),  # ョ ヨ
    (0x838E, 0x838F),  # ヮ ワ
    (0x8395, 0x834A),  # ヵ カ
    (0x8396, 0x8350),  # ヶ ケ
]
ZEN_TO_BIG = {small: big for small, big in ZEN_SIZE_PAIRS}
ZEN_TO_SMALL = {big: small for small, big in ZEN_SIZE_PAIRS}
assert len(ZEN_TO_BIG) == len(ZEN_TO_SMALL) == 26 + 22


def to_big_han(ch: int) -> int:
    return HAN_TO_BIG.get(ch, ch)


def to_small_han(ch: int) -> int:
    return HAN_TO_SMALL.get(ch, ch)


def to_big_zen(lead: int, trail: int) -> int:
    code = lead * 256 + trail
    if lead in (0x82, 0x83):
        return ZEN_TO_BIG.get(code, code)
    return code


def to_small_zen(lead: int, trail: int) -> int:
    code = lead * 256 + trail
    if lead in (0x82, 0x83):
        return ZEN_TO_SMALL.get(code, code)
    return code


def _fold(s: bytes, han_op, zen_op) -> bytes:
    out = bytearray()
    buf: List[int] = []
    for b in s:
        buf.append(b)
        if len(buf) < 2:
            continue
        first, second = buf
        if is_zen_pair(first, second):
            if first in (0x82, 0x83):
                code = zen_op(first, second)
                out += bytes((code >> 8, code & 0xFF))
            else:
                out += bytes(buf)
            buf = []
        else:
            out.append(han_op(first))
            buf = [second]
    if buf:
        out.append(han_op(buf[0]))
    return bytes(out)


def to_big(s: bytes) -> bytes:
    return _fold(s, to_big_han, to_big_zen)


def to_small(s: bytes) -> bytes:
    return _fold(s, to_small_han, to_small_zen)


# ---------------------------------------------------------------------------
# Hiragana and katakana
# ---------------------------------------------------------------------------

def _hira_to_kata_pair(lead: int, trail: int) -> bytes:
    if lead == 0x82 and 0x9E <= trail <= 0xDD:
        return _code(0x83, trail - 0x5F)
    if lead == 0x82 and 0xDE <= trail <= 0xF1:
        return _code(0x83, trail - 0x5E)
    return _code(lead, trail)


def _kata_to_hira_pair(lead: int, trail: int) -> bytes:
    # katakana skip trail 0x7F, hence the two offsets
    if lead == 0x83 and 0x40 <= trail <= 0x7E:
        return _code(0x82, trail + 0x5F)
    if lead == 0x83 and 0x80 <= trail <= 0x93:
        return _code(0x82, trail + 0x5E)
    return _code(lead, trail)


def _kana_walk(s: bytes, pair_rule) -> bytes:
    out = bytearray()
    buf: List[int] = []
    for b in s:
        buf.append(b)
        if len(buf) < 2:
            continue
        first, second = buf
        if is_zen_pair(first, second):
            out += pair_rule(first, second)
            buf = []
        else:
            out.append(first)
            buf = [second]
    out += bytes(buf)
    return bytes(out)


def hira_to_kata(s: bytes) -> bytes:
    return _kana_walk(s, _hira_to_kata_pair)


def kata_to_hira(s: bytes) -> bytes:
    return _kana_walk(s, _kata_to_hira_pair)


# ---------------------------------------------------------------------------
# Field conversion
# ---------------------------------------------------------------------------

def _size_step(text: bytes, o: Options) -> bytes:
    if o.conv_size == 1:
        return to_small(text)
    if o.conv_size == 2:
        return to_big(text)
    return text


def _chars(text: bytes) -> List[bytes]:
    """The characters of a text, a lead byte taking the byte after it."""
    out, i = [], 0
    while i < len(text):
        width = 2 if is_lead(text[i]) and i + 1 < len(text) else 1
        out.append(text[i:i + width])
        i += width
    return out


def _class_mark(o: Options, ascii_byte: int) -> int:
    """The mark option that decides for one ASCII character."""
    ch = chr(ascii_byte)
    own = o.letters if ch.isalpha() else o.digits if ch.isdigit() else o.symbols
    return o.mark if own is None else own


def convert_pair(c: int, n: Optional[int], o: Options) -> Tuple[bytes, int]:
    """One character of the walk: (text, bytes used). `n` is None at the end."""
    kind = char_kind(bytes((c,)))
    if o.keep:
        whole = bytes((c, n)) if kind == 3 and n is not None else bytes((c,))
        if whole in _chars(o.keep):
            return whole, len(whole)

    if kind == 0:
        if c == 0x09:
            if o.tab != 0:
                spaces = b" " * max(o.sp_len, 0)
                return (han_to_zen(spaces) if o.space == 2 else spaces), 1
            return b"\t", 1
        if c == 0x0D:
            # CR LF uses both bytes; a CR on its own still becomes CR LF
            return CRLF, (2 if n == 0x0A else 1)
        if c == 0x20:
            return (FULL_SPACE if o.space == 2 else b" "), 1
        return bytes((c,)), 1  # 0x00 included: it is copied like the others

    if kind == 1:
        text = han_to_zen(bytes((c,))) if _class_mark(o, c) == 2 else bytes((c,))
        return _size_step(text, o), 1

    if kind == 2:
        takes = n in (VOICED_MARK, SEMI_VOICED_MARK) and o.marks != 1 and bytes((n,)) not in _chars(o.keep)
        m = bytes((c, n)) if takes else bytes((c,))
        widens = o.kata == 2 or (o.kata == 3 and o.to_hira != 2)
        if o.kata == 2:
            text, used = han_to_zen(m), len(m)
        elif o.kata == 3:
            text = kata_to_hira(han_to_zen(m)) if o.to_hira != 2 else m
            used = len(m)
        else:
            text, used = bytes((c,)), 1
        if c == 0xB0 and widens and o.long_vowel == 1:
            text = b"\x81\x5b" + text[2:]  # ー rather than －
        return _size_step(text, o), used

    # kind 3: a lead byte
    if n is None:
        # a lead byte cut short by the end of the text stays alone
        return _size_step(bytes((c,)), o), 1
    p = bytes((c, n))
    if p == FULL_SPACE:
        return (b" " if o.space == 1 else p), 2
    h = zen_to_han(p)
    if h != p:
        if (char_kind(h) == 1 and _class_mark(o, h[0]) == 1) or (char_kind(h) == 2 and o.kata == 1):
            text = h
        elif o.kata == 3 and o.to_hira != 1:
            text = kata_to_hira(p)
        else:
            text = p
    elif p in (b"\x83\x90", b"\x83\x91") and o.kata == 3 and o.to_hira != 1:
        text = bytes((c - 1, n + 0x5E))  # ヰ ヱ -> ゐ ゑ
    elif o.iteration_marks == 1 and p in (b"\x81\x52", b"\x81\x53") and o.kata == 3 and o.to_hira != 1:
        text = bytes((c, n + 2))  # ヽ ヾ -> ゝ ゞ
    elif o.iteration_marks == 1 and p in (b"\x81\x54", b"\x81\x55") and o.hira in (1, 2):
        text = bytes((c, n - 2))  # ゝ ゞ -> ヽ ヾ (no half-width form)
    elif o.hira == 1:
        text = zen_to_han(hira_to_kata(p))
    elif o.hira == 2:
        text = hira_to_kata(p)
    else:
        text = p
    return _size_step(text, o), 2


# Voiced and semi-voiced kana of code page 932, by base: (lead, trail) of the
# base -> {mark trail: (lead, trail) of the kana}, mark trail 0x4A ゛, 0x4B ゜.
def _voiced_table() -> Dict[Tuple[int, int], Dict[int, Tuple[int, int]]]:
    table: Dict[Tuple[int, int], Dict[int, Tuple[int, int]]] = {}
    rows = {
        0x83: ([0x4A, 0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E, 0x60, 0x63, 0x65, 0x67],
               [0x6E, 0x71, 0x74, 0x77, 0x7A]),   # カ..ト, ハ..ホ
        0x82: ([0xA9, 0xAB, 0xAD, 0xAF, 0xB1, 0xB3, 0xB5, 0xB7, 0xB9, 0xBB, 0xBD, 0xBF, 0xC2, 0xC4, 0xC6],
               [0xCD, 0xD0, 0xD3, 0xD6, 0xD9]),   # か..と, は..ほ
    }
    for lead, (voiced, both) in rows.items():
        for t in voiced:
            table[(lead, t)] = {0x4A: (lead, t + 1)}
        for t in both:
            table[(lead, t)] = {0x4A: (lead, t + 1), 0x4B: (lead, t + 2)}
    table[(0x83, 0x45)] = {0x4A: (0x83, 0x94)}  # ウ゛ -> ヴ
    return table


VOICED = _voiced_table()


def join_marks(text: bytes, keep: bytes) -> bytes:
    """Marks = 2: a full-width kana and a full-width mark after it, one kana."""
    kept = _chars(keep)
    chars = []
    i = 0
    while i < len(text):
        width = 2 if i + 1 < len(text) and is_zen_pair(text[i], text[i + 1]) else 1
        chars.append(text[i:i + width])
        i += width
    out = []
    for ch in chars:
        if (len(ch) == 2 and ch[0] == 0x81 and ch[1] in (0x4A, 0x4B) and out and len(out[-1]) == 2
                and ch not in kept and out[-1] not in kept):
            joined = VOICED.get((out[-1][0], out[-1][1]), {}).get(ch[1])
            if joined is not None:
                out[-1] = bytes(joined)
                continue
        out.append(ch)
    return b"".join(out)


def convert(text: bytes, opts: Options) -> bytes:
    """The field conversion: the walk of convert_pair over the whole text."""
    out = bytearray()
    # convert_pair depends on its two bytes and the options alone, so the
    # results of one call are kept per byte pair.
    memo: Dict[Tuple[int, Optional[int]], Tuple[bytes, int]] = {}
    length = len(text)
    pos = 0
    while pos < length:
        c = text[pos]
        n = text[pos + 1] if pos + 1 < length else None
        key = (c, n)
        step = memo.get(key)
        if step is None:
            step = memo[key] = convert_pair(c, n, opts)
        out += step[0]
        pos += step[1]
    if opts.marks == 2:
        return join_marks(bytes(out), opts.keep)
    return bytes(out)


# ---------------------------------------------------------------------------
# Settings file
# ---------------------------------------------------------------------------

COL_KEYS = ("Convert", "Kana", "ToHira", "Hiragana", "Space", "Alphabet")
# The opt-in keys of a Col section: a missing one leaves the conversion as the
# six above make it. Letters, Digits, Symbols hold None when missing or not an
# integer; Keep is the value's bytes.
OPT_IN_KEYS = ("Letters", "Digits", "Symbols", "Keep", "LongVowel", "Marks", "IterationMarks")
OPT_IN_DEFAULTS = (None, None, None, b"", 0, 0, 0)
MAX_COL_COUNT = 65535
VALUE_LIMIT = 1023
BLANKS = b" \t"


@dataclass
class Settings:
    separate: int = 0
    col_count: int = 0
    # position -> (Convert, Kana, ToHira, Hiragana, Space, Alphabet)
    cols: Dict[int, Tuple[int, ...]] = field(default_factory=dict)
    # position -> the OPT_IN_KEYS values
    opt_in: Dict[int, Tuple] = field(default_factory=dict)

    def col(self, k: int) -> Tuple[int, ...]:
        return self.cols.get(k, (0,) * len(COL_KEYS))

    def col_opt_in(self, k: int) -> Tuple:
        return self.opt_in.get(k, OPT_IN_DEFAULTS)

    def copy(self) -> "Settings":
        return Settings(self.separate, self.col_count, dict(self.cols), dict(self.opt_in))


def parse_ini(data: bytes) -> Dict[bytes, Dict[bytes, Optional[bytes]]]:
    """Sections by lower-cased name -> keys by lower-cased name -> value.

    Only the first section of a name and the first key of a name in it are
    kept. A key line without '=' is kept with the value None (no value).
    """
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    sections: Dict[bytes, Dict[bytes, Optional[bytes]]] = {}
    current: Optional[Dict[bytes, Optional[bytes]]] = None
    for raw in data.replace(b"\r", b"\n").split(b"\n"):
        line = raw.strip(BLANKS)
        if not line or line.startswith(b";"):
            continue
        if line.startswith(b"[") and line.endswith(b"]") and len(line) >= 2:
            name = line[1:-1].strip(BLANKS).lower()
            if name in sections:
                current = None  # a repeated section is never searched
            else:
                current = sections[name] = {}
            continue
        if current is None:
            continue  # before the first section, or inside a repeated one
        if b"=" in line:
            key, value = line.split(b"=", 1)
            key = key.strip(BLANKS).lower()
            value = value.strip(BLANKS)
            if len(value) >= 2 and value[0] == value[-1] and value[:1] in (b'"', b"'"):
                value = value[1:-1]
            value = value[:VALUE_LIMIT]
        else:
            key, value = line.lower(), None
        current.setdefault(key, value)
    return sections


def parse_int(text: bytes) -> Optional[int]:
    """The integer syntax of the settings file; None when not an integer."""
    if len(text) > 2 and text[0:1] == b"0" and text[1:2] in (b"x", b"X"):
        text = b"$" + text[2:]
    i = 0
    while i < len(text) and text[i] == 0x20:
        i += 1
    rest = text[i:]
    if rest.startswith(b"$"):
        digits = rest[1:]
        if not digits or any(d not in b"0123456789abcdefABCDEF" for d in digits):
            return None
        value = int(digits, 16)
        if value > 0xFFFFFFFF:
            return None
        return value - (1 << 32) if value >= (1 << 31) else value
    negative = False
    if rest[:1] in (b"+", b"-"):
        negative = rest[:1] == b"-"
        rest = rest[1:]
    if not rest or any(d not in b"0123456789" for d in rest):
        return None
    value = int(rest)
    if value > 2147483647:
        return None
    return -value if negative else value


def _read_int(ini, section: bytes, key: bytes, default: int) -> int:
    value = ini.get(section.lower(), {}).get(key.lower())
    if value is None:
        return default
    parsed = parse_int(value)
    return default if parsed is None else parsed


def load_settings(ini_bytes: Optional[bytes], previous: Optional[Settings] = None) -> Settings:
    """Settings after one load; None stands for a missing file (nothing changes)."""
    state = previous.copy() if previous is not None else Settings()
    if ini_bytes is None:
        return state
    ini = parse_ini(ini_bytes)
    state.separate = _read_int(ini, b"Common", b"Separate", 1)
    col_count = _read_int(ini, b"Common", b"ColCount", 0)
    state.col_count = min(col_count, MAX_COL_COUNT)
    for k in range(state.col_count + 1):  # empty when ColCount is negative
        section = b"Col " + str(k).encode()
        state.cols[k] = tuple(_read_int(ini, section, key.encode(), 0) for key in COL_KEYS)
        keys = ini.get(section.lower(), {})
        values = []
        for key, default in zip(OPT_IN_KEYS, OPT_IN_DEFAULTS):
            raw = keys.get(key.lower().encode())
            if key == "Keep":
                values.append(b"" if raw is None else raw)
            elif default is None:
                values.append(None if raw is None else parse_int(raw))
            else:
                values.append(_read_int(ini, section, key.encode(), 0))
        state.opt_in[k] = tuple(values)
    return state


# ---------------------------------------------------------------------------
# Records and files
# ---------------------------------------------------------------------------

def column_options(record: Tuple[int, ...], opt_in: Tuple = OPT_IN_DEFAULTS) -> Options:
    conv, kana, to_hira, hiragana, space, alphabet = (v & 0xFF for v in record)
    letters, digits, symbols, keep, long_vowel, marks, iteration_marks = opt_in

    def low(v):
        return None if v is None else v & 0xFF

    return Options(conv_size=conv, space=space, tab=0, kata=kana,
                   to_hira=to_hira, hira=hiragana, mark=alphabet, sp_len=0,
                   letters=low(letters), digits=low(digits), symbols=low(symbols), keep=keep,
                   long_vowel=long_vowel & 0xFF, marks=marks & 0xFF,
                   iteration_marks=iteration_marks & 0xFF)


def convert_record(line: bytes, settings: Settings) -> bytes:
    sep = b"," if settings.separate != 0 else b"\t"
    fields = line.split(sep)
    out = []
    for i, text in enumerate(fields):
        k = i + 1 if i < settings.col_count else 0
        out.append(convert(text, column_options(settings.col(k), settings.col_opt_in(k))))
    return sep.join(out) + CRLF


def split_lines(src: bytes) -> List[bytes]:
    """Lines of a source: cut at 0x1A, end at CR, an LF right after a CR
    belongs to the line end."""
    eof = src.find(b"\x1a")
    if eof >= 0:
        src = src[:eof]
    lines = []
    pos = 0
    while pos < len(src):
        cr = src.find(b"\r", pos)
        if cr < 0:
            lines.append(src[pos:])
            break
        lines.append(src[pos:cr])
        pos = cr + 1
        if pos < len(src) and src[pos] == 0x0A:
            pos += 1
    return lines


def convert_file(src: bytes, settings_bytes: Optional[bytes],
                 previous: Optional[Settings] = None) -> bytes:
    settings = load_settings(settings_bytes, previous)
    out = bytearray()
    for line in split_lines(src):
        out += CRLF if not line else convert_record(line, settings)
    return bytes(out)
