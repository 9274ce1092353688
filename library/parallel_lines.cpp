#include "library/parallel_lines.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/line_converter.h"

namespace hanzen::library {

namespace {

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';

// The buffers of one chunk: its source bytes (a carried line start, then a
// block read) and its records. A run keeps a fixed set of them and passes
// them round, so that memory stays what they hold, whatever the allocator
// would keep of buffers freed on other threads.
struct TSlot {
    std::unique_ptr<char[]> Bytes;
    hanzen::TOutBuffer Records;
};

// A fixed set of threads converting chunks in turn. Each thread keeps one
// line converter from one chunk to the next: what a converter has taken
// decides when it completes the tables for the vector kernels and checks
// whether the records copy everything (each after more bytes than a chunk
// holds), so a converter made for each chunk would never use them.
class TWorkers {
public:
    TWorkers(int count, const TRecordFormat& format, bool countChanges)
        : FFormat(format), FCountChanges(countChanges) {
        for (int i = 0; i < count; ++i) FThreads.emplace_back([this] { Run(); });
    }
    ~TWorkers() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& t : FThreads) t.join();
    }

    // Converts the bytes of slot from begin to end, whole lines whose first
    // stands at place in the source, into the slot's records; gives the slot
    // back (or what the conversion threw).
    std::future<TSlot> Submit(TSlot slot, std::size_t begin, std::size_t end, TSourcePlace place) {
        TChunk chunk{std::move(slot), begin, end, place, {}};
        std::future<TSlot> result = chunk.Done.get_future();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FChunks.push_back(std::move(chunk));
        }
        FWake.notify_one();
        return result;
    }

    // The fields changed in the chunks converted so far.
    std::uint64_t ChangedFields() const { return FChangedFields; }

private:
    struct TChunk {
        TSlot Slot;
        std::size_t Begin;
        std::size_t End;
        TSourcePlace Place;
        std::promise<TSlot> Done;
    };

    void Run() {
        std::optional<TLineConverter> lines;  // this thread's, for chunks after the source's start
        for (;;) {
            std::optional<TChunk> chunk;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FStopping || !FChunks.empty(); });
                if (FChunks.empty()) return;
                chunk.emplace(std::move(FChunks.front()));
                FChunks.pop_front();
            }
            try {
                Convert(*chunk, lines);
                chunk->Done.set_value(std::move(chunk->Slot));
            } catch (...) {
                lines.reset();  // in no known state
                chunk->Done.set_exception(std::current_exception());
            }
        }
    }

    void Convert(TChunk& chunk, std::optional<TLineConverter>& kept) {
        TSlot& slot = chunk.Slot;
        slot.Records.Clear();
        const char* p = slot.Bytes.get() + chunk.Begin;
        const char* const end = slot.Bytes.get() + chunk.End;
        // The source's start (a header, a byte-order mark) has a converter
        // of its own; the others start at a line's start.
        std::optional<TLineConverter> first;
        std::optional<TLineConverter>& made = chunk.Place.AtStart ? first : kept;
        if (!made) {
            made.emplace(FFormat, chunk.Place.AtStart ? chunk.Place : TSourcePlace{false, false});
            if (FCountChanges) made->CountChangedFields();
        }
        TLineConverter& lines = *made;
        if (!first && chunk.Place.AfterCR && p < end && *p == kLF) ++p;  // the rest of a CR LF cut between chunks
        const std::uint64_t before = lines.ChangedFields();
        lines.Feed(p, static_cast<std::size_t>(end - p), slot.Records);
        // The chunk ends at a line end, so this writes nothing and leaves
        // the converter at a line's start for the next chunk.
        lines.Finish(slot.Records);
        FChangedFields += lines.ChangedFields() - before;
    }

    const TRecordFormat FFormat;
    const bool FCountChanges;
    std::atomic<std::uint64_t> FChangedFields{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TChunk> FChunks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// Finds the line ends of the source as its blocks are read: the cutting
// pass, by the same line rules as the conversion (quotes included).
struct TCutSink {
    const char* First = nullptr;  // just after the first line end of the block
    const char* Last = nullptr;   // just after its last
    void Piece(const char*, std::size_t, bool) {}
    void ByteOrderMark() {}
    void LineEnd(bool, const char* next) {
        if (next == nullptr) return;
        if (First == nullptr) First = next;
        Last = next;
    }
};

// The same without quotes, where only the block's first and last line ends
// matter and are found from either end, not line by line. A chunk may end
// after the LF of a CR LF as well as after its CR: the next chunk then
// starts at a line's start, or with the LF that the place after a CR skips.
TCutSink UnquotedLineEnds(const char* begin, const char* end, bool lfEndsLine) {
    TCutSink cuts;
    if (!lfEndsLine) {
        const void* cr = std::memchr(begin, kCR, static_cast<std::size_t>(end - begin));
        if (cr == nullptr) return cuts;
        cuts.First = static_cast<const char*>(cr) + 1;
    } else {
        const char* q = begin;
        while (q < end && *q != kCR && *q != kLF) ++q;
        if (q == end) return cuts;
        cuts.First = q + 1;
    }
    // Back from the end, mostly less than a line; the first stops it at the latest.
    const char* q = end - 1;
    while (*q != kCR && !(lfEndsLine && *q == kLF)) --q;
    cuts.Last = q + 1;
    return cuts;
}

}  // namespace

