// Fuzz target of the field conversion (THanZen::Convert and TTextStream).
//
// Input: when it holds at least 8 bytes, the first 8 are the options
//
//   byte 0 ConvSize   byte 1 Space   byte 2 Tab    byte 3 Kata
//   byte 4 ToHira     byte 5 Hira    byte 6 Mark   byte 7 SpLen
//
// (the seven enumerated options take the byte as it is, 0..255, as a settings
// file may hand them over; SpLen is the byte as a signed number folded into
// -8..8, which keeps a TAB's expansion small) and the rest is the text. A
// shorter input is all text, converted with every option 0.
//
// Checks:
//   1. Convert equals the plain walk over ConvertPair, the step it memoises
//      in its lookup tables; every step takes 1 or 2 bytes, 2 only when there
//      is a byte after the current one.
//   2. The text of every step is whole characters: read by the converter's own
//      rule (a lead byte takes the byte after it), it never ends with a lead
//      byte waiting for the next step's first byte. The one exception is a lead
//      byte in last place, which is copied alone. So a double-byte character is
//      never split across two steps.
//   3. A text stream fed the text in pieces (one byte at a time, and pieces
//      of sizes taken from a hash of the input, empty ones included) gives
//      exactly Convert's result, and so does the same stream reused for a
//      second text.
//   4. A derived converter that overrides nothing (it keeps tables of its own)
//      gives the same result.
//   5. When no option that maps characters is on (ConvSize, Kata, Hira and
//      Mark outside 1..2, Kata also not 3), only spaces, TAB and CR can
//      change: the result equals a small model written here from the rules
//      of those three bytes.
//   6. Every kernel path this machine has (scalar, SSE2, AVX2) converts to
//      the same bytes, and each copy scan kernel, run on the text with byte
//      classes drawn from the input and stops at separators, returns what
//      the scalar reference does.
//   7. Each widening kernel, run on the text (from each start in its first
//      32 bytes and its last 40) with the classes of the options' table and
//      with classes drawn from the input (one window or two; separators,
//      crossings and the record's end too), takes, counts and writes what
//      the scalar reference does.
//   8. Each narrowing kernel, run the same way with the classes of the
//      options' table and with narrowing leads drawn from the text's first
//      bytes, takes, counts and writes what the scalar reference does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "hanzen/hanzen.h"
#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/text_stream.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::THanZen;

constexpr std::size_t kOptionBytes = 8;

// The byte rules, written out again so that the checks do not lean on the
// converter's own byte model.
bool IsLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct TSetup {
    std::uint8_t ConvSize = 0, Space = 0, Tab = 0, Kata = 0, ToHira = 0, Hira = 0, Mark = 0;
    std::int32_t SpLen = 0;
};

void Apply(const TSetup& s, THanZen& hz) {
    hz.SetConvSize(s.ConvSize);
    hz.SetSpace(s.Space);
    hz.SetTab(s.Tab);
    hz.SetKata(s.Kata);
    hz.SetToHira(s.ToHira);
    hz.SetHira(s.Hira);
    hz.SetMark(s.Mark);
    hz.SetSpLen(s.SpLen);
}

// Small deterministic generator for the piece sizes.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed | 1) {}
    std::uint32_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return static_cast<std::uint32_t>(FState >> 32);
    }

private:
    std::uint64_t FState;
};

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

// Checks 1 and 2: the walk over ConvertPair.
std::string WalkSteps(const THanZen& hz, const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[pos]);
        const bool last = pos + 1 == text.size();
        const int next = last ? THanZen::kEndOfText : static_cast<std::uint8_t>(text[pos + 1]);
        int used = 0;
        const std::string step = hz.ConvertPair(c, next, used);
        FUZZ_CHECK(used == 1 || (used == 2 && !last));

        if (!(last && IsLead(c))) {
            std::size_t i = 0;
            while (i < step.size()) i += IsLead(static_cast<std::uint8_t>(step[i])) ? 2 : 1;
            if (i != step.size()) {
                std::fprintf(stderr, "step at %zu (byte %02X) ends inside a character: %s\n", pos, c,
                             hanzen_fuzz::Hex(step).c_str());
                FUZZ_CHECK(!"a step ends inside a double-byte character");
            }
        }
        out += step;
        pos += static_cast<std::size_t>(used);
    }
    return out;
}

