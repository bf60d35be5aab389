// The software simulation of a 3840x2160 capture: the fast conversion
// against the plain arithmetic (one power function per channel) and against
// a plain copy of the buffer, with a check that the bytes are identical; and
// the other models' conversion (hueweave-sim --model) against the default.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/cmodelkernel.h"
#include "engine/csimulationkernel.h"
#include "engine/cvdmodels.h"
#include "engine/simulationmath.h"

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;
constexpr double kGamma = 2.2;

// The protan matrix of the default parameters.
CMatrix ProtanMatrix()
{
    const double v[9] = {0.12294447241173082,   0.97450614176474093,    -0.097450614176474382,
                         0.11104583210786893,   0.87661574210236914,    0.012338425789763262,
                         0.0039580693731067658, -0.0043978548590075661, 1.0004397854859008};
    CMatrix m(3, 3);
    for (int i = 0; i < 9; ++i) {
        m.Data()[i] = v[i];
    }
    return m;
}

size_t RowBytes()
{
    return Dib24RowBytes(kWidth);
}

void Put(std::vector<uint8_t>& img, int x, int y, uint32_t rgb)
{
    uint8_t* p = img.data() + static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x) * 3;
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

// A desktop: a photographic wallpaper (a quarter of the area, nearly every
// pixel a new colour), windows in flat colours with lines of anti-aliased
// text, a title bar gradient and a black panel.
std::vector<uint8_t> DesktopImage(bool wallpaper)
{
    std::vector<uint8_t> img(RowBytes() * kHeight, 0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t rgb;
            if (wallpaper && x < kWidth / 2 && y < kHeight / 2) {
                const int r = std::clamp((x * 255) / (kWidth / 2) + noise(rng), 0, 255);
                const int g = std::clamp((y * 255) / (kHeight / 2) + noise(rng), 0, 255);
                const int b = std::clamp(((x + y) * 255) / kWidth + noise(rng), 0, 255);
                rgb = static_cast<uint32_t>((r << 16) | (g << 8) | b);
            } else if (y > kHeight - 48) {
                rgb = 0x000000;
            } else if ((y % 540) < 32) {
                rgb = 0x2050A0 + static_cast<uint32_t>((x % 1920) / 16);
            } else if ((y % 24) > 6 && (y % 24) < 20 && (x % 9) < 6 &&
                       ((x / 60 + y / 24) % 7) != 0) {
                // Glyphs: a few grey levels of anti-aliasing on white.
                static const uint32_t ink[4] = {0x202020, 0x606060, 0xA0A0A0, 0xD8D8D8};
                rgb = ink[(x * 7 + y * 3) % 4];
            } else {
                rgb = (x / 960) % 2 ? 0xFFFFFF : 0xF0F0F0;
            }
            Put(img, x, y, rgb);
        }
    }
    return img;
}

// Every pixel a random colour: the worst case for a conversion that
// remembers colours.
std::vector<uint8_t> NoiseImage()
{
    std::vector<uint8_t> img(RowBytes() * kHeight, 0);
    std::mt19937 rng(11);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Put(img, x, y, rng() & 0xFFFFFF);
        }
    }
    return img;
}

constexpr int kImages = 3;

const std::vector<uint8_t>& Image(int which)
{
    static const std::vector<uint8_t> images[kImages] = {DesktopImage(true), DesktopImage(false),
                                                         NoiseImage()};
    return images[which];
}

// desktop: a quarter photograph; windows: the same without it; noise.
const char* ImageName(int which)
{
    static const char* const names[kImages] = {"desktop", "windows", "noise"};
    return names[which];
}

void BM_Plain(benchmark::State& state)
{
    const auto& source = Image(static_cast<int>(state.range(0)));
    const CMatrix m = ProtanMatrix();
    std::vector<uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        ApplySimulationPlain(work.data(), kWidth, kHeight, RowBytes(), kGamma, kGamma, m);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetLabel(ImageName(static_cast<int>(state.range(0))));
}

// range(1): threads, 0 for the automatic choice.
void BM_Fast(benchmark::State& state)
{
    const auto& source = Image(static_cast<int>(state.range(0)));
    const CMatrix m = ProtanMatrix();
    const unsigned threads = state.range(1) > 0
                                 ? static_cast<unsigned>(state.range(1))
                                 : CSimulationKernel::AutomaticThreads(uint64_t{kWidth} * kHeight);
    std::vector<uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        // Preparing the tables is part of every conversion.
        const CSimulationKernel kernel(kGamma, kGamma, m);
        kernel.Apply(work.data(), kWidth, kHeight, RowBytes(), threads);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetLabel(std::string(ImageName(static_cast<int>(state.range(0)))) + ", " +
                   std::to_string(threads) + " thread(s)");
}

