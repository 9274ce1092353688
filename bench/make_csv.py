#!/usr/bin/env python3
"""Writes a customer list in code page 932 for timing conversions.

    python3 bench/make_csv.py OUT [SIZE_MB] [--seed N] [--one-line | --one-field]

SIZE_MB is in units of 10^6 bytes (default 200); the file ends at the first
record end past that size. The same seed and size always give the same bytes.

Each record (CR LF at its end) has 11 comma-separated fields:

     1 customer code, full-width letters and digits      Ｃ０００００１
     2 name in kanji (a person, sometimes a company)      山田太郎 / パンドウ商事
     3 reading in half-width katakana, with ﾞ and ﾟ      ﾔﾏﾀﾞ ﾀﾛｳ / ﾊﾟﾝﾄﾞｳｼｮｳｼﾞ
     4 phone, full-width digits and hyphens (some empty) ０３－１２３４－５６７８
     5 postal code, ASCII                                 160-0023
     6 address in kanji with full-width digits            東京都新宿区西新宿２－８－１
     7 product code, ASCII                                A12345
     8 date                                               2024/03/15
     9 amount                                             12800
    10 note (mostly empty)                                至急
    11 flag (mostly empty)                                1

--one-line joins the records with a lone LF and writes no CR at all, so a
converter that ends lines at CR sees one line of the whole size; --one-field
also drops the commas, so that line is a single field. Both are for checking
that memory stays flat.
"""

import argparse
import random
import sys
import unicodedata

SURNAMES = [
    ("山田", "ヤマダ"), ("鈴木", "スズキ"), ("佐藤", "サトウ"), ("田中", "タナカ"),
    ("高橋", "タカハシ"), ("渡辺", "ワタナベ"), ("伊藤", "イトウ"), ("中村", "ナカムラ"),
    ("小林", "コバヤシ"), ("加藤", "カトウ"), ("吉田", "ヨシダ"), ("山本", "ヤマモト"),
    ("松本", "マツモト"), ("井上", "イノウエ"), ("木村", "キムラ"), ("林", "ハヤシ"),
    ("斎藤", "サイトウ"), ("清水", "シミズ"), ("山口", "ヤマグチ"), ("森", "モリ"),
    ("池田", "イケダ"), ("橋本", "ハシモト"), ("阿部", "アベ"), ("石川", "イシカワ"),
    ("前田", "マエダ"), ("藤田", "フジタ"), ("後藤", "ゴトウ"), ("長谷川", "ハセガワ"),
    ("近藤", "コンドウ"), ("坂本", "サカモト"), ("遠藤", "エンドウ"), ("青木", "アオキ"),
    ("藤井", "フジイ"), ("西村", "ニシムラ"), ("福田", "フクダ"), ("太田", "オオタ"),
    ("三浦", "ミウラ"), ("岡本", "オカモト"), ("松田", "マツダ"), ("原田", "ハラダ"),
    ("別府", "ベップ"), ("日比野", "ヒビノ"), ("半田", "ハンダ"), ("大場", "オオバ"),
]
GIVEN_NAMES = [
    ("太郎", "タロウ"), ("花子", "ハナコ"), ("一郎", "イチロウ"), ("次郎", "ジロウ"),
    ("健", "ケン"), ("誠", "マコト"), ("大輔", "ダイスケ"), ("翔太", "ショウタ"),
    ("陽菜", "ヒナ"), ("美咲", "ミサキ"), ("結衣", "ユイ"), ("蓮", "レン"),
    ("悠斗", "ユウト"), ("健太", "ケンタ"), ("直子", "ナオコ"), ("裕子", "ユウコ"),
    ("博", "ヒロシ"), ("茂", "シゲル"), ("学", "マナブ"), ("純平", "ジュンペイ"),
    ("俊平", "シュンペイ"), ("洋平", "ヨウヘイ"), ("恵美", "エミ"), ("由美子", "ユミコ"),
    ("大樹", "ダイキ"), ("拓也", "タクヤ"), ("智子", "トモコ"), ("和也", "カズヤ"),
    ("美穂", "ミホ"), ("剛", "ツヨシ"), ("雄大", "ユウダイ"), ("舞", "マイ"),
]
COMPANY_WORDS = [
    ("パンドウ", "パンドウ"), ("ペット", "ペット"), ("ポート", "ポート"), ("ピアノ", "ピアノ"),
    ("プラザ", "プラザ"), ("サンプル", "サンプル"), ("ビルド", "ビルド"), ("ガーデン", "ガーデン"),
    ("東和", "トウワ"), ("大日", "ダイニチ"), ("富士", "フジ"), ("三和", "サンワ"),
    ("北辰", "ホクシン"), ("丸善", "マルゼン"), ("日本", "ニホン"), ("中央", "チュウオウ"),
]
COMPANY_KINDS = [
    ("商事", "ショウジ"), ("物産", "ブッサン"), ("工業", "コウギョウ"), ("電機", "デンキ"),
    ("建設", "ケンセツ"), ("食品", "ショクヒン"), ("運輸", "ウンユ"), ("販売", "ハンバイ"),
]
# (prefecture, area code, [(city, town, postal prefix)])
PLACES = [
    ("東京都", "03", [("新宿区", "西新宿", "160"), ("渋谷区", "道玄坂", "150"),
                     ("千代田区", "丸の内", "100"), ("品川区", "大崎", "141")]),
    ("大阪府", "06", [("大阪市北区", "梅田", "530"), ("大阪市中央区", "本町", "541")]),
    ("神奈川県", "045", [("横浜市西区", "みなとみらい", "220"), ("横浜市港北区", "新横浜", "222")]),
    ("愛知県", "052", [("名古屋市中村区", "名駅", "450"), ("名古屋市中区", "栄", "460")]),
    ("北海道", "011", [("札幌市中央区", "北一条西", "060")]),
    ("福岡県", "092", [("福岡市博多区", "博多駅前", "812")]),
    ("京都府", "075", [("京都市下京区", "烏丸通", "600")]),
    ("宮城県", "022", [("仙台市青葉区", "一番町", "980")]),
]
BUILDINGS = ["", "", "", "パークハイツ", "グランドビル", "メゾン桜", "第二ビル", "ハイツ緑"]
NOTES = ["至急", "要確認", "請求書別送", "ポイント会員", "住所変更済", "ＤＭ不要"]

