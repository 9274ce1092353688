// The Windows test host: loads csvconvert.dll as a Windows program does
// (LoadLibraryA, then each export by name and by ordinal) and runs the
// library's main behaviours through its exports, in a scratch folder made in
// the current folder. Prints one line per check and a closing count, and
// exits 1 when a check failed (the scratch folder is then kept).
//
//   test_host.exe [path of csvconvert.dll]      default: the one beside it
//   test_host.exe convert DLL SRC DST [SETTINGS]
//
// The second form calls CSVConvert(SRC, DST, 0, SETTINGS) once, for comparing
// the DLL's output with another build's: exit 0 when it returned 1, 1 when it
// returned anything else, 2 when it raised its exception (the error code and
// message go to standard error), 3 when the DLL or the export cannot be had.
//
// Paths are code page 932 bytes, so the ANSI code page must be 932 (under
// Wine: LANG=ja_JP.UTF-8, with that locale generated).
#include <windows.h>

#include <intrin.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "csvconvert.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    ++(ok ? passed : failed);
}

// GetProcAddress's result as the export's own type (through void (*)(),
// which converts to any function type without a warning).
template <typename T>
T ProcAs(FARPROC proc) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(proc));
}

// ---- Files in the scratch folder -------------------------------------------

bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                    n == bytes.size();
    return ::CloseHandle(h) && ok;
}

// The whole file, or "(missing)" when it cannot be opened.
std::string ReadBytes(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char chunk[4096];
    DWORD n = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
    ::CloseHandle(h);
    return bytes;
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether a temporary file of the library is in the folder.
bool TempFileIn(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA((folder + "\\$$$$$$$$.~kn*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::FindClose(h);
    return true;
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(h, &found));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(folder.c_str());
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The bytes in use in the C runtime's heap, which the DLL shares with the host
// (both use msvcrt.dll); -1 when the heap cannot be walked.
long long HeapBytesInUse() {
    _HEAPINFO entry{};
    long long used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += static_cast<long long>(entry._size);
    return status == _HEAPEND ? used : -1;
}

// ---- The image's export and import tables ----------------------------------

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int which) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[which];
}

// "name@ordinal" for every export with a name, in the table's (sorted) order.
std::vector<std::string> NamedExports(HMODULE module, DWORD& functionCount) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto& dir = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    functionCount = exports->NumberOfFunctions;
    std::vector<std::string> out;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        out.push_back(std::string(reinterpret_cast<const char*>(base + names[i])) + "@" +
                      std::to_string(exports->Base + ordinals[i]));
    return out;
}

// The DLLs the image imports from, in upper case.
std::vector<std::string> ImportedDlls(HMODULE module) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto& dir = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::vector<std::string> out;
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Calling as a stdcall caller does ----------------------------------------

// Calls fn with the 32-bit argument slots pushed right to left and returns
// EAX; removed receives how many bytes of arguments the callee took off the
// stack, which is all of them for a stdcall function.
__attribute__((noinline)) std::uint32_t CallPushing(const void* fn, const std::uint32_t* slots,
                                                    std::uint32_t count, std::uint32_t& removed) {
    std::uint32_t result;
    std::uint32_t left = count;  // first the slots to push, then the bytes left on the stack
    const std::uint32_t* s = slots;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *%%edi\n\t"
        "movl %%esi, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "+c"(left), "+d"(s)
        : "D"(fn)
        : "esi", "memory", "cc");
    removed = 4 * count - left;
    return result;
}

std::uint32_t Slot(const char* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// ---- Catching the library's structured exception -----------------------------

// What a guarded call saw of the exception.
struct TRaised {
    bool Raised = false;
    DWORD Code = 0;
    DWORD Flags = 0;
    DWORD NumberParameters = 0;
    ULONG_PTR Information[EXCEPTION_MAXIMUM_PARAMETERS] = {};
};

// A frame-based SEH registration on the stack of GuardedConvert: the way a
// host compiled by GCC, which has no __try/__except, catches the exception.
// The handler unwinds the frames above its own, pops its registration and
// jumps back into GuardedConvert.
struct TSehFrame {
    EXCEPTION_REGISTRATION_RECORD Registration;  // first: the handler's frame argument points here
    void* JumpBuffer[5];                          // __builtin_setjmp's
    TRaised* Out;
};

EXCEPTION_DISPOSITION NTAPI CatchLibraryException(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (record->ExceptionCode != CSVCONVERT_EXCEPTION_CODE) return ExceptionContinueSearch;
    auto* seh = static_cast<TSehFrame*>(frame);
    TRaised& out = *seh->Out;
    out.Raised = true;
    out.Code = record->ExceptionCode;
    out.Flags = record->ExceptionFlags;
    out.NumberParameters = record->NumberParameters;
    std::memcpy(out.Information, record->ExceptionInformation, sizeof out.Information);
    ::RtlUnwind(frame, nullptr, record, nullptr);  // returns here on x86
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(seh->Registration.Next)));
    __builtin_longjmp(seh->JumpBuffer, 1);
}

