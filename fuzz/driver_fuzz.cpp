// Fuzz target of the file conversion driver (ConvertFile).
//
// Input: when it holds at least 4 bytes, the first 4 choose the settings and
// how the source is read, and the rest is the source file:
//
//   byte 0  bit 0: Separate (0 TAB, 1 comma); bit 1: ColCount 1 with the
//           option in [Col 1] (else ColCount 0 with it in [Col 0])
//   byte 1  the key of the option: Convert, Kana, ToHira, Hiragana, Space or
//           Alphabet (the byte modulo 6)
//   byte 2  its value, 0..255
//   byte 3  the most bytes one read of the source returns (0: no limit), so
//           that line ends and 0x1A meet the ends of the blocks the driver
//           reads
//
// A shorter input is all source, converted with a settings path that names no
// file, so with whatever settings the last load left.
//
// Checks: ConvertFile returns 1; the destination holds exactly ConvertRecord
// of every line as a line splitter written here finds them (CR ends a line,
// an LF right after it belongs to the line end, a lone LF is an ordinary byte,
// the first 0x1A ends the input, an empty line becomes CR LF alone, and there
// is no line after a final line end); and no temporary file is left in the
// folder.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz/fuzz_util.h"
#include "library/driver.h"
#include "library/errors.h"
#include "library/platform/file.h"
#include "library/record.h"

namespace {

namespace fs = std::filesystem;
using hanzen::library::platform::TFileHandle;
using hanzen::library::platform::TFileInfo;
using hanzen::library::platform::TFileSystem;

constexpr std::size_t kHeaderBytes = 4;
const char* const kKeys[] = {"Convert", "Kana", "ToHira", "Hiragana", "Space", "Alphabet"};

// The system's file layer with reads cut to at most FReadLimit bytes. Sync
// does nothing: the durability of the new file is not what is checked here,
// and a disk flush per input would take most of the run's time.
class TSmallReads : public TFileSystem {
public:
    TSmallReads(TFileSystem& base, std::size_t readLimit) : FBase(base), FReadLimit(readLimit) {}

    int OpenRead(const std::string& path, TFileHandle& file) override { return FBase.OpenRead(path, file); }
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        return FBase.CreateNew(path, permissions, file);
    }
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        return FBase.Read(file, buffer, FReadLimit != 0 ? std::min(size, FReadLimit) : size, got);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override { return FBase.Write(file, data, size); }
    int Sync(TFileHandle) override { return 0; }
    int Close(TFileHandle file) override { return FBase.Close(file); }
    int Replace(const std::string& from, const std::string& to) override { return FBase.Replace(from, to); }
    int Remove(const std::string& path) override { return FBase.Remove(path); }
    int Query(const std::string& path, TFileInfo& info) override { return FBase.Query(path, info); }
    int Stamp(TFileHandle file, hanzen::library::platform::TFileStamp& stamp) override {
        return FBase.Stamp(file, stamp);
    }
    int ResolveDestination(const std::string& path, std::string& target) override {
        return FBase.ResolveDestination(path, target);
    }
    int KeepAttributes(const std::string& path, TFileHandle file) override { return FBase.KeepAttributes(path, file); }

private:
    TFileSystem& FBase;
    std::size_t FReadLimit;
};

// A folder of this process's own, removed at exit.
const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "hanzen-driver-fuzz.XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        static fs::path removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removeAtExit, ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.is_open());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the destination must hold: every line of the source, converted.
std::string ExpectedOutput(const std::string& source) {
    const std::string input = source.substr(0, source.find('\x1A'));
    std::string out;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t cr = input.find('\r', start);
        const std::size_t end = cr == std::string::npos ? input.size() : cr;
        const std::string line = input.substr(start, end - start);
        out += line.empty() ? std::string("\r\n") : hanzen::library::ConvertRecord(line);
        if (cr == std::string::npos) break;
        start = cr + 1;
        if (start < input.size() && input[start] == '\n') ++start;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = Folder();
    const fs::path sourcePath = folder / "source.csv";
    const fs::path destPath = folder / "dest.csv";
    fs::path settingsPath = folder / "missing.ini";  // never created

    std::string source;
    std::size_t readLimit = 0;
    if (size >= kHeaderBytes) {
        const bool ownColumn = (data[0] & 2) != 0;
        std::string ini = "[Common]\r\nSeparate=" + std::to_string(data[0] & 1) +
                          "\r\nColCount=" + std::string(ownColumn ? "1" : "0") + "\r\n";
        ini += ownColumn ? "[Col 1]\r\n" : "[Col 0]\r\n";
        ini += std::string(kKeys[data[1] % 6]) + "=" + std::to_string(data[2]) + "\r\n";
        settingsPath = folder / "settings.ini";
        WriteFile(settingsPath, ini);
        readLimit = data[3];
        source.assign(reinterpret_cast<const char*>(data + kHeaderBytes), size - kHeaderBytes);
    } else {
        source.assign(reinterpret_cast<const char*>(data), size);
    }
    WriteFile(sourcePath, source);

    TSmallReads files(hanzen::library::platform::SystemFileSystem(), readLimit);
    try {
        FUZZ_CHECK(hanzen::library::ConvertFile(sourcePath.string(), destPath.string(), 0, settingsPath.string(), files) ==
                   1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ConvertFile threw: %s\n", e.what());
        FUZZ_CHECK(!"ConvertFile failed on an ordinary file");
    }

    // ConvertFile loaded the settings, so ConvertRecord now converts with them.
    FUZZ_CHECK_EQ(ExpectedOutput(source), ReadFile(destPath));

    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, sizeof hanzen::library::kTempFilePrefix - 1, hanzen::library::kTempFilePrefix) == 0) {
            std::fprintf(stderr, "left behind: %s\n", name.c_str());
            FUZZ_CHECK(!"a temporary file is left in the folder");
        }
    }
    return 0;
}
