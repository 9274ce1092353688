// Step tables: the field conversion's steps for one option set, memoised.
//
// ConvertPair(c, next) depends only on the options, c and the byte after it,
// and of the byte after it only in a few ways that the kind of c fixes:
//
//   kind 0 (not CR), kind 1   not at all
//   CR of kind 0              LF or not
//   kind 2                    0xDE, 0xDF, other
//   kind 3                    every byte, and the end of the text
//
// A step table asks the converter, through its virtual operations, for the
// results of a byte's row the first time a text meets the byte: the one to
// three distinct results of a byte that is no lead byte, all 257 of a lead
// byte. Every row holds an entry for each look-ahead byte, so that a step is
// two lookups with no branch on the kind. Bytes whose step gives the byte
// itself (or, for a lead byte, the pair itself whatever the trail) are marked
// so that runs of them are copied whole.
//
// Threads: a table is shared by every converter that asks for its option set
// and may be walked by several threads at once. A row never changes once
// published: it is computed outside any lock (two threads meeting a new byte
// at once may both compute it; one copy wins) and published with one atomic
// store, so readers take no lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hanzen/options.h"
#include "hanzen/out_buffer.h"
#include "hanzen/out_cursor.h"
#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/narrow.h"
#include "hanzen/simd/widen.h"
#include "hanzen/spin_lock.h"

namespace hanzen {

class THanZen;
class TTextStream;
class TFieldWalk;
struct TStepTableProbe;  // tests: reads the derived kernel classes

// How a byte is copied when its step gives back what it read.
enum class TRunMark : std::uint8_t {
    None,   // converted (or not known yet)
    Byte,   // the byte itself whatever follows
    Pair,   // a lead byte: the pair itself whatever the trail
};

class TStepTable {
public:
    explicit TStepTable(const TOptions& key);
    TStepTable(const TStepTable&) = delete;
    TStepTable& operator=(const TStepTable&) = delete;

    // The options as far as the field conversion tells them apart (TableKey).
    const TOptions& Key() const { return FKey; }
    // Whether the steps' output goes on through the sound-mark joining pass
    // (Marks=2), which a text stream runs after the walk.
    bool JoinsMarks() const { return FKey.Marks == smJoin; }
    // Whether the steps give byte c back as it is whatever follows it (a
    // lead byte: with any trail, and at the text's end); hz, the converter
    // the table was compiled for, computes the byte's row if need be.
    bool CopiesByte(const THanZen& hz, std::uint8_t c) const {
        Row(hz, c);
        return RunOf(c) != TRunMark::None;
    }
    // Whether it gives every byte back so but CR, which ends a record, and
    // LF when lfEndsRecord.
    bool CopiesEveryByte(const THanZen& hz, bool lfEndsRecord) const;
    // Whether a walk has completed the table for the kernels, and how many
    // tables (of any converter) walks have completed so far: an answer that
    // waited for a table to be complete need not be asked again before
    // that count moves.
    bool Complete() const { return KnownKernels() != nullptr; }
    static std::uint64_t CompletedTables() { return Completions().load(std::memory_order_acquire); }
    // The same as CopiesEveryByte but LF (CopiesEveryByte(hz, false)) once
    // the table is complete; false before, so that asking costs no rows.
    bool KnownToCopyEveryByte() const {
        const TKernels* kernels = KnownKernels();
        return kernels != nullptr && kernels->CopiesAll;
    }

private:
    friend class THanZen;
    friend class TTextStream;
    friend class TFieldWalk;
    friend struct TStepTableProbe;

    // Converts [data, data + size) and appends the result to out; hz (the
    // converter the table was compiled for, whatever its options now)
    // computes rows not yet known. With final
    // false, a last byte whose step depends on the byte after it is left
    // unconverted and the return value is size - 1; otherwise size.
    std::size_t Walk(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                     TOutBuffer& out) const;

