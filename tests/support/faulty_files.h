// The system file layer with faults on demand, for tests that walk every way
// out of a conversion. Every operation is passed on to the real layer; a
// fault makes the nth call of one operation return a chosen code, or throw
// std::bad_alloc, instead (a failed Close still closes, so that nothing
// leaks). The layer counts the calls of each operation and the files open,
// remembers the path each injected failure concerned (the path the driver's
// error must name) and the paths CreateNew was asked for, can hand out reads
// in small pieces, and runs a hook before each CreateNew (to plant an entry
// at the temporary file's name).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "library/platform/file.h"

namespace hanzen::test_support {

enum class TFileOp {
    OpenRead, Query, CreateNew, Read, Write, Sync, Close, Replace, Remove, Stamp, Resolve, KeepAttributes, Count
};

inline const char* FileOpName(TFileOp op) {
    static const char* const kNames[] = {"OpenRead", "Query",   "CreateNew", "Read",  "Write",  "Sync",
                                         "Close",    "Replace", "Remove",    "Stamp", "Resolve", "KeepAttributes"};
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(TFileOp::Count));
    return kNames[static_cast<int>(op)];
}

class TFaultyFiles : public library::platform::TFileSystem {
public:
    using TFileHandle = library::platform::TFileHandle;
    using TFileInfo = library::platform::TFileInfo;

    // Code in place of a result: the call throws std::bad_alloc.
    static constexpr int kOutOfMemory = 0;

    struct TFault {
        TFileOp Op;
        int Call;  // 1 for the first call of Op
        int Code;  // the file layer's code the call returns (SystemErrorCode(errno) for an errno), or kOutOfMemory
    };

    std::vector<TFault> Faults;
    std::size_t MaxRead = SIZE_MAX;                        // bytes handed out per read at most
    std::function<void(const std::string&)> BeforeCreate;  // runs before each CreateNew
    std::vector<std::string> Created;                      // the paths CreateNew was asked for
    std::vector<std::string> FailedPaths;                  // the path of each injected failure, in order

    int Calls(TFileOp op) const { return FCalls[static_cast<std::size_t>(op)]; }
    int OpenFiles() const { return static_cast<int>(FOpen.size()); }

    int OpenRead(const std::string& path, TFileHandle& file) override {
        if (int rc = Fault(TFileOp::OpenRead, path)) return rc;
        const int rc = FReal.OpenRead(path, file);
        if (rc == 0) FOpen[file] = path;
        return rc;
    }
    int Query(const std::string& path, TFileInfo& info) override {
        if (int rc = Fault(TFileOp::Query, path)) return rc;
        return FReal.Query(path, info);
    }
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        Created.push_back(path);
        if (BeforeCreate) BeforeCreate(path);
        if (int rc = Fault(TFileOp::CreateNew, path)) return rc;
        const int rc = FReal.CreateNew(path, permissions, file);
        if (rc == 0) FOpen[file] = path;
        return rc;
    }
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        if (int rc = Fault(TFileOp::Read, PathOf(file))) return rc;
        return FReal.Read(file, buffer, std::min(size, MaxRead), got);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override {
        if (int rc = Fault(TFileOp::Write, PathOf(file))) return rc;
        return FReal.Write(file, data, size);
    }
    int Sync(TFileHandle file) override {
        if (int rc = Fault(TFileOp::Sync, PathOf(file))) return rc;
        return FReal.Sync(file);
    }
    int Close(TFileHandle file) override {
        const std::string path = PathOf(file);
        FOpen.erase(file);
        const int rc = FReal.Close(file);
        if (int injected = Fault(TFileOp::Close, path)) return injected;
        return rc;
    }
    int Replace(const std::string& from, const std::string& to) override {
        if (int rc = Fault(TFileOp::Replace, to)) return rc;
        return FReal.Replace(from, to);
    }
    int Remove(const std::string& path) override {
        if (int rc = Fault(TFileOp::Remove, path)) return rc;
        return FReal.Remove(path);
    }
    int Stamp(TFileHandle file, library::platform::TFileStamp& stamp) override {
        if (int rc = Fault(TFileOp::Stamp, PathOf(file))) return rc;
        return FReal.Stamp(file, stamp);
    }
    int ResolveDestination(const std::string& path, std::string& target) override {
        if (int rc = Fault(TFileOp::Resolve, path)) return rc;
        return FReal.ResolveDestination(path, target);
    }
    int KeepAttributes(const std::string& path, TFileHandle file) override {
        if (int rc = Fault(TFileOp::KeepAttributes, path)) return rc;
        return FReal.KeepAttributes(path, file);
    }

private:
    std::string PathOf(TFileHandle file) const {
        const auto it = FOpen.find(file);
        return it == FOpen.end() ? std::string("(not open)") : it->second;
    }

    // The planted result of this call of op, or 0 to make the real call.
    int Fault(TFileOp op, const std::string& path) {
        const int call = ++FCalls[static_cast<std::size_t>(op)];
        for (const TFault& f : Faults) {
            if (f.Op != op || f.Call != call) continue;
            FailedPaths.push_back(path);
            if (f.Code == kOutOfMemory) throw std::bad_alloc();
            return f.Code;
        }
        return 0;
    }

    library::platform::TFileSystem& FReal = library::platform::SystemFileSystem();
    std::array<int, static_cast<std::size_t>(TFileOp::Count)> FCalls{};
    std::map<TFileHandle, std::string> FOpen;
};

}  // namespace hanzen::test_support