// CSVConvert with the library's exception caught: returns its result, or -1
// with raised.Raised set.
__attribute__((noinline)) std::int16_t GuardedConvert(TCSVConvertProc convert, const char* src, const char* dst,
                                                      std::int32_t flag, const char* settings, TRaised& raised) {
    raised = TRaised{};
    TSehFrame seh;
    seh.Out = &raised;
    seh.Registration.Next =
        reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(static_cast<ULONG_PTR>(__readfsdword(0)));
    seh.Registration.Handler = CatchLibraryException;
    if (__builtin_setjmp(seh.JumpBuffer) != 0) return -1;  // the handler has popped the registration
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(&seh.Registration)));
    const std::int16_t result = convert(src, dst, flag, settings);
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(seh.Registration.Next)));
    return result;
}

std::string MessageOf(const TRaised& r) {
    return std::string(reinterpret_cast<const char*>(r.Information[CSVCONVERT_EXCEPTION_MESSAGE]));
}

std::string TypeNameOf(const TRaised& r) {
    return std::string(reinterpret_cast<const char*>(r.Information[CSVCONVERT_EXCEPTION_TYPE_NAME]));
}

// ---- Data --------------------------------------------------------------------

// ab,ｶﾞ with column 1 made full-width ASCII and the others full-width kana
// gives ａｂ,ガ; with every column made full-width ASCII, ａｂ,ｶﾞ.
const std::string kSource = "ab,\xB6\xDE";
const std::string kSettings = "[Common]\r\nSeparate=1\r\nColCount=1\r\n[Col 0]\r\nKana=2\r\n[Col 1]\r\nAlphabet=2\r\n";
const std::string kConverted = "\x82\x81\x82\x82,\x83\x4B\r\n";
const std::string kOtherSettings = "[Common]\r\nColCount=0\r\n[Col 0]\r\nAlphabet=2\r\n";
const std::string kOtherConverted = "\x82\x81\x82\x82,\xB6\xDE\r\n";
// あ, which both leave as it is
const std::string kKept = "\x82\xA0";
const std::string kKeptConverted = "\x82\xA0\r\n";

// ﾌｧｲﾙが見つかりません, 不正なﾌｧｲﾙ名です, ﾌｧｲﾙへのｱｸｾｽが拒否されました
const std::string kNotFound = "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const std::string kInvalidName = "\x95\x73\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7";
const std::string kAccessDenied =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5"
    "\x82\xBD";

// 表 and ソ: trail bytes 0x5C
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

struct TExports {
    TGetDllVersionProc GetDllVersion;
    TCSVConvertProc CSVConvert;
    TCSVGetLastErrorProc CSVGetLastError;
};

// ---- The checks ----------------------------------------------------------------

