// The field conversion: the option-driven walk over one text.
//
// The walk takes one character at a time: the current byte c and the byte
// after it decide, with the options, which mapping operations to apply
// (ConvertPair). Two departures from a walk that stops at the first 0x00 and
// pairs the end of the text with a 0x00 byte keep every byte of a field:
//   - 0x00 is an ordinary control byte: it is copied and the walk goes on;
//   - the end of the text is not a byte: a lead byte in last place gives the
//     lead byte alone, and a CR not followed by LF uses the CR alone.
#include <algorithm>
#include <typeinfo>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/pair_table.h"

namespace hanzen {

namespace {

const std::string kCrLf = "\r\n";
const std::string kZenSpace = "\x81\x40";  // full-width space
const std::string kHanSpace = " ";

}  // namespace

std::string THanZen::ConvertPair(std::uint8_t c, int next, int& used) const {
    const std::string one(1, static_cast<char>(c));
    used = 1;
    std::string text;
    switch (CharKind(one)) {
        case 0:
            if (c == 0x09) {
                if (FTab == 0) return one;
                const std::string spaces(FSpLen > 0 ? static_cast<std::size_t>(FSpLen) : 0, ' ');
                return FSpace == 2 ? HanToZen(spaces) : spaces;
            }
            if (c == 0x0D) {
                if (next == 0x0A) used = 2;
                return kCrLf;
            }
            if (c == 0x20) return FSpace == 2 ? kZenSpace : kHanSpace;
            return one;  // no size step for control bytes

        case 1:
            text = FMark == 2 ? HanToZen(one) : one;
            break;

        case 2: {
            // m: the kana together with a mark right after it
            const std::string m = next >= 0 && IsSoundMark(static_cast<std::uint8_t>(next))
                                      ? one + static_cast<char>(next)
                                      : one;
            if (FKata == 2) {
                text = HanToZen(m);
                used = static_cast<int>(m.size());
            } else if (FKata == 3) {
                text = FToHira != 2 ? KataToHira(HanToZen(m)) : m;
                used = static_cast<int>(m.size());
            } else {
                text = one;  // a mark after it is converted on its own
            }
            break;
        }

        case 3: {
            if (next == kEndOfText) {  // a double-byte character cut short
                text = one;
                break;
            }
            const std::string p{static_cast<char>(c), static_cast<char>(next)};
            used = 2;  // the lead byte takes the next byte with it, whatever it is
            if (p == kZenSpace) return FSpace == 1 ? kHanSpace : p;  // no size step
            const std::string h = ZenToHan(p);
            if (h != p) {
                const int hk = CharKind(h);
                if ((hk == 1 && FMark == 1) || (hk == 2 && FKata == 1)) {
                    text = h;
                } else if (FKata == 3 && FToHira != 1) {
                    text = KataToHira(p);
                } else {
                    text = p;
                }
            } else if ((p == "\x83\x90" || p == "\x83\x91") && FKata == 3 && FToHira != 1) {
                // ヰ ヱ have no half-width form but do have hiragana: ゐ ゑ
                text = {static_cast<char>(c - 1), static_cast<char>(next + 0x5E)};
            } else if (FHira == 1) {
                text = ZenToHan(HiraToKata(p));
            } else if (FHira == 2) {
                text = HiraToKata(p);
            } else {
                text = p;
            }
            break;
        }

        default:  // a kind no byte has in this converter: copied as is
            return one;
    }
    // the size step, over the whole text made for the character
    if (FConvSize == 1) return ToSmall(text);
    if (FConvSize == 2) return ToBig(text);
    return text;
}

TPairTable& THanZen::TableForOptions() const {
    if (FTable != nullptr) return *FTable;
    const TOptions key = TableKey(Options());
    for (std::size_t i = 0; i < kRecentTables && FRecent[i]; ++i) {
        if (FRecent[i]->Options() == key) {
            std::swap(FRecent[0], FRecent[i]);
            FTable = FRecent[0].get();
            return *FTable;
        }
    }
    // The base converter's steps depend on the options alone, so all base
    // converters of a thread share their tables. A derived converter's
    // overrides make its tables its own.
    std::shared_ptr<TPairTable> table;
    if (typeid(*this) == typeid(THanZen)) {
        thread_local TPairTableCache shared;
        table = shared.For(key);
    } else {
        if (!FOwnTables) FOwnTables = std::make_unique<TPairTableCache>();
        table = FOwnTables->For(key);
    }
    std::move_backward(FRecent, FRecent + kRecentTables - 1, FRecent + kRecentTables);
    FRecent[0] = std::move(table);
    FTable = FRecent[0].get();
    return *FTable;
}

std::size_t THanZen::ConvertSpan(const char* data, std::size_t size, bool final, TOutBuffer& out) const {
    TPairTable& table = TableForOptions();
    return table.ConvertSpan(*this, reinterpret_cast<const std::uint8_t*>(data), size, final, out);
}

std::size_t THanZen::ConvertSpan(const char* data, std::size_t size, bool final, std::string& out) const {
    FScratch.Clear();
    const std::size_t used = ConvertSpan(data, size, final, FScratch);
    out.append(FScratch.Data(), FScratch.Size());
    return used;
}

std::string THanZen::Convert(const std::string& text) const {
    FScratch.Clear();
    ConvertSpan(text.data(), text.size(), true, FScratch);
    return FScratch.Str();
}

}  // namespace hanzen
