// What the tool tells the user about a source it may read otherwise than they
// meant: judged from the source's first 64 KiB, which the conversion reads
// anyway (so standard input is no different), and from what the conversion
// found (a quote never closed).
#pragma once

#include <string>
#include <vector>

#include "library/driver.h"
#include "library/platform/file.h"
#include "library/record_format.h"

namespace hanzen::cli {

// How much of the source the notices look at.
constexpr std::size_t kSniffSize = std::size_t{64} << 10;

// A file layer that passes everything on to another and keeps the first
// kSniffSize bytes read from the first file opened for reading.
class TFirstBytesFiles final : public hanzen::library::platform::TFileSystem {
public:
    using TFileHandle = hanzen::library::platform::TFileHandle;
    explicit TFirstBytesFiles(hanzen::library::platform::TFileSystem& inner) : FInner(inner) {}

    const std::string& FirstBytes() const { return FFirst; }

    int OpenRead(const std::string& path, TFileHandle& file) override;
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override;
    int ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) override;
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        return FInner.CreateNew(path, permissions, file);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override { return FInner.Write(file, data, size); }
    int Sync(TFileHandle file) override { return FInner.Sync(file); }
    int Close(TFileHandle file) override { return FInner.Close(file); }
    int Replace(const std::string& from, const std::string& to) override { return FInner.Replace(from, to); }
    int Remove(const std::string& path) override { return FInner.Remove(path); }
    int Query(const std::string& path, hanzen::library::platform::TFileInfo& info) override {
        return FInner.Query(path, info);
    }
    int Stamp(TFileHandle file, hanzen::library::platform::TFileStamp& stamp) override {
        return FInner.Stamp(file, stamp);
    }
    int ResolveDestination(const std::string& path, std::string& target) override {
        return FInner.ResolveDestination(path, target);
    }
    int KeepAttributes(const std::string& path, TFileHandle file) override { return FInner.KeepAttributes(path, file); }

private:
    void Keep(TFileHandle file, const char* data, std::size_t got);

    hanzen::library::platform::TFileSystem& FInner;
    TFileHandle FSource = hanzen::library::platform::kNoFile;
    bool FOpened = false;
    std::string FFirst;
};

// What the first bytes of a source suggest, as the notices judge it: UTF-8
// text (valid UTF-8 with a character beyond ASCII, or a byte-order mark), and
// LF line ends without any CR.
bool LooksLikeUtf8Text(const std::string& firstBytes);
bool HasLfLineEndsOnly(const std::string& firstBytes);

// The notices for a source whose first bytes are firstBytes, converted in
// format; name is how they call the source ("'in.csv'", "standard input").
std::vector<std::string> SourceNotices(const std::string& name, const std::string& firstBytes,
                                       const hanzen::library::TRecordFormat& format,
                                       const hanzen::library::TConvertReport& report);

}  // namespace hanzen::cli
