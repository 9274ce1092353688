// The widening kernel 32 bytes at a time (AVX2, x86-64 only).
//
// A block of 32 source bytes is classified at once: the windows' tables are
// looked up with byte shuffles (the second window's where the first has not
// the byte), the copied bytes tested on nibble rows, a sound mark found from
// a second load one byte further on (only for classes that take marks), and
// the run's end is the first position that neither belongs to the run nor is
// a mark the byte before it took. Each position then gives two output bytes
// (first, second) with a keep bit each; the 64 bytes are interleaved and the
// kept ones packed to the front 8 at a time with shuffle tables. The block is
// written whole whatever the run takes of it: packing keeps the order, so the
// run's text comes first and only its length waits for the stop; the texts
// and their packing then overlap the stop's finding and the next block
// (written only up to the run's end, they waited for it, and a block's work
// for the one before). A run that ends within the block's first few bytes
// has them written one by one from the tables instead. The text's last
// bytes (less than a block and its look-ahead byte) go through the same
// code from a padded copy, or, when only a few, through the reference.
// Nothing is set up per call: runs are a field or a few long (about 30 bytes
// of kana, or a code of digits), so the tables are loaded where they are
// used.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "hanzen/byte_model.h"
#include "hanzen/simd/widen.h"

namespace hanzen::simd {

namespace {

constexpr std::size_t kBlock = 32;
// A run that ends this near the start of its last block has its text
// written byte by byte.
constexpr std::size_t kShortRun = 8;

// For each mask of 8 bytes: the shuffle that packs the kept bytes to the
// front (High: the same for the upper 8 bytes of a 16-byte lane).
struct TPackTables {
    std::uint8_t Low[256][8] = {};
    std::uint8_t High[256][8] = {};
};

constexpr TPackTables MakePackTables() {
    TPackTables t;
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (mask >> bit & 1) {
                t.Low[mask][n] = static_cast<std::uint8_t>(bit);
                t.High[mask][n] = static_cast<std::uint8_t>(bit + 8);
                ++n;
            }
        }
    }
    return t;
}

constexpr TPackTables kPack = MakePackTables();

// A window table looked up by each byte's offset: a shuffle of each 16-byte
// part by the offset's low bits, the part chosen by bits 4 and 5 (moved to
// the top bit of each byte, which is what a blend reads). The parts are
// loaded where they are used: a run is often a block or two, and a setup
// per call would cost more than the loads.
struct TSelect {
    __m256i Offset, Bit4, Bit5;
};

__attribute__((target("avx2"))) inline TSelect SelectIn(const TWidenClasses::TWindow& window, __m256i v) {
    const __m256i offset = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(window.Base)));
    return TSelect{offset, _mm256_slli_epi16(offset, 3), _mm256_slli_epi16(offset, 2)};
}

// Whether each byte is in the window of kWidth values (all ones) or not (zero).
template <std::size_t kWidth>
__attribute__((target("avx2"))) inline __m256i InWindow(const TSelect& s) {
    constexpr auto kOutside = static_cast<char>(~(kWidth - 1));
    return _mm256_cmpeq_epi8(_mm256_and_si256(s.Offset, _mm256_set1_epi8(kOutside)), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) inline __m256i Part(const std::uint8_t (&table)[TWidenClasses::kWindow], int k) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
}

__attribute__((target("avx2"))) inline __m256i Lookup(const std::uint8_t (&table)[TWidenClasses::kWindow], const TSelect& s) {
    const __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(Part(table, 0), s.Offset), _mm256_shuffle_epi8(Part(table, 1), s.Offset), s.Bit4);
    const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(Part(table, 2), s.Offset), _mm256_shuffle_epi8(Part(table, 3), s.Offset), s.Bit4);
    return _mm256_blendv_epi8(low, high, s.Bit5);
}

// The same for the second window, of two parts.
__attribute__((target("avx2"))) inline __m256i LookupSecond(const std::uint8_t (&table)[TWidenClasses::kWindow], const TSelect& s) {
    return _mm256_blendv_epi8(_mm256_shuffle_epi8(Part(table, 0), s.Offset), _mm256_shuffle_epi8(Part(table, 1), s.Offset), s.Bit4);
}

// Where a block's bytes are looked up: the first window, and with kSecond
// the second where the first has not the byte.
template <bool kSecond>
struct TWindows {
    TSelect First, Second;
    __m256i InFirst, InAny;

