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
// So the table asks the converter, through its virtual operations, for each
// entry the first time a text needs it and then only looks it up. Bytes whose
// step gives the byte itself are marked so that runs of them are copied whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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
    struct TEntry {
        char Inline[4];     // the text when it is at most 4 bytes long
        std::uint32_t Len;  // length of the text
        std::uint32_t Offset;  // into FPool when Len > 4
        std::uint8_t Used;  // bytes of input the step takes, 1 or 2
        bool Ready;
    };
    enum TRowClass : std::uint8_t { kUnknown, kCopy, kSingle, kLineEnd, kKana, kLead };

    void Classify(const THanZen& hz, std::uint8_t c);
    const TEntry& Fill(const THanZen& hz, TEntry& e, std::uint8_t c, int next);

    TOptions FOptions;
    std::array<TRowClass, 256> FClass{};
    std::array<std::array<TEntry, 3>, 256> FSmall{};       // kSingle, kLineEnd, kKana rows
    std::array<std::unique_ptr<TEntry[]>, 256> FLeadRows;  // kLead rows, index next + 1
    std::string FPool;
};

// Tables by option set, for one converter type. Bounded: when full it starts
// over, which costs only recomputation.
class TPairTableCache {
public:
    TPairTable& For(const TOptions& options);

private:
    static constexpr std::size_t kMaxTables = 32;
    struct KeyHash {
        std::size_t operator()(const TOptions& o) const;
    };
    std::unordered_map<TOptions, std::unique_ptr<TPairTable>, KeyHash> FTables;
    TPairTable* FLast = nullptr;
};

// The options as far as the field conversion can tell them apart: SpLen counts
// only when Tab is on, and every Tab other than 0 acts alike.
TOptions TableKey(const TOptions& options);

}  // namespace hanzen
