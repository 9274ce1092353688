#include "library/record.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "library/byte_find.h"
#include "library/settings_keys.h"

namespace hanzen::library {

namespace {

// The owner given to every converter. It never frees them: each record stream
// destroys its own converter.
hanzen::TComponent& Application() {
    static hanzen::TComponent application(nullptr);
    return application;
}

// A held field's output beyond this is written at once, quoted: memory stays
// bounded however long a field is.
constexpr std::size_t kHeldLimit = std::size_t{1} << 16;
// The source bytes of the records FeedQuotedRecords takes in one call.
constexpr std::size_t kQuotedBatch = std::size_t{64} << 10;
// FWasQuoted of the copied rest of a record (else whether a field was quoted).
constexpr std::uint8_t kCopiedField = 2;

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';

std::atomic<bool> gWholeRecords{true};

// A record longer than this takes the field-by-field walk, whose memory does
// not grow with the record (the whole-record walk holds it two or three times).
constexpr std::size_t kWholeRecordLimit = std::size_t{1} << 16;

// Copies n bytes from src to w, where src + 16 <= srcEnd allows one fixed copy
// of 16 bytes for a short field (w has room for 16).
inline char* CopyField(char* w, const char* src, std::size_t n, const char* srcEnd) {
    if (n <= 16 && srcEnd - src >= 16) std::memcpy(w, src, 16);
    else std::memcpy(w, src, n);
    return w + n;
}

// Writes a converted field's n bytes at w as the quoted mode writes it back:
// in its quotes when quoted, the separator after it when separator; w has
// room for n + 3 bytes and 16 at least (CopyField). Returns the end.
inline char* WriteBackField(char* w, const char* src, std::size_t n, bool quoted, bool separator, char sep,
                            const char* srcEnd) {
    *w = kQuote;
    w = CopyField(w + quoted, src, n, srcEnd);
    *w = kQuote;
    w += quoted;
    *w = sep;
    return w + separator;
}

// A simple field at p, as the quoted mode's walks of whole records take
// them: unquoted up to the first separator, quote, CR or LF (find's bytes),
// or wholly quoted with none of them inside. Its content is [From, Stop);
// After is the byte after it (after the closing quote), end or the field's
// terminator, which the caller checks. False when a quoted field has no
// closing quote before such a byte.
struct TSimpleField {
    const char* From;
    const char* Stop;
    const char* After;
    bool Quoted;
};

bool SimpleFieldAt(const TByteFind& find, const char* data, const char* p, const char* end, TSimpleField& field) {
    field.Quoted = p < end && *p == kQuote;
    field.From = p + field.Quoted;
    field.Stop = find.Find(data, field.From, end);
    field.After = field.Stop;
    if (!field.Quoted) return true;
    if (field.Stop == end || *field.Stop != kQuote) return false;
    ++field.After;
    return true;
}

// Counts the separators, quotes, CRs and LFs among the bytes.
void CountSpecialBytes(const char* data, std::size_t size, char separator, std::uint64_t (&counts)[4]) {
    for (const char* end = data + size; data < end; ++data) {
        const char c = *data;
        counts[0] += c == separator;
        counts[1] += c == kQuote;
        counts[2] += c == kCR;
        counts[3] += c == kLF;
    }
}

// Appends the bytes with every '"' doubled.
void AppendEscaped(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const char* end = data + size;
    while (data < end) {
        const void* q = std::memchr(data, kQuote, static_cast<std::size_t>(end - data));
        const char* stop = q ? static_cast<const char*>(q) + 1 : end;
        out.Append(data, static_cast<std::size_t>(stop - data));
        if (q) out.Push(kQuote);
        data = stop;
    }
}

}  // namespace

char SeparatorByte() { return Separate != 0 ? ',' : '\t'; }

std::size_t FieldRecord(std::size_t index) {
    // Signed comparison: with ColCount 0 or negative every field takes Col 0.
    const bool own = ColCount > 0 && index < static_cast<std::size_t>(ColCount) && index + 1 < ColSettings.size();
    return own ? index + 1 : 0;
}

hanzen::TOptions FieldOptions(std::size_t index) { return OptionsOf(std::as_const(ColSettings)[FieldRecord(index)]); }

std::string ConvertRecord(const std::string& line) {
    TRecordStream stream;
    hanzen::TOutBuffer out;
    stream.Begin();
    stream.Feed(line.data(), line.size(), out, true);
    stream.End(out);
    return out.Str();
}

TRecordStream::TRecordStream(const TRecordFormat& format)
    : FConverter(&Application()),
      FText(FConverter),
      FFields(FConverter, *this),
      FKnownFields(kKeptFields),
      FFormat(format),
      FPlain(!format.Quoted && format.Encoding == TEncoding::Cp932),
      FSimpleTables(*this),
      FSimpleFields(FConverter, FSimpleTables) {
    FKnown = FKnownFields.data();
    FKnownCount = FKnownFields.size();
}

void TRecordStream::Begin() {
    FSeparator = SeparatorByte();
    FFieldIndex = 0;
    // ColCount is a plain variable, written without a count of changes; it
    // decides which record a field takes.
    const std::uint64_t generation = SettingsGeneration();
    if (generation != FSettingsGeneration || ColCount != FColCount) {
        FSettingsGeneration = generation;
        FColCount = ColCount;
        ++FSettingsEpoch;
        std::fill(FKnownFields.begin(), FKnownFields.end(), TKnownField{});
    }
    FEndedInQuotes = false;
    FFused = FPlain && FListener == nullptr && !FCounting;
    FWholeCandidate = !FPlain && FListener == nullptr && !FCounting && gWholeRecords.load(std::memory_order_relaxed);
    FWalkedWhole = false;
    if (FFused) {
        FFields.Begin(FSeparator);
        return;
    }
    StartField();
}

bool TRecordStream::CopiesEverything() {
    if (!FPlain || FListener != nullptr) return false;
    const std::uint64_t generation = SettingsGeneration();
    if (generation != FCopyCheckGeneration || ColCount != FCopyCheckColCount) {
        FCopyCheckGeneration = generation;
        FCopyCheckColCount = ColCount;
        FColumnsCopy = ColumnsCopyEverything();
    }
    return FColumnsCopy;
}

// Records 1..ColCount and 0 (those FieldRecord gives), each distinct setting
// compiled and checked once: a file's columns mostly share a few. Record 0
// last: it mostly copies every byte, so its check computes all of its table,
// where a column that converts fails at its first byte that changes (a file
// under a megabyte then computes only the rows its bytes need).
bool TRecordStream::ColumnsCopyEverything() {
    constexpr std::size_t kMostSettings = 8;  // each check completes a table
    const std::vector<TColSetting>& records = ColSettings;
    const std::size_t last = ColCount > 0 ? std::min(static_cast<std::size_t>(ColCount), records.size() - 1) : 0;
    std::vector<const TColSetting*> checked;
    for (std::size_t k = 1; k <= last + 1; ++k) {
        const TColSetting& setting = records[k % (last + 1)];
        const bool seen = std::any_of(checked.begin(), checked.end(), [&](const TColSetting* s) { return *s == setting; });
        if (seen) continue;
        if (checked.size() == kMostSettings) return false;
        checked.push_back(&setting);
        const std::shared_ptr<const hanzen::TStepTable> tables = FConverter.Compiled(OptionsOf(setting));
        if (tables->JoinsMarks() || !tables->CopiesEveryByte(FConverter, FFormat.LfEndsRecord)) return false;
    }
    return true;
}

void TRecordStream::StartField() {
    FPlace = TQuotePlace::FieldStart;
    FShape = TShape::Plain;
    FText.Start(ForField(FFieldIndex));
}

const hanzen::TStepTable& TRecordStream::ForField(std::size_t index) {
    if (index < kKeptFields && FKnownFields[index].Tables != nullptr) return *FKnownFields[index].Tables;
    return ResolveField(index);
}

// Every field from ColCount on takes record 0, so after the last of them
// every field has the same tables. Only fields whose tables are kept are
// compared (a field past them may replace the tables of the one before).
std::size_t TRecordStream::SameTablesAfter(std::size_t index) {
    if (index < kKeptFields && FKnownFields[index].SameAfter != kNotKnown) return FKnownFields[index].SameAfter;
    const std::size_t colCount = FColCount > 0 ? static_cast<std::size_t>(FColCount) : 0;
    std::size_t same = index >= colCount ? kEveryField : 0;
    for (std::size_t k = index; k < colCount && k + 1 < kKeptColumns - 1 && &ForField(k + 1) == &ForField(k); ++k) {
        if (k + 1 >= colCount) {
            same = kEveryField;
            break;
        }
        ++same;
    }
    if (index < kKeptFields) FKnownFields[index].SameAfter = same;
    return same;
}

const hanzen::TStepTable& TRecordStream::ResolveField(std::size_t index) {
    const std::size_t record = FieldRecord(index);
    if (record >= kKeptColumns) {
        FOtherColumn = FConverter.Compiled(OptionsOf(std::as_const(ColSettings)[record]));
        return *FOtherColumn;
    }
    if (record >= FColumns.size()) FColumns.resize(record + 1);
    TColumn& column = FColumns[record];
    if (column.Checked != FSettingsEpoch) {
        // The settings changed since this column was last checked: its kept
        // tables are checked against the settings of the moment.
        const TColSetting& setting = std::as_const(ColSettings)[record];
        column.Checked = FSettingsEpoch;
        if (!column.Tables || column.Setting != setting) {
            column.Setting = setting;
            column.Tables = FConverter.Compiled(OptionsOf(setting));
        }
    }
    if (index < kKeptFields) FKnownFields[index].Tables = column.Tables.get();
    return *column.Tables;
}

void TRecordStream::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out, bool last) {
    if (FFused) {
        FFields.Feed(data, size, out, last);
        return;
    }
    FOutMark = out.Size();
    if (!FPlain) {
        if (FWholeCandidate) {
            FWholeCandidate = false;
            if (last && size <= kWholeRecordLimit) {
                FeedWholeRecord(data, size, out);
                return;
            }
        }
        if (FFormat.Quoted) FeedQuoted(data, size, out);
        else FeedUnquoted(data, size, out);
        TakeOutput(out);
        return;
    }
    while (size > 0) {
        const void* hit = std::memchr(data, FSeparator, size);
        if (hit == nullptr) {
            FieldBytes(data, size);
            FText.Feed(data, size, out);
            TakeOutput(out);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        FieldBytes(data, n);
        FText.Feed(data, n, out);
        FText.Finish(out);
        FieldDone(out);
        NextField(out);
        data += n + 1;
        size -= n + 1;
    }
}

bool TRecordStream::TakesWholeLines() const {
    if (FFormat.Quoted || FFormat.LfEndsRecord || FListener != nullptr || FCounting) return false;
    return FPlain || gWholeRecords.load(std::memory_order_relaxed);
}

namespace {

const char* LineEndText(TLineEnd lineEnd) { return lineEnd == TLineEnd::CrLf ? "\r\n" : "\n"; }

// Where the lines of [from, end) that end before at end: right after the
// last CR before at (and an LF after it), or from when none does.
const char* LinesBefore(const char* from, const char* at, const char* end) {
    const char* p = at;
    while (p > from && p[-1] != kCR) --p;
    if (p > from && p < end && *p == kLF) ++p;
    return p;
}

}  // namespace

void TRecordStream::FeedRecords(const char* data, std::size_t size, hanzen::TOutBuffer& out, bool begun) {
    if (FPlain) {
        if (!begun) Begin();
        FFields.FeedRecords(data, size, out, LineEndText(FFormat.LineEnd));
        return;
    }
    if (CopiesSomeField()) {
        // The copied fields pass as they are; a record the splice does not
        // take goes the other way.
        const char* p = data;
        const char* const end = data + size;
        while (p < end) {
            const TSplicedLines spliced = SplicedUtf8Lines(p, end, out);
            if (spliced.Redo) FeedUtf8Lines(p, spliced.Taken, out);
            p = spliced.Taken;
            if (p == end) return;
            const char* next = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p))) + 1;
            if (next < end && *next == kLF) ++next;
            FeedUtf8Lines(p, next, out);
            p = next;
        }
        return;
    }
    FeedUtf8Lines(data, data + size, out);
}

