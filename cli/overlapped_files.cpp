#include "cli/overlapped_files.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>

namespace hanzen::cli {

using hanzen::library::platform::kNoFile;
using hanzen::library::platform::TFileInfo;
using hanzen::library::platform::TFileStamp;
using hanzen::library::platform::TFileSystem;

namespace {

constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// One block of a ring: its bytes and, for a read, how it ended.
struct TBlock {
    std::unique_ptr<char[]> Data{new char[kOverlapBlockSize]};
    std::size_t Size = 0;
    int Code = 0;  // a read's failure
};

}  // namespace

// The source read on a thread of its own into a ring of blocks, which Read
// empties in order, or ReadView lends out in order, each block staying the
// converting thread's until its next call. The thread stops at the end of
// the file, at the first failure (handed out in its place in the order), or
// when told to.
class TOverlappedFiles::TReadAhead {
public:
    TReadAhead(TFileSystem& inner, TFileHandle file) : FInner(inner), FFile(file), FThread([this] { Run(); }) {}
    ~TReadAhead() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    TFileHandle File() const { return FFile; }

    int Read(char* buffer, std::size_t size, std::size_t& got) {
        got = 0;
        std::unique_lock<std::mutex> lock(FMutex);
        ReturnLent();
        // Waits for one block, then takes whatever else is ready.
        FChanged.wait(lock, [this] { return FFilled > 0; });
        while (FFilled > 0 && got < size) {
            TBlock& block = FBlocks[FHead];
            if (block.Code != 0 || block.Size == 0) {
                // The end or a failure stays at the head for every later call;
                // bytes taken before it are handed out first.
                return got != 0 ? 0 : block.Code;
            }
            const std::size_t n = std::min(size - got, block.Size - FOffset);
            std::memcpy(buffer + got, block.Data.get() + FOffset, n);
            got += n;
            FOffset += n;
            if (FOffset == block.Size) {
                FOffset = 0;
                FHead = (FHead + 1) % kOverlapBlocks;
                --FFilled;
                FChanged.notify_all();
            }
        }
        return 0;
    }

    // Points data at up to size bytes of the oldest block, from where the
    // last call left it.
    int ReadView(std::size_t size, const char*& data, std::size_t& got) {
        got = 0;
        std::unique_lock<std::mutex> lock(FMutex);
        ReturnLent();
        FChanged.wait(lock, [this] { return FFilled > 0; });
        const TBlock& block = FBlocks[FHead];
        data = block.Data.get() + FOffset;
        if (block.Code != 0 || block.Size == 0) return block.Code;  // stays at the head, as for Read
        got = std::min(size, block.Size - FOffset);
        FOffset += got;
        FLent = FOffset == block.Size;
        return 0;
    }

private:
    // Gives the reader thread back the block whose last bytes ReadView lent
    // (FMutex held).
    void ReturnLent() {
        if (!FLent) return;
        FLent = false;
        FOffset = 0;
        FHead = (FHead + 1) % kOverlapBlocks;
        --FFilled;
        FChanged.notify_all();
    }

    void Run() {
        for (std::size_t tail = 0;; tail = (tail + 1) % kOverlapBlocks) {
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait(lock, [this] { return FStopping || FFilled < kOverlapBlocks; });
                if (FStopping) return;
            }
            // The block at tail is the reader's alone until it is counted filled.
            TBlock& block = FBlocks[tail];
            block.Size = 0;
            block.Code = FInner.Read(FFile, block.Data.get(), kOverlapBlockSize, block.Size);
            if (block.Code != 0) block.Size = 0;
            const bool last = block.Code != 0 || block.Size == 0;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                ++FFilled;
            }
            FChanged.notify_all();
            if (last) return;
        }
    }

    TFileSystem& FInner;
    const TFileHandle FFile;
    std::array<TBlock, kOverlapBlocks> FBlocks;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::size_t FHead = 0;    // the oldest filled block
    std::size_t FOffset = 0;  // bytes of it already handed out
    std::size_t FFilled = 0;  // blocks filled and not yet emptied
    bool FLent = false;       // the head block is emptied but still lent
    bool FStopping = false;
    std::thread FThread;  // last: starts once the rest is ready
};

// The new file written on a thread of its own from a ring of blocks, which
// Write fills in order.
class TOverlappedFiles::TWriteBehind {
public:
    TWriteBehind(TFileSystem& inner, TFileHandle file) : FInner(inner), FFile(file), FThread([this] { Run(); }) {}
    ~TWriteBehind() {
        Finish();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    TFileHandle File() const { return FFile; }

    int Write(const char* data, std::size_t size) {
        while (size > 0) {
            std::size_t tail;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait(lock, [this] { return FCode != 0 || FQueued < kOverlapBlocks; });
                if (FCode != 0) return FCode;
                tail = (FHead + FQueued) % kOverlapBlocks;
            }
            // The block at tail is the writer's alone until it is queued.
            TBlock& block = FBlocks[tail];
            block.Size = std::min(size, kOverlapBlockSize);
            std::memcpy(block.Data.get(), data, block.Size);
            data += block.Size;
            size -= block.Size;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                ++FQueued;
            }
            FChanged.notify_all();
        }
        std::lock_guard<std::mutex> lock(FMutex);
        return FCode;
    }

    // Waits for every block queued; returns the first failure.
    int Finish() {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FCode != 0 || FQueued == 0; });
        return FCode;
    }

