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

TPairTable& TPairTableCache::For(const TOptions& options) {
    const TOptions key = TableKey(options);
    if (FLast != nullptr && FLast->Options() == key) return *FLast;
    auto it = FTables.find(key);
    if (it == FTables.end()) {
        if (FTables.size() >= kMaxTables) FTables.clear();
        it = FTables.emplace(key, std::make_unique<TPairTable>(key)).first;
    }
    FLast = it->second.get();
    return *FLast;
}

const TPairTable::TEntry& TPairTable::Fill(const THanZen& hz, TEntry& e, std::uint8_t c, int next) {
    int used = 1;
    const std::string text = hz.ConvertPair(c, next, used);
    e.Len = static_cast<std::uint32_t>(text.size());
    e.Used = static_cast<std::uint8_t>(used);
    if (text.size() <= sizeof e.Inline) {
        std::memcpy(e.Inline, text.data(), text.size());
    } else {
        e.Offset = static_cast<std::uint32_t>(FPool.size());
        FPool += text;
    }
    e.Ready = true;
    return e;
}

void TPairTable::Classify(const THanZen& hz, std::uint8_t c) {
    const int kind = hz.CharKind(std::string(1, static_cast<char>(c)));
    if (kind == 3) {
        FLeadRows[c] = std::make_unique<TEntry[]>(257);
        FClass[c] = kLead;
    } else if (kind == 2) {
        Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
        Fill(hz, FSmall[c][1], c, kVoicedMark);
        Fill(hz, FSmall[c][2], c, kSemiVoicedMark);
        FClass[c] = kKana;
    } else if (kind == 0 && c == 0x0D) {
        Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
        Fill(hz, FSmall[c][1], c, 0x0A);
        FClass[c] = kLineEnd;
    } else {
        const TEntry& e = Fill(hz, FSmall[c][0], c, THanZen::kEndOfText);
        const bool same = e.Used == 1 && e.Len == 1 && static_cast<std::uint8_t>(e.Inline[0]) == c;
        FClass[c] = same ? kCopy : kSingle;
    }
}

std::size_t TPairTable::ConvertSpan(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                                    std::string& out) {
    // The output is written through a raw cursor into out, grown ahead of need.
    std::size_t pos = out.size();
    out.resize(pos + size * 2 + 16);
    char* dst = &out[0];
    auto reserve = [&](std::size_t need) {
        if (out.size() - pos < need) {
            out.resize(std::max(out.size() * 2, pos + need));
            dst = &out[0];
        }
    };
    auto emit = [&](const TEntry& e) {
        if (e.Len <= sizeof e.Inline) {
            reserve(sizeof e.Inline);
            std::memcpy(dst + pos, e.Inline, sizeof e.Inline);
        } else {
            reserve(e.Len);
            std::memcpy(dst + pos, FPool.data() + e.Offset, e.Len);
        }
        pos += e.Len;
    };

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = data[i];
        const bool hasNext = i + 1 < size;
        switch (FClass[c]) {
            case kUnknown:
                Classify(hz, c);
                continue;
            case kCopy: {
                std::size_t j = i + 1;
                while (j < size && FClass[data[j]] == kCopy) ++j;
                reserve(j - i);
                std::memcpy(dst + pos, data + i, j - i);
                pos += j - i;
                i = j;
                continue;
            }
            case kSingle:
                emit(FSmall[c][0]);
                i += 1;
                continue;
            default:
                break;
        }
        // The step depends on the next byte: wait for it unless the text ends here.
        if (!hasNext && !final) break;
        const int next = hasNext ? data[i + 1] : THanZen::kEndOfText;
        const TEntry* e;
        if (FClass[c] == kLineEnd) {
            e = &FSmall[c][next == 0x0A ? 1 : 0];
        } else if (FClass[c] == kKana) {
            e = &FSmall[c][next == kVoicedMark ? 1 : next == kSemiVoicedMark ? 2 : 0];
        } else {
            TEntry& slot = FLeadRows[c][static_cast<std::size_t>(next + 1)];
            e = slot.Ready ? &slot : &Fill(hz, slot, c, next);
        }
        emit(*e);
        i += hasNext ? e->Used : 1;
    }
    out.resize(pos);
    return i;
}

}  // namespace hanzen
