// The system file layer with faults injected at chosen calls. Every operation
// is passed on to the real layer; a fault makes the nth call of one operation
// return the code of an errno instead (a failed Close still closes, so that
// nothing leaks). It counts the calls of each operation and the files open,
// and remembers the path that each injected failure concerned, which is the
// path the driver's error must name.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "library/platform/file.h"

namespace robust {

enum class TOp { OpenRead, Query, CreateNew, Read, Write, Sync, Close, Replace, Remove, Count };

inline const char* OpName(TOp op) {
    static const char* const kNames[] = {"OpenRead", "Query", "CreateNew", "Read", "Write",
                                         "Sync",     "Close", "Replace",   "Remove"};
    return kNames[static_cast<int>(op)];
}

class TFaultyFiles : public hanzen::library::platform::TFileSystem {
public:
    using TFileHandle = hanzen::library::platform::TFileHandle;
    using TFileInfo = hanzen::library::platform::TFileInfo;

    struct TFault {
        TOp Op;
        int Call;   // 1 for the first call of Op
        int Errno;  // what the system would have said
    };

    std::vector<TFault> Faults;
    // The path of each injected failure, in order.
    std::vector<std::string> FailedPaths;

    int Calls(TOp op) const { return FCalls[static_cast<std::size_t>(op)]; }
    int OpenFiles() const { return static_cast<int>(FOpen.size()); }

    int OpenRead(const std::string& path, TFileHandle& file) override {
        if (int rc = Fault(TOp::OpenRead, path)) return rc;
        const int rc = FReal.OpenRead(path, file);
        if (rc == 0) FOpen[file] = path;
        return rc;
    }
    int Query(const std::string& path, TFileInfo& info) override {
        if (int rc = Fault(TOp::Query, path)) return rc;
        return FReal.Query(path, info);
    }
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        if (int rc = Fault(TOp::CreateNew, path)) return rc;
        const int rc = FReal.CreateNew(path, permissions, file);
        if (rc == 0) FOpen[file] = path;
        return rc;
    }
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        if (int rc = Fault(TOp::Read, PathOf(file))) return rc;
        return FReal.Read(file, buffer, size, got);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override {
        if (int rc = Fault(TOp::Write, PathOf(file))) return rc;
        return FReal.Write(file, data, size);
    }
    int Sync(TFileHandle file) override {
        if (int rc = Fault(TOp::Sync, PathOf(file))) return rc;
        return FReal.Sync(file);
    }
    int Close(TFileHandle file) override {
        const std::string path = PathOf(file);
        FOpen.erase(file);
        const int rc = FReal.Close(file);
        if (int injected = Fault(TOp::Close, path)) return injected;
        return rc;
    }
    int Replace(const std::string& from, const std::string& to) override {
        if (int rc = Fault(TOp::Replace, to)) return rc;
        return FReal.Replace(from, to);
    }
    int Remove(const std::string& path) override {
        if (int rc = Fault(TOp::Remove, path)) return rc;
        return FReal.Remove(path);
    }

private:
    std::string PathOf(TFileHandle file) const {
        const auto it = FOpen.find(file);
        return it == FOpen.end() ? std::string("(not open)") : it->second;
    }

    int Fault(TOp op, const std::string& path) {
        const int call = ++FCalls[static_cast<std::size_t>(op)];
        for (const TFault& f : Faults) {
            if (f.Op != op || f.Call != call) continue;
            FailedPaths.push_back(path);
            return hanzen::library::platform::SystemErrorCode(f.Errno);
        }
        return 0;
    }

    hanzen::library::platform::TFileSystem& FReal = hanzen::library::platform::SystemFileSystem();
    std::array<int, static_cast<std::size_t>(TOp::Count)> FCalls{};
    std::map<TFileHandle, std::string> FOpen;
};

}  // namespace robust
