#include "hanzen/pair_table.h"

#include <algorithm>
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

// The row of a byte not met yet: no entry is ready.
TPairTable::TEntry TPairTable::kUnknownRow[kRowSize] = {};

TPairTable::TPairTable(const TOptions& options) : FOptions(options) { FRows.fill(kUnknownRow); }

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

// Gives the row of a byte met for the first time its entries: all of them for
// a byte that is no lead byte, none yet for a lead byte.
void TPairTable::PrepareRow(const THanZen& hz, std::uint8_t c) {
    FStorage[c] = std::make_unique<TRow>();
    TEntry* row = FStorage[c]->Entries;
    FRows[c] = row;
    const int kind = hz.CharKind(std::string(1, static_cast<char>(c)));
    FWaits[c] = kind == 3 || kind == 2 || (kind == 0 && c == 0x0D);
    if (kind == 3) {
        FCountSteps[c] = true;
        return;
    }
    TEntry other{};
    Fill(hz, other, c, THanZen::kEndOfText);
    for (std::size_t i = 0; i < kRowSize; ++i) row[i] = other;
    if (kind == 2) {  // a mark after the kana may be taken with it
        Fill(hz, row[kVoicedMark + 1], c, kVoicedMark);
        Fill(hz, row[kSemiVoicedMark + 1], c, kSemiVoicedMark);
        FRun[c] = IsCopy(other, c) && IsCopy(row[kVoicedMark + 1], c) && IsCopy(row[kSemiVoicedMark + 1], c);
    } else if (kind == 0 && c == 0x0D) {  // CR LF is one line end
        Fill(hz, row[0x0A + 1], c, 0x0A);
    } else {
        FRun[c] = IsCopy(other, c);
    }
}

// A lead row is filled one entry at a time, so that short texts pay only for
// the characters they hold. Once a row has been used this often, texts use it
// enough that the whole row is computed, to learn whether it is copied as is.
constexpr std::uint32_t kCompleteRowAfter = 64;

void TPairTable::CompleteLeadRow(const THanZen& hz, std::uint8_t c) {
    TEntry* row = FRows[c];
    bool copied = true;
    for (int next = THanZen::kEndOfText; next < 256; ++next) {
        TEntry& e = row[next + 1];
        if (!e.Ready) Fill(hz, e, c, next);
        const bool same = next == THanZen::kEndOfText
                              ? IsCopy(e, c)
                              : !e.IsLong && e.Len == 2 && e.Used == 2 &&
                                    static_cast<std::uint8_t>(e.Inline[0]) == c &&
                                    static_cast<std::uint8_t>(e.Inline[1]) == next;
        copied = copied && same;
    }
    if (copied) FRun[c] = 2;
    FCountSteps[c] = false;
}

// An entry not ready: of a byte met for the first time, or of a lead byte.
TPairTable::TEntry& TPairTable::Miss(const THanZen& hz, std::uint8_t c, int next) {
    if (FRows[c] == kUnknownRow) {
        PrepareRow(hz, c);
        TEntry& e = FRows[c][next + 1];
        if (e.Ready) return e;
    }
    return Fill(hz, FRows[c][next + 1], c, next);
}

namespace {

// The output cursor and the end of the room made for it. Kept in values that
// the loop holds in registers: no address of them escapes, so the stores of
// converted bytes cannot be taken to change them.
struct TCursor {
    char* At;
    char* End;
};

// Room for need more bytes at the cursor (slow path, out of line).
[[gnu::noinline]] TCursor MakeRoom(TOutBuffer& out, TCursor cur, std::size_t need, std::size_t hint) {
    out.CommitTo(cur.At);
    const std::size_t more = std::max(need, hint);
    char* at = out.Reserve(more);
    return TCursor{at, at + more};
}

}  // namespace

std::size_t TPairTable::ConvertSpan(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                                    TOutBuffer& out) {
    // Room is made ahead of need: every inline text is stored as 4 bytes, so 4
    // bytes of room always suffice for one.
    const std::size_t hint = size + size / 2 + 16;
    char* at = out.Reserve(hint);
    TCursor cur{at, at + hint};
    auto emit = [this, &out, hint](TCursor c, const TEntry& e) -> TCursor {
        if (!e.IsLong) {
            if (c.End - c.At < static_cast<std::ptrdiff_t>(sizeof e.Inline)) c = MakeRoom(out, c, sizeof e.Inline, hint);
            std::memcpy(c.At, e.Inline, sizeof e.Inline);
            c.At += e.Len;
        } else {
            const std::string& text = FLong[e.Index];
            if (static_cast<std::size_t>(c.End - c.At) < text.size()) c = MakeRoom(out, c, text.size(), hint);
            std::memcpy(c.At, text.data(), text.size());
            c.At += text.size();
        }
        return c;
    };

    std::size_t i = 0;
    while (i + 1 < size) {
        const std::uint8_t c = data[i];
        if (FRun[c] != 0) {
            // copy the run of unchanged characters whole, up to the last byte
            std::size_t j = i;
            // Branches, not j += FRun[...]: predicted, they let the next
            // lookups start before this one is done.
            while (j + 1 < size) {
                const std::uint8_t r = FRun[data[j]];
                if (r == 1) {
                    ++j;
                } else if (r == 2) {
                    j += 2;
                } else {
                    break;
                }
            }
            if (j > i) {
                const std::size_t n = j - i;
                if (static_cast<std::size_t>(cur.End - cur.At) < n) cur = MakeRoom(out, cur, n, hint);
                std::memcpy(cur.At, data + i, n);
                cur.At += n;
                i = j;
                continue;
            }
        }
        const std::uint8_t next = data[i + 1];
        const TEntry* e = &FRows[c][next + 1];
        if (!e->Ready) e = &Miss(hz, c, next);
        if (FCountSteps[c] && ++FLeadSteps[c] == kCompleteRowAfter) CompleteLeadRow(hz, c);
        cur = emit(cur, *e);
        i += e->Used == 2 ? 2 : 1;
    }
    if (i < size) {
        // The last byte: unless the text ends here, wait for the byte after it
        // where the step depends on that byte.
        const std::uint8_t c = data[i];
        const TEntry* e = &FRows[c][0];
        if (!e->Ready) e = &Miss(hz, c, THanZen::kEndOfText);
        if (final || !FWaits[c]) {
            cur = emit(cur, *e);
            i = size;
        }
    }
    out.CommitTo(cur.At);
    return i;
}

}  // namespace hanzen