    __attribute__((target("avx2"))) TWindows(const TWidenClasses& c, __m256i v) {
        First = SelectIn(c.Window, v);
        InFirst = InWindow<TWidenClasses::kWindow>(First);
        InAny = InFirst;
        if (kSecond) {
            Second = SelectIn(c.SecondWindow, v);
            InAny = _mm256_or_si256(InFirst, InWindow<TWidenClasses::kSecondWindow>(Second));
        }
    }
    // The table's entries (one of TWindow's arrays) of each byte.
    template <std::uint8_t (TWidenClasses::TWindow::*kTable)[TWidenClasses::kWindow]>
    __attribute__((target("avx2"))) __m256i Lookup(const TWidenClasses& c) const {
        const __m256i first = simd::Lookup(c.Window.*kTable, First);
        if (!kSecond) return first;
        return _mm256_blendv_epi8(LookupSecond(c.SecondWindow.*kTable, Second), first, InFirst);
    }
};

// TWidenClasses::WindowOf, knowing whether there is a second window.
template <bool kSecond>
inline const TWidenClasses::TWindow* WindowOf(const TWidenClasses& c, std::uint8_t b, unsigned& offset) {
    if (kSecond) return c.WindowOf(b, offset);
    offset = static_cast<unsigned>(b - c.Window.Base) & 0xFFu;
    return offset < TWidenClasses::kWindow ? &c.Window : nullptr;
}

// The bytes copied outside the windows, from the nibble rows (as the copy
// scan tests its classes): the row of the byte's low nibble (the shuffle
// gives 0 for an index with its top bit set, which picks the half), tested
// at the bit of its high nibble.
__attribute__((target("avx2"))) inline __m256i CopiedRows(const TWidenClasses& c, int half) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Copied.Rows[half])));
}

__attribute__((target("avx2"))) inline std::uint32_t Copied(const TWidenClasses& c, __m256i v) {
    const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                          1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)));
    const __m256i row = _mm256_or_si256(_mm256_shuffle_epi8(CopiedRows(c, 0), v),
                                        _mm256_shuffle_epi8(CopiedRows(c, 1), _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit)));
}

// The flag's bit of each byte moved to its top bit, where a blend and a
// byte mask read it (the bytes' other bits are left as they fall).
template <std::uint8_t kFlag>
__attribute__((target("avx2"))) inline __m256i FlagOnTop(__m256i flags) {
    static_assert(kFlag == 1 || kFlag == 2 || kFlag == 4 || kFlag == 8, "one of the four flags");
    constexpr int kShift = kFlag == 1 ? 7 : kFlag == 2 ? 6 : kFlag == 4 ? 5 : 4;
    return _mm256_slli_epi16(flags, kShift);
}

struct TState {
    __m256i PrevTake;        // of the block before: whether each byte takes the next one
    std::size_t Crossings;   // separators the run may still go through
    std::size_t Separators;  // separators taken
    char* At;
};

// Packs the 16 bytes of lane by the 16 bits of keep and stores them at at,
// the upper 8 after the lower's count.
__attribute__((target("avx2"), always_inline)) inline void Pack(__m128i lane, unsigned keep, char* at) {
    const unsigned low = keep & 0xFF, high = keep >> 8;
    const __m128i shuffle = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.Low[low])),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.High[high])));
    const __m128i packed = _mm_shuffle_epi8(lane, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
    const auto upper = static_cast<std::uint64_t>(_mm_extract_epi64(packed, 1));
    std::memcpy(at + __builtin_popcount(low), &upper, sizeof upper);
}

// The same for 32 bytes; each part's place is counted from keep directly,
// so that no store waits for the ones before it.
__attribute__((target("avx2"), always_inline)) inline void Pack(__m256i bytes, std::uint32_t keep, char* at) {
    Pack(_mm256_castsi256_si128(bytes), keep & 0xFFFF, at);
    Pack(_mm256_extracti128_si256(bytes, 1), keep >> 16, at + __builtin_popcount(keep & 0xFFFF));
}

