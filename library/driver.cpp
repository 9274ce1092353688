#include "library/driver.h"

#include <exception>

#include "library/line_converter.h"
#include "library/parallel_lines.h"
#include "library/platform/threads.h"
#include "library/settings.h"
#include "library/source_reader.h"

namespace hanzen::library {

namespace {

using platform::TFileHandle;
using platform::TFileSystem;
using platform::kNoFile;

// Bytes asked for by each read, and bytes collected before each write: few
// enough that a read's bytes are still in the core's cache when they are
// converted, and the output when it is written. Through the tool's reader and
// writer threads a 100 MB conversion took 0.85 of the time it took with
// 1 MiB; the exports, reading and writing directly, took the same.
constexpr std::size_t kReadSize = std::size_t{128} << 10;
constexpr std::size_t kWriteSize = std::size_t{128} << 10;
// Names tried for the temporary file before giving up.
constexpr int kTempNameAttempts = 100;
// What TFileSystem::Query returns when there is no entry at the path.
constexpr int kNotFoundCode = 2;
constexpr int kAccessDeniedCode = 5;

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// The converted records on their way to the temporary file; a failure names
// the destination it stands for.
class TOutput {
public:
    TOutput(TFileSystem& files, TFileHandle file, const std::string& path)
        : FFiles(files), FFile(file), FPath(path) {}

    hanzen::TOutBuffer& Buffer() { return FBuffer; }

    void FlushIfFull() {
        if (FBuffer.Size() >= kWriteSize) Flush();
    }

    // The bytes are copied out of the buffer, which stays this thread's and
    // so in its cache: handing the buffer itself to the tool's writer thread
    // and taking back one it had written was slower (one thread, 100 MB of
    // kana widened: 1.11 of the time of copying both ways, where lending only
    // the source's blocks took 0.93).
    void Flush() {
        Write(FBuffer);
        FBuffer.Clear();  // keeps the capacity
    }

    void Write(const hanzen::TOutBuffer& records) {
        if (records.Empty()) return;
        if (int rc = FFiles.Write(FFile, records.Data(), records.Size()))
            throw EInOutError(rc, FPath, TFileRole::Destination);
    }

private:
    TFileSystem& FFiles;
    TFileHandle FFile;
    const std::string& FPath;
    hanzen::TOutBuffer FBuffer;
};

// Reads the source to its end (see driver.h) and writes every line converted.
// Returns the line of a quote that never closed (0: none).
// With changedFields not null, counts there the fields the conversion changed.
std::uint64_t ConvertLines(TSourceReader& source, TOutput& output, int jobs, const TRecordFormat& format,
                           std::uint64_t* changedFields) {
    // Without threads (the Windows build) jobs is ignored, and the parallel
    // path is neither built nor linked.
    if constexpr (platform::kHasThreads) {
        if (jobs > 1)
            return ConvertLinesInParallel(
                source, [&](const hanzen::TOutBuffer& records) { output.Write(records); }, jobs, format,
                changedFields);
    } else {
        (void)jobs;
    }
    TLineConverter lines(format);
    if (changedFields) lines.CountChangedFields();
    // Converted where the file layer read them, when it lends its blocks.
    const char* data = nullptr;
    while (const std::size_t got = source.ReadView(kReadSize, data)) {
        lines.Feed(data, got, output.Buffer());
        output.FlushIfFull();
    }
    lines.Finish(output.Buffer());
    output.Flush();
    if (changedFields) *changedFields = lines.ChangedFields();
    return lines.UnclosedQuoteLine();
}

}  // namespace

TDestination PrepareDestination(TFileSystem& files, const std::string& dst) {
    TDestination destination;
    if (int rc = files.ResolveDestination(dst, destination.Target))
        throw EInOutError(rc, dst, TFileRole::Destination);
    // The destination as it stands decides the new file's permissions.
    platform::TFileInfo info;
    const int queried = files.Query(destination.Target, info);
    destination.Replacing = queried == 0;
    if (queried == 0) {
        // Refused before any work: rename(2) would replace a file the
        // caller may not write (or whose owner may not) whenever the
        // folder is writable, and would put a file in the place of a FIFO
        // or a device (/dev/null).
        if (info.IsDirectory || info.IsOther || !info.OwnerWritable || !info.CallerMayWrite)
            throw EInOutError(kAccessDeniedCode, dst, TFileRole::Destination);
        destination.Permissions = static_cast<int>(info.Permissions);
    } else if (queried != kNotFoundCode) {
        // Whatever is there cannot be seen, so neither can whether it
        // may be replaced.
        throw EInOutError(queried, dst, TFileRole::Destination);
    }
    return destination;
}

// Creates the temporary file in the folder of target, the file it is to
// replace, and returns its path. The name's end is drawn at random, so that
// entries planted at the names a caller would try cannot exhaust them.
std::string CreateTempFile(TFileSystem& files, const TDestination& destination, const std::string& dst,
                           TFileHandle& file) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    const std::string prefix = platform::DirectoryPrefix(destination.Target) + kTempFilePrefix;
    int rc = 0;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string path = prefix;
        // 60 random bits in 12 characters of 5 bits each
        std::uint64_t bits = platform::RandomNumber();
        for (int i = 0; i < 12; ++i, bits >>= 5) path += kDigits[bits & 31];
        rc = files.CreateNew(path, destination.Permissions, file);
        if (rc == 0) return path;
        // Someone else's entry (a file, a planted link) is left alone.
        if (rc != platform::kFileExistsCode) break;
    }
    throw EInOutError(rc, dst, TFileRole::Destination);
}

