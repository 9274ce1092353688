// The field conversion: the option-driven walk over one text.
//
// The walk takes one character at a time: the current byte c and the byte
// after it decide, with the options, which mapping operations to apply
// (ConvertPair). Two departures from a walk that stops at the first 0x00 and
// pairs the end of the text with a 0x00 byte keep every byte of a field:
//   - 0x00 is an ordinary control byte: it is copied and the walk goes on;
//   - the end of the text is not a byte: a lead byte in last place gives the
//     lead byte alone, and a CR not followed by LF uses the CR alone.
#include <array>
#include <typeinfo>
#include <utility>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/mark_joiner.h"
#include "hanzen/step_table.h"

namespace hanzen {

namespace {

const std::string kCrLf = "\r\n";
const std::string kZenSpace = "\x81\x40";  // full-width space
const std::string kHanSpace = " ";
const std::string kZenMinus = "\x81\x7C";       // －, the widened ｰ
const std::string kZenLongVowel = "\x81\x5B";   // ー
constexpr std::uint8_t kHanLongVowel = 0xB0;     // ｰ

// The Mark that applies to the ASCII character a: its class's own option
// when given, Mark otherwise.
int ClassMark(const TOptions& o, std::uint8_t a) {
    const bool letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
    const TClassMark own = letter ? o.Letters : (a >= '0' && a <= '9') ? o.Digits : o.Symbols;
    return own != cmByMark ? own : o.Mark;
}

// The text of byte c alone, made once for each byte: a table's completion
// asks for about fifty thousand steps.
const std::string& OneByteText(std::uint8_t c) {
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
        return t;
    }();
    return texts[c];
}

// Whether text is the pair lead, trail.
bool IsPair(const std::string& text, std::uint8_t lead, std::uint8_t trail) {
    return text.size() == 2 && static_cast<std::uint8_t>(text[0]) == lead && static_cast<std::uint8_t>(text[1]) == trail;
}

// Whether the character of the bytes [c, c + n) is one of keep's: keep read
// character by character, a lead byte taking the byte after it.
bool IsKept(const std::string& keep, std::uint8_t c, int next, int n) {
    for (std::size_t i = 0; i < keep.size();) {
        const std::size_t len = IsLeadByte(static_cast<std::uint8_t>(keep[i])) && i + 1 < keep.size() ? 2 : 1;
        if (static_cast<int>(len) == n && static_cast<std::uint8_t>(keep[i]) == c &&
            (n == 1 || static_cast<std::uint8_t>(keep[i + 1]) == next))
            return true;
        i += len;
    }
    return false;
}

}  // namespace

std::string THanZen::ConvertPair(std::uint8_t c, int next, int& used) const {
    return ConvertPair(c, next, used, Options());
}

std::string THanZen::ConvertPair(std::uint8_t c, int next, int& used, const TOptions& o) const {
    const std::string& one = OneByteText(c);
    used = 1;
    std::string text;
    const int kind = CharKind(one);
    if (!o.Keep.empty()) {
        // a kept character is copied whole, a lead byte with the byte after it
        const bool pair = kind == 3 && next != kEndOfText;
        if (IsKept(o.Keep, c, next, pair ? 2 : 1)) {
            used = pair ? 2 : 1;
            return pair ? std::string{static_cast<char>(c), static_cast<char>(next)} : one;
        }
    }
    switch (kind) {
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
            text = ClassMark(o, c) == 2 ? HanToZen(one) : one;
            break;

        case 2: {
            // m: the kana together with a mark right after it, unless marks
            // stay apart or the mark is kept
            const bool takesMark = next >= 0 && IsSoundMark(static_cast<std::uint8_t>(next)) && o.Marks != 1 &&
                                   (o.Keep.empty() || !IsKept(o.Keep, static_cast<std::uint8_t>(next), 0, 1));
            const std::string m = takesMark ? one + static_cast<char>(next) : one;
            if (o.Kata == 2) {
                text = HanToZen(m);
                used = static_cast<int>(m.size());
            } else if (o.Kata == 3) {
                text = o.ToHira != 2 ? KataToHira(HanToZen(m)) : m;
                used = static_cast<int>(m.size());
            } else {
                text = one;  // a mark after it is converted on its own
            }
            // widened, ｰ gives ー instead of －
            if (o.LongVowel == 1 && c == kHanLongVowel && text.compare(0, 2, kZenMinus) == 0 &&
                (o.Kata == 2 || (o.Kata == 3 && o.ToHira != 2)))
                text.replace(0, 2, kZenLongVowel);
            break;
        }

        case 3: {
            if (next == kEndOfText) {  // a double-byte character cut short
                text = one;
                break;
            }
            std::string p{static_cast<char>(c), static_cast<char>(next)};
            used = 2;  // the lead byte takes the next byte with it, whatever it is
            // (the pair tested by its bytes, not as a string: those compares
            // were a third of what completing a table costs)
            const auto trail = static_cast<std::uint8_t>(next);
            if (IsPair(kZenSpace, c, trail)) return o.Space == 1 ? kHanSpace : p;  // no size step
            std::string h = ZenToHan(p);
            if (!IsPair(h, c, trail)) {
                const int hk = CharKind(h);
                if ((hk == 1 && ClassMark(o, static_cast<std::uint8_t>(h[0])) == 1) || (hk == 2 && o.Kata == 1)) {
                    text = std::move(h);
                } else if (o.Kata == 3 && o.ToHira != 1) {
                    text = KataToHira(p);
                } else {
                    text = std::move(p);
                }
            } else if (c == 0x83 && (trail == 0x90 || trail == 0x91) && o.Kata == 3 && o.ToHira != 1) {
                // ヰ ヱ have no half-width form but do have hiragana: ゐ ゑ
                text = {static_cast<char>(c - 1), static_cast<char>(next + 0x5E)};
            } else if (o.IterationMarks == 1 && c == 0x81 && (trail == 0x52 || trail == 0x53) && o.Kata == 3 &&
                       o.ToHira != 1) {
                // ヽ ヾ to ゝ ゞ with the katakana
                text = {static_cast<char>(c), static_cast<char>(next + 2)};
            } else if (o.IterationMarks == 1 && c == 0x81 && (trail == 0x54 || trail == 0x55) &&
                       (o.Hira == 1 || o.Hira == 2)) {
                // ゝ ゞ to ヽ ヾ with the hiragana, full width in both cases (no
                // half-width form)
                text = {static_cast<char>(c), static_cast<char>(next - 2)};
            } else if (o.Hira == 1) {
                text = ZenToHan(HiraToKata(p));
            } else if (o.Hira == 2) {
                text = HiraToKata(p);
            } else {
                text = std::move(p);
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

// The walk, then the joining pass: kept apart from Convert, which stays small
// (its buffer lease inlined) for the short fields it mostly gets.
std::string THanZen::ConvertJoined(const TStepTable& table, const std::string& text) const {
    TOutBuffer walked, joined;
    table.Walk(*this, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, walked);
    TMarkJoiner joiner;
    joiner.Start(table.Key().Keep);
    joiner.Feed(*this, walked.Data(), walked.Size(), true, joined);
    return joined.Str();
}

std::string THanZen::Convert(const std::string& text) const {
    std::shared_ptr<const TStepTable> own;
    const TStepTable& table = typeid(*this) == typeid(THanZen) ? TConverterTables::ForThisThread(Options())
                                                               : *(own = Compiled(Options()));
    if (table.Key().Marks == smJoin) return ConvertJoined(table, text);
    TScratchLease scratch;
    table.Walk(*this, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, scratch.Buffer());
    return scratch.Buffer().Str();
}

}  // namespace hanzen
