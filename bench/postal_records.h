// Postal-like records for the benchmarks of the file conversion in memory,
// and the column settings of each job:
//   nine:    9 columns, the three kana readings widened (Kana=2, Alphabet=2,
//            Space=2), the other six narrowed (Alphabet=1, Space=1)
//   nothing: every option 0 (every byte is copied)
//   kana:    every column Kana=2
//   alpha:   every column Alphabet=2
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "library/settings.h"

namespace hanzen_bench {

using hanzen::library::ColCount;
using hanzen::library::ColSettings;
using hanzen::library::Separate;
using hanzen::library::TColSetting;

// The readings of the records, in half-width kana with marks.
inline const char* const kPostalReadings[] = {
    "\xCE\xAF\xB6\xB2\xC4\xDE\xB3",  // ﾎｯｶｲﾄﾞｳ
    "\xBB\xAF\xCE\xDF\xDB\xBC\xC1\xAD\xB3\xB5\xB3\xB8",  // ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ
    "\xB2\xB6\xC6\xB9\xB2\xBB\xB2\xB6\xDE\xC5\xB2\xBA\xDE\xB3",  // ｲｶﾆｹｲｻｲｶﾞﾅｲｺﾞｳ
    "\xB7\xC0\xB1\xBB\xCB\xC6\xBC\x20\xC6\xC1\xAE\xB3\xD2",  // ｷﾀｱｻﾋﾆｼ ﾆﾁｮｳﾒ
    "\xC4\xB3\xB7\xAE\xB3\xC4",  // ﾄｳｷｮｳﾄ
    "\xBC\xDD\xBC\xDE\xAD\xB8\xB8",  // ｼﾝｼﾞｭｸｸ
};

// About 8 MB of records like a postal code list: code, zip, three readings
// in half-width kana with marks, three names in kanji with full-width digits,
// a flag column.
inline const std::string& PostalRecords() {
    static const std::string records = [] {
        static const char* const kNames[] = {
            "\x96\x6B\x8A\x43\x93\xB9",  // 北海道
            "\x8E\x44\x96\x79\x8E\x73\x92\x86\x89\x9B\x8B\xE6",  // 札幌市中央区
            "\x88\xC8\x89\xBA\x82\xC9\x8C\x66\x8D\xDA\x82\xAA\x82\xC8\x82\xA2\x8F\xEA\x8D\x87",  // 以下に掲載がない場合
            "\x96\x6B\x88\xB0\x90\xBC\x81\x69\x82\x50\x81\x60\x82\x52\x92\x9A\x96\xDA\x81\x6A",  // 北旭西（１～３丁目）
            "\x93\x8C\x8B\x9E\x93\x73",  // 東京都
        };
        std::mt19937 rng(1);
        std::string s;
        while (s.size() < 8'000'000) {
            char code[16];
            std::snprintf(code, sizeof code, "%05u", static_cast<unsigned>(rng() % 100000));
            s += code;
            s += ",\"";
            s += std::to_string(1000000 + rng() % 9000000);
            s += "\",";
            for (int k = 0; k < 3; ++k) (s += kPostalReadings[rng() % 6]) += ',';
            for (int k = 0; k < 3; ++k) (s += kNames[rng() % 5]) += ',';
            s += "0\r\n";
        }
        return s;
    }();
    return records;
}

inline void SetJob(int job) {
    Separate = 1;
    TColSetting narrow, wide;
    narrow.Alphabet = 1;
    narrow.Space = 1;
    wide.Kana = 2;
    wide.Alphabet = 2;
    wide.Space = 2;
    std::fill(ColSettings.begin(), ColSettings.end(), TColSetting{});
    if (job == 0) {
        ColCount = 9;
        for (int c = 1; c <= 9; ++c) ColSettings[c] = c >= 3 && c <= 5 ? wide : narrow;
    } else {
        ColCount = 0;
        if (job == 2) ColSettings[0].Kana = 2;
        if (job == 3) ColSettings[0].Alphabet = 2;
    }
}

// The columns of bench/compare.sh's columns.ini: the code and the phone
// number narrowed (Alphabet=1), the reading widened (Kana=2), the rest copied.
inline void SetCustomerColumns() {
    Separate = 1;
    std::fill(ColSettings.begin(), ColSettings.end(), TColSetting{});
    ColCount = 4;
    ColSettings[1].Alphabet = 1;
    ColSettings[3].Kana = 2;
    ColSettings[4].Alphabet = 1;
}

inline const char* const kJobNames[] = {"nine", "nothing", "kana", "alpha"};

}  // namespace hanzen_bench