// UTF-8 whole lines: those whose characters are all ones code page 932
// encodes convert as the plain format's would in their code page 932,
// written back as UTF-8; a line with any other goes as a record of its own.
void TRecordStream::FeedUtf8Lines(const char* p, const char* const end, hanzen::TOutBuffer& out) {
    while (p < end) {
        FCp932.Clear();
        const std::size_t taken = AppendUtf8AsCp932(p, static_cast<std::size_t>(end - p), FCp932);
        const char* linesEnd = end;
        if (taken < static_cast<std::size_t>(end - p)) {
            linesEnd = LinesBefore(p, p + taken, end);
            FCp932.Clear();
            AppendUtf8AsCp932(p, static_cast<std::size_t>(linesEnd - p), FCp932);
        }
        if (linesEnd > p) WalkUtf8Lines(out);
        if (linesEnd == end) return;
        const char* cr = static_cast<const char*>(std::memchr(linesEnd, kCR, static_cast<std::size_t>(end - linesEnd)));
        Begin();
        Feed(linesEnd, static_cast<std::size_t>(cr - linesEnd), out, true);
        End(out);
        p = cr + 1;
        if (p < end && *p == kLF) ++p;
    }
}

// A field whose tables copy every byte gives back the bytes it came with.
// In UTF-8, its characters the code page encodes come back as they went
// (the code page holds only characters that decode back to them) and every
// other byte is copied as it is; a simple quoted field is written back in
// the quotes it had. So the UTF-8 and quoted records pass such fields as
// they came, without decoding and encoding, or unquoting and requoting, them.
// Only tables already complete are asked (KnownToCopyEveryByte), so the
// first records, before the walk completes them, go the other way.
// The answers are kept until the settings change, and a column whose tables
// are not complete is asked again only after a walk has completed some (a
// batch of records may be a single line, where asking every column anew
// would cost more than it).
bool TRecordStream::CopiesSomeField() {
    Begin();
    if (FFieldKindsEpoch != FSettingsEpoch) {
        FFieldKindsEpoch = FSettingsEpoch;
        FFieldKinds.assign(kKeptFields, 0);
        FFieldKindsSettled = false;
        FFieldKindsCompletions = ~std::uint64_t{0};
    }
    // a column left unknown waits for its tables, which only a walk completes
    const std::uint64_t completions = hanzen::TStepTable::CompletedTables();
    if (!FFieldKindsSettled && completions != FFieldKindsCompletions) {
        FFieldKindsCompletions = completions;
        const std::size_t colCount = FColCount > 0 ? static_cast<std::size_t>(FColCount) : 0;
        FSomeFieldCopied = false;
        FFieldKindsSettled = true;
        for (std::size_t field = 0; field <= std::min(colCount, kKeptFields - 1); ++field) {
            FSomeFieldCopied = FieldKind(field) != kFieldConverted || FSomeFieldCopied;
            FFieldKindsSettled = FFieldKindsSettled && FFieldKinds[field] != 0;
        }
    }
    return FSomeFieldCopied;
}

