#include "hanzen/step_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"

namespace hanzen {

TOptions TableKey(const TOptions& options) {
    TOptions key = options;
    if (key.Tab != tbNone) {
        key.Tab = tbSpace;
    } else {
        key.SpLen = 0;
    }
    return key;
}

// --- the table ----------------------------------------------------------------

// The row of a byte not met yet: no entry is ready.
const TStepTable::TRow TStepTable::kUnknownRow{};

TStepTable::TStepTable(const TOptions& key) : FKey(key) {
    for (auto& row : FRows) row.store(&kUnknownRow, std::memory_order_relaxed);
    for (auto& run : FRun) run.store(TRunMark::None, std::memory_order_relaxed);
}

const TStepTable::TRow& TStepTable::Row(const THanZen& hz, std::uint8_t c) const {
    const TRow* row = FRows[c].load(std::memory_order_acquire);
    return row != &kUnknownRow ? *row : Compute(hz, c);
}

// Computes the row of a byte met for the first time and publishes it. The
// converter is called outside any lock (its operations may convert too), with
// this table's options, whatever its own are.
const TStepTable::TRow& TStepTable::Compute(const THanZen& hz, std::uint8_t c) const {
    auto row = std::make_unique<TRow>();
    auto fill = [this, &hz, &row, c](TEntry& e, int next) {
        int used = 1;
        std::string text = hz.ConvertPair(c, next, used, FKey);
        e.Used = static_cast<std::uint8_t>(used);
        e.IsLong = text.size() > sizeof e.Inline;
        if (e.IsLong) {
            e.Index = static_cast<std::uint32_t>(row->Long.size());
            row->Long.push_back(std::move(text));
        } else {
            std::memcpy(e.Inline, text.data(), text.size());
            e.Len = static_cast<std::uint8_t>(text.size());
        }
        e.Ready = true;
    };
    // The step gives c itself and takes it alone.
    auto isCopy = [c](const TEntry& e) {
        return e.Used == 1 && !e.IsLong && e.Len == 1 && static_cast<std::uint8_t>(e.Inline[0]) == c;
    };

    TEntry* entries = row->Entries;
    const int kind = hz.CharKind(std::string(1, static_cast<char>(c)));
    row->Waits = kind == 3 || kind == 2 || (kind == 0 && c == 0x0D);
    row->IsLead = kind == 3;
    TRunMark run = TRunMark::None;
    if (kind == 3) {
        bool copied = true;
        for (int next = THanZen::kEndOfText; next < 256; ++next) {
            TEntry& e = entries[next + 1];
            fill(e, next);
            copied = copied && (next == THanZen::kEndOfText
                                    ? isCopy(e)
                                    : !e.IsLong && e.Len == 2 && e.Used == 2 &&
                                          static_cast<std::uint8_t>(e.Inline[0]) == c &&
                                          static_cast<std::uint8_t>(e.Inline[1]) == next);
        }
        if (copied) run = TRunMark::Pair;
    } else {
        TEntry other{};
        fill(other, THanZen::kEndOfText);
        for (std::size_t i = 0; i < kRowSize; ++i) entries[i] = other;
        if (kind == 2) {  // a mark after the kana may be taken with it
            fill(entries[kVoicedMark + 1], kVoicedMark);
            fill(entries[kSemiVoicedMark + 1], kSemiVoicedMark);
            if (isCopy(other) && isCopy(entries[kVoicedMark + 1]) && isCopy(entries[kSemiVoicedMark + 1])) {
                run = TRunMark::Byte;
            }
        } else if (kind == 0 && c == 0x0D) {  // CR LF is one line end
            fill(entries[0x0A + 1], 0x0A);
        } else if (isCopy(other)) {
            run = TRunMark::Byte;
        }
    }

    TSpinLock::TGuard lock(FPublish);
    const TRow* published = FRows[c].load(std::memory_order_acquire);
    if (published != &kUnknownRow) return *published;  // another call was first
    FStorage[c] = std::move(row);
    FRun[c].store(run, std::memory_order_relaxed);
    FRows[c].store(FStorage[c].get(), std::memory_order_release);
    return *FStorage[c];
}

bool TStepTable::CopiesEveryByte(const THanZen& hz, bool lfEndsRecord) const {
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == kCR || (b == kLF && lfEndsRecord)) continue;
        if (!CopiesByte(hz, b)) return false;
    }
    return true;
}

