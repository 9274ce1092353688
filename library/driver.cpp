#include "library/driver.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>

#include "library/record.h"
#include "library/settings.h"

namespace csvconvert {

namespace {

using platform::TFileHandle;
using platform::TFileSystem;
using platform::kNoFile;

// Bytes asked for by each read, and bytes collected before each write.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::size_t kWriteSize = std::size_t{1} << 20;
// A piece of up to kReadSize bytes can grow in conversion (half width to full
// width doubles it), so the output buffer starts with room for that.
constexpr std::size_t kOutputReserve = kWriteSize + 2 * kReadSize + 64;
// Names tried for the temporary file before giving up.
constexpr int kTempNameAttempts = 100;

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr char kEndOfInput = '\x1A';

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// The converted records on their way to the temporary file.
class TOutput {
public:
    TOutput(TFileSystem& files, TFileHandle file, const std::string& path)
        : FFiles(files), FFile(file), FPath(path) {
        FBuffer.reserve(kOutputReserve);
    }

    std::string& Buffer() { return FBuffer; }

    void FlushIfFull() {
        if (FBuffer.size() >= kWriteSize) Flush();
    }

    void Flush() {
        if (FBuffer.empty()) return;
        if (int rc = FFiles.Write(FFile, FBuffer.data(), FBuffer.size())) throw EInOutError(rc, FPath);
        FBuffer.clear();  // keeps the capacity
    }

private:
    TFileSystem& FFiles;
    TFileHandle FFile;
    const std::string& FPath;
    std::string FBuffer;
};

// Reads the source to its end (see driver.h) and writes every line converted.
void ConvertLines(TFileSystem& files, TFileHandle source, const std::string& sourcePath,
                  TOutput& output) {
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    std::string& out = output.Buffer();
    TRecordStream record;
    bool inLine = false;   // bytes of the current line went into record
    bool afterCR = false;  // the last block ended with a CR; an LF may follow
    for (;;) {
        std::size_t got = 0;
        if (int rc = files.Read(source, buffer.get(), kReadSize, got)) throw EInOutError(rc, sourcePath);
        if (got == 0) break;
        const char* p = buffer.get();
        const char* end = p + got;
        // Nothing after the first 0x1A belongs to the input.
        const char* stop = static_cast<const char*>(std::memchr(p, kEndOfInput, got));
        const bool lastBlock = stop != nullptr;
        if (lastBlock) end = stop;
        if (afterCR && p < end) {
            if (*p == kLF) ++p;
            afterCR = false;
        }
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p)));
            const char* lineEnd = cr ? cr : end;
            if (lineEnd > p) {
                if (!inLine) {
                    record.Begin();
                    inLine = true;
                }
                record.Feed(p, static_cast<std::size_t>(lineEnd - p), out);
            }
            if (!cr) break;  // the line goes on in the next block
            if (inLine) {
                record.End(out);
                inLine = false;
            } else {
                out.append("\r\n", 2);  // an empty line skips the record conversion
            }
            p = cr + 1;
            if (p == end)
                afterCR = true;
            else if (*p == kLF)
                ++p;
            output.FlushIfFull();
        }
        output.FlushIfFull();
        if (lastBlock) break;
    }
    // A last line without a line end.
    if (inLine) record.End(out);
    output.Flush();
}

// Creates the temporary file in the folder of dst and returns its path.
std::string CreateTempFile(TFileSystem& files, const std::string& dst, int permissions,
                           TFileHandle& file) {
    static std::atomic<unsigned long> counter{0};
    const std::string prefix = platform::DirectoryPrefix(dst) + kTempFilePrefix +
                               std::to_string(platform::ProcessId()) + '.';
    int rc = 0;
    std::string path;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        path = prefix + std::to_string(counter++);
        rc = files.CreateNew(path, permissions, file);
        if (rc == 0) return path;
        // Someone else's entry (a file, a planted link) is left alone.
        if (rc != platform::kFileExistsCode) break;
    }
    throw EInOutError(rc, path);
}

}  // namespace

bool SamePathIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings) {
    return ConvertFile(src, dst, sameFileFlag, settings, platform::SystemFileSystem());
}

int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings, TFileSystem& files) {
    if (sameFileFlag != 0 && SamePathIgnoringAsciiCase(src, dst)) return 0;

    LoadSettings(settings);

    TFileHandle source = kNoFile;
    if (int rc = files.OpenRead(src, source)) throw EInOutError(rc, src);

    TFileHandle temp = kNoFile;
    std::string tempPath;
    std::exception_ptr failure;
    try {
        // The destination as it stands decides the new file's permissions.
        int permissions = -1;
        platform::TFileInfo info;
        if (files.Query(dst, info) == 0) {
            // Refused before any work: rename(2) would replace a file its
            // owner may not write whenever the folder is writable.
            if (info.IsDirectory || !info.OwnerWritable) throw EInOutError(5, dst);  // access denied
            permissions = static_cast<int>(info.Permissions);
        }
        tempPath = CreateTempFile(files, dst, permissions, temp);
        TOutput output(files, temp, tempPath);
        ConvertLines(files, source, src, output);
        // On disk before it can take the destination's place, so that a
        // crash after the rename cannot leave an empty destination.
        if (int rc = files.Sync(temp)) throw EInOutError(rc, tempPath);
    } catch (...) {
        failure = std::current_exception();
    }

    // Close the source, then the temporary file. A failed close takes the
    // place of whatever failed before it, the later close winning.
    const int sourceClosed = files.Close(source);
    const int tempClosed = temp != kNoFile ? files.Close(temp) : 0;
    if (failure || sourceClosed != 0 || tempClosed != 0) {
        if (!tempPath.empty()) files.Remove(tempPath);
        if (tempClosed != 0) throw EInOutError(tempClosed, tempPath);
        if (sourceClosed != 0) throw EInOutError(sourceClosed, src);
        std::rethrow_exception(failure);
    }

    if (int rc = files.Replace(tempPath, dst)) {
        files.Remove(tempPath);
        throw EInOutError(rc, dst);
    }
    return 1;
}

}  // namespace csvconvert