// How field goes (converted, copied, or copied with every field after it),
// kept for each of the first kKeptFields once its tables are complete.
std::uint8_t TRecordStream::AskFieldKind(std::size_t field) {
    const hanzen::TStepTable& tables = ForField(field);
    // not complete yet: asked again once a walk completes them
    if (!tables.JoinsMarks() && !tables.Complete()) return kFieldConverted;
    std::uint8_t kind = kFieldConverted;
    if (!tables.JoinsMarks() && tables.KnownToCopyEveryByte()) {
        kind = SameTablesAfter(field) == kEveryField ? kFieldCopiedToEnd : kFieldCopied;
    }
    if (field < kKeptFields) FFieldKinds[field] = kind;
    return kind;
}

// The UTF-8 records of the lines from p on: their fields to convert decoded,
// each copied one left as a single 0xFF byte (no code page 932 character has
// it, and its tables copy it), walked in one call, and written back as UTF-8
// with each copied field's bytes in place of its 0xFF, so that a name or an
// address is neither decoded nor encoded. Up to end or to a record with a
// field to convert that holds a character the code page lacks: written, or
// (Redo) nothing written if the walk's output did not hold the copied
// fields' marks as it should.
TRecordStream::TSplicedLines TRecordStream::SplicedUtf8Lines(const char* p, const char* const end,
                                                             hanzen::TOutBuffer& out) {
    Begin();  // the settings as of now
    FCp932.Clear();
    FCopiedPieces.clear();
    const char sep = FSeparator;
    const char* taken = p;
    while (taken < end) {
        const char* const cr = static_cast<const char*>(std::memchr(taken, kCR, static_cast<std::size_t>(end - taken)));
        if (cr == nullptr) break;
        const std::size_t cp932Mark = FCp932.Size();
        const std::size_t piecesMark = FCopiedPieces.size();
        // the fields to convert not yet decoded start here, with the
        // separators between them (ASCII, decoded as they are)
        const char* run = taken;
        bool whole = true;
        auto decodeRun = [&](const char* to) {
            const auto n = static_cast<std::size_t>(to - run);
            whole = AppendUtf8AsCp932(run, n, FCp932) == n;
            return whole;
        };
        const char* start = taken;  // of the field
        for (std::size_t field = 0;; ++field) {
            const std::uint8_t kind = FieldKind(field);
            const char* stop = cr;
            if (kind != kFieldCopiedToEnd) {
                const void* hit = std::memchr(start, sep, static_cast<std::size_t>(cr - start));
                if (hit != nullptr) stop = static_cast<const char*>(hit);
            }
            if (kind != kFieldConverted) {
                if (!decodeRun(start)) break;
                FCopiedPieces.push_back({start, stop});
                FCp932.Push(kUtf8Mark);
                run = stop;  // the separator after it starts the next run
            }
            if (stop == cr) {
                decodeRun(cr);
                break;
            }
            start = stop + 1;
        }
        if (!whole) {
            FCp932.CommitTo(FCp932.Data() + cp932Mark);
            FCopiedPieces.resize(piecesMark);
            break;
        }
        // the line end as it came: the walk takes an LF after the CR with
        // it, and one more is the next record's
        FCp932.Push(kCR);
        taken = cr + 1;
        if (taken < end && *taken == kLF) {
            FCp932.Push(kLF);
            ++taken;
        }
    }
    if (taken == p) return {p, false};
    FFields.Begin(FSeparator);
    FConverted.Clear();
    FFields.FeedRecords(FCp932.Data(), FCp932.Size(), FConverted, LineEndText(FFormat.LineEnd));
    const std::size_t mark = out.Size();
    if (!SpliceUtf8Lines(out)) {
        out.CommitTo(out.Data() + mark);
        return {taken, true};
    }
    return {taken, false};
}