// Completes the table and derives the kernels' classes from it, so that they
// follow whatever the converter's operations make of each byte.
const TStepTable::TKernels& TStepTable::Kernels(const THanZen& hz) const {
    if (const TKernels* known = FKernels.load(std::memory_order_acquire)) return *known;
    auto kernels = std::make_unique<TKernels>();
    std::array<bool, 256> lead{}, copy{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        lead[b] = Row(hz, b).IsLead;
        copy[b] = FRun[b].load(std::memory_order_relaxed) != TRunMark::None;
    }
    kernels->CopiesAll = CopiesEveryByte(hz, false);
    simd::TByteSet leadSet, copySet;
    kernels->HasCopyScan = simd::TByteSet::From(lead, leadSet) && simd::TByteSet::From(copy, copySet);
    std::array<bool, 256> partial{};
    if (kernels->HasCopyScan) {
        const std::vector<simd::TCopyClasses::TPartialLead> partialLeads = PartialLeads(hz);
        kernels->Copy = simd::TCopyClasses(leadSet, copySet, partialLeads);
        for (std::size_t k = 0; k < kernels->Copy.PartialCount(); ++k) partial[kernels->Copy.Partial(k).Lead] = true;
    }
    kernels->HasWiden = DeriveWiden(hz, kernels->Widen);
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        if (copy[b] && kernels->HasCopyScan) {
            kernels->Start[b] = TStart::Copy;
        } else if (partial[b]) {
            kernels->Start[b] = TStart::PartialLead;
        } else if (kernels->HasWiden && kernels->Widen.InWindowRun(b)) {
            kernels->Start[b] = TStart::Widen;
        }
    }
    kernels->Narrowed.emplace_back();
    for (int c = 0; c < 256 && kernels->Narrowed.size() < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const TRow& row = Row(hz, b);
        if (!row.IsLead) continue;
        std::array<std::uint8_t, 256> bytes{};
        bool any = false;
        for (int t = 0; t < 256; ++t) {
            const TEntry& e = row.Entries[t + 1];
            if (e.Used == 2 && e.Len == 1 && !e.IsLong && e.Inline[0] != '\0') {
                bytes[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(e.Inline[0]);
                any = true;
            }
        }
        if (!any) continue;
        kernels->NarrowRow[b] = static_cast<std::uint8_t>(kernels->Narrowed.size());
        kernels->Narrowed.push_back(bytes);
    }
    TSpinLock::TGuard lock(FPublish);
    if (const TKernels* known = FKernels.load(std::memory_order_acquire)) return *known;
    FKernelStorage = std::move(kernels);
    FKernels.store(FKernelStorage.get(), std::memory_order_release);
    Completions().fetch_add(1, std::memory_order_release);
    return *FKernelStorage;
}

std::atomic<std::uint64_t>& TStepTable::Completions() {
    static std::atomic<std::uint64_t> completions{0};
    return completions;
}

