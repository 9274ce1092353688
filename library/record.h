// Record conversion: one line of the source, column by column.
//
// The line is cut into fields at the separator (comma, or TAB when Separate is
// 0; no quoting), each field is converted with its column's settings, the
// fields are joined with the same separator and the record ends with CR LF.
// Field i (from 0) takes ColSettings[i + 1] when i < ColCount, every other
// field ColSettings[0]; each option receives the low 8 bits of the setting.
// A record stream may be given another record format (library/record_format.h:
// quoted fields, UTF-8 text, the line end it writes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/field_walk.h"
#include "hanzen/text_stream.h"
#include "library/field_changes.h"
#include "library/quote_state.h"
#include "library/record_format.h"
#include "library/settings.h"
#include "library/utf8_text.h"

namespace hanzen::library {

// Converts one whole line (without its line end) and returns the record,
// ending with CR LF.
std::string ConvertRecord(const std::string& line);

// Hears how a record stream cuts its record into fields (the CLI's preview
// shows each field before and after).
class TFieldListener {
public:
    // The next source bytes of the current field (no separator).
    virtual void FieldBytes(const char* data, std::size_t size) = 0;
    // The current field's converted bytes are all out; the separator or the
    // line end comes next.
    virtual void FieldEnd() = 0;

protected:
    ~TFieldListener() = default;
};

// The same conversion for a line that arrives in pieces, so that a line of any
// length converts in bounded memory: Begin, then Feed for each piece in order,
// then End. The bytes appended to out equal ConvertRecord of the whole line.
// The settings must not change between Begin and End.
class TRecordStream : private hanzen::TFieldTables {
public:
    explicit TRecordStream(const TRecordFormat& format = {});

    // listener (may be null) hears of every field from now on.
    void SetListener(TFieldListener* listener) { FListener = listener; }
    // From now on, counts the fields whose converted bytes differ from their
    // source bytes (quotes included); the records then take the
    // field-by-field path.
    void CountChangedFields() { FCounting = true; }
    std::uint64_t ChangedFields() const { return FChanges.Count(); }

    // Whether every record would come out as it went in, ended with the
    // format's line end: the plain format, no listener, and the tables of
    // every column give back every byte a field can hold (all but CR, and LF
    // when it ends records); such records change no field, so a change count
    // stays as it is. Checked once per settings change; false, too, when the
    // columns hold too many distinct settings to check.
    bool CopiesEverything();

    void Begin();
    // last: End follows, with no byte of the record between.
    void Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out, bool last = false);
    void End(hanzen::TOutBuffer& out);
    // Whether whole lines may go through FeedRecords: records ended at CR,
    // unquoted, no listener and no change count; in UTF-8, while the whole
    // record walk is on (UseWholeRecordWalk).
    bool TakesWholeLines() const;
    // Whole lines (TakesWholeLines): every CR in data ends a record, an LF
    // right after it with it, and data ends right after one of them; the
    // first record is the one begun (begun; never in UTF-8) or a new one.
    // Each record is written as Begin, Feed and End would, an empty line as
    // its line end alone; no record is in progress after.
    void FeedRecords(const char* data, std::size_t size, hanzen::TOutBuffer& out, bool begun);
    // Whether FeedQuotedRecords may take records: quoted fields in code page
    // 932, records ended at CR, no listener and no change count, the whole
    // record walk on.
    bool TakesQuotedRecords() const;
    // The records from data on (none in progress) whose fields are all simple
    // (unquoted without a quote, separator, CR or LF, or wholly quoted without
    // one inside), each ended by a CR (and an LF right after it) before end,
    // converted at once as FeedWholeRecord converts each and written; stops
    // at the first record that is not so (or whose conversion gained such a
    // byte), and returns where it stopped, with the count of records taken.
    const char* FeedQuotedRecords(const char* data, const char* end, hanzen::TOutBuffer& out, std::uint64_t& records);
    // The same, appending to a string.
    void Feed(const char* data, std::size_t size, std::string& out, bool last = false);
    void End(std::string& out);

    // After End: whether the record's last field was still inside its quotes
    // (the input ended in a quote that never closed).
    bool EndedInQuotes() const { return FEndedInQuotes; }

    // Whether the quoted and UTF-8 modes take a record that comes in one
    // piece through the fused walk when they can (the default), or every
    // record field by field; tests compare the two.
    static void UseWholeRecordWalk(bool on);

private:
    // How the current field is written in the quoted and UTF-8 modes.
    enum class TShape : std::uint8_t {
        Plain,             // as converted (no quoting)
        Quoted,            // inside its quotes: '"' doubled
        HeldUnquoted,      // unquoted so far; held until it ends or grows too long
        HeldTrailing,      // after its closing quote; held likewise
        QuotedFromStart,   // an unquoted field that is written quoted after all
        QuotedToEnd,       // bytes after a closing quote, moved inside the quotes
    };

