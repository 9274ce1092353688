#include "hanzen/field_walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"

namespace hanzen {

namespace {
std::atomic<std::uint64_t> gKernelsAfter{TFieldWalk::kKernelsAfter};
}  // namespace

void TFieldWalk::UseKernelsAfter(std::uint64_t bytes) { gKernelsAfter.store(bytes, std::memory_order_relaxed); }

TFieldWalk::TFieldWalk(const THanZen& converter, TFieldTables& tables)
    : FConverter(converter), FTables(tables), FStream(converter) {}

void TFieldWalk::Begin(char separator) {
    FSeparator = static_cast<std::uint8_t>(separator);
    FKernels = gKernelsAfter.load(std::memory_order_relaxed) != kNever && FSeparator != kVoicedMark &&
               FSeparator != kSemiVoicedMark;
    FField = 0;
    FCopyScan = simd::ActiveCopyScan();
    FWiden = simd::ActiveWiden();
    FHasHeld = false;
    FPlan.fill(TFieldPlan{});
    StartField(TablesOf(0));
}

void TFieldWalk::Plan(std::size_t field, const TStepTable& table, const TStepTable::TKernels* kernels) {
    // without kernels yet, they may come when the tables are completed
    if (field >= kPlannedFields || (kernels == nullptr && FKernels)) return;
    FPlan[field] = TFieldPlan{&table, kernels, Crossings()};
}

void TFieldWalk::StartField(const TStepTable& table) {
    FTable = &table;
    FStreamed = table.JoinsMarks();
    if (FStreamed) FStream.Start(table);
}

const TStepTable::TKernels* TFieldWalk::KernelsOf(const TStepTable& table) {
    if (!FKernels) return nullptr;
    if (const TStepTable::TKernels* known = table.KnownKernels()) return known;
    return FCompletes ? &table.Kernels(FConverter) : nullptr;
}

TFieldWalk::TKernelStep TFieldWalk::RunKernel(const TStepTable::TKernels& kernels, TStepTable::TStart start,
                                              const std::uint8_t* data, std::size_t size, bool last, TCursor cur,
                                              TOutBuffer& out, std::size_t hint) {
    if (size > kLongestRun) {
        size = kLongestRun;
        last = false;
    }
    const simd::TFieldStops stops{FSeparator, Crossings(), last};
    simd::TKernelRun run;
    switch (start) {
        case TStepTable::TStart::Copy:
        case TStepTable::TStart::PartialLead:
            run = FCopyScan(kernels.Copy, data, size, stops);
            if (cur.Room() < run.Read) cur = MakeRoom(out, cur, run.Read, hint);
            CopyRun(cur.At, data, run.Read);
            cur.At += run.Read;
            break;
        case TStepTable::TStart::Widen: {
            const std::size_t room = simd::WidenRoom(size);
            if (cur.Room() < room) cur = MakeRoom(out, cur, room, hint);
            run = FWiden(kernels.Widen, data, size, stops, cur.At);
            cur.At += run.Written;
            break;
        }
        case TStepTable::TStart::Step:
            return {cur, 0};
    }
    // the fields gone through have this field's tables
    FField += run.Separators;
    if (FCrossings != TFieldTables::kEveryField) FCrossings -= run.Separators;
    return {cur, run.Read};
}

void TFieldWalk::Feed(const char* text, std::size_t size, TOutBuffer& out, bool last) {
    FeedPieces(text, size, out, last, false);
}

void TFieldWalk::FeedRecords(const char* text, std::size_t size, TOutBuffer& out, const char* lineEnd) {
    FLineEnd = lineEnd;
    FeedPieces(text, size, out, true, true);
}

void TFieldWalk::FeedPieces(const char* text, std::size_t size, TOutBuffer& out, bool last, bool records) {
    if (!FCompletes) {
        FTaken += size;
        FCompletes = FTaken >= gKernelsAfter.load(std::memory_order_relaxed);
    }
    while (size > 0) {
        const std::size_t used = FeedSome(text, size, out, last, records);
        text += used;
        size -= used;
    }
}

namespace {

// Where the record that starts at data[from] ends: its CR (FeedRecords's
// text has one after every record), or size.
std::size_t RecordEnd(const std::uint8_t* data, std::size_t from, std::size_t size) {
    const void* cr = std::memchr(data + from, kCR, size - from);
    return cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - data) : size;
}
}  // namespace