bool CheckLoading(HMODULE dll, TExports& x) {
    FARPROC byName[3] = {::GetProcAddress(dll, "GetDllVersion"), ::GetProcAddress(dll, "CSVConvert"),
                         ::GetProcAddress(dll, "CSVGetLastError")};
    bool same = true;
    std::string addresses;
    for (int i = 0; i < 3; ++i) {
        const FARPROC byOrdinal = ::GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
        same = same && byName[i] && byName[i] == byOrdinal;
        char text[40];
        std::snprintf(text, sizeof text, " %p=%p", reinterpret_cast<void*>(byName[i]),
                      reinterpret_cast<void*>(byOrdinal));
        addresses += text;
    }
    Check(same, "GetDllVersion, CSVConvert, CSVGetLastError found by name and at ordinals 1, 2, 3:" + addresses);
    if (!same) return false;
    x.GetDllVersion = ProcAs<TGetDllVersionProc>(byName[0]);
    x.CSVConvert = ProcAs<TCSVConvertProc>(byName[1]);
    x.CSVGetLastError = ProcAs<TCSVGetLastErrorProc>(byName[2]);

    bool undecorated = true;
    for (const char* name : {"CSVConvert@16", "_CSVConvert@16", "_CSVConvert", "GetDllVersion@0",
                             "CSVGetLastError@12"})
        undecorated = undecorated && ::GetProcAddress(dll, name) == nullptr;
    Check(undecorated, "no decorated name resolves (CSVConvert@16, _CSVConvert@16, ...)");

    DWORD functions = 0;
    const std::vector<std::string> names = NamedExports(dll, functions);
    const std::vector<std::string> expected = {"CSVConvert@2", "CSVGetLastError@3", "GetDllVersion@1"};
    Check(names == expected && functions == 3, "the export table holds exactly the three functions");

    const std::vector<std::string> imports = ImportedDlls(dll);
    Check(imports == std::vector<std::string>{"KERNEL32.DLL", "MSVCRT.DLL"},
          "the DLL imports KERNEL32.dll and msvcrt.dll only");
    return true;
}

void CheckStdcall(const TExports& x, const std::string& dst) {
    std::uint32_t removed = 99;
    Check(CallPushing(reinterpret_cast<const void*>(x.GetDllVersion), nullptr, 0, removed) == 1 && removed == 0,
          "GetDllVersion returns 1");
    const std::uint32_t errorSlots[3] = {0, 0, 0};
    CallPushing(reinterpret_cast<const void*>(x.CSVGetLastError), errorSlots, 3, removed);
    Check(removed == 12, "CSVGetLastError removes its 12 bytes of arguments (stdcall)");

    // Only the low 16 bits of the flag's slot count: 0xFFFF0001 refuses the
    // same path, 0x00010000 converts the file in place.
    WriteBytes(dst, kKept);
    const std::uint32_t refused[4] = {Slot(dst.c_str()), Slot(dst.c_str()), 0xFFFF0001u, 0};
    const std::uint32_t result = CallPushing(reinterpret_cast<const void*>(x.CSVConvert), refused, 4, removed);
    Check(static_cast<std::int16_t>(result & 0xFFFF) == 0 && removed == 16 && ReadBytes(dst) == kKept,
          "CSVConvert removes its 16 bytes; flag slot 0xFFFF0001 refuses the same file");
    const std::uint32_t inPlace[4] = {Slot(dst.c_str()), Slot(dst.c_str()), 0x00010000u, 0};
    const std::uint32_t converted = CallPushing(reinterpret_cast<const void*>(x.CSVConvert), inPlace, 4, removed);
    Check(static_cast<std::int16_t>(converted & 0xFFFF) == 1 && removed == 16 && ReadBytes(dst) == kKeptConverted,
          "flag slot 0x00010000 counts as 0: the file is converted in place");
}

