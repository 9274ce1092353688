// The source's lines converted on several threads.
//
// The source is read in chunks cut after a line end (the cutting pass follows
// the format's line rules, so it never cuts inside quotes); each chunk of whole lines
// is converted on a worker thread, which keeps its converter from one chunk
// to the next (so that it learns what one converter over the whole source
// would: the kernels' tables, whether records copy whole), and the results
// are written in the order of the source, so the output is byte for byte what
// one TLineConverter over the whole source writes. A line longer than a chunk
// is converted in pieces on the calling thread, after everything before it,
// so memory stays bounded (kParallelMemory) whatever the lines.
//
// The library-wide settings are only read, and must not change, while this
// runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "hanzen/out_buffer.h"
#include "library/record_format.h"
#include "library/source_reader.h"

namespace hanzen::library {

// The bytes read for each chunk at most, and at least.
constexpr std::size_t kParallelChunkSize = std::size_t{1} << 19;
constexpr std::size_t kParallelChunkMin = std::size_t{16} << 10;
// What the chunks in flight (jobs + 2 of them converting or waiting to be
// written, one being read) may hold with their records: the chunk size is
// cut to fit, so that a run's memory does not grow with its threads (until
// the chunks reach their least size, at 80 threads), nor with what the
// records are: every byte widened, lines as long as can be carried.
constexpr std::size_t kParallelMemory = std::size_t{8} << 20;

// The bytes read for each chunk on jobs threads.
std::size_t ParallelChunkSize(int jobs);

// Writes converted records.
using TWriteFunction = std::function<void(const hanzen::TOutBuffer& records)>;

// Converts the lines of source on jobs threads (jobs >= 2) in the given record
// format and hands the records to write in order. Returns what
// TLineConverter::UnclosedQuoteLine gives for the whole source. With
// changedFields not null, the fields the conversion changed are counted there.
std::uint64_t ConvertLinesInParallel(TSourceReader& source, const TWriteFunction& write, int jobs,
                                     const TRecordFormat& format = {}, std::uint64_t* changedFields = nullptr);

}  // namespace hanzen::library
