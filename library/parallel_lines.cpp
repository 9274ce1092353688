#include "library/parallel_lines.h"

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
    explicit TWorkers(int count) {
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

    // Converts chunk, whose first byte comes right after a CR when afterCR.
    std::future<hanzen::TOutBuffer> Submit(std::string chunk, bool afterCR) {
        std::packaged_task<hanzen::TOutBuffer()> task([chunk = std::move(chunk), afterCR] {
            hanzen::TOutBuffer out;
            TLineConverter lines(afterCR);
            lines.Feed(chunk.data(), chunk.size(), out);
            lines.Finish(out);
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

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::packaged_task<hanzen::TOutBuffer()>> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

// Just after the last CR in [p, end); nullptr when there is none. The LF of
// a CR LF there goes with the next chunk, which starts after a CR.
const char* EndOfWholeLines(const char* p, const char* end) {
    for (const char* q = end; q > p; --q) {
        if (q[-1] == kCR) return q;
    }
    return nullptr;
}

}  // namespace

void ConvertLinesInParallel(TSourceReader& source, const TWriteFunction& write, int jobs) {
    TWorkers workers(jobs);
    std::deque<std::future<hanzen::TOutBuffer>> pending;
    const std::size_t maxPending = static_cast<std::size_t>(jobs) + 2;
    auto writeOldest = [&] {
        write(pending.front().get());
        pending.pop_front();
    };
    auto drain = [&] {
        while (!pending.empty()) writeOldest();
    };

    // A line longer than a chunk, converted here in order.
    std::optional<TLineConverter> longLine;
    hanzen::TOutBuffer longOut;
    auto feedLongLine = [&](const char* p, std::size_t n) {
        drain();
        longOut.Clear();
        longLine->Feed(p, n, longOut);
        write(longOut);
    };

    std::string data;      // the carried start of a line, then the next block
    bool afterCR = false;  // the bytes before data ended with a CR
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
        if (longLine && p < end) {
            // The long line goes on up to its CR.
            const char* cr = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p)));
            const char* lineEnd = cr ? cr + 1 : end;
            feedLongLine(p, static_cast<std::size_t>(lineEnd - p));
            p = lineEnd;
            if (cr) {
                longLine->Finish(longOut);  // writes nothing: the line has ended
                longLine.reset();
                afterCR = true;
            }
        }
        if (!longLine) {
            if (const char* whole = EndOfWholeLines(p, end)) {
                if (pending.size() >= maxPending) writeOldest();
                pending.push_back(workers.Submit(std::string(p, whole), afterCR));
                afterCR = true;
                p = whole;
            }
        }
        const std::size_t rest = static_cast<std::size_t>(end - p);
        if (atEnd) {
            drain();
            if (!longLine) longLine.emplace(afterCR);
            longOut.Clear();
            if (rest != 0) longLine->Feed(p, rest, longOut);
            longLine->Finish(longOut);
            write(longOut);
        } else if (rest >= kParallelChunkSize / 2 || longLine) {
            // A line too long to carry: convert what there is of it here.
            if (!longLine) longLine.emplace(afterCR);
            if (rest != 0) feedLongLine(p, rest);
            data.clear();
        } else {
            data.assign(p, rest);
        }
    }
    drain();
}

}  // namespace hanzen::library