    void StartField();
    void NextField(hanzen::TOutBuffer& out);
    // The compiled tables of field index; what the fused walk asks for.
    const hanzen::TStepTable& ForField(std::size_t index) override;
    std::size_t SameTablesAfter(std::size_t index) override;
    // The same when FFieldTables does not have the field's tables yet.
    const hanzen::TStepTable& ResolveField(std::size_t index);

    // A record of the quoted and UTF-8 modes that came whole: its runs of
    // simple fields through the fused walk, the other fields through the walk
    // below.
    void FeedWholeRecord(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    const char* SimpleQuotedFields(const char* data, const char* end);
    const char* SimpleUtf8Fields(const char* data, const char* end);
    bool WalkSimpleFields(const char* data, std::size_t size, bool lastInRecord, hanzen::TOutBuffer& out);
    void WalkUtf8Lines(hanzen::TOutBuffer& out);
    void FeedUtf8Lines(const char* p, const char* end, hanzen::TOutBuffer& out);
    // The fields whose tables copy every byte, which the UTF-8 and quoted
    // records pass as they came (record.cpp).
    bool CopiesSomeField();
    static constexpr std::uint8_t kFieldConverted = 1;
    static constexpr std::uint8_t kFieldCopied = 2;
    static constexpr std::uint8_t kFieldCopiedToEnd = 3;  // and every field after it
    static constexpr char kUtf8Mark = '\xFF';           // a copied field, in the code page 932 walked
    std::uint8_t FieldKind(std::size_t field) {
        if (field < kKeptFields && FFieldKinds[field] != 0) return FFieldKinds[field];
        return AskFieldKind(field);
    }
    std::uint8_t AskFieldKind(std::size_t field);
    struct TSplicedLines {
        const char* Taken;  // the lines taken end here
        bool Redo;          // nothing written: they go the other way
    };
    TSplicedLines SplicedUtf8Lines(const char* p, const char* end, hanzen::TOutBuffer& out);
    bool SpliceUtf8Lines(hanzen::TOutBuffer& out);
    bool Requote(bool lastInRecord, hanzen::TOutBuffer& out);
    const char* FieldEnd(const char* field, const char* end) const;
    void FeedFieldByField(const char* data, std::size_t size, hanzen::TOutBuffer& out);

    // The tables of the fields from a given one on, for a walk that starts
    // there.
    class TFieldsFrom : public hanzen::TFieldTables {
    public:
        explicit TFieldsFrom(TRecordStream& owner) : FOwner(owner) {}
        void Start(std::size_t first) {
            FFirst = first;
            const bool kept = first < FOwner.FKnownFields.size();
            FKnown = kept ? FOwner.FKnownFields.data() + first : nullptr;
            FKnownCount = kept ? FOwner.FKnownFields.size() - first : 0;
        }
        const hanzen::TStepTable& ForField(std::size_t index) override { return FOwner.ForField(FFirst + index); }
        std::size_t SameTablesAfter(std::size_t index) override { return FOwner.SameTablesAfter(FFirst + index); }

    private:
        TRecordStream& FOwner;
        std::size_t FFirst = 0;
    };

    // The walk of the quoted and UTF-8 modes.
    void FeedQuoted(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    void FeedUnquoted(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    void Content(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    void ContentEnd(hanzen::TOutBuffer& out);
    void ConvertCp932(const char* data, std::size_t size, bool final, hanzen::TOutBuffer& out);
    void Write(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    void EndField(hanzen::TOutBuffer& out);
    void FieldBytes(const char* data, std::size_t size) {
        if (FListener && size != 0) FListener->FieldBytes(data, size);
        if (FCounting) FChanges.Source(data, size);
    }
    // The output bytes since the last call (or since the start of this Feed
    // or End) go to the change count.
    void TakeOutput(const hanzen::TOutBuffer& out) {
        if (!FCounting) return;
        FChanges.Output(out.Data() + FOutMark, out.Size() - FOutMark);
        FOutMark = out.Size();
    }
    // The current field's converted bytes are all out.
    void FieldDone(hanzen::TOutBuffer& out) {
        TakeOutput(out);
        if (FCounting) FChanges.FieldEnd();
        if (FListener) FListener->FieldEnd();
    }
    bool GainedSpecialBytes() const;
    bool ColumnsCopyEverything();

    // One converter for every field, and the compiled tables of each
    // column's settings record, so that a field starts without a table lookup
    // and a file whose columns use many option sets never recompiles them
    // (the converter keeps only the few it used last). Records past the
    // first 256 (the settings table's usual size) go through the converter,
    // so memory stays bounded however many columns have settings.
    hanzen::THanZen FConverter;
    static constexpr std::size_t kKeptColumns = 256;
    struct TColumn {
        // The record the tables were compiled for: comparing it is cheaper
        // than making the options again for every field.
        TColSetting Setting;
        std::shared_ptr<const hanzen::TStepTable> Tables;
        // The settings epoch in which Setting was last checked: until the
        // settings change, the fields that take this column skip the check.
        std::uint64_t Checked = 0;
    };
    std::vector<TColumn> FColumns;  // grows to the records met, at most kKeptColumns
    std::shared_ptr<const hanzen::TStepTable> FOtherColumn;  // of a field past the kept columns
    hanzen::TTextStream FText;
    // The plain format without a listener cuts and converts in one pass.
    hanzen::TFieldWalk FFields;
    bool FFused = false;
    char FSeparator = '\t';
    std::size_t FFieldIndex = 0;
    // The settings generation seen at the last Begin, and a count of the
    // changes seen (from 1): the settings do not change within a record.
    std::uint64_t FSettingsGeneration = ~std::uint64_t{0};
    std::int32_t FColCount = 0;
    std::uint64_t FSettingsEpoch = 0;
    // The tables of the first kKeptFields field positions, and how many
    // fields after each have the same, found since the settings last
    // changed, so that a field switches tables with one load (TFieldTables).
    static constexpr std::size_t kKeptFields = 256;
    std::vector<TKnownField> FKnownFields;
    hanzen::TOutBuffer FScratch;  // for the string forms
    TFieldListener* FListener = nullptr;
    bool FCounting = false;
    TFieldChanges FChanges;
    std::size_t FOutMark = 0;  // of the out buffer: where the untold output starts

    TRecordFormat FFormat;
    bool FPlain = true;  // neither quoted nor UTF-8: fields go straight to the converter
    TQuotePlace FPlace = TQuotePlace::FieldStart;
    TShape FShape = TShape::Plain;
    bool FEndedInQuotes = false;
    hanzen::TOutBuffer FConverted;  // the converter's output of one piece
    hanzen::TOutBuffer FDecoded;    // the same as UTF-8
    hanzen::TOutBuffer FCp932;      // UTF-8 content as code page 932, for the converter
    // Of SplicedUtf8Lines and FeedQuotedRecords: the bytes of each copied
    // field (or copied rest of a record) as they came, in order; and how each
    // of the first kKeptFields fields goes, until the settings change
    // (FieldKind; 0: not known yet).
    struct TCopiedPiece {
        const char* Begin;
        const char* End;
    };
    std::vector<TCopiedPiece> FCopiedPieces;
    std::vector<std::uint8_t> FFieldKinds;
    std::uint64_t FFieldKindsEpoch = 0;  // the settings epoch FFieldKinds is of
    bool FFieldKindsSettled = false;     // every column up to ColCount known
    std::uint64_t FFieldKindsCompletions = 0;  // TStepTable::CompletedTables when last asked
    bool FSomeFieldCopied = false;       // CopiesSomeField's answer, once settled
    hanzen::TOutBuffer FHeld;       // a held field's output
    TUtf8Reader FUtf8;
    // The record at Begin may take FeedWholeRecord; it did, and its last
    // field went through the fused walk (End has no field to end).
    bool FWholeCandidate = false;
    bool FWalkedWhole = false;
    TFieldsFrom FSimpleTables;
    hanzen::TFieldWalk FSimpleFields;
    hanzen::TOutBuffer FUnquoted;          // simple fields without their quotes
    std::vector<std::uint8_t> FWasQuoted;  // of each of its fields
    std::size_t FFieldCount = 0;           // its fields
    // Of FeedQuotedRecords: each record's fields, and where it starts.
    std::vector<std::size_t> FRecordFields;
    std::vector<const char*> FRecordStarts;
    // CopiesEverything as of the settings generation and ColCount it was
    // checked for.
    std::uint64_t FCopyCheckGeneration = ~std::uint64_t{0};
    std::int32_t FCopyCheckColCount = 0;
    bool FColumnsCopy = false;

    // Separators, quotes, CRs and LFs in a held field's source and output.
    std::uint64_t FSpecialIn[4] = {};
    std::uint64_t FSpecialOut[4] = {};
};

// The separator byte the settings choose: comma, or TAB when Separate is 0.
char SeparatorByte();

// The ColSettings record that field position index (from 0) takes, and the
// converter options it gives.
std::size_t FieldRecord(std::size_t index);
hanzen::TOptions FieldOptions(std::size_t index);

}  // namespace hanzen::library