// Feeds bytes up to the first field that goes through the stream (it is
// started) or all of them; returns how many it took. With records, a CR
// ends the record in progress; else the text is a piece of one record, the
// last when last.
std::size_t TFieldWalk::FeedSome(const char* text, std::size_t size, TOutBuffer& out, bool last, bool records) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t sep = FSeparator;
    // room for the widening kernel's whole blocks, so that it seldom has to
    // be made in the loop
    const std::size_t hint = std::max(size + size / 2 + 16, simd::WidenRoom(std::min(size, kLongestRun)));
    char* at = out.Reserve(hint);
    TCursor cur{at, at + hint};
    const TStepTable* table = FTable;
    const TStepTable::TKernels* kernels = KernelsOf(*table);
    // Enters field: false when it goes through the stream, which is then
    // started for the rest of the piece from it on.
    const auto enter = [&](std::size_t field) {
        FField = field;
        if (field < kPlannedFields && FPlan[field].Table != nullptr) {
            const TFieldPlan& plan = FPlan[field];
            table = plan.Table;
            kernels = plan.Kernels;
            FCrossings = plan.Crossings;
            return true;
        }
        table = &TablesOf(field);
        kernels = KernelsOf(*table);
        if (!table->JoinsMarks()) {
            Plan(field, *table, kernels);
            return true;
        }
        StartField(*table);
        out.CommitTo(cur.At);
        return false;
    };
    // the end of the record's bytes in the text: its CR with records (each
    // record's last piece), else the text's end
    std::size_t end = records ? RecordEnd(data, 0, size) : size;
    std::size_t i = 0;
    if (FStreamed) {
        // The field up to its separator (or its record's end) through the
        // stream; the separator then starts the next field below.
        out.CommitTo(cur.At);
        const void* hit = std::memchr(data, sep, end);
        const std::size_t n = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) : end;
        FStream.Feed(text, n, out);
        if (hit == nullptr && end == size) return size;
        FStream.Finish(out);
        at = out.Reserve(hint);
        cur = TCursor{at, at + hint};
        i = n;
    } else if (FHasHeld) {
        // The held byte with the byte after it: the end of its field when
        // that is a separator (or the record's CR); else the pair goes
        // through the table's walk.
        FHasHeld = false;
        const TStepTable::TRow& row = table->Row(FConverter, FHeld);
        if (data[0] == sep || end == 0) {
            cur = TStepTable::Emit(out, cur, row, row.Entries[0], hint);
        } else {
            const TStepTable::TEntry& e = row.Entries[data[0] + 1];
            cur = TStepTable::Emit(out, cur, row, e, hint);
            if (e.Used == 2) i = 1;
        }
    }
    for (;;) {
        while (i < end) {
            const std::uint8_t c = data[i];
            if (c == sep) {
                if (cur.Room() < 1) cur = MakeRoom(out, cur, 1, hint);
                *cur.At++ = static_cast<char>(sep);
                ++i;
                if (!enter(FField + 1)) return i;
                // (a record's first field is left to the copy scan: the test at
                // every record's start cost the other columns more than it gained)
                if (records && kernels != nullptr && kernels->CopiesAll) {
                    i += CopiedFields(data + i, end - i, cur, out, hint);
                }
                continue;
            }
            const TStepTable::TStart start = kernels != nullptr ? kernels->Start[c] : TStepTable::TStart::Step;
            // A kernel starts before the last byte: its step may wait for the
            // byte after it, and where none follows, a step costs less than a
            // kernel's call. A run that reaches it takes it (the stops are Final).
            if (start != TStepTable::TStart::Step && i + 1 < end &&
                (start != TStepTable::TStart::PartialLead || !kernels->Copy.EndsAtPartialLead(data + i, sep))) {
                const TKernelStep ran = RunKernel(*kernels, start, data + i, end - i, last, cur, out, hint);
                cur = ran.Cur;
                if (ran.Read != 0) {
                    i += ran.Read;
                    continue;
                }
            }
            if (table->RunOf(c) != TRunMark::None && i + 1 < end) {
                // copy the run of unchanged characters whole, up to the field's end
                // or the last byte
                std::size_t j = i;
                while (j + 1 < end) {
                    const std::uint8_t b = data[j];
                    if (b == sep) break;
                    const TRunMark r = table->RunOf(b);
                    if (r == TRunMark::Byte) {
                        ++j;
                    } else if (r == TRunMark::Pair) {
                        // a lead byte before a separator ends its field alone
                        // (and is copied alone: its row copies every pair)
                        j += data[j + 1] == sep ? 1 : 2;
                    } else {
                        break;
                    }
                }
                if (j > i) {
                    const std::size_t n = j - i;
                    if (cur.Room() < n) cur = MakeRoom(out, cur, n, hint);
                    CopyRun(cur.At, data + i, n);
                    cur.At += n;
                    i = j;
                    continue;
                }
            }
            // a pair that narrows to one byte (a code's or a phone number's
            // full-width digits) starts the loop over the pairs after it
            if (kernels != nullptr && i + 1 < end && data[i + 1] != sep && kernels->NarrowedByte(c, data[i + 1]) != 0) {
                i = NarrowedPairs(*table, kernels, data, i, end, cur, out, hint);
                continue;
            }
            const TStepTable::TRow& row = table->Row(FConverter, c);
            if (i + 1 == end) {
                // the last byte: held when its step depends on the byte after it
                if (row.Waits && !last) {
                    FHeld = c;
                    FHasHeld = true;
                } else {
                    cur = TStepTable::Emit(out, cur, row, row.Entries[0], hint);
                }
                ++i;
                break;
            }
            const std::uint8_t next = data[i + 1];
            // a separator after the byte ends the field: the end of the text to its step
            const TStepTable::TEntry& e = row.Entries[next == sep ? 0 : next + 1];
            cur = TStepTable::Emit(out, cur, row, e, hint);
            i += e.Used == 2 ? 2 : 1;
            if (NarrowsToOneByte(e)) i = NarrowedPairs(*table, kernels, data, i, end, cur, out, hint);
        }
        if (end == size) break;
        // The record's CR: its line end written, an LF right after it taken
        // with it, and the next record started.
        if (cur.Room() < 2) cur = MakeRoom(out, cur, 2, hint);
        *cur.At++ = FLineEnd[0];
        if (FLineEnd[1] != '\0') *cur.At++ = FLineEnd[1];
        i = end + 1;
        if (i < size && data[i] == kLF) ++i;
        if (!enter(0)) return i;
        if (i == size) break;
        end = RecordEnd(data, i, size);
    }
    FTable = table;
    FStreamed = false;
    out.CommitTo(cur.At);
    return size;
}