void SealNewFile(TFileSystem& files, const TDestination& destination, TFileHandle file, const std::string& dst) {
    // What the old destination had beside its content, once the last
    // write is done (a write clears setuid and setgid).
    if (destination.Replacing) {
        if (int rc = files.KeepAttributes(destination.Target, file)) throw EInOutError(rc, dst, TFileRole::Destination);
    }
    // On disk before it can take the destination's place, so that a
    // crash after the rename cannot leave an empty destination.
    if (int rc = files.Sync(file)) throw EInOutError(rc, dst, TFileRole::Destination);
}

void ReplaceDestination(TFileSystem& files, const std::string& tempPath, const TDestination& destination,
                        const std::string& dst) {
    if (int rc = files.Replace(tempPath, destination.Target)) {
        files.Remove(tempPath);
        throw EInOutError(rc, dst, TFileRole::Destination);
    }
}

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
                const std::string& settings, TFileSystem& files, int jobs) {
    TRunOptions run;
    run.Jobs = jobs;
    return ConvertFile(src, dst, sameFileFlag, settings, files, run);
}

int ConvertFile(const std::string& src, const std::string& dst, std::int16_t sameFileFlag,
                const std::string& settings, TFileSystem& files, const TRunOptions& run) {
    if (sameFileFlag != 0 && SamePathIgnoringAsciiCase(src, dst)) return 0;

    LoadSettings(settings);

    TFileHandle source = kNoFile;
    if (int rc = files.OpenRead(src, source)) throw EInOutError(rc, src, TFileRole::Source);

    TFileHandle temp = kNoFile;
    std::string tempPath;
    TDestination destination;
    std::exception_ptr failure;
    try {
        destination = PrepareDestination(files, dst);
        platform::TFileStamp before;
        if (int rc = files.Stamp(source, before)) throw EInOutError(rc, src, TFileRole::Source);
        tempPath = CreateTempFile(files, destination, dst, temp);
        TOutput output(files, temp, dst);
        TSourceReader reader(files, source, src);
        const TRecordFormat format = run.Format ? *run.Format : SettingsFormat();
        std::uint64_t changedFields = 0;
        const std::uint64_t unclosedQuoteLine =
            ConvertLines(reader, output, run.Jobs, format, run.CountChangedFields ? &changedFields : nullptr);
        if (run.Report) {
            run.Report->UnclosedQuoteLine = unclosedQuoteLine;
            run.Report->ChangedFields = changedFields;
        }
        // Appended to, truncated or rewritten meanwhile: the records read
        // may be neither the old file nor the new one.
        platform::TFileStamp after;
        if (int rc = files.Stamp(source, after)) throw EInOutError(rc, src, TFileRole::Source);
        if (before.IsRegular && after != before) throw ESourceChanged(src);
        const bool atMark = reader.EndedAtMark();
        const std::uint64_t markOffset = reader.Delivered();
        const bool afterKnown = atMark && before.IsRegular && before.Size > markOffset;
        const std::uint64_t bytesAfter = afterKnown ? before.Size - markOffset - 1 : 0;
        if (run.Report) {
            run.Report->EndedAtMark = atMark;
            run.Report->MarkOffset = markOffset;
            run.Report->BytesAfterMarkKnown = afterKnown;
            run.Report->BytesAfterMark = bytesAfter;
        }
        if (run.RefuseBytesAfterEndMark && atMark && (bytesAfter > 0 || !afterKnown))
            throw EBytesAfterEndMark(src, markOffset, bytesAfter);
        SealNewFile(files, destination, temp, dst);
    } catch (...) {
        failure = std::current_exception();
    }

    // Close the source, then the temporary file. A failed close takes the
    // place of whatever failed before it, the later close winning.
    const int sourceClosed = files.Close(source);
    const int tempClosed = temp != kNoFile ? files.Close(temp) : 0;
    if (failure || sourceClosed != 0 || tempClosed != 0) {
        if (!tempPath.empty()) files.Remove(tempPath);
        if (tempClosed != 0) throw EInOutError(tempClosed, dst, TFileRole::Destination);
        if (sourceClosed != 0) throw EInOutError(sourceClosed, src, TFileRole::Source);
        std::rethrow_exception(failure);
    }

    ReplaceDestination(files, tempPath, destination, dst);
    return 1;
}

}  // namespace hanzen::library
