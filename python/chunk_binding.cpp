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
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cli/convert_command.h"
#include "library/driver.h"
#include "library/errors.h"
#include "library/line_converter.h"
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

    void SyncData() {
        if (::fdatasync(FFd) != 0) Fail();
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

// Where the lines of path are cut into ranges of about chunk bytes: the end
// of each range, the last being the end of the input (the end of the file or
// its first 0x1A, when the cutting meets it).
std::vector<std::uint64_t> FindCuts(const std::string& path, std::uint64_t chunk, bool lf) {
    if (chunk == 0) throw py::value_error("the chunk size must be at least one byte");
    std::vector<std::uint64_t> ends;
    py::gil_scoped_release unlocked;
    TDescriptor file(path, O_RDONLY);
    std::vector<char> block(kScanBlock + 1);
    std::uint64_t start = 0;
    for (;;) {
        // The line end nearest after start + chunk - 1, so a range holds at
        // least chunk bytes (or the rest of the input).
        std::uint64_t at = start + chunk - 1;
        std::uint64_t end = 0;
        bool last = false;
        for (;;) {
            const std::size_t got = file.ReadAt(block.data(), kScanBlock + 1, at);
            if (got == 0) {  // the file ends before a line end
                end = at;
                last = true;
                break;
            }
            const std::size_t scanned = got > kScanBlock ? kScanBlock : got;  // the extra byte is the look-ahead
            std::size_t i = 0;
            while (i < scanned && block[i] != kCR && block[i] != kEndOfInput && !(lf && block[i] == kLF)) ++i;
            if (i == scanned) {
                at += scanned;
                continue;
            }
            if (block[i] == kEndOfInput) {
                end = at + i;
                last = true;
            } else {
                const bool crlf = block[i] == kCR && i + 1 < got && block[i + 1] == kLF;
                end = at + i + (crlf ? 2 : 1);
            }
            break;
        }
        if (end > start || ends.empty()) ends.push_back(end);
        if (last) break;
        start = end;
    }
    return ends;
}

// The records of [start, end) of path converted as `hanzen convert ARGUMENTS`
// converts them, and whether the range held the 0x1A that ends the input (so
// that nothing after it belongs to the output).
std::tuple<py::bytes, bool> ConvertRange(const std::vector<std::string>& arguments, const std::string& path,
                                         std::uint64_t start, std::uint64_t end) {
    const hanzen::cli::TConvertArgs args = ParseToolArguments(arguments);
    if (end < start) throw py::value_error("the range ends before it starts");
    hanzen::TOutBuffer out;
    bool stopped = false;
    {
        py::gil_scoped_release unlocked;
        std::string data(static_cast<std::size_t>(end - start), '\0');
        TDescriptor file(path, O_RDONLY);
        data.resize(file.ReadAt(data.data(), data.size(), start));
        if (const void* stop = std::memchr(data.data(), kEndOfInput, data.size())) {
            data.resize(static_cast<std::size_t>(static_cast<const char*>(stop) - data.data()));
            stopped = true;
        }
        TCollectingListener listener;  // the caller heard the notices when it checked the arguments
        hanzen::library::platform::TLibraryLock locked;
        const std::string settings = hanzen::cli::InstallSettings(args, listener);
        if (!settings.empty()) hanzen::library::LoadSettings(settings);
        hanzen::library::TLineConverter lines;
        lines.Feed(data.data(), data.size(), out);
        lines.Finish(out);
    }
    return {py::bytes(out.Data(), out.Size()), stopped};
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

// Writes data at offset into the existing file at path, durably.
void WriteAt(const std::string& path, std::uint64_t offset, const py::bytes& data) {
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
    py::gil_scoped_release unlocked;
    TDescriptor file(path, O_WRONLY);
    file.WriteAt(bytes, static_cast<std::size_t>(size), offset);
    file.SyncData();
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
    m.def("large_cuts", &FindCuts, py::arg("path"), py::arg("chunk"), py::arg("lf") = false);
    m.def("large_convert_range", &ConvertRange, py::arg("arguments"), py::arg("path"), py::arg("start"),
          py::arg("end"));
    py::class_<TLargeDestination>(m, "LargeDestination")
        .def(py::init<const std::string&>(), py::arg("dst"))
        .def_property_readonly("temp_path", [](const TLargeDestination& d) { return py::bytes(d.TempPath()); })
        .def("commit", &TLargeDestination::Commit, py::arg("size"))
        .def("abort", &TLargeDestination::Abort);
    m.def("large_write_at", &WriteAt, py::arg("path"), py::arg("offset"), py::arg("data"));
}

}  // namespace hanzen::python