void CheckConversions(const TExports& x, const std::string& dir) {
    const std::string src = dir + "\\in.csv", dst = dir + "\\out.csv", ini = dir + "\\columns.ini";
    WriteBytes(src, kSource);
    WriteBytes(ini, kSettings);

    TRaised raised;
    std::int32_t code = 99;
    char message[64] = "x";
    const bool converted = GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, ini.c_str(), raised) == 1;
    Check(converted && !raised.Raised && ReadBytes(dst) == kConverted && !TempFileIn(dir),
          "a conversion with a settings file writes " + Hex(kConverted));
    Check(x.CSVGetLastError(&code, message, sizeof message) == 0 && code == 0 && message[0] == '\0',
          "CSVGetLastError is 0 with an empty message after a success");

    ::DeleteFileA(dst.c_str());
    const bool kept = x.CSVConvert(src.c_str(), dst.c_str(), 0, (dir + "\\none.ini").c_str()) == 1 &&
                      ReadBytes(dst) == kConverted && x.CSVConvert(src.c_str(), dst.c_str(), 0, nullptr) == 1 &&
                      ReadBytes(dst) == kConverted;
    Check(kept, "a missing settings file (or none) keeps the settings of the last load");

    // Refused: nothing touched, and the other settings file is not loaded.
    const std::string other = dir + "\\other.ini";
    WriteBytes(other, kOtherSettings);
    WriteBytes(dst, kKept);
    const bool refused = x.CSVConvert(dst.c_str(), (dir + "\\OUT.CSV").c_str(), 1, other.c_str()) == 0 &&
                         x.CSVConvert(dst.c_str(), dst.c_str(), 1, other.c_str()) == 0;
    Check(refused && ReadBytes(dst) == kKept && !TempFileIn(dir),
          "the same file (ASCII case aside) with the flag set: 0, nothing touched");
    Check(x.CSVConvert(src.c_str(), dst.c_str(), 0, nullptr) == 1 && ReadBytes(dst) == kConverted,
          "a refused call loads no settings");

    CheckStdcall(x, dir + "\\inplace.csv");

    // A destination without a folder goes through a temporary file in the
    // current folder.
    char cwd[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof cwd, cwd);
    ::SetCurrentDirectoryA(dir.c_str());
    const bool relative = x.CSVConvert("in.csv", "relative.csv", 0, "columns.ini") == 1;
    ::SetCurrentDirectoryA(cwd);
    Check(relative && ReadBytes(dir + "\\relative.csv") == kConverted && !TempFileIn(dir),
          "a destination without a folder part (relative.csv) is converted in the current folder");
}

void CheckRaisedErrors(const TExports& x, const std::string& dir) {
    const std::string src = dir + "\\in.csv", dst = dir + "\\out.csv", ini = dir + "\\columns.ini";
    const std::string missing = dir + "\\missing.csv";
    WriteBytes(dst, kKept);

    TRaised r;
    const DWORD chainBefore = __readfsdword(0);
    GuardedConvert(x.CSVConvert, missing.c_str(), dst.c_str(), 0, ini.c_str(), r);
    Check(r.Raised && r.Code == 0xE0494F45u && (r.Flags & EXCEPTION_NONCONTINUABLE) && r.NumberParameters == 4,
          "a missing source raises exception 0xE0494F45, non-continuable, 4 parameters");
    if (!r.Raised) return;
    Check(r.Information[0] == 2 && MessageOf(r) == kNotFound && r.Information[2] == kNotFound.size() &&
              TypeNameOf(r) == "EInOutError",
          "its parameters: code 2, the code page 932 message (" + Hex(MessageOf(r).substr(0, 4)) +
              " ...), its length, \"EInOutError\"");
    std::int32_t code = 0;
    char message[64] = "";
    Check(x.CSVGetLastError(&code, message, sizeof message) == 2 && code == 2 && message == kNotFound,
          "CSVGetLastError keeps code 2 and its message");
    Check(ReadBytes(dst) == kKept && !Exists(missing) && !TempFileIn(dir),
          "the destination is untouched and no file is left behind");

    // The exception leaves the library and the SEH chain sound.
    bool all = true;
    for (int i = 0; i < 200; ++i) {
        GuardedConvert(x.CSVConvert, missing.c_str(), dst.c_str(), 0, ini.c_str(), r);
        all = all && r.Raised && r.Information[0] == 2;
    }
    Check(all && __readfsdword(0) == chainBefore, "200 raised errors in a row, each caught; the SEH chain restored");
    // Raised from inside a catch block, every error would leave its C++
    // exception object behind, never freed.
    const long long before = HeapBytesInUse();
    for (int i = 0; i < 1000; ++i) GuardedConvert(x.CSVConvert, missing.c_str(), dst.c_str(), 0, ini.c_str(), r);
    const long long after = HeapBytesInUse();
    Check(before >= 0 && after >= 0 && after - before < 16 * 1000,
          "1000 more raised errors leave the heap as it was (" + std::to_string(after - before) + " bytes more)");
    Check(GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, ini.c_str(), r) == 1 && !r.Raised &&
              ReadBytes(dst) == kConverted,
          "a conversion after the raised errors works");

    // Raised after the source was opened: it has been closed again, since no
    // handle of the library blocks an exclusive open.
    GuardedConvert(x.CSVConvert, src.c_str(), (dir + "\\no folder\\out.csv").c_str(), 0, nullptr, r);
    HANDLE h = ::CreateFileA(src.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool closed = h != INVALID_HANDLE_VALUE;
    if (closed) ::CloseHandle(h);
    Check(r.Raised && r.Information[0] == 3 && MessageOf(r) == kInvalidName && closed,
          "a destination folder that does not exist: code 3, and the source was closed");

    GuardedConvert(x.CSVConvert, dir.c_str(), dst.c_str(), 0, nullptr, r);
    Check(r.Raised && r.Information[0] == 5 && MessageOf(r) == kAccessDenied, "a folder as the source: code 5");

    // Read-only: Windows refuses to replace it, and so does the library
    // under Wine, whose MoveFileExA would.
    WriteBytes(dst, kKept);
    ::SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_READONLY);
    GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, ini.c_str(), r);
    Check(r.Raised && r.Information[0] == 5 && MessageOf(r) == kAccessDenied && TypeNameOf(r) == "EInOutError",
          "a read-only destination: code 5 and its message");
    Check(ReadBytes(dst) == kKept && !TempFileIn(dir), "the read-only destination keeps its content, no temporary file");
    ::SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// 表 (0x95 0x5C) in folder and file names, and ソ表 ending the destination's