private:
    void Run() {
        for (;;) {
            std::size_t head;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait(lock, [this] { return FStopping || (FQueued > 0 && FCode == 0); });
                if (FStopping) return;
                head = FHead;
            }
            const TBlock& block = FBlocks[head];
            const int code = FInner.Write(FFile, block.Data.get(), block.Size);
            if (code == 0) StartWriteback(block.Size);
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FCode = code;
                FHead = (FHead + 1) % kOverlapBlocks;
                --FQueued;
            }
            FChanged.notify_all();
        }
    }

    // Every kWritebackStep bytes, asks the system to start writing them to
    // disk (on Linux), so that the sync before the rename finds little left
    // to write. Advice only: the sync still decides, and a failure here (a
    // file system without it, a descriptor of a test's own) is none.
    void StartWriteback(std::size_t written) {
        FWritten += written;
        if (FWritten - FWrittenBack < kWritebackStep) return;
#ifdef __linux__
        (void)::sync_file_range(static_cast<int>(FFile), static_cast<off64_t>(FWrittenBack),
                                static_cast<off64_t>(FWritten - FWrittenBack), SYNC_FILE_RANGE_WRITE);
#endif
        FWrittenBack = FWritten;
    }

    TFileSystem& FInner;
    const TFileHandle FFile;
    std::array<TBlock, kOverlapBlocks> FBlocks;
    std::uint64_t FWritten = 0;      // the writer thread's alone: bytes written from the file's start
    std::uint64_t FWrittenBack = 0;  // the bytes asked to be written back
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::size_t FHead = 0;    // the oldest queued block
    std::size_t FQueued = 0;  // blocks queued and not yet written
    int FCode = 0;            // the first failure; nothing is written after it
    bool FStopping = false;
    std::thread FThread;  // last: starts once the rest is ready
};

// Starts the thread of one direction; false when the system gives no thread,
// and the file's operations then go straight through.
template <typename TDirection>
bool TOverlappedFiles::Start(std::unique_ptr<TDirection>& direction, TFileHandle file) {
    try {
        direction = std::make_unique<TDirection>(FInner, file);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

TOverlappedFiles::TOverlappedFiles(TFileSystem& inner) : FInner(inner) {}

TOverlappedFiles::~TOverlappedFiles() = default;

int TOverlappedFiles::OpenRead(const std::string& path, TFileHandle& file) { return FInner.OpenRead(path, file); }

int TOverlappedFiles::CreateNew(const std::string& path, int permissions, TFileHandle& file) {
    const int rc = FInner.CreateNew(path, permissions, file);
    if (rc == 0) FCreated = file;
    return rc;
}

bool TOverlappedFiles::ReadsAhead(TFileHandle file) {
    if (FReader) return FReader->File() == file;
    if (file == FDirect) return false;
    TFileStamp stamp;
    if (FInner.Stamp(file, stamp) == 0 && stamp.IsRegular && Start(FReader, file)) return true;
    FDirect = file;
    return false;
}

bool TOverlappedFiles::WritesBehind(TFileHandle file) {
    if (FWriter) return FWriter->File() == file;
    if (file != FCreated) return false;
    if (Start(FWriter, file)) return true;
    FCreated = kNoFile;  // written straight through
    return false;
}

int TOverlappedFiles::Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) {
    if (ReadsAhead(file)) return FReader->Read(static_cast<char*>(buffer), size, got);
    return FInner.Read(file, buffer, size, got);
}

int TOverlappedFiles::ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) {
    if (ReadsAhead(file)) return FReader->ReadView(size, data, got);
    return TFileSystem::ReadView(file, size, data, got);  // nothing lent: the caller's Read goes straight through
}

int TOverlappedFiles::Write(TFileHandle file, const void* data, std::size_t size) {
    if (WritesBehind(file)) return FWriter->Write(static_cast<const char*>(data), size);
    return FInner.Write(file, data, size);
}

int TOverlappedFiles::FinishWrites(TFileHandle file) {
    return FWriter && FWriter->File() == file ? FWriter->Finish() : 0;
}

int TOverlappedFiles::Sync(TFileHandle file) {
    if (int rc = FinishWrites(file)) return rc;
    return FInner.Sync(file);
}

int TOverlappedFiles::Close(TFileHandle file) {
    int failed = 0;
    if (FReader && FReader->File() == file) FReader.reset();
    if (FWriter && FWriter->File() == file) {
        failed = FWriter->Finish();
        FWriter.reset();
    }
    if (file == FCreated) FCreated = kNoFile;
    if (file == FDirect) FDirect = kNoFile;
    const int rc = FInner.Close(file);
    return failed != 0 ? failed : rc;
}

int TOverlappedFiles::Replace(const std::string& from, const std::string& to) { return FInner.Replace(from, to); }

int TOverlappedFiles::KeepAttributes(const std::string& path, TFileHandle file) {
    if (int rc = FinishWrites(file)) return rc;
    return FInner.KeepAttributes(path, file);
}

int TOverlappedFiles::Remove(const std::string& path) { return FInner.Remove(path); }

int TOverlappedFiles::Query(const std::string& path, TFileInfo& info) { return FInner.Query(path, info); }

int TOverlappedFiles::Stamp(TFileHandle file, TFileStamp& stamp) {
    FinishWrites(file);  // the size and time of every byte written so far
    return FInner.Stamp(file, stamp);
}

int TOverlappedFiles::ResolveDestination(const std::string& path, std::string& target) {
    return FInner.ResolveDestination(path, target);
}

}  // namespace hanzen::cli
