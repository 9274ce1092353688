// Memoised steps of the field conversion for one option set.
//
// ConvertPair(c, next) depends only on the options, c and the byte after it,
// and of the byte after it only in a few ways that the kind of c fixes:
//
//   kind 0 (not CR), kind 1   not at all        one entry per c
//   CR of kind 0              LF or not         two entries
//   kind 2                    0xDE, 0xDF, other three entries
//   kind 3                    every byte, end   257 entries, filled one by one
//
// So the table asks the converter, through its virtual operations, for every
// entry of the bytes that are not lead bytes when it is first used, and for
// the entries of a lead byte the first time a text needs each; after that a
// step is a lookup without a branch on the kind. Bytes whose step gives the
// byte itself are marked so that runs of them are copied whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hanzen/options.h"

namespace hanzen {

class THanZen;

class TPairTable {
public:
    explicit TPairTable(const TOptions& options) : FOptions(options) {}

    const TOptions& Options() const { return FOptions; }

    // ConvertSpan of THanZen on this table; hz (whose options are this
    // table's) computes the entries not yet known.
    std::size_t ConvertSpan(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                            std::string& out);

private:
    // One step's result. Texts of up to 4 bytes (all of the base converter's
    // but tab expansion) sit inline; longer ones in FLong, indexed by Index.
    struct TEntry {
        union {
            char Inline[4];
            std::uint32_t Index;
        };
        std::uint8_t Len;   // length of an inline text
        std::uint8_t Used;  // bytes of input the step takes, 1 or 2
        bool Ready;
        bool IsLong;
    };
    static_assert(sizeof(TEntry) == 8, "entries are looked up per character");

    // The entries of one byte c, and which of them each look-ahead byte picks:
    // Entries[Pick[next + 1]], next + 1 being 0 at the end of the text.
    struct TRow {
        TEntry* Entries;
        const std::uint16_t* Pick;
        std::uint32_t Uses;  // steps taken, to see when a lead row is worth completing
    };

    void Classify(const THanZen& hz);
    static bool IsCopy(const TEntry& e, std::uint8_t c);
    TEntry& Fill(const THanZen& hz, TEntry& e, std::uint8_t c, int next);
    TEntry& FillLead(const THanZen& hz, std::uint8_t c, int next);
    void CompleteLeadRow(const THanZen& hz, std::uint8_t c);

    TOptions FOptions;
    bool FClassified = false;
    std::array<TRow, 256> FRows{};
    // Bytes copied as they are: 1 when the step gives c itself whatever
    // follows, 2 for a lead byte whose every pair comes back unchanged (known
    // once a text has used enough of its row to make computing it all pay).
    std::array<std::uint8_t, 256> FRun{};
    std::array<std::array<TEntry, 3>, 256> FSmall{};       // rows of bytes other than lead bytes
    std::array<std::unique_ptr<TEntry[]>, 256> FLeadRows;  // lead bytes, filled one entry at a time
    std::vector<std::string> FLong;

    static TEntry kUnfilledRow[257];
};

// Tables by option set, for one converter type. Bounded: when full it starts
// over, which costs only recomputation; converters still holding a table keep
// it alive.
class TPairTableCache {
public:
    std::shared_ptr<TPairTable> For(const TOptions& options);

private:
    static constexpr std::size_t kMaxTables = 32;
    struct KeyHash {
        std::size_t operator()(const TOptions& o) const;
    };
    std::unordered_map<TOptions, std::shared_ptr<TPairTable>, KeyHash> FTables;
};

// The options as far as the field conversion can tell them apart: SpLen counts
// only when Tab is on, and every Tab other than 0 acts alike.
TOptions TableKey(const TOptions& options);

}  // namespace hanzen