    // One step's result. Texts of up to 4 bytes (all of the base converter's
    // but tab expansion) sit inline; longer ones in the row's Long.
    struct TEntry {
        union {
            char Inline[4];
            std::uint32_t Index;
        };
        std::uint8_t Len;   // length of an inline text
        std::uint8_t Used;  // bytes of input the step takes, 1 or 2
        bool Ready;         // false only in the row of bytes not met yet
        bool IsLong;
    };
    static_assert(sizeof(TEntry) == 8, "entries are looked up per character");
    // A row: the entry for each look-ahead byte next at next + 1, the end of
    // the text at 0.
    static constexpr std::size_t kRowSize = 257;
    struct TRow {
        TEntry Entries[kRowSize];
        std::vector<std::string> Long;
        bool Waits = false;   // the step depends on the byte after c
        bool IsLead = false;  // c takes the byte after it (kind 3)
    };
    // What the vector kernels need, derived from the complete table: the
    // byte classes of the copy scan (with its partial leads), when few
    // ranges express them, and of the widening kernel, when it has bytes to
    // widen. Start tells the record walk which kernel a byte starts (a
    // partial lead starts the copy scan when its pair is copied).
    enum class TStart : std::uint8_t { Step, Copy, Widen, PartialLead };
    struct TKernels {
        bool HasCopyScan = false;
        simd::TCopyClasses Copy;
        bool HasWiden = false;
        simd::TWidenClasses Widen;
        std::array<TStart, 256> Start{};
        // CopiesEveryByte(hz, false): the record walk copies such fields up to
        // the next one with other tables whole.
        bool CopiesAll = false;
        // The pairs that narrow to one byte, for the record walk's loop over
        // the pairs after such a pair (a code or a phone number of
        // full-width digits): Narrowed[NarrowRow[lead]][trail] is the byte,
        // 0 where the pair gives anything else. Row 0, of the leads that
        // narrow no pair, is all zeros.
        std::array<std::uint8_t, 256> NarrowRow{};
        std::vector<std::array<std::uint8_t, 256>> Narrowed;
        std::uint8_t NarrowedByte(std::uint8_t lead, std::uint8_t trail) const {
            return Narrowed[NarrowRow[lead]][trail];
        }
    };
    // Texts at least this long first complete the table (every row), so that
    // the kernels apply; shorter ones pay only for the rows they use.
    static constexpr std::size_t kCompleteFor = 256;

    // Appends e's text (of row) at the cursor.
    static TCursor Emit(TOutBuffer& out, TCursor cur, const TRow& row, const TEntry& e, std::size_t hint);
    TRunMark RunOf(std::uint8_t c) const { return FRun[c].load(std::memory_order_relaxed); }

    const TRow& Row(const THanZen& hz, std::uint8_t c) const;
    const TRow& Compute(const THanZen& hz, std::uint8_t c) const;
    const TKernels& Kernels(const THanZen& hz) const;
    // The kernels if the table is complete already, else null.
    const TKernels* KnownKernels() const { return FKernels.load(std::memory_order_acquire); }
    static std::atomic<std::uint64_t>& Completions();
    // The widening classes of the complete table; false when no window
    // holds a byte to widen.
    bool DeriveWiden(const THanZen& hz, simd::TWidenClasses& widen) const;
    std::vector<simd::TCopyClasses::TPartialLead> PartialLeads(const THanZen& hz) const;
    // The narrowing classes of the complete table over the copy scan's
    // classes; false when no pair narrows. The record walk does not start
    // the narrowing kernel yet: it looks each pair's text up on its own, and
    // measured no faster than the steps on postal records (477-479 MB/s
    // against 473-475 without it, for 20.1 instructions a byte against
    // 21.2), and 1.25 times slower on a customer list whose codes and phone
    // numbers are full-width digits, where every pair narrows. A lookup of a
    // block's pairs by vector is what would make it pay; the kernel is
    // tested against its reference meanwhile.
    bool DeriveNarrow(const THanZen& hz, const simd::TByteSet& lead, const simd::TByteSet& copy,
                      const std::vector<simd::TCopyClasses::TPartialLead>& partial, simd::TNarrowClasses& narrow) const;
    bool TakesMarkAsItsOwnStep(const THanZen& hz, const TEntry& own, const TEntry& e, std::uint8_t mark) const;

