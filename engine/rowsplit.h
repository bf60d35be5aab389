#pragma once
// Sharing the rows of a picture out among threads, for the software
// conversions.

#include <cstdint>
#include <functional>

// Calls work(y0, y1, worker) for consecutive row ranges covering 0 .. height
// on up to threads threads (at least one: the caller's). Rows go out in
// chunks, several per thread, taken in turn: a photograph in one corner of a
// screen would leave equal halves far from equal work. worker numbers the
// thread (0 .. threads - 1) so that each can keep its own state.
void SplitRows(int32_t height, unsigned threads,
               const std::function<void(int32_t y0, int32_t y1, unsigned worker)>& work);
