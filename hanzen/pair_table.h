// Memoised steps of the field conversion for one option set.
//
// ConvertPair(c, next) depends only on the options, c and the byte after it,
// and of the byte after it only in a few ways that the kind of c fixes:
//
//   kind 0 (not CR), kind 1   not at all
//   CR of kind 0              LF or not
//   kind 2                    0xDE, 0xDF, other
//   kind 3                    every byte, and the end of the text
//
// So the table asks the converter, through its virtual operations, for the one
// to three distinct results of a byte that is no lead byte when the byte first
// appears, and for each entry of a lead byte's row the first time a text needs
// it. Every row holds an entry for each look-ahead byte, so that a step is two
// lookups with no branch on the kind. Bytes whose step gives the byte itself
// are marked so that runs of them are copied whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hanzen/options.h"
#include "hanzen/out_buffer.h"

namespace hanzen {

class THanZen;

class TPairTable {
public:
    explicit TPairTable(const TOptions& options);

    const TOptions& Options() const { return FOptions; }

    // ConvertSpan of THanZen on this table; hz (whose options are this
    // table's) computes the entries not yet known.
    std::size_t ConvertSpan(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                            TOutBuffer& out);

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
    // A row: the entry for each look-ahead byte next at next + 1, the end of
    // the text at 0.
    static constexpr std::size_t kRowSize = 257;
    struct TRow {
        TEntry Entries[kRowSize];
    };

    TEntry& Miss(const THanZen& hz, std::uint8_t c, int next);
    void PrepareRow(const THanZen& hz, std::uint8_t c);
    void CompleteLeadRow(const THanZen& hz, std::uint8_t c);
    TEntry& Fill(const THanZen& hz, TEntry& e, std::uint8_t c, int next);
    static bool IsCopy(const TEntry& e, std::uint8_t c);

    TOptions FOptions;
    std::array<TEntry*, 256> FRows;  // kUnknownRow until the byte is first met
    std::array<std::unique_ptr<TRow>, 256> FStorage;
    // Bytes copied as they are: 1 when the step gives c itself whatever
    // follows, 2 for a lead byte whose every pair comes back unchanged (known
    // once texts have used its row enough to make computing it all pay).
    std::array<std::uint8_t, 256> FRun{};
    std::array<bool, 256> FCountSteps{};  // a lead row not yet complete
    std::array<bool, 256> FWaits{};  // the step depends on the byte after c
    std::array<std::uint32_t, 256> FLeadSteps{};
    std::vector<std::string> FLong;

    static TEntry kUnknownRow[kRowSize];
};

// Tables by option set, for one converter type. Bounded: when full it starts
// over, which costs only recomputation; converters still holding a table keep
// it alive.
class TPairTableCache {
public:
    std::shared_ptr<TPairTable> For(const TOptions& options);

private:
    static constexpr std::size_t kMaxTables = 16;
    struct KeyHash {
        std::size_t operator()(const TOptions& o) const;
    };
    std::unordered_map<TOptions, std::shared_ptr<TPairTable>, KeyHash> FTables;
};

// The options as far as the field conversion can tell them apart: SpLen counts
// only when Tab is on, and every Tab other than 0 acts alike.
TOptions TableKey(const TOptions& options);

}  // namespace hanzen