// The lead byte not copied with every trail that the copy scan takes with
// the trails it is copied with: the hiragana's (in a column that narrows
// full-width letters, its pairs are mostly copied hiragana), else the lead
// whose row copies the most trails. One only: each costs the AVX2 scan two
// shuffles a vector, and the punctuation's lead (0x81) stops it at the
// parentheses and dashes it converts about as often as it lets it go on
// (postal names: 24.4 instructions a byte with 0x82 alone, 26.4 with both).
std::vector<simd::TCopyClasses::TPartialLead> TStepTable::PartialLeads(const THanZen& hz) const {
    std::vector<simd::TCopyClasses::TPartialLead> leads;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const TRow& row = Row(hz, b);
        if (!row.IsLead || RunOf(b) != TRunMark::None) continue;
        simd::TCopyClasses::TPartialLead p;
        p.Lead = b;
        for (int t = 0; t < 256; ++t) {
            const TEntry& e = row.Entries[t + 1];
            p.Trails[static_cast<std::size_t>(t)] = !e.IsLong && e.Len == 2 && e.Used == 2 &&
                                                    static_cast<std::uint8_t>(e.Inline[0]) == b &&
                                                    static_cast<std::uint8_t>(e.Inline[1]) == t;
        }
        if (p.Trails.any()) leads.push_back(p);
    }
    using TPartialLead = simd::TCopyClasses::TPartialLead;
    static constexpr std::uint8_t kHiraganaLead = 0x82;
    auto before = [](const TPartialLead& a, const TPartialLead& b) {
        if ((a.Lead == kHiraganaLead) != (b.Lead == kHiraganaLead)) return a.Lead == kHiraganaLead;
        return a.Trails.count() > b.Trails.count();
    };
    std::stable_sort(leads.begin(), leads.end(), before);
    if (leads.size() > 1) leads.resize(1);
    return leads;
}

// A lead byte narrows the pairs whose step takes both bytes into a text of
// at most two bytes that is not the pair itself (the step depends on nothing
// after the trail); its other pairs are copied when the step gives them
// back. The leads that narrow the most trails are kept.
bool TStepTable::DeriveNarrow(const THanZen& hz, const simd::TByteSet& lead, const simd::TByteSet& copy,
                              const std::vector<simd::TCopyClasses::TPartialLead>& partial,
                              simd::TNarrowClasses& narrow) const {
    using TNarrowLead = simd::TNarrowClasses::TNarrowLead;
    std::vector<TNarrowLead> leads;
    std::vector<std::size_t> counts;
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const TRow& row = Row(hz, b);
        if (!row.IsLead || RunOf(b) != TRunMark::None) continue;
        TNarrowLead n;
        n.Lead = b;
        std::size_t count = 0;
        for (int t = 0; t < 256; ++t) {
            const TEntry& e = row.Entries[t + 1];
            if (e.IsLong || e.Used != 2 || e.Len > 2) continue;
            const bool same = e.Len == 2 && static_cast<std::uint8_t>(e.Inline[0]) == b &&
                              static_cast<std::uint8_t>(e.Inline[1]) == t;
            if (same) {
                n.Copied[static_cast<std::size_t>(t)] = true;
                continue;
            }
            simd::TNarrowClasses::TText& text = n.Texts[t];
            std::memcpy(text.Bytes, e.Inline, e.Len);
            text.Len = e.Len;
            text.Narrows = true;
            ++count;
        }
        if (count == 0) continue;
        const auto at = static_cast<std::size_t>(
            std::upper_bound(counts.begin(), counts.end(), count, std::greater<std::size_t>()) - counts.begin());
        counts.insert(counts.begin() + static_cast<std::ptrdiff_t>(at), count);
        leads.insert(leads.begin() + static_cast<std::ptrdiff_t>(at), n);
    }
    if (leads.empty()) return false;
    narrow = simd::TNarrowClasses(lead, copy, leads, partial);
    return narrow.LeadCount() > 0;
}

// Whether e, the step of a byte followed by mark, gives what the byte's own
// step (own) and the mark's step alone give one after the other.
bool TStepTable::TakesMarkAsItsOwnStep(const THanZen& hz, const TEntry& own, const TEntry& e, std::uint8_t mark) const {
    const TEntry& alone = Row(hz, mark).Entries[0];
    if (e.Used != 2 || e.IsLong || own.IsLong || alone.IsLong || alone.Used != 1 || e.Len != own.Len + alone.Len) {
        return false;
    }
    return std::memcmp(e.Inline, own.Inline, own.Len) == 0 && std::memcmp(e.Inline + own.Len, alone.Inline, alone.Len) == 0;
}