// Check 3: a text stream over pieces whose sizes come from pieceSize (0
// allowed).
template <typename PieceSize>
std::string Streamed(hanzen::TTextStream& stream, const std::string& text, PieceSize pieceSize) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = std::min(pieceSize(), text.size() - pos);
        stream.Feed(text.data() + pos, len, out);
        pos += len;
    }
    stream.Finish(out);
    return out;
}

// Check 5: the result when only spaces, TAB and CR may change.
bool MapsNoCharacters(const TSetup& s) {
    auto on = [](std::uint8_t v) { return v == 1 || v == 2; };
    return !on(s.ConvSize) && !on(s.Kata) && s.Kata != 3 && !on(s.Hira) && !on(s.Mark);
}

std::string SpacesModel(const TSetup& s, const std::string& text) {
    const std::string zenSpace = "\x81\x40";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const bool hasNext = i + 1 < text.size();
        if (c == 0x09 && s.Tab != 0) {
            for (std::int32_t k = 0; k < s.SpLen; ++k) out += s.Space == 2 ? zenSpace : " ";
            i += 1;
        } else if (c == 0x0D) {
            // a CR ends with LF whether or not one follows; a following LF is used up
            out += "\r\n";
            i += hasNext && text[i + 1] == '\x0A' ? 2 : 1;
        } else if (c == 0x20) {
            out += s.Space == 2 ? zenSpace : " ";
            i += 1;
        } else if (IsLead(c) && hasNext) {
            // the lead byte takes the next byte, whatever it is
            const std::string pair = text.substr(i, 2);
            out += pair == zenSpace && s.Space == 1 ? " " : pair;
            i += 2;
        } else {
            out += static_cast<char>(c);
            i += 1;
        }
    }
    return out;
}

// Check 6: classes of up to three ranges each from the option bytes.
hanzen::simd::TByteSet SetFrom(const std::uint8_t* bytes, std::size_t count) {
    hanzen::simd::TByteSet set;
    for (std::size_t i = 0; i + 1 < count && set.Count < 3; i += 2) {
        set.Lo[set.Count] = std::min(bytes[i], bytes[i + 1]);
        set.Hi[set.Count] = std::max(bytes[i], bytes[i + 1]);
        ++set.Count;
    }
    return set;
}

// Partial leads from the option bytes: the ends of the lead ranges (kept by
// the classes when they are not copied), each with the trails t for which
// t ^ key < bound, of the bytes after them (a set of any shape).
std::vector<hanzen::simd::TCopyClasses::TPartialLead> PartialLeadsFrom(const std::uint8_t* bytes, std::size_t count) {
    std::vector<hanzen::simd::TCopyClasses::TPartialLead> leads;
    for (std::size_t i = 0; i + 3 < count; i += 2) {
        hanzen::simd::TCopyClasses::TPartialLead p;
        p.Lead = bytes[i];
        for (unsigned t = 0; t < 256; ++t) p.Trails[t] = (t ^ bytes[i + 1]) < bytes[i + 2];
        leads.push_back(p);
    }
    return leads;
}

