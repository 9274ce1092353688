/*
 * Shows what a conversion would change by running it in memory. ReadLines cuts the source into
 * lines and hands each to a callback in PreviewFile, which feeds it through one record stream
 * while a TFieldsSeen collects the fields on both sides. Fields that differ are counted per
 * column, and ShowSide prints the first such records. The separator comes from the library-wide
 * settings, so these must be installed before PreviewFile is called.
 */
#include "cli/preview.h"

#include <memory>

#include "cli/cp932_text.h"
#include "library/errors.h"
#include "library/line_converter.h"
#include "library/line_splitter.h"
#include "library/record.h"
#include "library/settings.h"
#include "library/source_reader.h"

namespace hanzen::cli {

namespace {

// 1 MiB for each read, taken from the heap because it is large for a stack.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr char kLF = '\x0A';

// Closes the handle when the scope is left, also when reading or converting throws. It keeps a
// reference to the file system, which must outlive it.
class TFileCloser {
public:
    TFileCloser(hanzen::library::platform::TFileSystem& files, hanzen::library::platform::TFileHandle file)
        : FFiles(files), FFile(file) {}
    ~TFileCloser() { FFiles.Close(FFile); }

private:
    hanzen::library::platform::TFileSystem& FFiles;
    hanzen::library::platform::TFileHandle FFile;
};

// Calls lineDone(line) for every line of the source, by the driver's rules
// in format; returns the line of a quote that never closed (0: none).
template <class TLineDone>
std::uint64_t ReadLines(hanzen::library::platform::TFileSystem& files, const std::string& path,
                        const hanzen::library::TRecordFormat& format, TLineDone lineDone) {
    // Gathers the splitter's pieces into whole lines. A line that runs across two reads arrives in
    // more than one piece, so Piece appends and LineEnd hands the line on.
    struct TSink {
        TLineDone& Done;
        std::string Line;
        void Piece(const char* data, std::size_t size, bool) { Line.append(data, size); }
        void ByteOrderMark() {}  // no field's
        void LineEnd(bool, const char*) {
            Done(Line);
            // The callback gets a reference to this string, so it must be done with the line, or
            // have copied it, by the time it returns.
            Line.clear();
        }
    } sink{lineDone, {}};
    hanzen::library::TLineSplitter<TSink> lines(sink, hanzen::library::LineRulesOf(format));

    hanzen::library::platform::TFileHandle file = hanzen::library::platform::kNoFile;
    // A non-zero result is the error code. The throw comes before the closer exists, so a handle
    // that was never opened is not closed.
    if (int rc = files.OpenRead(path, file)) throw hanzen::library::EInOutError(rc, path);
    TFileCloser closer(files, file);
    hanzen::library::TSourceReader source(files, file, path);
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    while (const std::size_t got = source.Read(buffer.get(), kReadSize)) lines.Feed(buffer.get(), got);
    // Asked before Finish, so the answer is the state in which the input itself ended.
    const std::uint64_t unclosedQuoteLine = lines.OpenQuoteLine();
    lines.Finish();
    return unclosedQuoteLine;
}

// A record's fields before and after conversion, as the record stream cuts
// and converts them: each field's converted bytes run from just after the
// previous field's separator to its own FieldEnd.
class TFieldsSeen final : public hanzen::library::TFieldListener {
public:
    // Keeps a reference to the buffer and counts offsets from 0, so each record needs a fresh
    // listener and an empty buffer that outlives it.
    explicit TFieldsSeen(const hanzen::TOutBuffer& out) : FOut(out) {}

    void FieldBytes(const char* data, std::size_t size) override { FCurrent.append(data, size); }
    void FieldEnd() override {
        Before.push_back(std::move(FCurrent));
        // A moved-from string has no specified content, so it is emptied before the next field is
        // appended.
        FCurrent.clear();
        // With output AB,C the first call comes at size 2, takes bytes 0 to 2 and sets FStart to
        // 3; the second comes at size 4 and takes the one byte from 3, the C. This holds only
        // while FieldEnd is called before the separator is written.
        After.emplace_back(FOut.Data() + FStart, FOut.Size() - FStart);
        FStart = FOut.Size() + 1;  // after the one-byte separator
    }

