#include "library/parallel_lines.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/line_converter.h"

namespace hanzen::library {

namespace {

constexpr char kCR = '\x0D';

// A fixed set of threads taking tasks in turn. Each thread keeps its own
// converter tables from one chunk to the next.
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

    // Converts chunk, whose first byte stands at place in the source.
    std::future<hanzen::TOutBuffer> Submit(std::string chunk, TSourcePlace place) {
        std::packaged_task<hanzen::TOutBuffer()> task([this, chunk = std::move(chunk), place] {
            hanzen::TOutBuffer out;
            TLineConverter lines(FFormat, place);
            if (FCountChanges) lines.CountChangedFields();
            lines.Feed(chunk.data(), chunk.size(), out);
            lines.Finish(out);
            FChangedFields += lines.ChangedFields();
            return out;
        });
        std::future<hanzen::TOutBuffer> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FTasks.push_back(std::move(task));
        }
        FWake.notify_one();
        return result;
    }

    // The fields changed in the chunks converted so far.
    std::uint64_t ChangedFields() const { return FChangedFields; }

private:
    void Run() {
        for (;;) {
            std::packaged_task<hanzen::TOutBuffer()> task;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
                if (FTasks.empty()) return;
                task = std::move(FTasks.front());
                FTasks.pop_front();
            }
            task();
        }
    }

    const TRecordFormat FFormat;
    const bool FCountChanges;
    std::atomic<std::uint64_t> FChangedFields{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::packaged_task<hanzen::TOutBuffer()>> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// Finds the line ends of the source as its blocks are read: the cutting
// pass, by the same line rules as the conversion (quotes included).
struct TCutSink {
    const char* First = nullptr;  // just after the first line end of the block
    const char* Last = nullptr;   // just after its last
    void Piece(const char*, std::size_t) {}
    void ByteOrderMark() {}
    void LineEnd(bool, const char* next) {
        if (next == nullptr) return;
        if (First == nullptr) First = next;
        Last = next;
    }
};

}  // namespace

std::uint64_t ConvertLinesInParallel(TSourceReader& source, const TWriteFunction& write, int jobs,
                                     const TRecordFormat& format, std::uint64_t* changedFields) {
    TWorkers workers(jobs, format, changedFields != nullptr);
    std::deque<std::future<hanzen::TOutBuffer>> pending;
    const std::size_t maxPending = static_cast<std::size_t>(jobs) + 2;
    auto writeOldest = [&] {
        write(pending.front().get());
        pending.pop_front();
    };
    auto drain = [&] {
        while (!pending.empty()) writeOldest();
    };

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

    std::string data;         // the carried start of a line, then the next block
    TSourcePlace place;       // where the bytes of data start
    for (bool atEnd = false; !atEnd;) {
        // Fill a chunk, however little each read gives.
        const std::size_t carried = data.size();
        data.resize(carried + kParallelChunkSize);
        std::size_t filled = carried;
        while (filled < data.size()) {
            const std::size_t got = source.Read(&data[filled], data.size() - filled);
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += got;
        }
        data.resize(filled);
        const char* p = data.data();
        const char* end = p + data.size();
        // The carried bytes hold no line end: they were scanned already.
        cuts = TCutSink{};
        cutter.Feed(p + carried, filled - carried);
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
            if (pending.size() >= maxPending) writeOldest();
            pending.push_back(workers.Submit(std::string(p, cuts.Last), place));
            p = cuts.Last;
            place = placeAfter(p);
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
        } else if (rest >= kParallelChunkSize / 2 || longLine) {
            // A line too long to carry: convert what there is of it here.
            if (!longLine) startLongLine(place);
            if (rest != 0) feedLongLine(p, rest);
            data.clear();
        } else {
            data.assign(p, rest);
        }
    }
    drain();
    if (changedFields) *changedFields = workers.ChangedFields() + longLineChanges;
    return cutter.OpenQuoteLine();
}

}  // namespace hanzen::library