// After a pair its table narrows to one byte: the double-byte characters
// right after it, up to end, each with a look-up and a store rather than a
// turn of the walk's loop, as long as they are pairs it narrows so too (the
// full-width digits of codes and phone numbers) or a few pairs it copies
// between them (the kanji of 北旭西（１～３丁目）, of an address: a longer
// run of them is left to the copy scan). With kernels, the pairs that
// narrow are looked up in their table of narrowed bytes, two loads a pair.
// Returns where the characters end.
inline std::size_t TFieldWalk::NarrowedPairs(const TStepTable& table, const TStepTable::TKernels* kernels,
                                             const std::uint8_t* data, std::size_t i, std::size_t end, TCursor& cur,
                                             TOutBuffer& out, std::size_t hint) {
    constexpr unsigned kMostCopied = 4;  // copied pairs in a row
    if (cur.Room() < end - i) cur = MakeRoom(out, cur, end - i, hint);
    const std::uint8_t sep = FSeparator;
    // TKernels::NarrowedByte's arrays held in locals (the stores through at
    // could be taken to change them); without kernels, a row of zeros
    static constexpr std::array<std::uint8_t, 256> kNoneNarrow{};
    const std::uint8_t* narrowRow = kernels != nullptr ? kernels->NarrowRow.data() : kNoneNarrow.data();
    const std::array<std::uint8_t, 256>* narrowed = kernels != nullptr ? kernels->Narrowed.data() : &kNoneNarrow;
    const std::uint8_t* p = data + i;
    const std::uint8_t* const last = data + end - 1;  // a pair starts before it
    char* at = cur.At;
    unsigned copied = 0;
    while (p < last) {
        const std::uint8_t* const from = p;
        for (std::uint8_t b; p < last && p[1] != sep && (b = narrowed[narrowRow[p[0]]][p[1]]) != 0; p += 2) {
            *at++ = static_cast<char>(b);
        }
        if (p != from) copied = 0;
        if (p >= last) break;
        const std::uint8_t lead = p[0];
        const std::uint8_t trail = p[1];
        if (trail == sep) break;
        const TStepTable::TRow& row = table.Row(FConverter, lead);
        if (!row.IsLead) break;
        const TStepTable::TEntry& e = row.Entries[trail + 1];
        if (NarrowsToOneByte(e)) {
            *at++ = e.Inline[0];
            copied = 0;
        } else if (e.Used == 2 && e.Len == 2 && !e.IsLong && static_cast<std::uint8_t>(e.Inline[0]) == lead &&
                   static_cast<std::uint8_t>(e.Inline[1]) == trail && ++copied <= kMostCopied) {
            at[0] = static_cast<char>(lead);
            at[1] = static_cast<char>(trail);
            at += 2;
        } else {
            break;
        }
        p += 2;
    }
    cur.At = at;
    return static_cast<std::size_t>(p - data);
}

