// TFieldWalk: the step walk over a record's fields in one pass.
//
// The text is a record's bytes: fields cut at each separator byte, which is
// written back as it is, each field converted with its own compiled tables,
// as a text stream per field would (THanZen::Convert of each field alone).
// Cutting and converting go together: no call per field, the column's tables
// switched in the loop. Bytes may arrive in pieces; the walk carries its
// state (the field, the held byte) from one to the next.
//
// A separator ends a field even right after a lead byte (the lead byte then
// ends its field alone), as the fields are cut before they convert. A field
// whose tables need a pass after the walk (the sound-mark joining) is cut
// first and goes through a text stream.
//
// Once the walk has taken enough bytes for it to pay, it completes each
// column's tables and lets the vector kernels (hanzen/simd) take the runs
// they know: copied characters, and bytes widened one or two at a time. A
// kernel goes on through a separator when the field after it has the same
// tables, so a record of short fields is not cut into short runs. In whole
// records, a field whose tables copy every byte needs no kernel: it is
// copied up to the separator of the next field with other tables.
//
// Two ways of taking a record whose columns alternate between copied and
// widened were measured slower on postal records and left out: one vector
// pass over the record classifying each 32-byte block for both kernels at
// once (the walk's own share fell to a third, but the widening lookups then
// ran over the copied bytes too: 17.7 instructions a byte against 15.7,
// 475-481 MB/s against 642-666), and the fields' kernels called in turn
// from one loop (17.4 a byte, 480-492 MB/s): a kernel's call costs about
// what the walk's turn between fields does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hanzen/out_buffer.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/step_table.h"
#include "hanzen/text_stream.h"

namespace hanzen {

class THanZen;

// Gives the walk each field's tables.
class TFieldTables {
public:
    // The compiled tables of field index (from 0), kept alive by the giver
    // until the next call or the record's end.
    virtual const TStepTable& ForField(std::size_t index) = 0;
    // How many fields right after field index have the same tables
    // (kEveryField: every one); a kernel may go on through that many
    // separators.
    virtual std::size_t SameTablesAfter(std::size_t index) = 0;
    static constexpr std::size_t kEveryField = ~std::size_t{0};

    // What the giver has found of the first fields so far, so that the walk
    // switches tables at a separator with one load (null, kNotKnown: ask;
    // Known is null past the first fields).
    struct TKnownField {
        const TStepTable* Tables = nullptr;
        std::size_t SameAfter = kNotKnown;
    };
    static constexpr std::size_t kNotKnown = kEveryField - 1;
    const TKnownField* Known(std::size_t index) const { return index < FKnownCount ? &FKnown[index] : nullptr; }

protected:
    ~TFieldTables() = default;
    // Set by the giver: an array whose entries it fills as it finds them.
    const TKnownField* FKnown = nullptr;
    std::size_t FKnownCount = 0;
};

class TFieldWalk {
public:
    // converter: the one the tables were compiled for; it and tables must
    // outlive the walk.
    TFieldWalk(const THanZen& converter, TFieldTables& tables);

    // Starts a record whose fields are cut at separator.
    void Begin(char separator);
    // last: Finish follows, with no byte of the record between (the last
    // byte then needs no wait for the one after it).
    void Feed(const char* data, std::size_t size, TOutBuffer& out, bool last = false);
    // Ends the record (its last field).
    void Finish(TOutBuffer& out);

    // Whole records, as the source's lines come: every CR in text ends the
    // record in progress (an LF right after it is part of that line end),
    // which is then written with lineEnd ("\r\n" or "\n") after it, and the
    // next record starts. text ends right after a CR or an LF that follows
    // one: the walk is between records then, as after Begin. An LF anywhere
    // else is a byte of its field. The output is that of Begin, Feed, Finish
    // and the line end for each line, an empty line written as its line end
    // alone, but without a call per record.
    void FeedRecords(const char* text, std::size_t size, TOutBuffer& out, const char* lineEnd);

    // The index of the field the walk is in.
    std::size_t Field() const { return FField; }

    // Bytes a walk takes before it completes tables for the kernels:
    // completing one costs about as much as walking this many bytes step by
    // step. Tables completed before (by any walk) are used from the first
    // byte. Tests set 0 to run the kernels on short texts, kNever to walk
    // step by step alone.
    static constexpr std::uint64_t kKernelsAfter = 1 << 20;
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    static void UseKernelsAfter(std::uint64_t bytes);

private:
    // A kernel run ends where any character may; a bounded one keeps the
    // room it needs small.
    static constexpr std::size_t kLongestRun = 64 * 1024;