// The text's own bytes (the end of the input, so that a read past it is seen)
// scanned from its first bytes and from each of its last 80, each start with
// its own stops: no separator, a comma or the text's first byte, and 0 to 3
// crossings or unlimited ones; with partial leads when the input's size is odd.
bool CopyScansAgree(const std::uint8_t* data, std::size_t size) {
    const hanzen::simd::TCopyClasses classes(size >= 4 ? SetFrom(data, 4) : hanzen::simd::TByteSet{},
                                             size >= 8 ? SetFrom(data + 4, 4) : hanzen::simd::TByteSet{},
                                             size % 2 && size >= 8 ? PartialLeadsFrom(data, 8)
                                                                   : std::vector<hanzen::simd::TCopyClasses::TPartialLead>{});
    const std::size_t skip = size >= kOptionBytes ? kOptionBytes : 0;
    const std::uint8_t* const text = data + skip;
    const std::size_t length = size - skip;
    const int separators[] = {-1, ',', length > 0 ? text[0] : '\t'};
    const std::size_t crossings[] = {0, 1, 2, 3, SIZE_MAX};
    using hanzen::simd::TPath;
    for (std::size_t start = 0; start < length; start = start < 8 || start + 80 >= length ? start + 1 : length - 80) {
        const hanzen::simd::TFieldStops stops{separators[start % 3], crossings[(start / 3 + length) % 5]};
        const hanzen::simd::TKernelRun expected = hanzen::simd::CopyScanScalar(classes, text + start, length - start, stops);
        for (TPath path : {TPath::Sse2, TPath::Avx2}) {
            if (!hanzen::simd::Supported(path)) continue;
            const hanzen::simd::TKernelRun got = hanzen::simd::CopyScanOf(path)(classes, text + start, length - start, stops);
            if (got.Read != expected.Read || got.Separators != expected.Separators) {
                std::fprintf(stderr,
                             "copy scan %s differs from the reference at %zu (separator %d, crossings %zu): "
                             "read %zu of %zu, crossed %zu of %zu\n",
                             hanzen::simd::PathName(path), start, stops.Separator, stops.Crossings, got.Read,
                             expected.Read, got.Separators, expected.Separators);
                return false;
            }
        }
    }
    return true;
}

// Check 7.
// From every start in the first block and in the last 40 bytes (the tail),
// so that the text's marks fall on every block edge.
bool WidenRunsAgree(const hanzen::simd::TWidenClasses& classes, const std::string& text,
                    const hanzen::simd::TFieldStops& stops) {
    std::vector<char> expectedOut(hanzen::simd::WidenRoom(text.size())), out(expectedOut.size());
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (start == 32 && text.size() > 72) start = text.size() - 40;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + start;
        const std::size_t size = text.size() - start;
        const hanzen::simd::TKernelRun expected = hanzen::simd::WidenScalar(classes, bytes, size, stops, expectedOut.data());
        using hanzen::simd::TPath;
        for (TPath path : {TPath::Sse2, TPath::Avx2}) {
            if (!hanzen::simd::Supported(path)) continue;
            const hanzen::simd::TKernelRun got = hanzen::simd::WidenOf(path)(classes, bytes, size, stops, out.data());
            if (got.Read != expected.Read || got.Written != expected.Written || got.Separators != expected.Separators ||
                !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.Written), expectedOut.begin())) {
                std::fprintf(stderr,
                             "widening %s from byte %zu differs from the reference: read %zu (%zu), wrote %zu (%zu), "
                             "separators %zu (%zu)\n",
                             hanzen::simd::PathName(path), start, got.Read, expected.Read, got.Written, expected.Written,
                             got.Separators, expected.Separators);
                return false;
            }
        }
    }
    return true;
}

// A window at base, drawn from the input's hash.
void DrawnWindow(unsigned base, TRandom& random, hanzen::simd::TWidenClasses::TWindow& window) {
    using W = hanzen::simd::TWidenClasses;
    window.Base = static_cast<std::uint8_t>(std::min(base & 0xF0u, 0xC0u));
    for (std::size_t i = 0; i < W::kWindow; ++i) {
        const std::uint32_t r = random.Next();
        auto flags = static_cast<std::uint8_t>((r % 8 != 0 ? W::kMember : 0) | (r >> 3 & 1 ? W::kTwoBytes : 0) |
                                               (r % 3 == 0 ? W::kJoinsVoiced : 0) | (r % 5 == 0 ? W::kJoinsSemiVoiced : 0));
        const unsigned b = window.Base + i;
        if (b == 0xDE || b == 0xDF) flags &= W::kMember | W::kTwoBytes;  // a mark never takes a mark
        window.Flags[i] = flags;
        window.First[i] = static_cast<std::uint8_t>(r >> 8);
        window.Second[i] = static_cast<std::uint8_t>(r >> 16);
    }
}

