// A file layer that moves the tool's reads and writes off the converting
// thread: the source is read ahead on a thread of its own and the new file is
// written behind on another, each through a small ring of blocks, so that the
// system calls (the copies into and out of the page cache, the new file's
// pages) overlap the conversion instead of taking turns with it.
//
// Read-ahead is for regular files only: a pipe or a terminal could block a
// reader thread in read(2) after the conversion has stopped reading (at a
// 0x1A byte), so their reads go straight through. It starts with the first
// Read, not at OpenRead, so that nothing is read before the driver has taken
// the source's stamp. Write-behind is for the files this layer created
// (the driver's temporary files); a descriptor it did not create, standard
// output say, is written straight through, so that no failure of it can go
// unreported.
//
// A write that fails is reported by the next Write, Sync, KeepAttributes or
// Close of the file (whichever comes first; what follows the failure is
// dropped, the file being lost anyway), as the driver, which syncs before it
// renames, is sure to call one of them. Every operation on the file but Write
// first waits for the writes queued before it, so that attributes are given
// and the sync made after the last byte, as without this layer.
//
// The writer also asks the system (Linux) to start putting every 8 MiB
// written on disk while the conversion goes on, so that the sync before the
// rename, which stays, has little left to wait for.
//
// ReadView lends the blocks read ahead, each until the next read, so that
// the source's bytes are not copied again on the converting thread; Read
// copies them, for a caller that wants its own storage (the parallel
// conversion's). Write copies the caller's bytes into a block.
//
// Memory: kOverlapBlocks blocks of kOverlapBlockSize for each direction.
// Only the converting thread may call this layer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "library/platform/file.h"

namespace hanzen::cli {

inline constexpr std::size_t kOverlapBlockSize = std::size_t{128} << 10;
inline constexpr std::size_t kOverlapBlocks = 4;

class TOverlappedFiles final : public hanzen::library::platform::TFileSystem {
public:
    using TFileHandle = hanzen::library::platform::TFileHandle;

    explicit TOverlappedFiles(hanzen::library::platform::TFileSystem& inner);
    ~TOverlappedFiles() override;  // stops the threads (the files are the caller's to close)

    TOverlappedFiles(const TOverlappedFiles&) = delete;
    TOverlappedFiles& operator=(const TOverlappedFiles&) = delete;

    int OpenRead(const std::string& path, TFileHandle& file) override;
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override;
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override;
    int ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) override;
    int Write(TFileHandle file, const void* data, std::size_t size) override;
    int Sync(TFileHandle file) override;
    int Close(TFileHandle file) override;
    int Replace(const std::string& from, const std::string& to) override;
    int KeepAttributes(const std::string& path, TFileHandle file) override;
    int Remove(const std::string& path) override;
    int Query(const std::string& path, hanzen::library::platform::TFileInfo& info) override;
    int Stamp(TFileHandle file, hanzen::library::platform::TFileStamp& stamp) override;
    int ResolveDestination(const std::string& path, std::string& target) override;

private:
    class TReadAhead;
    class TWriteBehind;

    template <typename TDirection>
    bool Start(std::unique_ptr<TDirection>& direction, TFileHandle file);
    // Whether file's reads go through FReader (starting it at the first read
    // of a regular file), and its writes through FWriter (starting it at the
    // first write of the file CreateNew made).
    bool ReadsAhead(TFileHandle file);
    bool WritesBehind(TFileHandle file);
    // The first failure of the writes behind file, once they are done; 0 for
    // none or for a file not written behind.
    int FinishWrites(TFileHandle file);

    hanzen::library::platform::TFileSystem& FInner;
    std::unique_ptr<TReadAhead> FReader;    // the source being read ahead, if any
    std::unique_ptr<TWriteBehind> FWriter;  // the new file being written behind, if any
    TFileHandle FCreated = hanzen::library::platform::kNoFile;  // the file CreateNew made last
    TFileHandle FDirect = hanzen::library::platform::kNoFile;  // a source found to be no regular file
};

}  // namespace hanzen::cli