// name with a 0x5C: a byte taken for a separator would name a folder that
// does not exist (code 3) or another file.
void CheckTrailBytePaths(const TExports& x, const std::string& dir) {
    const std::string folder = dir + "\\" + kHyo;
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string src = folder + "\\" + kHyo + ".csv";
    const std::string ini = folder + "\\" + kHyo + ".ini";
    const std::string dst = folder + "\\" + kSo + kHyo;
    WriteBytes(src, kSource);
    WriteBytes(ini, kOtherSettings);
    TRaised r;
    const bool converted = GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, ini.c_str(), r) == 1;
    Check(converted && !r.Raised && ReadBytes(dst) == kOtherConverted && !TempFileIn(folder),
          "source, destination and settings paths with 0x95 0x5C (and a name ending in 0x5C)");
    if (r.Raised) std::printf("     raised code %lu\n", static_cast<unsigned long>(r.Information[0]));

    GuardedConvert(x.CSVConvert, (folder + "\\" + kHyo + "-missing.csv").c_str(), dst.c_str(), 0, ini.c_str(), r);
    Check(r.Raised && r.Information[0] == 2, "a missing source in the 0x95 0x5C folder: code 2, not 3");

    // A settings file named 表ソ表, ending in 0x5C. Taken for missing, it would
    // leave the settings of the load before it (columns.ini) in force.
    const std::string endsInHyo = folder + "\\" + kHyo + kSo + kHyo;
    WriteBytes(endsInHyo, kOtherSettings);
    const std::string columns = dir + "\\columns.ini";
    const bool first = GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, columns.c_str(), r) == 1 &&
                       ReadBytes(dst) == kConverted;
    const bool loaded = GuardedConvert(x.CSVConvert, src.c_str(), dst.c_str(), 0, endsInHyo.c_str(), r) == 1 &&
                        ReadBytes(dst) == kOtherConverted;
    Check(first && loaded, "a settings file whose name ends in 0x95 0x5C is loaded (" + Hex(ReadBytes(dst)) + ")");
}

// test_host.exe convert DLL SRC DST [SETTINGS]
// Many host threads calling at once, some of them raising: every call
// converts with its own settings (a column count growing past the table's 256
// records), and a thread whose call raised does not keep the library's lock
// (the host's unwind runs no destructor of the DLL's), or the next call would
// wait for ever.
struct TThreadJob {
    const TExports* X;
    std::string Src, Ini, Dst, Expected;
    bool Fails;  // a missing source, raised
    bool Ok = false;
};

DWORD WINAPI RunThreadJob(void* argument) {
    auto& job = *static_cast<TThreadJob*>(argument);
    job.Ok = true;
    for (int i = 0; i < 20; ++i) {
        TRaised r;
        const std::int16_t result = GuardedConvert(job.X->CSVConvert, job.Src.c_str(), job.Dst.c_str(), 0,
                                                   job.Ini.c_str(), r);
        if (job.Fails)
            job.Ok = job.Ok && r.Raised && r.Information[0] == 2;
        else
            job.Ok = job.Ok && result == 1 && !r.Raised && ReadBytes(job.Dst) == job.Expected;
    }
    return 0;
}