// Classes with the first window at the text's first byte, and mostly a
// second at a later one, drawn from the input's hash.
hanzen::simd::TWidenClasses DrawnWiden(const std::uint8_t* data, std::size_t size, const std::string& text,
                                       TRandom& random) {
    using W = hanzen::simd::TWidenClasses;
    W classes;
    DrawnWindow(text.empty() ? 0xA0 : static_cast<std::uint8_t>(text[0]), random, classes.Window);
    for (std::size_t i = 0; i < W::kWindow; ++i) {
        const std::uint32_t r = random.Next();
        classes.Voiced[i] = static_cast<std::uint8_t>(r);
        classes.SemiVoiced[i] = static_cast<std::uint8_t>(r >> 8);
    }
    const std::uint32_t r = random.Next();
    classes.TakesMarks = r % 8 != 0;
    classes.HasSecond = r >> 3 & 3;
    if (classes.HasSecond) {
        DrawnWindow(text.size() > 2 ? static_cast<std::uint8_t>(text[(r >> 5) % text.size()]) : 0x20, random,
                    classes.SecondWindow);
    }
    // copied bytes of any shape: those b for which b ^ key < bound
    for (unsigned b = 0; b < 256 && size >= 8; ++b) {
        if ((b ^ data[4]) < data[5]) classes.SetCopied(static_cast<std::uint8_t>(b));
    }
    return classes;
}

bool WidensAgree(const THanZen& hz, const std::uint8_t* data, std::size_t size, const std::string& text) {
    TRandom random(Fnv1a(data, size) ^ 0x9E3779B97F4A7C15ull);
    hanzen::simd::TFieldStops stops;
    const std::uint32_t r = random.Next();
    if (r % 4 != 0 && !text.empty()) {
        // a byte of the text, so that it occurs; never a mark
        const auto b = static_cast<std::uint8_t>(text[(r >> 2) % text.size()]);
        if (b != 0xDE && b != 0xDF) stops.Separator = b;
    }
    stops.Crossings = r >> 8 & 4 ? SIZE_MAX : (r >> 9) % 4;
    stops.Final = r >> 12 & 1;
    // the classes of the converter's own table, once Convert has completed
    // it (a complete table costs thousands of steps)
    hanzen::simd::TWidenClasses real;
    if (text.size() >= 256 && hanzen::TStepTableProbe::WidenClasses(hz, real)) {
        if (!WidenRunsAgree(real, text, stops) || !WidenRunsAgree(real, text, {})) return false;
    }
    return WidenRunsAgree(DrawnWiden(data, size, text, random), text, stops);
}

// Check 8.
bool NarrowRunsAgree(const hanzen::simd::TNarrowClasses& classes, const std::string& text,
                     const hanzen::simd::TFieldStops& stops) {
    std::vector<char> expectedOut(hanzen::simd::NarrowRoom(text.size())), out(expectedOut.size());
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (start == 32 && text.size() > 72) start = text.size() - 40;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + start;
        const std::size_t size = text.size() - start;
        const hanzen::simd::TKernelRun expected = hanzen::simd::NarrowScalar(classes, bytes, size, stops, expectedOut.data());
        using hanzen::simd::TPath;
        for (TPath path : {TPath::Sse2, TPath::Avx2}) {
            if (!hanzen::simd::Supported(path)) continue;
            const hanzen::simd::TKernelRun got = hanzen::simd::NarrowOf(path)(classes, bytes, size, stops, out.data());
            if (got.Read != expected.Read || got.Written != expected.Written || got.Separators != expected.Separators ||
                !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.Written), expectedOut.begin())) {
                std::fprintf(stderr,
                             "narrowing %s from byte %zu differs from the reference: read %zu (%zu), wrote %zu (%zu), "
                             "separators %zu (%zu)\n",
                             hanzen::simd::PathName(path), start, got.Read, expected.Read, got.Written, expected.Written,
                             got.Separators, expected.Separators);
                return false;
            }
        }
    }
    return true;
}