FULL_DIGITS = str.maketrans("0123456789", "０１２３４５６７８９")
FULL_HYPHEN = "\uff0d"  # －, 0x81 0x7C in code page 932


def half_width_kana_table():
    """Full-width katakana -> half-width bytes (as text), marks split: ガ -> ｶﾞ."""
    table = {}
    for code in range(0xFF66, 0xFF9E):
        half = chr(code)
        for mark in ("", "\uff9e", "\uff9f"):
            full = unicodedata.normalize("NFKC", half + mark)
            if len(full) == 1 and full not in table:
                table[full] = half + mark
    table["ー"] = "\uff70"
    table["・"] = "\uff65"
    return table


HALF = half_width_kana_table()


def to_half(reading):
    return "".join(HALF.get(c, c) for c in reading)


def full_digits(text):
    return text.translate(FULL_DIGITS)


class Records:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.serial = 0

    def name_and_reading(self):
        r = self.rng
        if r.random() < 0.2:
            word, word_kana = r.choice(COMPANY_WORDS)
            kind, kind_kana = r.choice(COMPANY_KINDS)
            return word + kind, to_half(word_kana + kind_kana)
        surname, surname_kana = r.choice(SURNAMES)
        given, given_kana = r.choice(GIVEN_NAMES)
        return surname + given, to_half(surname_kana) + " " + to_half(given_kana)

    def fields(self):
        r = self.rng
        self.serial += 1
        code = "Ｃ" + full_digits("%06d" % self.serial)
        name, reading = self.name_and_reading()
        pref, area, cities = r.choice(PLACES)
        city, town, postal3 = r.choice(cities)
        if r.random() < 0.05:
            phone = ""
        else:
            digits = 6 - len(area)  # ten digits in all: 03-1234-5678, 045-123-4567
            middle = r.randint(10 ** (digits - 1), 10 ** digits - 1)
            phone = full_digits(FULL_HYPHEN.join(
                [area, str(middle), "%04d" % r.randint(0, 9999)]))
        postal = "%s-%04d" % (postal3, r.randint(0, 9999))
        block = "%d%s%d%s%d" % (r.randint(1, 9), FULL_HYPHEN, r.randint(1, 30),
                                FULL_HYPHEN, r.randint(1, 20))
        building = r.choice(BUILDINGS)
        if building:
            building += str(r.randint(1, 12) * 100 + r.randint(1, 9))
        address = pref + city + town + full_digits(block + building)
        product = "%s%05d" % (r.choice("ABCDEFGHJK"), r.randint(0, 99999))
        date = "%04d/%02d/%02d" % (r.randint(2019, 2024), r.randint(1, 12), r.randint(1, 28))
        amount = str(r.randint(1, 999) * 100)
        note = r.choice(NOTES) if r.random() < 0.3 else ""
        flag = "1" if r.random() < 0.1 else ""
        return [code, name, reading, phone, postal, address, product, date, amount, note, flag]


def main():
    parser = argparse.ArgumentParser(description="Writes a code page 932 customer list.")
    parser.add_argument("out")
    parser.add_argument("size_mb", nargs="?", type=float, default=200.0)
    parser.add_argument("--seed", type=int, default=1)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--one-line", action="store_true", help="records joined by LF, no CR")
    mode.add_argument("--one-field", action="store_true", help="no CR, LF or comma at all")
    args = parser.parse_args()

    separator = b"" if args.one_field else b","
    record_end = b"\r\n" if not (args.one_line or args.one_field) else \
        (b"" if args.one_field else b"\n")
    target = int(args.size_mb * 1_000_000)
    records = Records(args.seed)
    written = 0
    with open(args.out, "wb") as out:
        chunk = []
        while written < target:
            record = separator.join(f.encode("cp932") for f in records.fields()) + record_end
            chunk.append(record)
            written += len(record)
            if len(chunk) == 4096:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
    print("%s: %d bytes, %d records" % (args.out, written, records.serial), file=sys.stderr)


if __name__ == "__main__":
    main()