void CheckThreadedHosts(const TExports& x, const std::string& dir) {
    constexpr int kThreads = 8;
    std::vector<TThreadJob> jobs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        TThreadJob& job = jobs[t];
        const std::string id = std::to_string(t);
        job.X = &x;
        job.Fails = t % 4 == 3;
        job.Src = dir + (job.Fails ? "\\missing" : "\\threaded") + id + ".csv";
        job.Ini = dir + "\\threaded" + id + ".ini";
        job.Dst = dir + "\\threaded-out" + id + ".csv";
        // Column t + 1 to full-width ASCII in a table of 100 + 60 t columns.
        const int colCount = 100 + 60 * t;
        std::string ini = "[Common]\r\nSeparate=1\r\nColCount=" + std::to_string(colCount) + "\r\n[Col " +
                          std::to_string(t + 1) + "]\r\nAlphabet=2\r\n";
        std::string line, expected;
        for (int f = 0; f < colCount + 2; ++f) {
            line += f ? ",ab" : "ab";
            expected += f ? "," : "";
            expected += f == t ? "\x82\x81\x82\x82" : "ab";
        }
        WriteBytes(job.Ini, ini);
        if (!job.Fails) WriteBytes(job.Src, line);
        job.Expected = expected + "\r\n";
    }
    std::vector<HANDLE> threads;
    for (TThreadJob& job : jobs) threads.push_back(::CreateThread(nullptr, 0, RunThreadJob, &job, 0, nullptr));
    const DWORD waited = ::WaitForMultipleObjects(kThreads, threads.data(), TRUE, 60 * 1000);
    for (HANDLE h : threads) ::CloseHandle(h);
    bool all = waited != WAIT_TIMEOUT;
    for (const TThreadJob& job : jobs) all = all && job.Ok;
    Check(all, "8 threads at once, 20 calls each (some raising): each converts with its own settings, none waits for ever");
}

int ConvertOnce(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: test_host.exe convert DLL SRC DST [SETTINGS]\n");
        return 3;
    }
    HMODULE dll = ::LoadLibraryA(argv[2]);
    const FARPROC proc = dll ? ::GetProcAddress(dll, "CSVConvert") : nullptr;
    if (proc == nullptr) {
        std::fprintf(stderr, "cannot load CSVConvert from %s (error %lu)\n", argv[2],
                     static_cast<unsigned long>(::GetLastError()));
        return 3;
    }
    TRaised raised;
    const std::int16_t result =
        GuardedConvert(ProcAs<TCSVConvertProc>(proc), argv[3], argv[4], 0, argc > 5 ? argv[5] : nullptr, raised);
    if (raised.Raised) {
        const long code = static_cast<long>(raised.Information[CSVCONVERT_EXCEPTION_ERROR_CODE]);
        std::fprintf(stderr, "raised code %ld: %s\n", code, MessageOf(raised).c_str());
        return 2;
    }
    if (result != 1) {
        std::fprintf(stderr, "CSVConvert returned %d\n", result);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "convert") == 0) return ConvertOnce(argc, argv);

    std::string dllPath;
    if (argc > 1) {
        dllPath = argv[1];
    } else {
        char self[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
        dllPath.assign(self, n);
        dllPath = dllPath.substr(0, dllPath.find_last_of('\\') + 1) + "csvconvert.dll";
    }

    std::printf("ANSI code page %u\n", ::GetACP());
    Check(::GetACP() == 932, "the ANSI code page is 932");

    HMODULE dll = ::LoadLibraryA(dllPath.c_str());
    Check(dll != nullptr, "LoadLibraryA(" + dllPath + ")");
    TExports x{};
    if (dll == nullptr || !CheckLoading(dll, x)) {
        std::printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }

    char cwd[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string dir = std::string(cwd) + "\\host_scratch." + std::to_string(::GetCurrentProcessId());
    RemoveTree(dir);
    ::CreateDirectoryA(dir.c_str(), nullptr);

    CheckConversions(x, dir);
    CheckRaisedErrors(x, dir);
    CheckTrailBytePaths(x, dir);
    CheckThreadedHosts(x, dir);

    ::FreeLibrary(dll);
    if (failed == 0)
        RemoveTree(dir);
    else
        std::printf("scratch folder kept: %s\n", dir.c_str());
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