// A byte belongs to the widening run when its text (one or two bytes) is the
// same whatever follows, except for a sound mark its row takes with it into
// a text that differs from its own only by what is added to the second byte.
bool TStepTable::DeriveWiden(const THanZen& hz, simd::TWidenClasses& widen) const {
    using W = simd::TWidenClasses;
    struct TByteForm {
        bool Member = false, Changes = false;
        std::uint8_t Flags = 0, First = 0, Second = 0, Voiced = 0, SemiVoiced = 0;
    };
    // (the bytes compared in a loop: a call of memcmp for each of a table's
    // fifty thousand entries cost more than the compares)
    auto sameText = [](const TEntry& a, const TEntry& b) {
        if (a.IsLong || b.IsLong || a.Used != b.Used || a.Len != b.Len) return false;
        for (std::uint8_t k = 0; k < a.Len; ++k)
            if (a.Inline[k] != b.Inline[k]) return false;
        return true;
    };
    std::array<TByteForm, 256> forms{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const TRow& row = Row(hz, b);
        const TEntry& own = row.Entries[0];
        if (row.IsLead || own.IsLong || own.Used != 1 || own.Len < 1 || own.Len > 2) continue;
        TByteForm form;
        form.First = static_cast<std::uint8_t>(own.Inline[0]);
        form.Second = own.Len == 2 ? static_cast<std::uint8_t>(own.Inline[1]) : 0;
        form.Flags = W::kMember | (own.Len == 2 ? W::kTwoBytes : 0);
        form.Changes = !(own.Len == 1 && form.First == b);
        bool fits = true;
        for (int next = 0; next < 256 && fits; ++next) {
            const TEntry& e = row.Entries[next + 1];
            if (sameText(e, own)) continue;
            // only a mark: taken as a step of its own would give, or taken
            // with the byte into First, Second + n
            const bool mark = next == kVoicedMark || next == kSemiVoicedMark;
            if (mark && TakesMarkAsItsOwnStep(hz, own, e, static_cast<std::uint8_t>(next))) continue;
            fits = mark && !e.IsLong && e.Used == 2 && e.Len == 2 && own.Len == 2 &&
                   static_cast<std::uint8_t>(e.Inline[0]) == form.First &&
                   static_cast<std::uint8_t>(e.Inline[1]) >= form.Second;
            if (!fits) break;
            const auto added = static_cast<std::uint8_t>(static_cast<std::uint8_t>(e.Inline[1]) - form.Second);
            if (next == kVoicedMark) {
                form.Flags |= W::kJoinsVoiced;
                form.Voiced = added;
            } else {
                form.Flags |= W::kJoinsSemiVoiced;
                form.SemiVoiced = added;
            }
        }
        form.Member = fits;
        forms[b] = form;
    }
    // A mark taken with a mark after it would make the run's cuts depend on
    // more than the byte before.
    const std::uint8_t joins = W::kJoinsVoiced | W::kJoinsSemiVoiced;
    if ((forms[kVoicedMark].Flags | forms[kSemiVoicedMark].Flags) & joins) return false;

    // The first window: the half-width kana when the table changes any (the
    // columns of kana readings that fill the files this serves), else the
    // space, punctuation, digits and capitals (0x20..0x5F: codes, phone
    // numbers, dates), else where most bytes change. A column that widens
    // both has the second window on the space, punctuation and digits
    // (0x20..0x3F), so that a reading with a space, digits, parentheses or a
    // hyphen is one run; elsewhere a second
    // window would cost every block its lookups for bytes seldom met (a
    // column of codes holds few lowercase letters).
    constexpr int kKana = 0xA0, kAscii = 0x20;
    auto changedIn = [&forms](int base, std::size_t width = W::kWindow) {
        int count = 0;
        for (int b = base; b < base + static_cast<int>(width); ++b) count += forms[b].Member && forms[b].Changes;
        return count;
    };
    int best = -1;
    for (const int preferred : {kKana, kAscii}) {
        if (best < 0 && changedIn(preferred) > 0) best = preferred;
    }
    if (best < 0) {
        for (int base = 0, bestCount = 0; base + static_cast<int>(W::kWindow) <= 256; base += 16) {
            const int count = changedIn(base);
            if (count > bestCount) best = base, bestCount = count;
        }
    }
    if (best < 0) return false;
    widen = W{};
    widen.HasSecond = best == kKana && changedIn(kAscii, W::kSecondWindow) > 0;
    auto fill = [&forms](W::TWindow& window, int base, std::size_t width, bool takesMarks) {
        window.Base = static_cast<std::uint8_t>(base);
        for (unsigned offset = 0; offset < width; ++offset) {
            const TByteForm& form = forms[base + offset];
            // the second window's bytes take no marks
            if (!form.Member || (!takesMarks && (form.Flags & (W::kJoinsVoiced | W::kJoinsSemiVoiced)))) continue;
            window.Flags[offset] = form.Flags;
            window.First[offset] = form.First;
            window.Second[offset] = form.Second;
        }
    };
    fill(widen.Window, best, W::kWindow, true);
    if (widen.HasSecond) fill(widen.SecondWindow, kAscii, W::kSecondWindow, false);
    for (int c = 0; c < 256; ++c) {
        const TByteForm& form = forms[c];
        unsigned offset = 0;
        const W::TWindow* window = widen.WindowOf(static_cast<std::uint8_t>(c), offset);
        if (window == nullptr) {
            if (form.Member && !form.Changes) widen.SetCopied(static_cast<std::uint8_t>(c));
        } else if (window == &widen.Window && form.Member) {
            widen.Voiced[offset] = form.Voiced;
            widen.SemiVoiced[offset] = form.SemiVoiced;
            widen.TakesMarks = widen.TakesMarks || (form.Flags & joins) != 0;
        }
    }
    return true;
}