// One block at p (33 bytes readable: the block and its look-ahead byte);
// positions in ends (a bit each) end the run unless taken as a mark.
// Returns how many of the block's bytes the run takes, 32 when it goes on.
// kSecond: the classes have a second window; kMarks: they take marks.
template <bool kSecond, bool kMarks>
__attribute__((target("avx2"), always_inline)) inline std::size_t Block(const TWidenClasses& c,
                                                                        const TFieldStops& stops, const std::uint8_t* p,
                                                                        std::uint32_t ends, TState& s) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i zero = _mm256_setzero_si256();

    // The stops known without the tables: the ends and the separator after
    // the last one the run may go through. (A run that ends at one a few
    // bytes on is not handed to the reference: its byte loop cost the
    // postal records a fifth of their speed in mispredicted branches, for
    // fewer instructions.)
    const __m256i isSeparator = stops.Separator >= 0 ? _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(stops.Separator))) : zero;
    const auto separators = static_cast<std::uint32_t>(_mm256_movemask_epi8(isSeparator));
    std::uint32_t hardStops = ends;
    if (static_cast<std::size_t>(__builtin_popcount(separators)) > s.Crossings) {
        std::uint32_t rest = separators;
        for (std::size_t n = 0; n < s.Crossings; ++n) rest &= rest - 1;
        hardStops |= rest & (~rest + 1);
    }
    const TWindows<kSecond> w(c, v);
    const __m256i widened = _mm256_andnot_si256(isSeparator, w.InAny);  // looked up in a window
    // the flags of window bytes that are no separator, 0 elsewhere
    const __m256i flags = _mm256_and_si256(w.template Lookup<&TWidenClasses::TWindow::Flags>(c), widened);
    const __m256i member = _mm256_or_si256(isSeparator, FlagOnTop<TWidenClasses::kMember>(flags));

    // a byte of the first window takes the mark after it when its flags
    // join that mark (the masks from here on are read by their top bits
    // only)
    __m256i nextVoiced = zero, take = zero, taken = zero;
    if (kMarks) {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        nextVoiced = _mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(kVoicedMark)));
        const __m256i nextSemiVoiced = _mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(kSemiVoicedMark)));
        const __m256i joins = kSecond ? _mm256_and_si256(flags, w.InFirst) : flags;
        take = _mm256_or_si256(_mm256_and_si256(nextVoiced, FlagOnTop<TWidenClasses::kJoinsVoiced>(joins)),
                               _mm256_and_si256(nextSemiVoiced, FlagOnTop<TWidenClasses::kJoinsSemiVoiced>(joins)));
        // a mark taken by the byte before it: take moved up one byte, the
        // previous block's last byte first
        taken = _mm256_alignr_epi8(take, _mm256_permute2x128_si256(s.PrevTake, take, 0x21), 15);
        s.PrevTake = take;
    }

    // the stops but for the bytes outside the windows: window bytes outside
    // the run, the ends, the separator after the last one the run may go
    // through (a taken mark is no stop)
    const auto takenBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(taken));
    const auto looked = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(w.InAny, isSeparator)));
    std::uint32_t stopBits =
        ((looked & ~static_cast<std::uint32_t>(_mm256_movemask_epi8(member))) | hardStops) & ~takenBits;
    // and the bytes outside the windows that are not copied (tested for the
    // whole block: a loop over the few a run meets costs as much)
    stopBits |= ~looked & ~takenBits & ~Copied(c, v);
    const std::size_t kept = stopBits == 0 ? kBlock : static_cast<std::size_t>(__builtin_ctz(stopBits));
    const std::uint32_t before = kept == kBlock ? ~0u : (1u << kept) - 1;
    const auto crossed = static_cast<std::size_t>(__builtin_popcount(separators & before));
    s.Crossings -= crossed;
    s.Separators += crossed;
    if (kept < kShortRun) {
        // A run that ends a few bytes on (codes of digits between quotes, the
        // last bytes of a longer run) costs less written one byte at a time
        // than the block's texts.
        const auto takeBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(take));
        char* at = s.At;
        for (std::size_t j = 0; j < kept; ++j) {
            if (takenBits >> j & 1) continue;
            const std::uint8_t b = p[j];
            unsigned offset = 0;
            const TWidenClasses::TWindow* window = WindowOf<kSecond>(c, b, offset);
            if (separators >> j & 1 || window == nullptr) {
                *at++ = static_cast<char>(b);
                continue;
            }
            *at++ = static_cast<char>(window->First[offset]);
            if (window->Flags[offset] & TWidenClasses::kTwoBytes) {
                const std::uint8_t added =
                    takeBits >> j & 1 ? (p[j + 1] == kVoicedMark ? c.Voiced[offset] : c.SemiVoiced[offset]) : 0;
                *at++ = static_cast<char>(window->Second[offset] + added);
            }
        }
        s.At = at;
        return kept;
    }

    // the texts of the whole block: First (or the byte itself outside the
    // windows and for a separator), then Second plus what a taken mark adds
    const __m256i first = _mm256_blendv_epi8(v, w.template Lookup<&TWidenClasses::TWindow::First>(c), widened);
    __m256i second = w.template Lookup<&TWidenClasses::TWindow::Second>(c);
    if (kMarks) {
        const __m256i added = _mm256_blendv_epi8(
            zero, _mm256_blendv_epi8(Lookup(c.SemiVoiced, w.First), Lookup(c.Voiced, w.First), nextVoiced), take);
        second = _mm256_add_epi8(second, added);
    }
    const __m256i keepFirst = _mm256_andnot_si256(taken, _mm256_cmpeq_epi8(zero, zero));
    const __m256i keepSecond = _mm256_and_si256(keepFirst, FlagOnTop<TWidenClasses::kTwoBytes>(flags));

    // interleaved: positions 0..15 in low, 16..31 in high
    const __m256i textLo = _mm256_unpacklo_epi8(first, second), textHi = _mm256_unpackhi_epi8(first, second);
    const __m256i keepLo = _mm256_unpacklo_epi8(keepFirst, keepSecond), keepHi = _mm256_unpackhi_epi8(keepFirst, keepSecond);
    const __m256i low = _mm256_permute2x128_si256(textLo, textHi, 0x20);
    const __m256i high = _mm256_permute2x128_si256(textLo, textHi, 0x31);
    const auto keepLow = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute2x128_si256(keepLo, keepHi, 0x20)));
    const auto keepHigh = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute2x128_si256(keepLo, keepHi, 0x31)));
    // the whole block written, the run's part of it counted
    const std::uint64_t keep = keepLow | std::uint64_t{keepHigh} << 32;
    const std::uint64_t inRun = kept == kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << 2 * kept) - 1;
    char* const at = s.At;
    if (keep == ~std::uint64_t{0}) {  // every byte widened to two, no mark
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), high);
    } else {
        Pack(low, keepLow, at);
        Pack(high, keepHigh, at + __builtin_popcount(keepLow));
    }
    s.At = at + __builtin_popcountll(keep & inRun);
    return kept;
}

