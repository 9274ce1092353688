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

TRecordStream::TRecordStream() : FConverter(&Application()) {}

void TRecordStream::Begin() {
    FSeparator = SeparatorByte();
    FFieldIndex = 0;
    StartField();
}

void TRecordStream::StartField() {
    FConverter.SetOptions(FieldOptions(FFieldIndex));
    FHasCarry = false;
}

// Converts the next bytes of the current field; final when they are its last.
void TRecordStream::FeedField(const char* data, std::size_t size, bool final, hanzen::TOutBuffer& out) {
    if (FHasCarry) {
        FHasCarry = false;
        if (size == 0) {
            if (final) FConverter.ConvertSpan(&FCarry, 1, true, out);
            else FHasCarry = true;
            return;
        }
        // The held-back byte goes in with the byte after it. It always moves
        // on; the second byte is consumed too or starts the rest.
        const char pair[2] = {FCarry, data[0]};
        const std::size_t used = FConverter.ConvertSpan(pair, 2, final && size == 1, out);
        if (final && size == 1) return;
        data += used - 1;
        size -= used - 1;
    }
    if (size == 0) return;
    const std::size_t used = FConverter.ConvertSpan(data, size, final, out);
    if (used < size) {
        FCarry = data[used];
        FHasCarry = true;
    }
}

void TRecordStream::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    while (size > 0) {
        const void* hit = std::memchr(data, FSeparator, size);
        if (hit == nullptr) {
            if (FListener) FListener->FieldBytes(data, size);
            FeedField(data, size, false, out);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (FListener) FListener->FieldBytes(data, n);
        FeedField(data, n, true, out);
        if (FListener) FListener->FieldEnd();
        out.Push(FSeparator);
        ++FFieldIndex;
        StartField();
        data += n + 1;
        size -= n + 1;
    }
}

void TRecordStream::End(hanzen::TOutBuffer& out) {
    FeedField(nullptr, 0, true, out);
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
