// The field conversion: the option-driven walk over one text.
//
// The walk takes one character at a time: the current byte c and the byte
// after it decide, with the options, which mapping operations to apply
// (ConvertPair). Two departures from a walk that stops at the first 0x00 and
// pairs the end of the text with a 0x00 byte keep every byte of a field:
//   - 0x00 is an ordinary control byte: it is copied and the walk goes on;
//   - the end of the text is not a byte: a lead byte in last place gives the
//     lead byte alone, and a CR not followed by LF uses the CR alone.
#include <typeinfo>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/step_table.h"

namespace hanzen {

namespace {

const std::string kCrLf = "\r\n";
const std::string kZenSpace = "\x81\x40";  // full-width space
const std::string kHanSpace = " ";

}  // namespace

std::string THanZen::ConvertPair(std::uint8_t c, int next, int& used) const {
    return ConvertPair(c, next, used, Options());
}

std::string THanZen::ConvertPair(std::uint8_t c, int next, int& used, const TOptions& o) const {
    const std::string one(1, static_cast<char>(c));
    used = 1;
    std::string text;
    switch (CharKind(one)) {
        case 0:
            if (c == 0x09) {
                if (o.Tab == 0) return one;
                const std::string spaces(o.SpLen > 0 ? static_cast<std::size_t>(o.SpLen) : 0, ' ');
                return o.Space == 2 ? HanToZen(spaces) : spaces;
            }
            if (c == 0x0D) {
                if (next == 0x0A) used = 2;
                return kCrLf;
            }
            if (c == 0x20) return o.Space == 2 ? kZenSpace : kHanSpace;
            return one;  // no size step for control bytes

        case 1:
            text = o.Mark == 2 ? HanToZen(one) : one;
            break;

        case 2: {
            // m: the kana together with a mark right after it
            const std::string m = next >= 0 && IsSoundMark(static_cast<std::uint8_t>(next))
                                      ? one + static_cast<char>(next)
                                      : one;
            if (o.Kata == 2) {
                text = HanToZen(m);
                used = static_cast<int>(m.size());
            } else if (o.Kata == 3) {
                text = o.ToHira != 2 ? KataToHira(HanToZen(m)) : m;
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
            if (p == kZenSpace) return o.Space == 1 ? kHanSpace : p;  // no size step
            const std::string h = ZenToHan(p);
            if (h != p) {
                const int hk = CharKind(h);
                if ((hk == 1 && o.Mark == 1) || (hk == 2 && o.Kata == 1)) {
                    text = h;
                } else if (o.Kata == 3 && o.ToHira != 1) {
                    text = KataToHira(p);
                } else {
                    text = p;
                }
            } else if ((p == "\x83\x90" || p == "\x83\x91") && o.Kata == 3 && o.ToHira != 1) {
                // ヰ ヱ have no half-width form but do have hiragana: ゐ ゑ
                text = {static_cast<char>(c - 1), static_cast<char>(next + 0x5E)};
            } else if (o.Hira == 1) {
                text = ZenToHan(HiraToKata(p));
            } else if (o.Hira == 2) {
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
    if (o.ConvSize == 1) return ToSmall(text);
    if (o.ConvSize == 2) return ToBig(text);
    return text;
}

std::shared_ptr<const TStepTable> THanZen::Compiled(const TOptions& options) const {
    return FTables.For(*this, options);
}

std::string THanZen::Convert(const std::string& text) const {
    TScratchLease scratch;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (typeid(*this) == typeid(THanZen)) {
        TConverterTables::ForThisThread(Options()).Walk(*this, data, text.size(), true, scratch.Buffer());
    } else {
        Compiled(Options())->Walk(*this, data, text.size(), true, scratch.Buffer());
    }
    return scratch.Buffer().Str();
}

}  // namespace hanzen