// Each kind of classes its own function, so that the dispatch below is a
// jump and no call pays for another's frame.
template <bool kSecond, bool kMarks>
__attribute__((target("avx2"), noinline)) TKernelRun Run(const TWidenClasses& classes, const std::uint8_t* data, std::size_t size,
                                              const TFieldStops& stops, char* out) {
    TState s{_mm256_setzero_si256(), stops.Crossings, 0, out};
    std::size_t i = 0;
    for (; i + kBlock + 1 <= size; i += kBlock) {
        const std::size_t kept = Block<kSecond, kMarks>(classes, stops, data + i, 0, s);
        if (kept < kBlock) return TKernelRun{i + kept, static_cast<std::size_t>(s.At - out), s.Separators};
    }
    // The rest, up to 32 bytes. A few bytes (a field at the record's end)
    // cost less walked by the reference, from after a mark the block
    // before took. More are padded: the padding ends the run, and so does
    // the last byte unless the text ends the record (a zero pads, so the
    // last byte takes nothing after it).
    const std::size_t rest = size - i;
    if (rest <= kShortRun) {
        const std::size_t first = kMarks ? static_cast<std::uint32_t>(_mm256_movemask_epi8(s.PrevTake)) >> 31 : 0;
        if (rest > first) {
            const TKernelRun run = WidenScalar(classes, data + i + first, rest - first,
                                               {stops.Separator, s.Crossings, stops.Final}, s.At);
            s.At += run.Written;
            s.Separators += run.Separators;
            i += run.Read;
        }
        return TKernelRun{i + first, static_cast<std::size_t>(s.At - out), s.Separators};
    }
    const std::size_t open = stops.Final ? rest : rest - 1;  // positions the run may take
    alignas(32) std::uint8_t padded[2 * kBlock] = {};
    std::memcpy(padded, data + i, rest);
    const auto ends = static_cast<std::uint32_t>(~std::uint64_t{0} << open);
    i += Block<kSecond, kMarks>(classes, stops, padded, ends, s);
    return TKernelRun{i, static_cast<std::size_t>(s.At - out), s.Separators};
}

}  // namespace

__attribute__((target("avx2"))) TKernelRun WidenAvx2(const TWidenClasses& classes, const std::uint8_t* data, std::size_t size,
                                                    const TFieldStops& stops, char* out) {
    // a few bytes (a field at the record's end) cost less walked by the
    // reference than a block's set-up
    if (size <= kShortRun) return WidenScalar(classes, data, size, stops, out);
    if (classes.HasSecond) {
        return classes.TakesMarks ? Run<true, true>(classes, data, size, stops, out)
                                  : Run<true, false>(classes, data, size, stops, out);
    }
    return classes.TakesMarks ? Run<false, true>(classes, data, size, stops, out)
                              : Run<false, false>(classes, data, size, stops, out);
}

}  // namespace hanzen::simd

#endif