    std::vector<std::string> Before, After;

private:
    const hanzen::TOutBuffer& FOut;
    std::string FCurrent;
    std::size_t FStart = 0;
};

// One side of a changed record, and the carets under its changed fields.
void ShowSide(std::ostream& out, char sign, const std::vector<std::string>& fields, const std::vector<bool>& changed,
              char separator, bool utf8) {
    auto display = [utf8](const std::string& text) { return utf8 ? ForDisplayUtf8(text) : ForDisplay(text); };
    // The separator goes through the same display conversion as the fields, and its display width,
    // not its byte count, moves the marks along.
    const TDisplayText sep = display(std::string(1, separator));
    std::string text, marks;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            text += sep.Utf8;
            marks.append(sep.Width, ' ');
        }
        const TDisplayText field = display(fields[i]);
        text += field.Utf8;
        // An empty field that changed still gets one caret, or nothing would point at it. For
        // fields ab and c with a one-column separator and only the second changed, the marks are
        // three blanks and a caret.
        if (changed[i])
            marks.append(field.Width == 0 ? 1 : field.Width, '^');
        else
            marks.append(field.Width, ' ');
    }
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();
    // The sign with its blanks takes four columns, and the marks are indented by the same four.
    out << "  " << sign << ' ' << text << "\n    " << marks << "\n";
}

}  // namespace

// Goes through the whole file even after limit records are shown, because the totals cover all
// lines.
TPreviewCounts PreviewFile(hanzen::library::platform::TFileSystem& files, const std::string& path, const std::string& name,
                           std::size_t limit, const hanzen::library::TRecordFormat& format, std::ostream& out) {
    const char separator = hanzen::library::SeparatorByte();
    const bool utf8 = format.Encoding == hanzen::library::TEncoding::Utf8;
    // An LF is a byte of its field only when no rule makes it more.
    const bool noteLF = !format.LfEndsRecord && !format.Quoted;
    hanzen::library::TRecordStream stream(format);
    TPreviewCounts counts;
    counts.UnclosedQuoteLine = ReadLines(files, path, format, [&](const std::string& line) {
        ++counts.Lines;
        // Looked at before the header and empty-line exits, so an LF in a header row is noted too.
        // Only the first such line is kept.
        if (noteLF && counts.FirstLineWithLF == 0 && line.find(kLF) != std::string::npos)
            counts.FirstLineWithLF = counts.Lines;
        if (counts.Lines == 1 && format.Header) return;  // copied as it is
        if (line.empty()) return;  // written as a line end alone
        hanzen::TOutBuffer converted;
        TFieldsSeen seen(converted);
        // The listener is a local of this call while the stream lives on across lines, so it has
        // to be set anew before each record begins.
        stream.SetListener(&seen);
        stream.Begin();
        stream.Feed(line.data(), line.size(), converted);
        // End must come before the fields are read, as the last field has no separator after it to
        // close it.
        stream.End(converted);
        const std::vector<std::string>& before = seen.Before;
        const std::vector<std::string>& after = seen.After;
        std::vector<bool> changed(before.size());
        std::string columns;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // FieldEnd adds one entry to each list, so both have the same length and one index
            // serves for both.
            changed[i] = before[i] != after[i];
            if (!changed[i]) continue;
            // Grows to the highest column seen to change. If column 3 is the first to change, the
            // counts become 0, 0, 1.
            if (counts.ChangedFields.size() <= i) counts.ChangedFields.resize(i + 1);
            ++counts.ChangedFields[i];
            columns += (columns.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        if (columns.empty()) return;
        // Counts before it compares, so records past the limit still reach the totals; a limit of
        // 0 shows none of them.
        if (++counts.ChangedLines > limit) return;
        // The list holds a comma only when it names several columns: 2 gives "column 2 changes",
        // while 2, 5 gives "columns 2, 5 change".
        out << "line " << counts.Lines << ": " << (columns.find(',') == std::string::npos ? "column " : "columns ")
            << columns << (columns.find(',') == std::string::npos ? " changes" : " change") << "\n";
        ShowSide(out, '-', before, changed, separator, utf8);
        ShowSide(out, '+', after, changed, separator, utf8);
    });

    if (counts.ChangedLines > limit)
        out << "(the first " << limit << " of " << counts.ChangedLines << " changing lines are shown)\n";
    if (counts.FirstLineWithLF != 0)
        out << "note: line " << counts.FirstLineWithLF
            << " holds LF bytes: a line ends at CR or CR LF only, so an LF alone stays inside its field"
               " (a file with LF line ends is one record)\n";
    out << name << ": " << counts.Lines << (counts.Lines == 1 ? " line, " : " lines, ");
    if (counts.ChangedLines == 0) {
        out << "none changes\n";
        return counts;
    }
    out << counts.ChangedLines << (counts.ChangedLines == 1 ? " changes" : " change") << "\nchanged fields per column:\n";
    // Columns below the highest changed one may have a count of 0 and are passed over.
    for (std::size_t i = 0; i < counts.ChangedFields.size(); ++i)
        if (counts.ChangedFields[i] != 0) out << "  column " << i + 1 << ": " << counts.ChangedFields[i] << "\n";
    return counts;
}

}  // namespace hanzen::cli
