"""Self-checks that pin the reference model to known conversions.

Run from this folder with `python3 -m unittest`.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import hanzen_model as hz  # noqa: E402
from hanzen_model import Options as O  # noqa: E402


def h(text: str) -> bytes:
    """Bytes from hex: h("82 A0") == b"\\x82\\xa0"."""
    return bytes.fromhex(text)


class ClassificationTest(unittest.TestCase):
    def test_char_kind_all_bytes(self):
        for b in range(256):
            if 0x21 <= b <= 0x7E:
                want = 1
            elif 0xA0 <= b <= 0xDF:
                want = 2
            elif 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC:
                want = 3
            else:
                want = 0
            self.assertEqual(hz.char_kind(bytes((b,))), want, hex(b))
        self.assertEqual(hz.char_kind(b""), 0)
        self.assertEqual(hz.char_kind(h("B1 41")), 2)
        self.assertEqual(hz.char_kind(h("41 B1")), 1)

    def test_is_zen_pair(self):
        self.assertTrue(hz.is_zen_pair(0x82, 0xA0))
        self.assertTrue(hz.is_zen_pair(0xFC, 0xFC))
        for lead, trail in [(0x82, 0x7F), (0x82, 0x3F), (0x82, 0xFD), (0x80, 0x40),
                            (0xA0, 0x40), (0xFD, 0x40)]:
            self.assertFalse(hz.is_zen_pair(lead, trail), (hex(lead), hex(trail)))


# (operation, input hex, expected hex)
STRING_CASES = [
    # HanToZen
    (hz.han_to_zen, "", ""),
    (hz.han_to_zen, "B6 DE", "83 4B"),
    (hz.han_to_zen, "CA DE", "83 6F"),
    (hz.han_to_zen, "CA DF", "83 70"),
    (hz.han_to_zen, "B3 DE", "83 94"),
    (hz.han_to_zen, "C1 DE", "83 61"),
    (hz.han_to_zen, "B6 DF", "83 4A"),          # mark used up, no combined form
    (hz.han_to_zen, "B3 DF", "83 45"),
    (hz.han_to_zen, "B1 DE", "83 41 81 4A"),    # ｱ takes no mark
    (hz.han_to_zen, "DE", "81 4A"),
    (hz.han_to_zen, "DE B6", "81 4A 83 4A"),
    (hz.han_to_zen, "B6 DE DE", "83 4B 81 4A"),
    (hz.han_to_zen, "B6", "83 4A"),
    (hz.han_to_zen, "41 82 A0", "82 60 82 A0"),
    (hz.han_to_zen, "41 0D", "82 60"),
    (hz.han_to_zen, "20 20 20", "81 40 81 40 81 40"),
    (hz.han_to_zen, "B0", "81 7C"),
    (hz.han_to_zen, "5C", "81 8F"),
    (hz.han_to_zen, "7E", "81 60"),
    (hz.han_to_zen, "7F", ""),
    (hz.han_to_zen, "0D 41", "82 60"),          # no form, no pair: First vanishes
    (hz.han_to_zen, "82 20 41", "81 40 82 60"),  # lead without trail vanishes
    # ZenToHan
    (hz.zen_to_han, "", ""),
    (hz.zen_to_han, "82 60", "41"),
    (hz.zen_to_han, "82 79", "5A"),
    (hz.zen_to_han, "82 4F", "30"),
    (hz.zen_to_han, "82 81", "61"),
    (hz.zen_to_han, "82 9A", "7A"),
    (hz.zen_to_han, "83 4B", "B6 DE"),
    (hz.zen_to_han, "83 70", "CA DF"),
    (hz.zen_to_han, "83 94", "B3 DE"),
    (hz.zen_to_han, "83 61", "C1 DE"),
    (hz.zen_to_han, "83 62", "AF"),
    (hz.zen_to_han, "83 8E", "DC"),
    (hz.zen_to_han, "83 8F", "DC"),
    (hz.zen_to_han, "83 90", "83 90"),
    (hz.zen_to_han, "83 95", "83 95"),
    (hz.zen_to_han, "81 40", "20"),
    (hz.zen_to_han, "81 5B", "B0"),
    (hz.zen_to_han, "81 7C", "2D"),
    (hz.zen_to_han, "81 8B", "DF"),
    (hz.zen_to_han, "81 8F", "5C"),
    (hz.zen_to_han, "81 5F", "81 5F"),
    (hz.zen_to_han, "82 A0", "82 A0"),
    (hz.zen_to_han, "88 9F", "88 9F"),
    (hz.zen_to_han, "41 B6", "41 B6"),
    (hz.zen_to_han, "82 20 82 60", "82 20 41"),
    (hz.zen_to_han, "41 82", "41 82"),
    (hz.zen_to_han, "82 81 82 60", "61 41"),
    # ToBig / ToSmall
    (hz.to_big, "", ""),
    (hz.to_big, "61 7A 41 5A 30 21", "41 5A 41 5A 30 21"),
    (hz.to_small, "61 7A 41 5A 30 21", "61 7A 61 7A 30 21"),
    (hz.to_big, "A7 A8 A9 AA AB AC AD AE AF", "B1 B2 B3 B4 B5 D4 D5 D6 C2"),
    (hz.to_small, "B1 B2 B3 B4 B5 D4 D5 D6 C2", "A7 A8 A9 AA AB AC AD AE AF"),
    (hz.to_big, "B0 DE DF", "B0 DE DF"),
    (hz.to_small, "B0 DE DF", "B0 DE DF"),
    (hz.to_big, "82 81 82 9A", "82 60 82 79"),
    (hz.to_small, "82 60 82 79", "82 81 82 9A"),
    (hz.to_small, "82 4F 82 58", "82 4F 82 58"),
    (hz.to_small, "83 4A 83 4B 83 50 83 51", "83 95 83 4B 83 96 83 51"),
    (hz.to_big, "83 95 83 96", "83 4A 83 50"),
    (hz.to_small, "82 A0 82 C2 82 E2 82 ED", "82 9F 82 C1 82 E1 82 EC"),
    (hz.to_small, "83 41 83 63 83 84 83 8F", "83 40 83 62 83 83 83 8E"),
    (hz.to_small, "82 9F 83 40", "82 9F 83 40"),
    (hz.to_big, "82 A0 83 41", "82 A0 83 41"),
    (hz.to_big, "83 61", "83 61"),
    (hz.to_big, "82 A7", "82 A8"),
    (hz.to_small, "41 82", "61 82"),
    (hz.to_big, "82 20 61", "82 20 41"),
    # HiraToKata / KataToHira
    (hz.hira_to_kata, "", ""),
    (hz.hira_to_kata, "82 A0 82 A2 82 A4 82 A6 82 A8", "83 41 83 43 83 45 83 47 83 49"),
    (hz.kata_to_hira, "83 41 83 43 83 45 83 47 83 49", "82 A0 82 A2 82 A4 82 A6 82 A8"),
    (hz.hira_to_kata, "82 DD 82 DE", "83 7E 83 80"),
    (hz.kata_to_hira, "83 7E 83 80", "82 DD 82 DE"),
    (hz.hira_to_kata, "82 9F 82 F1 82 EE 82 EF", "83 40 83 93 83 90 83 91"),
    (hz.kata_to_hira, "83 40 83 93 83 90 83 91", "82 9F 82 F1 82 EE 82 EF"),
    (hz.kata_to_hira, "83 94 83 95 83 96", "83 94 83 95 83 96"),
    (hz.hira_to_kata, "82 9D 82 9E", "82 9D 83 3F"),
    (hz.kata_to_hira, "83 3F", "83 3F"),
    (hz.hira_to_kata, "81 52 81 55 81 5B", "81 52 81 55 81 5B"),
    (hz.hira_to_kata, "B1 82 A0", "B1 83 41"),
    (hz.hira_to_kata, "41 82 9F", "41 83 40"),
    (hz.hira_to_kata, "82", "82"),
    (hz.hira_to_kata, "82 0D", "82 0D"),
]

# Character operations: (operation, args, expected hex)
CHAR_CASES = [
    (hz.han_to_zen_char, (0x41, 0xDE), "82 60"),
    (hz.han_to_zen_char, (0xB6, 0xDF), "83 4A"),
    (hz.han_to_zen_char, (0xDE, 0x00), "81 4A"),
    (hz.han_to_zen_char, (0xA0, 0x00), "81 40"),
    (hz.zen_to_han_char, (0x84, 0x40), ""),
    (hz.zen_to_han_char, (0x81, 0xA0), "81 A0"),
    (hz.zen_to_han_char, (0x83, 0x3F), "20"),
    (hz.zen_to_han_char, (0x83, 0x7F), ""),
]


class MappingTest(unittest.TestCase):
    def test_string_operations(self):
        for op, src, want in STRING_CASES:
            with self.subTest(op=op.__name__, src=src):
                self.assertEqual(op(h(src)).hex(" ").upper(), want)

    def test_character_operations(self):
        for op, args, want in CHAR_CASES:
            with self.subTest(op=op.__name__, args=args):
                self.assertEqual(op(*args).hex(" ").upper(), want)
        self.assertEqual(hz.to_big_zen(0x83, 0x95), 0x834A)
        self.assertEqual(hz.to_small_zen(0x83, 0x4A), 0x8395)
        self.assertEqual(hz.to_big_zen(0x84, 0x70), 0x8470)

    def test_size_lists_are_inverse(self):
        for b in range(256):
            self.assertEqual(hz.to_small_han(hz.to_big_han(b)), hz.to_small_han(b))
        for small, big in hz.ZEN_SIZE_PAIRS:
            self.assertEqual(hz.to_big_zen(small >> 8, small & 0xFF), big)
            self.assertEqual(hz.to_small_zen(big >> 8, big & 0xFF), small)

    def test_kana_round_trip(self):
        hira = b"".join(bytes((0x82, t)) for t in range(0x9F, 0xF2))
        self.assertEqual(hz.kata_to_hira(hz.hira_to_kata(hira)), hira)


# (options, input hex, expected hex)
CONVERT_CASES = [
    (O(), "B1 B2 B3 20 41 42 43", "B1 B2 B3 20 41 42 43"),
    (O(kata=2), "B6 DE B2 C4 DE", "83 4B 83 43 83 68"),
    (O(kata=2), "CA DF DD", "83 70 83 93"),
    (O(kata=2, conv_size=1), "B1 C2", "83 40 83 62"),
    (O(kata=3), "B1 B2", "82 A0 82 A2"),
    (O(kata=3), "83 41 83 43", "82 A0 82 A2"),
    (O(kata=3), "B6 DE", "82 AA"),
    (O(kata=3), "B3 DE", "83 94"),
    (O(kata=3), "83 90 83 91", "82 EE 82 EF"),
    (O(kata=3, to_hira=1), "B1 83 41", "82 A0 83 41"),
    (O(kata=3, to_hira=2), "B1 83 41", "B1 82 A0"),
    (O(kata=1), "83 4B 81 42", "B6 DE A1"),
    (O(mark=1), "82 60 82 61 82 50", "41 42 31"),
    (O(mark=2, conv_size=2), "61 62", "82 60 82 61"),
    (O(conv_size=1), "41 83 41 82 60", "61 83 40 82 81"),
    (O(space=2), "41 20 42", "41 81 40 42"),
    (O(space=1), "41 81 40 42", "41 20 42"),
    (O(hira=1), "82 A0 82 A2", "B1 B2"),
    (O(hira=2), "82 A0 82 A2", "83 41 83 43"),
    (O(hira=1, kata=3), "82 A0 83 41", "B1 82 A0"),
    (O(tab=1, sp_len=2, space=2), "41 09 42", "41 81 40 81 40 42"),
    # edge cases
    (O(), "", ""),
    (O(kata=2), "B6", "83 4A"),
    (O(), "82 A0 41", "82 A0 41"),
    (O(kata=2), "B1 B6 DE", "83 41 83 4B"),
    (O(kata=2), "DE B1", "81 4A 83 41"),
    (O(kata=3, to_hira=2), "B6 DE", "B6 DE"),
    (O(), "41 0D 0A 42", "41 0D 0A 42"),
    (O(), "0A", "0A"),
    (O(tab=1, sp_len=0), "09", ""),
    (O(tab=1, sp_len=-3), "09", ""),
    (O(), "09", "09"),
    (O(tab=2, sp_len=3), "09", "20 20 20"),
    (O(space=2), "41 82 20 42", "41 82 20 42"),
    (O(kata=1), "83 90", "83 90"),
    (O(kata=3, to_hira=1), "83 90", "83 90"),
    (O(hira=1), "82 EE", "83 90"),
    (O(kata=1), "81 5B", "B0"),
    (O(kata=1), "81 7C", "81 7C"),
    (O(space=1, conv_size=2), "81 40", "20"),
    (O(kata=7, mark=9, hira=5, space=3, conv_size=4),
     "B1 82 60 82 A0 81 40 20 61", "B1 82 60 82 A0 81 40 20 61"),
    (O(kata=3, to_hira=3), "B1 83 41", "82 A0 82 A0"),
    (O(kata=3, conv_size=1), "B1 DE", "82 9F 81 4A"),  # ｱﾞ -> ア゛ -> あ゛ -> ぁ゛
    (O(kata=3, to_hira=2, conv_size=1), "B1 DE", "A7 DE"),
    # 0x00 is an ordinary byte: copied, and the text goes on after it
    (O(), "00", "00"),
    (O(), "41 42 00 43 44", "41 42 00 43 44"),
    (O(mark=2), "00 41", "00 82 60"),
    # a lead byte at the end stays alone; before a real 0x00 it pairs with it
    (O(), "82", "82"),
    (O(conv_size=2, kata=3, hira=2), "41 82", "41 82"),
    (O(), "82 00", "82 00"),
    (O(hira=1, conv_size=1), "82 00 61", "82 00 61"),
    # a lone CR becomes CR LF and the byte after it is converted on its own
    (O(), "0D", "0D 0A"),
    (O(), "0D 41", "0D 0A 41"),
    (O(), "0D 0D 0A", "0D 0A 0D 0A"),
    (O(), "0D 00", "0D 0A 00"),
    (O(space=2), "0D 20", "0D 0A 81 40"),
    # a kana at the end has no mark after it
    (O(kata=2), "B6 DE B6", "83 4B 83 4A"),
    (O(kata=2), "B6 00 DE", "83 4A 00 81 4A"),
]


class ConvertTest(unittest.TestCase):
    def test_cases(self):
        for opts, src, want in CONVERT_CASES:
            with self.subTest(opts=opts, src=src):
                self.assertEqual(hz.convert(h(src), opts).hex(" ").upper(), want)


# (value text, expected integer or None for "the default")
INT_CASES = [
    ("12", 12), ("+7", 7), ("-0", 0), ("007", 7), ("0x1f", 31), ("0X1F", 31),
    ("$1F", 31), ("0xFFFFFFFF", -1), ("$80000000", -2147483648),
    ("2147483647", 2147483647), ("-2147483647", -2147483647),
    ("-2147483648", None), ("2147483648", None), ("$100000000", None),
    ("0x", None), ("0x-1", None), ("-$10", None), ("1.5", None), ("", None),
    ("  12", 12), ("12 ", None), ("\t12", None), (" 0x1f", None), (" $1f", 31),
    ("$", None), ("+", None), ("--1", None), ("+-1", None), ("$0000000001", 1),
    ("0x00000000FF", 255), ("1e3", None),
]


class SettingsTest(unittest.TestCase):
    def test_integer_syntax(self):
        for text, want in INT_CASES:
            with self.subTest(text=text):
                self.assertEqual(hz.parse_int(text.encode()), want)

    def test_defaults_without_file(self):
        s = hz.load_settings(None)
        self.assertEqual((s.separate, s.col_count, s.col(0)), (0, 0, (0,) * 6))
        self.assertEqual(hz.convert_record(b"a,b\tc", s), b"a,b\tc\r\n")

    def test_missing_common(self):
        s = hz.load_settings(b"[Col 0]\nKana=2\n")
        self.assertEqual((s.separate, s.col_count, s.col(0)[1]), (1, 0, 2))

    def test_separate_and_col_count(self):
        s = hz.load_settings(b"[Common]\nSeparate=2\nColCount=0x3\n")
        self.assertEqual((s.separate, s.col_count), (2, 3))
        self.assertEqual(sorted(s.cols), [0, 1, 2, 3])
        s = hz.load_settings(b"[Common]\nSeparate=x\nColCount=-1\n")
        self.assertEqual((s.separate, s.col_count, s.cols), (1, -1, {}))
        s = hz.load_settings(b"[Common]\nColCount=70000\n")
        self.assertEqual(s.col_count, 65535)

    def test_reload_keeps_higher_positions(self):
        first = hz.load_settings(b"[Common]\nColCount=5\n[Col 4]\nKana=2\n")
        second = hz.load_settings(b"[Common]\nColCount=2\n[Col 2]\nSpace=1\n", first)
        self.assertEqual(second.col(4)[1], 2)
        self.assertEqual(second.col(2)[4], 1)
        self.assertEqual(hz.load_settings(None, second).col(4)[1], 2)

    def test_reader_syntax(self):
        ini = (b"\xef\xbb\xbfKana=3\n[Common]\n"
               b"  ; comment\n  colcount = 1 \r"
               b"[ col 1 ]\r\nKANA\t=\t\"2\"\nKana=1\nSpace='1'\nToHira=\"1'\n"
               b"Convert\nConvert=2\nHiragana=1 ;x\n"
               b"[Col 1]\nAlphabet=2\n"
               b"[Col 0]\nAlphabet=" + b"0" * 1022 + b"12\n")
        s = hz.load_settings(ini)
        self.assertEqual(s.separate, 1)
        self.assertEqual(s.col_count, 1)
        # Kana from the first key, Space unquoted, a bad ToHira, a keyless
        # Convert that shadows the later one, Hiragana with a trailing comment
        # and Alphabet only in a repeated section: all but two are defaults
        self.assertEqual(s.col(1), (0, 2, 0, 0, 1, 0))
        self.assertEqual(s.col(0)[5], 1)  # the value was cut to 1023 bytes

    def test_record_columns(self):
        s = hz.load_settings(b"[Common]\nColCount=2\n[Col 1]\nConvert=2\n"
                             b"[Col 2]\nConvert=1\n[Col 0]\nKana=258\n")
        self.assertEqual(hz.convert_record(b"ab,CD,ef,\xb6\xde", s),
                         b"AB,cd,ef,\x83\x4b\r\n")
        self.assertEqual(hz.convert_record(b",,", s), b",,\r\n")
        self.assertEqual(hz.convert_record(b'"x,y"', s), b'"X,y"\r\n')


class FileTest(unittest.TestCase):
    def test_line_reading(self):
        ini = b"[Col 0]\nConvert=2\n"
        cases = [
            (b"", b""),
            (b"a,b", b"A,B\r\n"),
            (b"a\rb\r", b"A\r\nB\r\n"),
            (b"a\nb\n", b"A\nB\n\r\n"),
            (b"a\x1ab\r\n", b"A\r\n"),
            (b"a\r\n\r\nb", b"A\r\n\r\nB\r\n"),
            (b"a\r\r\n", b"A\r\n\r\n"),
            (b"\x1a", b""),
            (b"a\x00b", b"A\x00B\r\n"),
        ]
        for src, want in cases:
            with self.subTest(src=src):
                self.assertEqual(hz.convert_file(src, ini), want)

    def test_no_settings_file_splits_at_tab(self):
        self.assertEqual(hz.convert_file(b"a,b\tc\r\n", None), b"a,b\tc\r\n")


if __name__ == "__main__":
    unittest.main()


class Utf8ModelTest(unittest.TestCase):
    """The UTF-8 mode's model on the cases the issue names."""

    def test_pass_through_rules(self):
        import utf8_model
        kana = hz.Options(kata=2)
        cases = [
            ("ｶﾞ", "ガ"),             # a mark merges across the characters
            ("ｶ😀ﾞ", "カ😀゛"),       # a character cp932 lacks ends the look-ahead
            ("〜ｶ", "〜カ"),          # U+301C does not round-trip: copied
        ]
        for before, after in cases:
            self.assertEqual(utf8_model.convert_text(before.encode(), kana), after.encode(), before)
        self.assertEqual(utf8_model.convert_text(b"\xff\xb6\xe3\x82", kana), b"\xff\xb6\xe3\x82")
