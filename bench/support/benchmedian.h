#pragma once
// Median wall time of one call, for the goals stated as a median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

template <class F>
double MedianMicroseconds(F&& f, int samples)
{
    std::vector<double> us;
    us.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f());
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + static_cast<long>(us.size() / 2), us.end());
    return us[us.size() / 2];
}