// FConverted back as UTF-8, each copied field's bytes in place of its mark;
// false when the marks are not one for each of them.
bool TRecordStream::SpliceUtf8Lines(hanzen::TOutBuffer& out) {
    const char* o = FConverted.Data();
    const char* const oEnd = o + FConverted.Size();
    for (const TCopiedPiece& piece : FCopiedPieces) {
        const void* mark = std::memchr(o, kUtf8Mark, static_cast<std::size_t>(oEnd - o));
        if (mark == nullptr) return false;
        AppendCp932AsUtf8(o, static_cast<std::size_t>(static_cast<const char*>(mark) - o), out);
        out.Append(piece.Begin, static_cast<std::size_t>(piece.End - piece.Begin));
        o = static_cast<const char*>(mark) + 1;
    }
    if (std::memchr(o, kUtf8Mark, static_cast<std::size_t>(oEnd - o)) != nullptr) return false;
    AppendCp932AsUtf8(o, static_cast<std::size_t>(oEnd - o), out);
    return true;
}

bool TRecordStream::TakesQuotedRecords() const {
    return FFormat.Quoted && FFormat.Encoding == TEncoding::Cp932 && !FFormat.LfEndsRecord &&
           FListener == nullptr && !FCounting && gWholeRecords.load(std::memory_order_relaxed);
}

