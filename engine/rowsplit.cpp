#include "engine/rowsplit.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void SplitRows(int32_t height, unsigned threads,
               const std::function<void(int32_t y0, int32_t y1, unsigned worker)>& work)
{
    if (height <= 0) {
        return;
    }
    threads = std::clamp(threads, 1u, static_cast<unsigned>(height));
    if (threads == 1) {
        work(0, height, 0);
        return;
    }
    const int32_t chunks = static_cast<int32_t>(std::min<int64_t>(height, int64_t{threads} * 8));
    const int32_t chunkRows = (height + chunks - 1) / chunks;
    std::atomic<int64_t> next{0};
    const auto take = [&](unsigned worker) {
        for (int64_t y0; (y0 = next.fetch_add(chunkRows)) < height;) {
            work(static_cast<int32_t>(y0),
                 static_cast<int32_t>(std::min<int64_t>(height, y0 + chunkRows)), worker);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(take, i);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running share the rows
        }
    }
    take(0);
    for (std::thread& t : helpers) {
        t.join();
    }
}
