// An uncontended short monitor lock and its unlock, as the program takes it
// around every exchange with the monitor (goal: at most 2 us), against the
// plain approach of opening the named mutexes afresh for every lock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "libmonlock/libmonlock.h"
#include "platform/cnamedmutex.h"

namespace {

const char kFirst[] = "QV-C27 display";
const char kSecond[] = "SN 0123456789";

void BM_ShortLockUnlock(benchmark::State& state)
{
    QMLInit();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QMLShortProcLock("Hueweave", kFirst, kSecond, 0));
        benchmark::DoNotOptimize(QMLShortProcUnlock("Hueweave", kFirst, kSecond));
    }
    QMLRelease();
}
BENCHMARK(BM_ShortLockUnlock);

// The same steps with a named mutex opened and closed for each acquisition.
void BM_PlainOpenPerLock(benchmark::State& state)
{
    const std::string base = std::string("Global\\Quorvi.") + kFirst + "." + kSecond + ".";
    for (auto _ : state) {
        CNamedMutex longMutex;
        longMutex.Create(base + "Long");
        benchmark::DoNotOptimize(longMutex.Lock(CNamedMutex::kTryOnce));
        CNamedMutex shortMutex;
        shortMutex.Create(base + "Short");
        benchmark::DoNotOptimize(shortMutex.Lock(CNamedMutex::kTryOnce));
        longMutex.Unlock();
        longMutex.Close();
        shortMutex.Unlock();
        shortMutex.Close();
    }
}
BENCHMARK(BM_PlainOpenPerLock);

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> m_nanoseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    // Our own names, so a running program on this machine is never touched.
    const std::string prefix = "bench" + std::to_string(getpid());
    setenv("HUEWEAVE_SHM_PREFIX", prefix.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.m_nanoseconds["BM_ShortLockUnlock"];
    const double plain = reporter.m_nanoseconds["BM_PlainOpenPerLock"];
    if (ours > 0 && plain > 0) {
        std::printf(
            "short lock + unlock: %.0f ns (goal 2000 ns), plain approach %.0f ns, %.1fx faster\n",
            ours, plain, plain / ours);
    }
    return 0;
}