const char* TRecordStream::FeedQuotedRecords(const char* data, const char* end, hanzen::TOutBuffer& out,
                                             std::uint64_t& records) {
    records = 0;
    const bool copies = CopiesSomeField();  // (Begin: the settings and the separator as of now)
    FCopiedPieces.clear();
    // The records' content without the quotes, each field's ended by the
    // separator or (the record's last) a CR, to FUnquoted: those that end
    // within kQuotedBatch bytes, so that the buffers of a call stay small
    // however large the piece (a longer record goes by the splitter).
    const TByteFind find(FSeparator, kQuote, kCR, kLF);
    const char* const source = end;
    end = data + std::min(static_cast<std::size_t>(end - data), kQuotedBatch);
    const std::size_t size = static_cast<std::size_t>(end - data);
    if (FWasQuoted.size() < size + 1) FWasQuoted.resize(size + 1);
    std::uint8_t* wasQuoted = FWasQuoted.data();
    std::size_t fields = 0;
    FRecordFields.clear();
    FRecordStarts.clear();
    FUnquoted.Clear();
    char* const base = FUnquoted.Reserve(size + 16);
    char* w = base;
    const char* p = data;
    while (p < end && *p != kCR) {  // an empty line goes by the splitter
        const char* const start = p;
        char* const recordAt = w;
        const std::size_t recordFirst = fields;
        // the start of the rest of the record, when its fields copy every
        // byte: walked as one empty field, written back as it came
        const char* copiedRest = nullptr;
        bool ended = false;
        for (;;) {
            TSimpleField field;
            if (!SimpleFieldAt(find, data, p, end, field)) break;
            const char* const after = field.After;  // the field's terminator
            if (after == end || (*after != FSeparator && *after != kCR)) break;
            const auto n = static_cast<std::size_t>(field.Stop - field.From);
            if (!field.Quoted && n > kHeldLimit) break;
            if (copiedRest == nullptr) {
                if (copies && FieldKind(fields - recordFirst) == kFieldCopiedToEnd) {
                    copiedRest = p;
                    wasQuoted[fields++] = kCopiedField;
                } else {
                    w = CopyField(w, field.From, n, source);
                    wasQuoted[fields++] = field.Quoted;
                    *w++ = *after;
                }
            }
            p = after + 1;
            if (*after == kCR) {
                if (copiedRest != nullptr) {
                    FCopiedPieces.push_back({copiedRest, after});
                    *w++ = kCR;
                }
                if (p < source && *p == kLF) ++p;
                ended = true;
                break;
            }
            if (p == end) break;
        }
        if (!ended) {
            w = recordAt;
            fields = recordFirst;
            p = start;
            break;
        }
        FRecordStarts.push_back(start);
        FRecordFields.push_back(fields - recordFirst);
    }
    FUnquoted.CommitTo(w);
    if (FRecordFields.empty()) return data;

    FFields.Begin(FSeparator);
    FConverted.Clear();
    FFields.FeedRecords(FUnquoted.Data(), FUnquoted.Size(), FConverted, "\r");

    // Each record written back with its quotes, as Requote writes one.
    const char* c = FConverted.Data();
    const char* const cEnd = c + FConverted.Size();
    std::size_t field = 0;
    const TCopiedPiece* copied = FCopiedPieces.data();
    for (std::size_t r = 0; r < FRecordFields.size(); ++r) {
        const std::size_t mark = out.Size();
        bool written = true;
        for (std::size_t k = 0; k < FRecordFields[r]; ++k, ++field) {
            const char* stop = find.Find(FConverted.Data(), c, cEnd);
            const bool last = k + 1 == FRecordFields[r];
            const char expected = last ? kCR : FSeparator;
            const std::size_t n = static_cast<std::size_t>(stop - c);
            const bool quoted = wasQuoted[field] != 0;
            const bool copiedRest = wasQuoted[field] == kCopiedField;  // the record's last, walked empty
            if (stop == cEnd || *stop != expected || (!quoted && n > kHeldLimit) || (copiedRest && n != 0)) {
                written = false;
                break;
            }
            if (copiedRest) {
                const auto size = static_cast<std::size_t>(copied->End - copied->Begin);
                out.CommitTo(CopyField(out.Reserve(size + 16), copied->Begin, size, source));
                ++copied;
            } else {
                out.CommitTo(WriteBackField(out.Reserve(n + 20), c, n, quoted, !last, FSeparator, cEnd));
            }
            c = stop + 1;
        }
        if (!written) {
            // The conversion gained a byte that needs the record written
            // field by field: the splitter takes it from its start.
            out.CommitTo(out.Data() + mark);
            return FRecordStarts[r];
        }
        AppendLineEnd(FFormat.LineEnd, out);
        ++records;
    }
    return p;
}

// FCp932's whole lines through the fused walk, written out as UTF-8.
void TRecordStream::WalkUtf8Lines(hanzen::TOutBuffer& out) {
    Begin();  // the settings as of now
    FFields.Begin(FSeparator);
    FConverted.Clear();
    FFields.FeedRecords(FCp932.Data(), FCp932.Size(), FConverted, LineEndText(FFormat.LineEnd));
    AppendCp932AsUtf8(FConverted.Data(), FConverted.Size(), out);
}

// The separator after a field, and the next field's start.
void TRecordStream::NextField(hanzen::TOutBuffer& out) {
    out.Push(FSeparator);
    FOutMark = out.Size();
    ++FFieldIndex;
    StartField();
}

void TRecordStream::End(hanzen::TOutBuffer& out) {
    if (FFused) {
        FFields.Finish(out);
    } else if (FPlain) {
        FOutMark = out.Size();
        FText.Finish(out);
        FieldDone(out);
    } else if (FWalkedWhole) {
        FWalkedWhole = false;
    } else {
        FOutMark = out.Size();
        FEndedInQuotes = FPlace == TQuotePlace::Quoted;
        EndField(out);
        // A line end after a quote that never closed would read as part of
        // the field: the record is written as it came.
        if (FEndedInQuotes) return;
    }
    AppendLineEnd(FFormat.LineEnd, out);
}

void TRecordStream::UseWholeRecordWalk(bool on) { gWholeRecords.store(on, std::memory_order_relaxed); }

