#include "hanzen/pair_table.h"

#include <cstring>
#include <functional>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"

namespace hanzen {

TOptions TableKey(const TOptions& options) {
    TOptions key = options;
    if (key.Tab != tbNone) {
        key.Tab = tbSpace;
    } else {
        key.SpLen = 0;
    }
    return key;
}

std::size_t TPairTableCache::KeyHash::operator()(const TOptions& o) const {
    std::uint64_t h = o.ConvSize;
    for (std::uint8_t b : {o.Space, o.Tab, o.Kata, o.ToHira, o.Hira, o.Mark}) h = h << 8 | b;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(o.SpLen)) * 0x9E3779B97F4A7C15ull;
    return std::hash<std::uint64_t>()(h);
}

std::shared_ptr<TPairTable> TPairTableCache::For(const TOptions& key) {
    auto it = FTables.find(key);
    if (it == FTables.end()) {
        if (FTables.size() >= kMaxTables) FTables.clear();
        it = FTables.emplace(key, std::make_shared<TPairTable>(key)).first;
    }
    return it->second;
}

namespace {

// Which entry a look-ahead byte picks, by index next + 1 (0: end of text).
struct TPicks {
    std::uint16_t None[257];      // one entry whatever follows
    std::uint16_t Mark[257];      // kana: 0 no mark after it, 1 voiced, 2 semi-voiced
    std::uint16_t LineFeed[257];  // CR: 1 when LF follows
    std::uint16_t Any[257];       // lead byte: every look-ahead its own entry
};

constexpr TPicks MakePicks() {
    TPicks p{};
    for (int i = 0; i < 257; ++i) {
        p.None[i] = 0;
        p.Mark[i] = i == kVoicedMark + 1 ? 1 : i == kSemiVoicedMark + 1 ? 2 : 0;
        p.LineFeed[i] = i == 0x0A + 1 ? 1 : 0;
        p.Any[i] = static_cast<std::uint16_t>(i);
    }
    return p;
}

constexpr TPicks kPicks = MakePicks();

}  // namespace

// The row of a lead byte none of whose entries is known yet.
TPairTable::TEntry TPairTable::kUnfilledRow[257] = {};

namespace {

}  // namespace

// The step gives c itself and takes it alone.
bool TPairTable::IsCopy(const TEntry& e, std::uint8_t c) {
    return e.Used == 1 && !e.IsLong && e.Len == 1 && static_cast<std::uint8_t>(e.Inline[0]) == c;
}

TPairTable::TEntry& TPairTable::Fill(const THanZen& hz, TEntry& e, std::uint8_t c, int next) {
    int used = 1;
    std::string text = hz.ConvertPair(c, next, used);
    e.Used = static_cast<std::uint8_t>(used);
    e.IsLong = text.size() > sizeof e.Inline;
    if (e.IsLong) {
        e.Index = static_cast<std::uint32_t>(FLong.size());
        FLong.push_back(std::move(text));
    } else {
        std::memcpy(e.Inline, text.data(), text.size());
        e.Len = static_cast<std::uint8_t>(text.size());
    }
    e.Ready = true;
    return e;
}

// A lead row is filled one entry at a time, so that short texts pay only for
// the characters they hold. Once a row has been used this often, texts use it
// enough that the whole row is computed, to learn whether it is copied as is.
constexpr std::uint32_t kCompleteRowAfter = 64;

TPairTable::TEntry& TPairTable::FillLead(const THanZen& hz, std::uint8_t c, int next) {
    if (!FLeadRows[c]) {
        FLeadRows[c] = std::make_unique<TEntry[]>(257);
        FRows[c].Entries = FLeadRows[c].get();
    }
    return Fill(hz, FLeadRows[c][static_cast<std::size_t>(next + 1)], c, next);
}

void TPairTable::CompleteLeadRow(const THanZen& hz, std::uint8_t c) {
    bool copied = true;
    for (int next = THanZen::kEndOfText; next < 256; ++next) {
        TEntry& e = FLeadRows[c][static_cast<std::size_t>(next + 1)];
        if (!e.Ready) Fill(hz, e, c, next);
        const bool same = next == THanZen::kEndOfText
                              ? IsCopy(e, c)
                              : !e.IsLong && e.Len == 2 && e.Used == 2 &&
                                    static_cast<std::uint8_t>(e.Inline[0]) == c &&
                                    static_cast<std::uint8_t>(e.Inline[1]) == next;
        copied = copied && same;
    }
    if (copied) FRun[c] = 2;
}