    void StartField(const TStepTable& table);
    // Enters field (the crossings after it too, when known).
    const TStepTable& TablesOf(std::size_t field) {
        const TFieldTables::TKnownField* known = FTables.Known(field);
        if (known != nullptr && known->Tables != nullptr) {
            FCrossings = known->SameAfter;
            return *known->Tables;
        }
        FCrossings = TFieldTables::kNotKnown;
        return FTables.ForField(field);
    }
    // FCrossings, asked of the giver first when not known.
    std::size_t Crossings() {
        if (FCrossings == TFieldTables::kNotKnown) {
            const TFieldTables::TKnownField* known = FTables.Known(FField);
            FCrossings = known != nullptr ? known->SameAfter : TFieldTables::kNotKnown;
            if (FCrossings == TFieldTables::kNotKnown) FCrossings = FTables.SameTablesAfter(FField);
        }
        return FCrossings;
    }
    // The kernels of table, when they are in use.
    const TStepTable::TKernels* KernelsOf(const TStepTable& table);
    // Runs the kernel start (what data[0] starts; size bytes left): the
    // cursor after what it wrote, and how many bytes it took (0: none).
    struct TKernelStep {
        TCursor Cur;
        std::size_t Read;
    };
    TKernelStep RunKernel(const TStepTable::TKernels& kernels, TStepTable::TStart start, const std::uint8_t* data,
                          std::size_t size, bool last, TCursor cur, TOutBuffer& out, std::size_t hint);
    // records: text is FeedRecords's (a CR ends the record).
    void FeedPieces(const char* text, std::size_t size, TOutBuffer& out, bool last, bool records);
    std::size_t FeedSome(const char* text, std::size_t size, TOutBuffer& out, bool last, bool records);
    // A field whose tables copy every byte, in FeedRecords's text: data to its
    // record's end; the bytes up to the next field with other tables copied.
    [[gnu::always_inline]] std::size_t CopiedFields(const std::uint8_t* data, std::size_t size, TCursor& cur,
                                                    TOutBuffer& out, std::size_t hint);
    // Whether a step takes two bytes and writes one.
    static bool NarrowsToOneByte(const TStepTable::TEntry& e) { return e.Used == 2 && e.Len == 1 && !e.IsLong; }
    // Inline at both of the walk's calls: called, it would cost a code or a
    // phone number of a few pairs more than its loop does.
    [[gnu::always_inline]] std::size_t NarrowedPairs(const TStepTable& table, const TStepTable::TKernels* kernels,
                                                     const std::uint8_t* data, std::size_t i, std::size_t end,
                                                     TCursor& cur, TOutBuffer& out, std::size_t hint);

    // What entering each of the first fields gives, once its tables, their
    // kernels and the fields after it with the same tables are all known:
    // the walk then switches at a separator with one look-up, not the
    // giver's entry, the table's kernels and the crossings one after
    // another. Cleared at Begin (Table null: not known yet, or streamed).
    struct TFieldPlan {
        const TStepTable* Table = nullptr;
        const TStepTable::TKernels* Kernels = nullptr;
        std::size_t Crossings = 0;
    };
    static constexpr std::size_t kPlannedFields = 32;
    // Keeps what entering field found, when it will not change.
    void Plan(std::size_t field, const TStepTable& table, const TStepTable::TKernels* kernels);

    const THanZen& FConverter;
    TFieldTables& FTables;
    std::array<TFieldPlan, kPlannedFields> FPlan{};
    const TStepTable* FTable = nullptr;
    bool FStreamed = false;  // the current field goes through FStream
    TTextStream FStream;
    std::uint8_t FSeparator = '\t';
    const char* FLineEnd = "\r\n";  // of FeedRecords
    std::size_t FField = 0;
    // SameTablesAfter(FField) less the separators gone through since.
    std::size_t FCrossings = TFieldTables::kNotKnown;
    std::uint8_t FHeld = 0;
    bool FHasHeld = false;
    // The kernels of the path in use, as it was at Begin.
    simd::TCopyScan FCopyScan = nullptr;
    simd::TWiden FWiden = nullptr;
    std::uint64_t FTaken = 0;  // bytes fed so far, up to kKernelsAfter
    bool FKernels = false;     // the kernels may run (the separator is no mark)
    bool FCompletes = false;   // FTaken reached kKernelsAfter: tables are completed for them
};

}  // namespace hanzen
