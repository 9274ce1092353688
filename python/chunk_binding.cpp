// The native pieces of hanzen.dask.convert_large: the source cut into byte
// ranges of whole lines, each range converted on a worker, and the results
// written at their offsets into one new file that then takes the
// destination's place.
//
// A range ends just after a line end, so each converts alone exactly as it
// does within the whole file: after a CR, and after the LF that follows it
// when one does (--lf: after a lone LF too), as the --jobs chunks are cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cli/convert_command.h"
#include "cli/source_notices.h"
#include "library/driver.h"
#include "library/errors.h"
#include "library/line_converter.h"
#include "library/line_splitter.h"
#include "library/platform/file.h"
#include "library/platform/library_lock.h"
#include "library/settings.h"
#include "python/bindings.h"
#include "python/tool_arguments.h"

namespace py = pybind11;

namespace hanzen::python {

namespace {

using hanzen::library::EInOutError;
using hanzen::library::TFileRole;
using hanzen::library::platform::SystemErrorCode;

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';
constexpr char kEndOfInput = '\x1A';
constexpr std::size_t kScanBlock = std::size_t{1} << 16;

// A file descriptor closed when it goes.
class TDescriptor {
public:
    TDescriptor(const std::string& path, int flags) : FPath(path) {
        do {
            FFd = ::open(path.c_str(), flags | O_CLOEXEC);
        } while (FFd < 0 && errno == EINTR);
        if (FFd < 0) Fail();
    }
    ~TDescriptor() {
        if (FFd >= 0) ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    // Reads up to size bytes at offset; fewer only at the end of the file.
    std::size_t ReadAt(char* data, std::size_t size, std::uint64_t offset) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(FFd, data + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail();
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    void WriteAt(const char* data, std::size_t size, std::uint64_t offset) {
        std::size_t put = 0;
        while (put < size) {
            const ssize_t n = ::pwrite(FFd, data + put, size - put, static_cast<off_t>(offset + put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail();
            put += static_cast<std::size_t>(n);
        }
    }

    std::uint64_t Size() {
        struct stat st;
        if (::fstat(FFd, &st) != 0) Fail();
        return static_cast<std::uint64_t>(st.st_size);
    }

    void Close() {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0 && errno != EINTR) Fail();
    }

private:
    [[noreturn]] void Fail() const { throw EInOutError(SystemErrorCode(errno), FPath); }

    std::string FPath;
    int FFd = -1;
};

// How the run of `hanzen convert ARGUMENTS` reads and writes records, with
// its settings installed as it installs them. The caller holds the library
// lock.
struct TRun {
    hanzen::library::TRecordFormat Format;
    hanzen::library::TLineRules Rules;
};
TRun InstallRun(const hanzen::cli::TConvertArgs& args, TCollectingListener& listener) {
    const std::string settings = hanzen::cli::InstallSettings(args, listener);
    hanzen::library::LoadSettings(settings);
    TRun run;
    run.Format = args.Format.Resolve(hanzen::library::SettingsFormat());
    run.Rules = hanzen::library::LineRulesOf(run.Format);
    return run;
}

// Hears the line ends of a scan of the source and keeps, each time, the
// first that ends a range of at least chunk bytes.
struct TCutSink {
    std::uint64_t Chunk = 0;
    std::uint64_t Threshold = 0;  // the offset a cut must reach
    const char* Base = nullptr;   // the block being scanned, and its offset
    std::uint64_t BaseOffset = 0;
    std::vector<std::pair<std::uint64_t, bool>> Cuts;  // offset just after a line end, and whether it is a CR's

    void Piece(const char*, std::size_t, bool) {}
    void ByteOrderMark() {}
    void LineEnd(bool, const char* next) {
        if (next == nullptr) return;  // the input's last line, with no line end
        const std::uint64_t offset = BaseOffset + static_cast<std::uint64_t>(next - Base);
        if (offset < Threshold) return;
        Cuts.emplace_back(offset, next[-1] == kCR);
        Threshold = offset + Chunk;
    }
};

// One range of the source: [start, end), and whether the byte before start
// is a CR (an LF at start is then the rest of that line end).
using TRange = std::tuple<std::uint64_t, std::uint64_t, bool>;

// The ranges of about chunk bytes, each ending just after a line end (a CR,
// or with --lf an LF; outside quotes with --quoted), as the --jobs chunks
// are cut, up to the end of the input (the end of the file, or its first
// 0x1A when the scan meets it); and with quoted fields the line where a quote
// opened that never closed (0: none), and the offset of the 0x1A where the
// scan met it (-1: it did not). With quoted fields the whole source is
// scanned, since only the bytes before a place tell whether it is inside
// quotes; else only the bytes from each range's nominal end to the next line
// end are read.
std::tuple<std::vector<TRange>, std::uint64_t, std::int64_t> FindRanges(const std::vector<std::string>& arguments,
                                                          const std::string& path, std::uint64_t chunk) {
    if (chunk == 0) throw py::value_error("the chunk size must be at least one byte");
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    py::gil_scoped_release unlocked;
    hanzen::library::TLineRules rules;
    {
        TCollectingListener listener;
        hanzen::library::platform::TLibraryLock locked;
        rules = InstallRun(args, listener).Rules;
    }
    TDescriptor file(path, O_RDONLY);
    std::vector<char> block(kScanBlock);
    TCutSink sink;
    sink.Chunk = chunk;
    sink.Threshold = chunk;
    // Scans from at until the sink has a cut past the one it had (all of the
    // source when quoted); returns whether the input ended meanwhile, and
    // leaves at where it ended.
    std::int64_t markOffset = -1;
    auto scan = [&](hanzen::library::TLineSplitter<TCutSink>& splitter, std::uint64_t& at, bool toTheEnd) {
        const std::size_t had = sink.Cuts.size();
        for (;;) {
            std::size_t got = file.ReadAt(block.data(), block.size(), at);
            const void* mark = std::memchr(block.data(), kEndOfInput, got);
            if (mark) {
                got = static_cast<std::size_t>(static_cast<const char*>(mark) - block.data());
                markOffset = static_cast<std::int64_t>(at + got);
            }
            sink.Base = block.data();
            sink.BaseOffset = at;
            splitter.Feed(block.data(), got);
            at += got;
            if (mark || got == 0) return true;
            if (!toTheEnd && sink.Cuts.size() > had) return false;
        }
    };

    std::uint64_t unclosedQuoteLine = 0;
    std::uint64_t end = 0;
    if (rules.Quoted) {
        hanzen::library::TLineSplitter<TCutSink> splitter(sink, rules);
        scan(splitter, end, true);
        splitter.Finish();
        unclosedQuoteLine = splitter.OpenQuoteLine();
    } else {
        // A fresh splitter at each nominal end: outside quotes, a line end
        // is one wherever the scan starts (and a byte-order mark is one
        // only at the source's start).
        rules.ByteOrderMark = false;
        for (std::uint64_t at = chunk - 1;;) {
            hanzen::library::TLineSplitter<TCutSink> splitter(sink, rules);
            if (scan(splitter, at, false)) {
                end = at;
                break;
            }
            at = sink.Cuts.back().first + chunk - 1;
        }
        end = std::min(end, file.Size());
    }
    std::vector<TRange> ranges;
    std::uint64_t start = 0;
    bool afterCR = false;
    for (const auto& [cut, cr] : sink.Cuts) {
        if (cut > end) break;
        ranges.emplace_back(start, cut, afterCR);
        start = cut;
        afterCR = cr;
    }
    if (end > start) ranges.emplace_back(start, end, afterCR);
    return {ranges, unclosedQuoteLine, markOffset};
}

// The records of [start, end) of path converted as `hanzen convert ARGUMENTS`
// converts them, and the offset of the 0x1A that ends the input when the
// range holds it (nothing after it belongs to the output), else -1.
std::tuple<py::bytes, std::int64_t> ConvertRange(const std::vector<std::string>& arguments, const std::string& path,
                                         std::uint64_t start, std::uint64_t end, bool afterCR) {
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    if (end < start) throw py::value_error("the range ends before it starts");
    hanzen::TOutBuffer out;
    std::int64_t mark = -1;
    {
        py::gil_scoped_release unlocked;
        // Read without filling the buffer first: a range may be large.
        std::size_t size = static_cast<std::size_t>(end - start);
        std::unique_ptr<char[]> data(new char[size]);
        TDescriptor file(path, O_RDONLY);
        size = file.ReadAt(data.get(), size, start);
        if (const void* stop = std::memchr(data.get(), kEndOfInput, size)) {
            size = static_cast<std::size_t>(static_cast<const char*>(stop) - data.get());
            mark = static_cast<std::int64_t>(start + size);
        }
        TCollectingListener listener;  // the caller heard the notices when it checked the arguments
        hanzen::library::platform::TLibraryLock locked;
        const TRun run = InstallRun(args, listener);
        // The first range has the source's start (a header, a byte-order mark).
        hanzen::library::TLineConverter lines(run.Format, hanzen::library::TSourcePlace{start == 0, afterCR});
        lines.Feed(data.get(), size, out);
        lines.Finish(out);
    }
    return {py::bytes(out.Data(), out.Size()), mark};
}

// What tells the source at path from a changed one: its size, modification
// time, inode and device. Raises the library's error for a source it cannot
// open (none there, a folder, no permission).
std::tuple<std::uint64_t, std::int64_t, std::uint64_t, std::uint64_t> SourceState(const std::string& path) {
    py::gil_scoped_release unlocked;
    hanzen::library::platform::TFileSystem& files = hanzen::library::platform::SystemFileSystem();
    hanzen::library::platform::TFileHandle file = hanzen::library::platform::kNoFile;
    if (int rc = files.OpenRead(path, file)) throw EInOutError(rc, path);
    struct stat st;
    const int rc = ::fstat(static_cast<int>(file), &st) == 0 ? 0 : SystemErrorCode(errno);
    files.Close(file);
    if (rc != 0) throw EInOutError(rc, path);
    return {static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

// The notices `hanzen convert ARGUMENTS` gives about its settings; ValueError
// for arguments it refuses.
std::vector<py::bytes> CheckArguments(const std::vector<std::string>& arguments) {
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    TCollectingListener listener;
    {
        py::gil_scoped_release unlocked;
        hanzen::library::platform::TLibraryLock locked;
        hanzen::cli::InstallSettings(args, listener);
    }
    return std::vector<py::bytes>(listener.Notices.begin(), listener.Notices.end());
}

// The notices `hanzen convert ARGUMENTS` gives after converting src: what its
// first bytes suggest, a quote left open, bytes after a 0x1A not converted.
std::vector<py::bytes> Notices(const std::vector<std::string>& arguments, const std::string& src,
                               const hanzen::library::TConvertReport& report) {
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    std::vector<std::string> notices;
    {
        py::gil_scoped_release unlocked;
        TCollectingListener listener;
        hanzen::library::TRecordFormat format;
        {
            hanzen::library::platform::TLibraryLock locked;
            format = InstallRun(args, listener).Format;
        }
        std::string first(hanzen::cli::kSniffSize, '\0');
        TDescriptor file(src, O_RDONLY);
        first.resize(file.ReadAt(first.data(), first.size(), 0));
        notices = hanzen::cli::SourceNotices("'" + src + "'", first, format, report);
        if (std::string mark = hanzen::cli::EndMarkNotice(src, report); !mark.empty()) notices.push_back(mark);
    }
    return std::vector<py::bytes>(notices.begin(), notices.end());
}

// Writes data at offset into the existing file at path. Durability comes at
// the end, from the sync of the whole new file before it takes the
// destination's place (on a local file system it covers every writer's
// pages; on NFS each writer's close sends them).
void WriteAt(const std::string& path, std::uint64_t offset, const py::bytes& data) {
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
    py::gil_scoped_release unlocked;
    TDescriptor file(path, O_WRONLY);
    file.WriteAt(bytes, static_cast<std::size_t>(size), offset);
    file.Close();
}

// The new file that takes the destination's place once every range is
// written: the driver's own steps (library/driver.h), so the destination is
// resolved, refused and replaced as hanzen convert does it; the new file is
// removed on every way out but Commit.
class TLargeDestination {
public:
    explicit TLargeDestination(const std::string& dst)
        : FFiles(hanzen::library::platform::SystemFileSystem()), FPath(dst) {
        py::gil_scoped_release unlocked;
        FDestination = hanzen::library::PrepareDestination(FFiles, dst);
        FTempPath = hanzen::library::CreateTempFile(FFiles, FDestination, dst, FFile);
    }
    ~TLargeDestination() { Abort(); }
    TLargeDestination(const TLargeDestination&) = delete;
    TLargeDestination& operator=(const TLargeDestination&) = delete;

    const std::string& TempPath() const { return FTempPath; }

    // Makes the new file size bytes long, durable, and the destination.
    void Commit(std::uint64_t size) {
        if (FTempPath.empty()) throw py::value_error("this destination was committed or abandoned already");
        py::gil_scoped_release unlocked;
        try {
            if (::ftruncate(static_cast<int>(FFile), static_cast<off_t>(size)) != 0)
                throw EInOutError(SystemErrorCode(errno), FPath, TFileRole::Destination);
            hanzen::library::SealNewFile(FFiles, FDestination, FFile, FPath);
            const int closed = FFiles.Close(FFile);
            FFile = hanzen::library::platform::kNoFile;
            if (closed != 0) throw EInOutError(closed, FPath, TFileRole::Destination);
            hanzen::library::ReplaceDestination(FFiles, FTempPath, FDestination, FPath);
            FTempPath.clear();
        } catch (...) {
            Abort();
            throw;
        }
    }

    // Removes the new file; the destination keeps what it had.
    void Abort() {
        if (FFile != hanzen::library::platform::kNoFile) FFiles.Close(FFile);
        FFile = hanzen::library::platform::kNoFile;
        if (!FTempPath.empty()) FFiles.Remove(FTempPath);
        FTempPath.clear();
    }

private:
    hanzen::library::platform::TFileSystem& FFiles;
    std::string FPath;
    hanzen::library::TDestination FDestination;
    std::string FTempPath;
    hanzen::library::platform::TFileHandle FFile = hanzen::library::platform::kNoFile;
};

}  // namespace

void BindChunks(py::module_& m) {
    m.attr("SOURCE_CHANGED") = hanzen::library::kSourceChangedMessage;
    m.def("large_check", &CheckArguments, py::arg("arguments"));
    m.def("large_source_state", &SourceState, py::arg("path"));
    m.def("large_ranges", &FindRanges, py::arg("arguments"), py::arg("path"), py::arg("chunk"));
    m.def("large_convert_range", &ConvertRange, py::arg("arguments"), py::arg("path"), py::arg("start"),
          py::arg("end"), py::arg("after_cr"));
    py::class_<TLargeDestination>(m, "LargeDestination")
        .def(py::init<const std::string&>(), py::arg("dst"))
        .def_property_readonly("temp_path", [](const TLargeDestination& d) { return py::bytes(d.TempPath()); })
        .def("commit", &TLargeDestination::Commit, py::arg("size"))
        .def("abort", &TLargeDestination::Abort);
    py::class_<hanzen::library::TConvertReport>(m, "ConvertReport")
        .def(py::init<>())
        .def_readwrite("unclosed_quote_line", &hanzen::library::TConvertReport::UnclosedQuoteLine)
        .def_readwrite("ended_at_mark", &hanzen::library::TConvertReport::EndedAtMark)
        .def_readwrite("mark_offset", &hanzen::library::TConvertReport::MarkOffset)
        .def_readwrite("bytes_after_mark_known", &hanzen::library::TConvertReport::BytesAfterMarkKnown)
        .def_readwrite("bytes_after_mark", &hanzen::library::TConvertReport::BytesAfterMark);
    m.def("large_notices", &Notices, py::arg("arguments"), py::arg("src"), py::arg("report"));
    m.def("large_end_mark_refusal", [](const std::string& src, std::uint64_t offset, std::uint64_t after) {
        return py::bytes(hanzen::cli::EndMarkRefusal(src, offset, after));
    });
    m.def("large_write_at", &WriteAt, py::arg("path"), py::arg("offset"), py::arg("data"));
}

}  // namespace hanzen::python