// The common fields of these modes convert as the fields of a record of the
// plain format would: their content, unquoted and in code page 932, joined by
// the separator, through the fused walk, and each converted field written
// back in its quotes or as UTF-8. That holds for a run of fields while no
// field's content holds a quote, the separator, CR or LF, before or after the
// conversion (they would move the field's ends or need quoting), no field has
// bytes after its closing quote, and every UTF-8 character is one code page
// 932 encodes (the others end the look-ahead). Every other field, and a run
// whose conversion gained such a byte, goes field by field.
void TRecordStream::FeedWholeRecord(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const char* p = data;
    const char* end = data + size;
    for (;;) {
        // the simple fields from p on, up to stop: the record's end, or the
        // start of a field that is not simple
        const char* stop = FFormat.Quoted ? SimpleQuotedFields(p, end) : SimpleUtf8Fields(p, end);
        const bool toEnd = stop == end;
        if (stop > p || toEnd) {
            const std::size_t first = FFieldIndex;
            if (WalkSimpleFields(p, static_cast<std::size_t>(stop - p), toEnd, out)) {
                if (toEnd) {
                    FWalkedWhole = true;
                    return;
                }
                FFieldIndex = first + FSimpleFields.Field() + 1;
                StartField();
            } else {
                FeedFieldByField(p, static_cast<std::size_t>(stop - p), out);
                if (toEnd) return;
            }
        }
        // the field at stop, and the separator after it, field by field
        p = FieldEnd(stop, end);
        FeedFieldByField(stop, static_cast<std::size_t>(p - stop), out);
        if (p == end) return;  // End ends the field
    }
}

// The fields from data on that are unquoted without a quote, separator, CR or
// LF, or wholly quoted without one inside and followed by the separator or
// the record's end: where they end (after a separator, or end). Their content
// without the quotes goes to FUnquoted, joined by the separator, and whether
// each was quoted to FWasQuoted (FFieldCount of them). Only the quotes,
// separators, CRs and LFs are looked at.
const char* TRecordStream::SimpleQuotedFields(const char* data, const char* end) {
    const TByteFind find(FSeparator, kQuote, kCR, kLF);
    const std::size_t size = static_cast<std::size_t>(end - data);
    if (FWasQuoted.size() < size + 1) FWasQuoted.resize(size + 1);  // at most a field a byte, and one
    std::uint8_t* wasQuoted = FWasQuoted.data();
    std::size_t fields = 0;
    FUnquoted.Clear();
    char* w = FUnquoted.Reserve(size + 16);
    const char* p = data;
    for (;;) {
        // then the separator, or the record's end
        TSimpleField field;
        if (!SimpleFieldAt(find, data, p, end, field) || (field.After != end && *field.After != FSeparator)) break;
        w = CopyField(w, field.From, static_cast<std::size_t>(field.Stop - field.From), end);
        wasQuoted[fields++] = field.Quoted;
        *w++ = FSeparator;
        p = field.After;
        if (p == end) break;
        ++p;
    }
    FFieldCount = fields;
    FUnquoted.CommitTo(fields != 0 ? w - 1 : w);  // no separator after the last field
    return p;
}

// The fields from data on whose UTF-8 is all characters code page 932 encodes:
// where they end (after a separator, or end). Their code page 932 goes to FCp932.
const char* TRecordStream::SimpleUtf8Fields(const char* data, const char* end) {
    const std::size_t size = static_cast<std::size_t>(end - data);
    FCp932.Clear();
    const std::size_t taken = AppendUtf8AsCp932(data, size, FCp932);
    if (taken == size) return end;
    // back to the end of the last field before the first byte it could not take
    const char* stop = data + taken;
    while (stop > data && stop[-1] != FSeparator) --stop;
    const char* kept = FCp932.Data() + FCp932.Size();
    while (kept > FCp932.Data() && kept[-1] != FSeparator) --kept;
    FCp932.CommitTo(kept);
    return stop;
}

// The simple fields [data, data + size) found by SimpleQuotedFields or
// SimpleUtf8Fields through the fused walk, from field FFieldIndex on, and
// written out (with the separator after them unless lastInRecord); false,
// with nothing written, when the conversion gained a byte that needs them
// written field by field.
bool TRecordStream::WalkSimpleFields(const char* data, std::size_t size, bool lastInRecord, hanzen::TOutBuffer& out) {
    if (FFormat.Quoted) {
        data = FUnquoted.Data();
        size = FUnquoted.Size();
    }
    if (FFormat.Encoding == TEncoding::Utf8) {
        if (FFormat.Quoted) {
            FCp932.Clear();
            if (AppendUtf8AsCp932(data, size, FCp932) != size) return false;
        }
        data = FCp932.Data();
        size = FCp932.Size();
    }
    // Without a separator after them, the fields are the text up to the one
    // before stop: the walk takes them as the fields from FFieldIndex on.
    if (!lastInRecord && !FFormat.Quoted) --size;
    FConverted.Clear();
    FConverted.Reserve(size + 16);  // allocated even when the walk writes nothing
    FSimpleTables.Start(FFieldIndex);
    FSimpleFields.Begin(FSeparator);
    FSimpleFields.Feed(data, size, FConverted, true);
    FSimpleFields.Finish(FConverted);
    if (FFormat.Quoted) return Requote(lastInRecord, out);
    AppendCp932AsUtf8(FConverted.Data(), FConverted.Size(), out);
    if (!lastInRecord) out.Push(FSeparator);
    return true;
}

