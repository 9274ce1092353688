#include "library/record.h"

#include <cstring>

#include "library/settings_keys.h"

namespace hanzen::library {

namespace {

char SeparatorByte() { return Separate != 0 ? ',' : '\t'; }

// The owner given to every converter. It never frees them: each record stream
// destroys its own converter.
hanzen::TComponent& Application() {
    static hanzen::TComponent application(nullptr);
    return application;
}

}  // namespace

std::size_t FieldRecord(std::size_t index) {
    // Signed comparison: with ColCount 0 or negative every field takes Col 0.
    const bool own = ColCount > 0 && index < static_cast<std::size_t>(ColCount) && index + 1 < ColSettings.size();
    return own ? index + 1 : 0;
}

hanzen::TOptions FieldOptions(std::size_t index) { return OptionsOf(ColSettings[FieldRecord(index)]); }

std::string ConvertRecord(const std::string& line) {
    TRecordStream stream;
    hanzen::TOutBuffer out;
    stream.Begin();
    stream.Feed(line.data(), line.size(), out);
    stream.End(out);
    return out.Str();
}

TRecordStream::TRecordStream() : FConverter(&Application()), FText(FConverter) {}

void TRecordStream::Begin() {
    FSeparator = SeparatorByte();
    FFieldIndex = 0;
    StartField();
}

void TRecordStream::StartField() {
    const std::size_t record = FieldRecord(FFieldIndex);
    const hanzen::TOptions options = FieldOptions(FFieldIndex);
    if (record >= kKeptColumns) {
        FText.Start(options);
        return;
    }
    // The settings may change between records: the kept tables are checked
    // against the options of the moment.
    TColumn& column = FColumns[record];
    if (!column.Tables || column.Options != options) {
        column.Options = options;
        column.Tables = FConverter.Compiled(options);
    }
    FText.Start(*column.Tables);
}

void TRecordStream::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    while (size > 0) {
        const void* hit = std::memchr(data, FSeparator, size);
        if (hit == nullptr) {
            if (FListener) FListener->FieldBytes(data, size);
            FText.Feed(data, size, out);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (FListener) FListener->FieldBytes(data, n);
        FText.Feed(data, n, out);
        FText.Finish(out);
        if (FListener) FListener->FieldEnd();
        out.Push(FSeparator);
        ++FFieldIndex;
        StartField();
        data += n + 1;
        size -= n + 1;
    }
}

void TRecordStream::End(hanzen::TOutBuffer& out) {
    FText.Finish(out);
    if (FListener) FListener->FieldEnd();
    out.Append("\r\n", 2);
}

void TRecordStream::Feed(const char* data, std::size_t size, std::string& out) {
    FScratch.Clear();
    Feed(data, size, FScratch);
    out.append(FScratch.Data(), FScratch.Size());
}

void TRecordStream::End(std::string& out) {
    FScratch.Clear();
    End(FScratch);
    out.append(FScratch.Data(), FScratch.Size());
}

}  // namespace hanzen::library