std::size_t TStepTable::Walk(const THanZen& hz, const std::uint8_t* data, std::size_t size, bool final,
                             TOutBuffer& out) const {
    // Room is made ahead of need: every inline text is stored as 4 bytes, so 4
    // bytes of room always suffice for one.
    const std::size_t hint = size + size / 2 + 16;
    char* at = out.Reserve(hint);
    TCursor cur{at, at + hint};
    auto emit = [&out, hint](TCursor c, const TRow& row, const TEntry& e) { return Emit(out, c, row, e, hint); };
    auto runOf = [this](std::uint8_t b) { return FRun[b].load(std::memory_order_relaxed); };
    const TKernels* kernels = size >= kCompleteFor ? &Kernels(hz) : nullptr;
    // On the scalar path the run loop below is the scan (the scalar kernel,
    // testing byte ranges, is the vector kernels' reference, not faster).
    const simd::TCopyScan copyScan = kernels != nullptr && kernels->HasCopyScan &&
                                             simd::ActivePath() != simd::TPath::Scalar
                                         ? simd::ActiveCopyScan()
                                         : nullptr;

    std::size_t i = 0;
    while (i + 1 < size) {
        const std::uint8_t c = data[i];
        if (runOf(c) != TRunMark::None) {
            // copy the run of unchanged characters whole, up to the last byte
            std::size_t j = i;
            if (copyScan != nullptr && size - i > 64) j = i + copyScan(kernels->Copy, data + i, size - i, {}).Read;
            // Branches, not j += width: predicted, they let the next lookups
            // start before this one is done.
            while (j + 1 < size) {
                const TRunMark r = runOf(data[j]);
                if (r == TRunMark::Byte) {
                    ++j;
                } else if (r == TRunMark::Pair) {
                    j += 2;
                } else {
                    break;
                }
            }
            if (j > i) {
                const std::size_t n = j - i;
                if (static_cast<std::size_t>(cur.End - cur.At) < n) cur = MakeRoom(out, cur, n, hint);
                std::memcpy(cur.At, data + i, n);
                cur.At += n;
                i = j;
                continue;
            }
        }
        const TRow& row = Row(hz, c);
        const TEntry& e = row.Entries[data[i + 1] + 1];
        cur = emit(cur, row, e);
        i += e.Used == 2 ? 2 : 1;
    }
    if (i < size) {
        // The last byte: unless the text ends here, wait for the byte after it
        // where the step depends on that byte.
        const TRow& row = Row(hz, data[i]);
        if (final || !row.Waits) {
            cur = emit(cur, row, row.Entries[0]);
            i = size;
        }
    }
    out.CommitTo(cur.At);
    return i;
}

// --- the converter's tables ---------------------------------------------------

