#include "cli/preview.h"

#include <cstring>
#include <memory>

#include "cli/cp932_text.h"
#include "library/errors.h"
#include "library/line_splitter.h"
#include "library/record.h"
#include "library/settings.h"

namespace hanzen::cli {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr char kLF = '\x0A';
constexpr char kEndOfInput = '\x1A';

class TFileCloser {
public:
    TFileCloser(hanzen::library::platform::TFileSystem& files, hanzen::library::platform::TFileHandle file)
        : FFiles(files), FFile(file) {}
    ~TFileCloser() { FFiles.Close(FFile); }

private:
    hanzen::library::platform::TFileSystem& FFiles;
    hanzen::library::platform::TFileHandle FFile;
};

// Calls lineDone(line) for every line of the source, by the driver's rules.
template <class TLineDone>
void ReadLines(hanzen::library::platform::TFileSystem& files, const std::string& path, TLineDone lineDone) {
    struct TSink {
        TLineDone& Done;
        std::string Line;
        void Piece(const char* data, std::size_t size) { Line.append(data, size); }
        void LineEnd(bool) {
            Done(Line);
            Line.clear();
        }
    } sink{lineDone, {}};
    hanzen::library::TLineSplitter<TSink> lines(sink);

    hanzen::library::platform::TFileHandle file = hanzen::library::platform::kNoFile;
    if (int rc = files.OpenRead(path, file)) throw hanzen::library::EInOutError(rc, path);
    TFileCloser closer(files, file);
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    for (;;) {
        std::size_t got = 0;
        if (int rc = files.Read(file, buffer.get(), kReadSize, got)) throw hanzen::library::EInOutError(rc, path);
        if (got == 0) break;
        const void* stop = std::memchr(buffer.get(), kEndOfInput, got);
        lines.Feed(buffer.get(), stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - buffer.get()) : got);
        if (stop != nullptr) break;
    }
    lines.Finish();
}

std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return fields;
        start = at + 1;
    }
}

// The record's fields after conversion: the record stream fed one field at a
// time, each cut from its output at the separator or line end it is given.
std::vector<std::string> ConvertFields(hanzen::library::TRecordStream& stream, const std::vector<std::string>& fields,
                                       char separator) {
    std::vector<std::string> after(fields.size());
    std::string out;
    stream.Begin();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t start = out.size();
        stream.Feed(fields[i].data(), fields[i].size(), out);
        std::size_t ending;
        if (i + 1 < fields.size()) {
            stream.Feed(&separator, 1, out);
            ending = 1;
        } else {
            stream.End(out);
            ending = 2;  // CR LF
        }
        after[i] = out.substr(start, out.size() - ending - start);
    }
    return after;
}

// One side of a changed record, and the carets under its changed fields.
void ShowSide(std::ostream& out, char sign, const std::vector<std::string>& fields, const std::vector<bool>& changed,
              char separator) {
    const TDisplayText sep = ForDisplay(std::string(1, separator));
    std::string text, marks;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            text += sep.Utf8;
            marks.append(sep.Width, ' ');
        }
        const TDisplayText field = ForDisplay(fields[i]);
        text += field.Utf8;
        if (changed[i])
            marks.append(field.Width == 0 ? 1 : field.Width, '^');
        else
            marks.append(field.Width, ' ');
    }
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();
    out << "  " << sign << ' ' << text << "\n    " << marks << "\n";
}

}  // namespace

TPreviewCounts PreviewFile(hanzen::library::platform::TFileSystem& files, const std::string& path, const std::string& name,
                           std::size_t limit, std::ostream& out) {
    const char separator = hanzen::library::Separate != 0 ? ',' : '\t';
    hanzen::library::TRecordStream stream;
    TPreviewCounts counts;
    ReadLines(files, path, [&](const std::string& line) {
        ++counts.Lines;
        if (counts.FirstLineWithLF == 0 && line.find(kLF) != std::string::npos) counts.FirstLineWithLF = counts.Lines;
        if (line.empty()) return;  // written as CR LF alone
        const std::vector<std::string> before = SplitFields(line, separator);
        const std::vector<std::string> after = ConvertFields(stream, before, separator);
        std::vector<bool> changed(before.size());
        std::string columns;
        for (std::size_t i = 0; i < before.size(); ++i) {
            changed[i] = before[i] != after[i];
            if (!changed[i]) continue;
            if (counts.ChangedFields.size() <= i) counts.ChangedFields.resize(i + 1);
            ++counts.ChangedFields[i];
            columns += (columns.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        if (columns.empty()) return;
        if (++counts.ChangedLines > limit) return;
        out << "line " << counts.Lines << ": " << (columns.find(',') == std::string::npos ? "column " : "columns ")
            << columns << (columns.find(',') == std::string::npos ? " changes" : " change") << "\n";
        ShowSide(out, '-', before, changed, separator);
        ShowSide(out, '+', after, changed, separator);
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
    for (std::size_t i = 0; i < counts.ChangedFields.size(); ++i)
        if (counts.ChangedFields[i] != 0) out << "  column " << i + 1 << ": " << counts.ChangedFields[i] << "\n";
    return counts;
}

}  // namespace hanzen::cli