std::size_t ParallelChunkSize(int jobs) {
    // Each chunk in flight holds its bytes, up to half a chunk carried, and
    // its records, up to three bytes for each (UTF-8 ASCII widened).
    const std::size_t slots = static_cast<std::size_t>(jobs) + 3;
    const std::size_t size = kParallelMemory / (slots * 6);
    return std::max(kParallelChunkMin, std::min(kParallelChunkSize, size & ~std::size_t{4095}));
}

std::uint64_t ConvertLinesInParallel(TSourceReader& source, const TWriteFunction& write, int jobs,
                                     const TRecordFormat& format, std::uint64_t* changedFields) {
    const std::size_t chunkSize = ParallelChunkSize(jobs);
    const std::size_t carryLimit = chunkSize / 2;  // a longer line is converted here as it comes
    const std::size_t slotBytes = carryLimit + chunkSize;
    TWorkers workers(jobs, format, changedFields != nullptr);
    std::deque<std::future<TSlot>> pending;
    const std::size_t maxPending = static_cast<std::size_t>(jobs) + 2;
    std::vector<TSlot> spare;  // slots written out, for the next chunks
    auto writeOldest = [&] {
        TSlot slot = pending.front().get();
        pending.pop_front();
        write(slot.Records);
        spare.push_back(std::move(slot));
    };
    auto drain = [&] {
        while (!pending.empty()) writeOldest();
    };
    auto takeSlot = [&] {
        if (spare.empty()) {
            TSlot slot;
            slot.Bytes.reset(new char[slotBytes]);
            return slot;
        }
        TSlot slot = std::move(spare.back());
        spare.pop_back();
        return slot;
    };

    // The cutting pass: line by line with quotes, where a line end may be
    // content; else from the block's ends.
    TCutSink cuts;
    TLineSplitter<TCutSink> cutter(cuts, LineRulesOf(format));

    // A line longer than a chunk, converted here in order.
    std::optional<TLineConverter> longLine;
    std::uint64_t longLineChanges = 0;
    auto startLongLine = [&](TSourcePlace at) {
        longLine.emplace(format, at);
        if (changedFields) longLine->CountChangedFields();
    };
    auto endLongLine = [&] {
        longLineChanges += longLine->ChangedFields();
        longLine.reset();
    };
    hanzen::TOutBuffer longOut;
    auto feedLongLine = [&](const char* p, std::size_t n) {
        drain();
        longOut.Clear();
        longLine->Feed(p, n, longOut);
        write(longOut);
    };

    TSlot data = takeSlot();  // the carried start of a line, then the next block
    std::size_t carried = 0;  // the bytes carried at its start
    TSourcePlace place;       // where the bytes of data start
    for (bool atEnd = false; !atEnd;) {
        // Fill a chunk, however little each read gives.
        const std::size_t size = carried + chunkSize;
        std::size_t filled = carried;
        while (filled < size) {
            const std::size_t got = source.Read(data.Bytes.get() + filled, size - filled);
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += got;
        }
        const char* p = data.Bytes.get();
        const char* end = p + filled;
        // The carried bytes hold no line end: they were scanned already.
        if (format.Quoted) {
            cuts = TCutSink{};
            cutter.Feed(p + carried, filled - carried);
        } else {
            cuts = UnquotedLineEnds(p + carried, end, format.LfEndsRecord);
        }
        auto placeAfter = [&](const char* cut) { return TSourcePlace{false, cut[-1] == kCR}; };
        if (longLine && cuts.First != nullptr) {
            // The long line goes on up to its line end.
            feedLongLine(p, static_cast<std::size_t>(cuts.First - p));
            longLine->Finish(longOut);  // writes nothing: the line has ended
            endLongLine();
            p = cuts.First;
            place = placeAfter(p);
        }
        if (!longLine && cuts.Last != nullptr && cuts.Last > p) {
            // The block goes to a worker as it is; the start of the line
            // after its last line end is carried into the next slot.
            if (pending.size() >= maxPending) writeOldest();
            TSlot next = takeSlot();
            const std::size_t rest = static_cast<std::size_t>(end - cuts.Last);
            if (rest != 0) std::memcpy(next.Bytes.get(), cuts.Last, rest);
            const std::size_t begin = static_cast<std::size_t>(p - data.Bytes.get());
            const std::size_t cut = static_cast<std::size_t>(cuts.Last - data.Bytes.get());
            const TSourcePlace chunkPlace = place;
            place = placeAfter(cuts.Last);
            pending.push_back(workers.Submit(std::move(data), begin, cut, chunkPlace));
            data = std::move(next);
            p = data.Bytes.get();
            end = p + rest;
        }
        const std::size_t rest = static_cast<std::size_t>(end - p);
        if (atEnd) {
            drain();
            if (!longLine) startLongLine(place);
            longOut.Clear();
            if (rest != 0) longLine->Feed(p, rest, longOut);
            longLine->Finish(longOut);
            write(longOut);
            endLongLine();
        } else if (rest >= carryLimit || longLine) {
            // A line too long to carry: convert what there is of it here.
            if (!longLine) startLongLine(place);
            if (rest != 0) feedLongLine(p, rest);
            carried = 0;
        } else {
            if (p != data.Bytes.get()) std::memmove(data.Bytes.get(), p, rest);
            carried = rest;
        }
    }
    drain();
    if (changedFields) *changedFields = workers.ChangedFields() + longLineChanges;
    return cutter.OpenQuoteLine();
}

}  // namespace hanzen::library