// The converted fields (FConverted) written out, each in its quotes when it
// was quoted, in UTF-8 when that is the text, the separator after the last
// unless lastInRecord; false, with nothing written, when a field gained a
// quote, the separator, CR or LF, or an unquoted field grew too long to hold
// (Write quotes it then).
bool TRecordStream::Requote(bool lastInRecord, hanzen::TOutBuffer& out) {
    const TByteFind find(FSeparator, kQuote, kCR, kLF);
    const char* p = FConverted.Data();
    const char* end = p + FConverted.Size();
    const std::size_t mark = out.Size();
    const bool utf8 = FFormat.Encoding == TEncoding::Utf8;
    if (!utf8) out.Reserve(FConverted.Size() + 2 * FFieldCount + 16);
    for (std::size_t field = 0;; ++field) {
        const char* stop = find.Find(FConverted.Data(), p, end);
        if ((stop != end && *stop != FSeparator) || field == FFieldCount) {
            out.CommitTo(out.Data() + mark);
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(stop - p);
        const bool quoted = FWasQuoted[field] != 0;
        const bool separator = stop != end || !lastInRecord;
        if (utf8) {
            if (quoted) out.Push(kQuote);
            const std::size_t start = out.Size();
            AppendCp932AsUtf8(p, n, out);
            if (!quoted && out.Size() - start > kHeldLimit) {
                out.CommitTo(out.Data() + mark);
                return false;
            }
            if (quoted) out.Push(kQuote);
            if (separator) out.Push(FSeparator);
        } else {
            if (!quoted && n > kHeldLimit) {
                out.CommitTo(out.Data() + mark);
                return false;
            }
            // room reserved above for the whole record
            out.CommitTo(WriteBackField(out.Reserve(0), p, n, quoted, separator, FSeparator, end));
        }
        if (stop == end) {
            if (field + 1 == FFieldCount) return true;
            out.CommitTo(out.Data() + mark);
            return false;
        }
        p = stop + 1;
    }
}

// Where the field at field ends: after the separator that ends it, or end.
const char* TRecordStream::FieldEnd(const char* field, const char* end) const {
    if (!FFormat.Quoted) {
        const void* hit = std::memchr(field, FSeparator, static_cast<std::size_t>(end - field));
        return hit ? static_cast<const char*>(hit) + 1 : end;
    }
    TQuotePlace place = TQuotePlace::FieldStart;
    for (const char* p = field; p < end; ++p) {
        place = NextPlace(place, *p, FSeparator);
        if (place == TQuotePlace::FieldStart) return p + 1;
    }
    return end;
}

// Bytes of the record from the start of field FFieldIndex on, field by field.
void TRecordStream::FeedFieldByField(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    if (FFormat.Quoted) FeedQuoted(data, size, out);
    else FeedUnquoted(data, size, out);
}

// Fields cut at every separator, their content through Content (UTF-8 text).
void TRecordStream::FeedUnquoted(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    while (size > 0) {
        const void* hit = std::memchr(data, FSeparator, size);
        const std::size_t n = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : size;
        FieldBytes(data, n);
        Content(data, n, out);
        if (hit == nullptr) return;
        EndField(out);
        NextField(out);
        data += n + 1;
        size -= n + 1;
    }
}

// Fields read by the quote rules (library/quote_state.h); the record holds
// no line end outside quotes.
void TRecordStream::FeedQuoted(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const char* p = data;
    const char* end = data + size;
    const char* raw = p;  // the current field's source bytes not yet told
    while (p < end) {
        switch (FPlace) {
        case TQuotePlace::FieldStart:
            if (*p == kQuote) {
                out.Push(kQuote);
                FShape = TShape::Quoted;
                FPlace = TQuotePlace::Quoted;
                ++p;
                continue;
            }
            if (*p != FSeparator) {
                FShape = TShape::HeldUnquoted;
                FPlace = TQuotePlace::Unquoted;
            }
            break;
        case TQuotePlace::Quoted: {
            const void* q = std::memchr(p, kQuote, static_cast<std::size_t>(end - p));
            const char* stop = q ? static_cast<const char*>(q) : end;
            Content(p, static_cast<std::size_t>(stop - p), out);
            p = stop;
            if (q) {
                FPlace = TQuotePlace::AfterQuote;
                ++p;
            }
            continue;
        }
        case TQuotePlace::AfterQuote:
            if (*p == kQuote) {  // "" inside the quotes
                Content(p, 1, out);
                FPlace = TQuotePlace::Quoted;
                ++p;
                continue;
            }
            if (*p != FSeparator) {
                // Bytes after the closing quote: converted on their own, the
                // closing quote written once they are known.
                ContentEnd(out);
                FShape = TShape::HeldTrailing;
                FPlace = TQuotePlace::Closed;
            }
            break;
        case TQuotePlace::Unquoted:
        case TQuotePlace::Closed:
            break;
        }
        // Outside quotes: content up to the separator.
        const void* hit = std::memchr(p, FSeparator, static_cast<std::size_t>(end - p));
        const char* stop = hit ? static_cast<const char*>(hit) : end;
        Content(p, static_cast<std::size_t>(stop - p), out);
        p = stop;
        if (hit == nullptr) break;
        FieldBytes(raw, static_cast<std::size_t>(p - raw));
        EndField(out);
        NextField(out);
        raw = ++p;
    }
    FieldBytes(raw, static_cast<std::size_t>(end - raw));
}

// The next content bytes of the current field.
void TRecordStream::Content(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    if (size == 0) return;
    if (FShape == TShape::HeldUnquoted || FShape == TShape::HeldTrailing)
        CountSpecialBytes(data, size, FSeparator, FSpecialIn);
    if (FFormat.Encoding == TEncoding::Cp932) {
        ConvertCp932(data, size, false, out);
        return;
    }
    FCp932.Clear();
    FUtf8.Feed(data, size, FCp932, [&](const char* foreign, std::size_t n) {
        // Copied as it is; the text before it converts as ended.
        ConvertCp932(FCp932.Data(), FCp932.Size(), true, out);
        FCp932.Clear();
        Write(foreign, n, out);
    });
    ConvertCp932(FCp932.Data(), FCp932.Size(), false, out);
}

// The end of the content of the current field, or of its part in quotes.
void TRecordStream::ContentEnd(hanzen::TOutBuffer& out) {
    if (FFormat.Encoding == TEncoding::Utf8) {
        FUtf8.Finish([&](const char* foreign, std::size_t n) {
            ConvertCp932(nullptr, 0, true, out);
            Write(foreign, n, out);
        });
    }
    ConvertCp932(nullptr, 0, true, out);
}

// Code page 932 content through the converter, its output on to Write.
void TRecordStream::ConvertCp932(const char* data, std::size_t size, bool final, hanzen::TOutBuffer& out) {
    FConverted.Clear();
    if (size != 0) FText.Feed(data, size, FConverted);
    if (final) FText.Finish(FConverted);
    if (FConverted.Empty()) return;
    if (FFormat.Encoding == TEncoding::Cp932) {
        Write(FConverted.Data(), FConverted.Size(), out);
        return;
    }
    if (FShape == TShape::Plain) {  // straight to the output, no copy between
        AppendCp932AsUtf8(FConverted.Data(), FConverted.Size(), out);
        return;
    }
    FDecoded.Clear();
    AppendCp932AsUtf8(FConverted.Data(), FConverted.Size(), FDecoded);
    Write(FDecoded.Data(), FDecoded.Size(), out);
}

// Output bytes of the current field, written by its shape.
void TRecordStream::Write(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    switch (FShape) {
    case TShape::Plain:
        out.Append(data, size);
        return;
    case TShape::Quoted:
    case TShape::QuotedFromStart:
    case TShape::QuotedToEnd:
        AppendEscaped(data, size, out);
        return;
    case TShape::HeldUnquoted:
    case TShape::HeldTrailing:
        break;
    }
    CountSpecialBytes(data, size, FSeparator, FSpecialOut);
    FHeld.Append(data, size);
    if (FHeld.Size() <= kHeldLimit) return;
    // Too long to hold: written quoted, which reads back the same whatever
    // the rest of the field holds.
    if (FShape == TShape::HeldUnquoted) {
        out.Push(kQuote);
        FShape = TShape::QuotedFromStart;
    } else {
        FShape = TShape::QuotedToEnd;
    }
    AppendEscaped(FHeld.Data(), FHeld.Size(), out);
    FHeld.Clear();
}

bool TRecordStream::GainedSpecialBytes() const {
    for (int k = 0; k < 4; ++k)
        if (FSpecialOut[k] > FSpecialIn[k]) return true;
    return false;
}

// Ends the current field: its content, then its closing form.
void TRecordStream::EndField(hanzen::TOutBuffer& out) {
    ContentEnd(out);
    switch (FShape) {
    case TShape::Plain:
        break;
    case TShape::Quoted:
        if (FPlace == TQuotePlace::AfterQuote) out.Push(kQuote);  // else never closed: none added
        break;
    case TShape::QuotedFromStart:
    case TShape::QuotedToEnd:
        out.Push(kQuote);
        break;
    case TShape::HeldUnquoted:
        // A field the conversion gave a separator, quote, CR or LF would
        // read as other fields: it is quoted.
        if (GainedSpecialBytes()) {
            out.Push(kQuote);
            AppendEscaped(FHeld.Data(), FHeld.Size(), out);
            out.Push(kQuote);
        } else {
            out.Append(FHeld.Data(), FHeld.Size());
        }
        break;
    case TShape::HeldTrailing:
        // "ab"cd keeps its shape unless cd gained such a byte; then it
        // moves inside the quotes: "abcd".
        if (GainedSpecialBytes()) {
            AppendEscaped(FHeld.Data(), FHeld.Size(), out);
            out.Push(kQuote);
        } else {
            out.Push(kQuote);
            out.Append(FHeld.Data(), FHeld.Size());
        }
        break;
    }
    FHeld.Clear();
    for (int k = 0; k < 4; ++k) FSpecialIn[k] = FSpecialOut[k] = 0;
    FieldDone(out);
}

void TRecordStream::Feed(const char* data, std::size_t size, std::string& out, bool last) {
    hanzen::AppendThrough(FScratch, out, [&](hanzen::TOutBuffer& scratch) { Feed(data, size, scratch, last); });
}

void TRecordStream::End(std::string& out) {
    hanzen::AppendThrough(FScratch, out, [&](hanzen::TOutBuffer& scratch) { End(scratch); });
}

}  // namespace hanzen::library
