// Cost of one feature read on a virtual monitor through libpanelctl, against
// the plain way of reaching a device file (open, lock, read it whole, close).
#include <benchmark/benchmark.h>

#include "bench/support/benchmedian.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmonprofile.h"
#include "vmon/vmonbus.h"

namespace {

// Filled in by main before a benchmark runs, since the read functions take no arguments and find
// their monitor through these two globals.
std::int32_t g_device = 0;
std::string g_path;

std::uint32_t ReadThroughLibrary()
{
    std::uint32_t v = 0;
    QrmGetFeatureValue(g_device, 0xFF00, 21, &v);
    return v;
}

std::uint32_t ReadPlainly()
{
    vmon::VmonState s;
    const int fd = open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    // A shared lock lets other readers in but waits for the holder of an exclusive one, so a
    // writer that locks cannot change the state halfway through the read.
    flock(fd, LOCK_SH);
    const ssize_t n = pread(fd, &s, sizeof s, 0);
    flock(fd, LOCK_UN);
    close(fd);
    // A short read counts as 0, and so does a failed open: fd is then -1 and pread returns -1.
    return n == static_cast<ssize_t>(sizeof s) ? s.colourMode : 0;
}

void BM_FeatureRead(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadThroughLibrary());
    }
}
BENCHMARK(BM_FeatureRead);

void BM_ArrayRead(benchmark::State& state)
{
    std::uint8_t buf[18];
    for (auto _ : state) {
        benchmark::DoNotOptimize(QrmGetFeatureArray(g_device, 0xFF00, 63, buf, 18));
    }
}
BENCHMARK(BM_ArrayRead);

void BM_PlainFileRead(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPlainly());
    }
}
BENCHMARK(BM_PlainFileRead);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/bench_panelctl.XXXXXX";
    if (!mkdtemp(dir)) {
        return 1;
    }
    // Has to come before the first vmon or library call, so that a lookup of this variable finds
    // the private folder.
    setenv("XDG_RUNTIME_DIR", dir, 1);
    vmon::VmonState s;
    std::string error;
    // Stays -1 when the profile cannot be built, so one check below covers both steps.
    long number = -1;
    if (vmon::BuildProfile("QV-B05", "BENCH001", s, error)) {
        number = vmon::AddDevice(s, error);
    }
    // Exactly one monitor must be found, which makes index 0 the one just added.
    if (number < 0 || QrmUpdate() != 1 || QrmRetrieve(0, &g_device) != QRM_OK) {
        std::fprintf(stderr, "bench_panelctl: no virtual monitor: %s\n", error.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    g_path = vmon::DevicePath(static_cast<unsigned>(number));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double lib = MedianMicroseconds(ReadThroughLibrary, 20000);
    const double plain = MedianMicroseconds(ReadPlainly, 20000);
    std::printf("one feature read (0xFF00/21), median of 20000: %.2f us (goal: at most 50 us)\n",
                lib);
    std::printf("plain open+lock+read+close of the device file, median: %.2f us\n", plain);
    // Above 1 the library is faster: 12 us against 4 us prints 3.0x.
    std::printf("ratio plain / libpanelctl: %.1fx\n", plain / lib);

    QrmRelease();
    std::filesystem::remove_all(dir);
    // Only the library's median decides the exit status: 50.0 us passes, 50.1 us returns 1.
    return lib <= 50.0 ? 0 : 1;
}