// range(1): the model (SimulationModel) converting the protan type with the
// sRGB curve, on the automatic threads, tables prepared in every run.
void BM_Model(benchmark::State& state)
{
    const auto& source = Image(static_cast<int>(state.range(0)));
    const auto model = static_cast<SimulationModel>(state.range(1));
    const auto conversion = DeriveModelConversion(model, TypeP, 100, kSrgbPanel);
    std::vector<uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        const CModelKernel kernel(*conversion, TransferCurve{true, kGamma});
        kernel.Apply(work.data(), kWidth, kHeight, RowBytes());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetLabel(std::string(ImageName(static_cast<int>(state.range(0)))) + ", " +
                   std::string(SimulationModelName(model)));
}

void BM_Memcpy(benchmark::State& state)
{
    const auto& source = Image(0);
    std::vector<uint8_t> work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Plain)->DenseRange(0, kImages - 1)->Unit(benchmark::kMillisecond)->Iterations(2);
// Process CPU time, so that the helper threads' work is counted, and the
// wall time the user waits.
BENCHMARK(BM_Fast)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Model)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's wall and CPU time per iteration so the ratios can be
// printed after.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            m_times[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double wall = 0.0;
        double cpu = 0.0;
    };
    // Times of the first run whose name starts with prefix.
    Times Ms(const std::string& prefix) const
    {
        for (const auto& [name, times] : m_times) {
            if (name.rfind(prefix, 0) == 0) {
                return times;
            }
        }
        return {};
    }

private:
    std::map<std::string, Times> m_times;
};

// The fast conversion must give the plain arithmetic's bytes exactly.
bool SameBytes(int which)
{
    std::vector<uint8_t> plain = Image(which);
    std::vector<uint8_t> fast = Image(which);
    const CMatrix m = ProtanMatrix();
    ApplySimulationPlain(plain.data(), kWidth, kHeight, RowBytes(), kGamma, kGamma, m);
    CSimulationKernel(kGamma, kGamma, m).Apply(fast.data(), kWidth, kHeight, RowBytes());
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        differing += plain[i] != fast[i];
    }
    std::printf("%s: %zu of %zu bytes differ from the plain arithmetic\n", ImageName(which),
                differing, plain.size());
    return differing == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bool same = true;
    for (int which = 0; which < kImages; ++which) {
        same = SameBytes(which) && same;
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios by wall time, what the user waits for, and by CPU time (of all
    // the fast conversion's threads together), which waiting for a processor
    // on a shared machine does not inflate.
    const auto copy = reporter.Ms("BM_Memcpy");
    const unsigned threads = CSimulationKernel::AutomaticThreads(uint64_t{kWidth} * kHeight);
    for (int which = 0; which < kImages; ++which) {
        char plainName[64];
        std::snprintf(plainName, sizeof plainName, "BM_Plain/%d/", which);
        const auto plain = reporter.Ms(plainName);
        for (int t : {0, 1}) {
            char fastName[64];
            std::snprintf(fastName, sizeof fastName, "BM_Fast/%d/%d/", which, t);
            const auto fast = reporter.Ms(fastName);
            if (plain.wall > 0 && fast.wall > 0 && fast.cpu > 0 && copy.wall > 0) {
                std::printf(
                    "%-8s %u thread(s): fast %.1f ms wall, %.1f ms CPU; plain %.1f ms "
                    "wall; memcpy %.2f ms wall\n"
                    "%-8s   wall: %.1fx faster than plain, %.1fx a memcpy; CPU: %.1fx "
                    "faster than plain, %.1fx a memcpy\n",
                    ImageName(which), t == 0 ? threads : 1u, fast.wall, fast.cpu, plain.wall,
                    copy.wall, "", plain.wall / fast.wall, fast.wall / copy.wall,
                    plain.cpu / fast.cpu, fast.cpu / copy.cpu);
            }
        }
    }
    // The other models against the default conversion (BM_Fast, automatic
    // threads): Brettel's pair of planes costs one comparison per pixel.
    for (int which = 0; which < kImages; ++which) {
        char fastName[64];
        std::snprintf(fastName, sizeof fastName, "BM_Fast/%d/0/", which);
        const auto fast = reporter.Ms(fastName);
        for (int model = 0; model < kSimulationModelCount; ++model) {
            char modelName[64];
            std::snprintf(modelName, sizeof modelName, "BM_Model/%d/%d/", which, model);
            const auto m = reporter.Ms(modelName);
            if (fast.wall > 0 && m.wall > 0 && m.cpu > 0) {
                std::printf(
                    "%-8s --model %-12s %.1f ms wall, %.1f ms CPU: %.2fx the default's "
                    "wall, %.2fx its CPU\n",
                    ImageName(which),
                    std::string(SimulationModelName(static_cast<SimulationModel>(model))).c_str(),
                    m.wall, m.cpu, m.wall / fast.wall, m.cpu / fast.cpu);
            }
        }
    }
    benchmark::Shutdown();
    return same ? 0 : 1;
}