    TOptions FKey;
    // The row of each byte, kUnknownRow until the byte is first met.
    mutable std::array<std::atomic<const TRow*>, 256> FRows;
    mutable std::array<std::atomic<TRunMark>, 256> FRun;
    mutable TSpinLock FPublish;  // guards FStorage
    mutable std::array<std::unique_ptr<TRow>, 256> FStorage;
    mutable std::atomic<const TKernels*> FKernels{nullptr};
    mutable std::unique_ptr<TKernels> FKernelStorage;  // guarded by FPublish

    static const TRow kUnknownRow;
};

// Inline: the walks emit a text per character.
inline TCursor TStepTable::Emit(TOutBuffer& out, TCursor c, const TRow& row, const TEntry& e, std::size_t hint) {
    if (!e.IsLong) {
        if (c.Room() < sizeof e.Inline) c = MakeRoom(out, c, sizeof e.Inline, hint);
        std::memcpy(c.At, e.Inline, sizeof e.Inline);
        c.At += e.Len;
    } else {
        const std::string& text = row.Long[e.Index];
        if (c.Room() < text.size()) c = MakeRoom(out, c, text.size(), hint);
        std::memcpy(c.At, text.data(), text.size());
        c.At += text.size();
    }
    return c;
}

// The options as far as the field conversion can tell them apart: SpLen counts
// only when Tab is on, and every Tab other than 0 acts alike.
TOptions TableKey(const TOptions& options);

// The step tables one converter uses: the few it used last (the record
// conversion switches between a few, one per column), found by comparing the
// whole key at each call, so no option change can leave a stale table behind.
// A base converter's tables come from one process-wide set shared by all base
// converters; a derived converter's overrides make its tables its own. Safe
// for use from several threads at once.
class TConverterTables {
public:
    std::shared_ptr<const TStepTable> For(const THanZen& hz, const TOptions& options);
    // The same for a base converter's single call, without a lock: from the
    // few tables this thread used last, valid until the thread's next call
    // (the base operations never convert, so no call of them gets between).
    static const TStepTable& ForThisThread(const TOptions& options);

private:
    std::shared_ptr<const TStepTable> Find(const TOptions& key);

    // Tables by key, bounded: when full it starts over, which costs only
    // recomputation; converters still holding a table keep it alive.
    class TCache {
    public:
        std::shared_ptr<const TStepTable> For(const TOptions& key);

    private:
        static constexpr std::size_t kMaxTables = 16;
        struct KeyHash {
            std::size_t operator()(const TOptions& o) const;
        };
        TSpinLock FLock;
        std::unordered_map<TOptions, std::shared_ptr<const TStepTable>, KeyHash> FTables;
    };
    static TCache& BaseTables();

    static constexpr std::size_t kRecent = 8;
    TSpinLock FLock;  // guards FRecent and FOwn
    std::shared_ptr<const TStepTable> FRecent[kRecent];  // newest first
    std::unique_ptr<TCache> FOwn;                          // a derived converter's
};

// A buffer for Convert's result, kept per thread so that a call allocates
// only its result. A nested Convert (from a derived converter's operation)
// gets a buffer of its own.
class TScratchLease {
public:
    TScratchLease();
    ~TScratchLease();
    TScratchLease(const TScratchLease&) = delete;
    TScratchLease& operator=(const TScratchLease&) = delete;
    TOutBuffer& Buffer() { return *FBuffer; }

private:
    TOutBuffer* FBuffer;
    std::unique_ptr<TOutBuffer> FOwn;  // when the thread's buffer is in use
};

}  // namespace hanzen