std::size_t TConverterTables::TCache::KeyHash::operator()(const TOptions& o) const {
    std::uint64_t h = 0;
#define HANZEN_OPTION_HASH(type, name, initial) \
    h = (h ^ static_cast<std::uint64_t>(std::hash<type>()(o.name))) * 0x9E3779B97F4A7C15ull;
    HANZEN_OPTIONS(HANZEN_OPTION_HASH)
#undef HANZEN_OPTION_HASH
    return static_cast<std::size_t>(h ^ h >> 32);
}

std::shared_ptr<const TStepTable> TConverterTables::TCache::For(const TOptions& key) {
    TSpinLock::TGuard lock(FLock);
    auto it = FTables.find(key);
    if (it == FTables.end()) {
        if (FTables.size() >= kMaxTables) FTables.clear();
        it = FTables.emplace(key, std::make_shared<const TStepTable>(key)).first;
    }
    return it->second;
}

TConverterTables::TCache& TConverterTables::BaseTables() {
    // Destroyed with the library (the C library may be unloaded); tables in
    // use stay alive with their holders.
    static TCache tables;
    return tables;
}

std::shared_ptr<const TStepTable> TConverterTables::Find(const TOptions& key) {
    for (std::size_t i = 0; i < kRecent && FRecent[i]; ++i) {
        if (FRecent[i]->Key() == key) {
            std::rotate(FRecent, FRecent + i, FRecent + i + 1);
            return FRecent[0];
        }
    }
    return nullptr;
}

std::shared_ptr<const TStepTable> TConverterTables::For(const THanZen& hz, const TOptions& options) {
    const TOptions key = TableKey(options);
    TSpinLock::TGuard lock(FLock);
    if (auto table = Find(key)) return table;
    // The base converter's steps depend on the options alone, so all base
    // converters share their tables.
    std::shared_ptr<const TStepTable> table;
    if (typeid(hz) == typeid(THanZen)) {
        table = BaseTables().For(key);
    } else {
        if (!FOwn) FOwn = std::make_unique<TCache>();
        table = FOwn->For(key);
    }
    std::move_backward(FRecent, FRecent + kRecent - 1, FRecent + kRecent);
    FRecent[0] = table;
    return table;
}

const TStepTable& TConverterTables::ForThisThread(const TOptions& options) {
    // Found by the options as given, so that a call that hits makes no copy
    // of them (TableKey's): each table is kept with the options it served.
    struct TRecent {
        TOptions Options;
        std::shared_ptr<const TStepTable> Table;
    };
    thread_local TRecent recent[kRecent];
    for (std::size_t i = 0; i < kRecent && recent[i].Table; ++i) {
        if (recent[i].Options == options) {
            std::rotate(recent, recent + i, recent + i + 1);
            return *recent[0].Table;
        }
    }
    std::move_backward(recent, recent + kRecent - 1, recent + kRecent);
    recent[0] = TRecent{options, BaseTables().For(TableKey(options))};
    return *recent[0].Table;
}

// --- Convert's buffer ---------------------------------------------------------

namespace {

struct TThreadScratch {
    TOutBuffer Buffer;
    bool InUse = false;
};

TThreadScratch& ThreadScratch() {
    thread_local TThreadScratch scratch;
    return scratch;
}

}  // namespace

TScratchLease::TScratchLease() {
    TThreadScratch& scratch = ThreadScratch();
    if (scratch.InUse) {
        FOwn = std::make_unique<TOutBuffer>();
        FBuffer = FOwn.get();
    } else {
        scratch.InUse = true;
        FBuffer = &scratch.Buffer;
        FBuffer->Clear();
    }
}

TScratchLease::~TScratchLease() {
    if (FOwn) return;
    TThreadScratch& scratch = ThreadScratch();
    scratch.InUse = false;
    // A huge text's buffer is not kept for the thread's lifetime.
    constexpr std::size_t kKeepAtMost = std::size_t{1} << 20;
    if (scratch.Buffer.Capacity() > kKeepAtMost) scratch.Buffer = TOutBuffer();
}

}  // namespace hanzen