void TPairTable::Classify(const THanZen& hz) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        const int kind = hz.CharKind(std::string(1, static_cast<char>(c)));
        TRow& row = FRows[c];
        row.Entries = FSmall[c].data();
        if (kind == 3) {
            row.Entries = kUnfilledRow;  // until the first entry is filled
            row.Pick = kPicks.Any;
        } else if (kind == 2) {
            Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
            Fill(hz, FSmall[c][1], c, kVoicedMark);
            Fill(hz, FSmall[c][2], c, kSemiVoicedMark);
            row.Pick = kPicks.Mark;
            FRun[c] = IsCopy(FSmall[c][0], c) && IsCopy(FSmall[c][1], c) && IsCopy(FSmall[c][2], c);
        } else if (kind == 0 && c == 0x0D) {
            Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
            Fill(hz, FSmall[c][1], c, 0x0A);
            row.Pick = kPicks.LineFeed;
        } else {
            Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
            row.Pick = kPicks.None;
            FRun[c] = IsCopy(FSmall[c][0], c);
        }
    }
    FClassified = true;
}

std::size_t TPairTable::ConvertSpan(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                                    std::string& out) {
    if (!FClassified) Classify(hz);

    // Output goes through a raw cursor into out, which is grown ahead of need:
    // every inline text is stored as 4 bytes, so 4 bytes of room always suffice.
    const std::size_t base = out.size();
    out.resize(base + size + size / 2 + 16);
    char* o = &out[base];
    char* end = &out[0] + out.size();
    auto room = [&](std::size_t need) {
        if (static_cast<std::size_t>(end - o) < need) {
            const std::size_t at = static_cast<std::size_t>(o - &out[0]);
            out.resize(std::max(out.size() * 2, at + need));
            o = &out[at];
            end = &out[0] + out.size();
        }
    };
    auto emit = [&](const TEntry& e) {
        if (!e.IsLong) {
            room(sizeof e.Inline);
            std::memcpy(o, e.Inline, sizeof e.Inline);
            o += e.Len;
        } else {
            const std::string& text = FLong[e.Index];
            room(text.size());
            std::memcpy(o, text.data(), text.size());
            o += text.size();
        }
    };
    auto entry = [&](std::uint8_t c, int next) -> const TEntry& {
        TRow& row = FRows[c];
        if (++row.Uses == kCompleteRowAfter && row.Pick == kPicks.Any) {
            FillLead(hz, c, next);
            CompleteLeadRow(hz, c);
        }
        const TEntry& e = row.Entries[row.Pick[next + 1]];
        return e.Ready ? e : FillLead(hz, c, next);  // only lead rows have unfilled entries
    };

    std::size_t i = 0;
    while (i + 1 < size) {
        if (FRun[data[i]] != 0) {
            // copy the run of unchanged characters whole
            std::size_t j = i;
            for (;;) {
                const std::uint8_t r = FRun[data[j]];
                if (r == 0 || j + r >= size) break;  // stop before the last byte, handled below
                j += r;
            }
            if (j == i) {
                if (FRun[data[i]] == 1) j = i + 1;  // a copied byte just before the last
                else goto step;
            }
            room(j - i);
            std::memcpy(o, data + i, j - i);
            o += j - i;
            i = j;
            continue;
        }
    step : {
        const TEntry& e = entry(data[i], data[i + 1]);
        emit(e);
        i += e.Used;
    }
    }
    if (i < size) {
        // The last byte: its step may depend on a byte that has not come yet.
        const std::uint8_t c = data[i];
        if (final || FRows[c].Pick == kPicks.None) {
            emit(entry(c, THanZen::kEndOfText));
            i = size;
        }
    }
    out.resize(static_cast<std::size_t>(o - &out[0]));
    return i;
}

}  // namespace hanzen