// Narrowing leads drawn from the input: the text's first bytes, each
// narrowing a trail to a text of 0 to 2 bytes, copying it, or ending the run
// as the input's hash draws.
hanzen::simd::TNarrowClasses DrawnNarrow(const std::uint8_t* data, std::size_t size, const std::string& text,
                                         TRandom& random) {
    std::vector<hanzen::simd::TNarrowClasses::TNarrowLead> leads(std::min<std::size_t>(text.size(), 3));
    for (std::size_t k = 0; k < leads.size(); ++k) {
        leads[k].Lead = static_cast<std::uint8_t>(text[k]);
        for (int t = 0; t < 256; ++t) {
            const std::uint32_t r = random.Next();
            if (r % 3 == 0) {
                hanzen::simd::TNarrowClasses::TText& narrowed = leads[k].Texts[t];
                narrowed.Narrows = true;
                narrowed.Len = static_cast<std::uint8_t>((r >> 2) % 3);
                narrowed.Bytes[0] = static_cast<std::uint8_t>(r >> 8);
                narrowed.Bytes[1] = static_cast<std::uint8_t>(r >> 16);
            } else {
                leads[k].Copied[static_cast<std::size_t>(t)] = r % 3 == 1;
            }
        }
    }
    return hanzen::simd::TNarrowClasses(size >= 4 ? SetFrom(data, 4) : hanzen::simd::TByteSet{},
                                        size >= 8 ? SetFrom(data + 4, 4) : hanzen::simd::TByteSet{}, leads,
                                        size % 2 && size >= 8 ? PartialLeadsFrom(data, 8)
                                                              : std::vector<hanzen::simd::TCopyClasses::TPartialLead>{});
}

bool NarrowsAgree(const THanZen& hz, const std::uint8_t* data, std::size_t size, const std::string& text) {
    TRandom random(Fnv1a(data, size) ^ 0xC2B2AE3D27D4EB4Full);
    const std::uint32_t r = random.Next();
    hanzen::simd::TFieldStops stops;
    if (r % 4 != 0 && !text.empty()) stops.Separator = static_cast<std::uint8_t>(text[(r >> 2) % text.size()]);
    stops.Crossings = r >> 8 & 4 ? SIZE_MAX : (r >> 9) % 4;
    stops.Final = r >> 12 & 1;
    // the classes of the converter's own table, once Convert has completed it
    hanzen::simd::TNarrowClasses real;
    if (text.size() >= 256 && hanzen::TStepTableProbe::NarrowClasses(hz, real)) {
        if (!NarrowRunsAgree(real, text, stops) || !NarrowRunsAgree(real, text, {})) return false;
    }
    return NarrowRunsAgree(DrawnNarrow(data, size, text, random), text, stops);
}

class TPlainDerived : public THanZen {
public:
    using THanZen::THanZen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TSetup setup;
    std::string text;
    if (size >= kOptionBytes) {
        setup.ConvSize = data[0];
        setup.Space = data[1];
        setup.Tab = data[2];
        setup.Kata = data[3];
        setup.ToHira = data[4];
        setup.Hira = data[5];
        setup.Mark = data[6];
        setup.SpLen = static_cast<std::int8_t>(data[7]) % 9;
        text.assign(reinterpret_cast<const char*>(data + kOptionBytes), size - kOptionBytes);
    } else {
        text.assign(reinterpret_cast<const char*>(data), size);
    }

    THanZen hz(nullptr);
    Apply(setup, hz);
    const std::string converted = hz.Convert(text);

    FUZZ_CHECK_EQ(WalkSteps(hz, text), converted);

    hanzen::TTextStream stream(hz);
    FUZZ_CHECK_EQ(converted, Streamed(stream, text, [] { return std::size_t{1}; }));
    TRandom random(Fnv1a(data, size));
    const std::size_t maxPiece = 1 + random.Next() % 23;
    FUZZ_CHECK_EQ(converted, Streamed(stream, text, [&] { return std::size_t{random.Next() % (maxPiece + 1)}; }));

    TPlainDerived derived(nullptr);
    Apply(setup, derived);
    FUZZ_CHECK_EQ(converted, derived.Convert(text));

    if (MapsNoCharacters(setup)) FUZZ_CHECK_EQ(SpacesModel(setup, text), converted);

    using hanzen::simd::TPath;
    const TPath chosen = hanzen::simd::ActivePath();
    for (TPath path : {TPath::Scalar, TPath::Sse2, TPath::Avx2}) {
        if (!hanzen::simd::ForcePath(path)) continue;
        FUZZ_CHECK_EQ(converted, hz.Convert(text));
    }
    hanzen::simd::ForcePath(chosen);
    FUZZ_CHECK(CopyScansAgree(data, size));
    FUZZ_CHECK(WidensAgree(hz, data, size, text));
    FUZZ_CHECK(NarrowsAgree(hz, data, size, text));
    return 0;
}