// In a record that ends with data (its CR is right after it), a field whose
// tables copy every byte (a name or an address passed through, the columns
// after the last one set): its bytes and those of the fields after it with
// the same tables, up to the separator after them or the record's end,
// written as they are without a kernel's scan. A separator ends a field
// wherever it stands, and every other byte is its own text whatever is
// around it, so the separators are all there is to look for, and none is
// counted when every field to the end has these tables. (Not in a piece of
// a record: a lead byte at its end, or before a CR inside it, takes the
// byte after it, which is then not converted on its own.) Returns how many
// bytes it took.
inline std::size_t TFieldWalk::CopiedFields(const std::uint8_t* data, std::size_t size, TCursor& cur, TOutBuffer& out,
                                            std::size_t hint) {
    std::size_t to = size;
    const std::size_t crossings = Crossings();
    if (crossings != TFieldTables::kEveryField) {
        std::size_t crossed = 0;
        for (to = 0;; ++to, ++crossed) {
            const void* hit = std::memchr(data + to, FSeparator, size - to);
            if (hit == nullptr) {
                to = size;
                break;
            }
            to = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
            if (crossed == crossings) break;
        }
        FField += crossed;
        FCrossings -= crossed;
    }
    for (std::size_t i = 0; i < to;) {
        const std::size_t n = std::min(to - i, kLongestRun);
        if (cur.Room() < n) cur = MakeRoom(out, cur, n, hint);
        CopyRun(cur.At, data + i, n);
        cur.At += n;
        i += n;
    }
    return to;
}

void TFieldWalk::Finish(TOutBuffer& out) {
    if (FStreamed) {
        FStream.Finish(out);
    } else if (FHasHeld) {
        const TStepTable::TRow& row = FTable->Row(FConverter, FHeld);
        char* at = out.Reserve(16);
        TCursor cur{at, at + 16};
        cur = TStepTable::Emit(out, cur, row, row.Entries[0], 16);
        out.CommitTo(cur.At);
    }
    FHasHeld = false;
}

}  // namespace hanzen
