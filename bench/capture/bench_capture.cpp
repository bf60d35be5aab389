// The Capture command from its timer to the saved file, without the dialog:
// a 3840 x 2160 target area grabbed, converted with the current type's
// software matrix and saved as a bitmap through the output-file writer. The
// process is held to one core. Goal: a median of 150 ms or less.
//
// The file goes to the folder in HUEWEAVE_BENCH_OUT (default: /dev/shm when
// present, so that the disk's sync time does not hide the work); the steps
// are also timed one by one.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/ccapturecommand.h"
#include "engine/apply/capturerequest.h"
#include "engine/cdisplayarea.h"
#include "platform/cfakescreencapture.h"
#include "settings/csettingstandard.h"

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

std::string g_out;
std::shared_ptr<CFakeScreenCapture> g_screen;

// A desktop: a noisy photographic quarter, flat windows with text-like
// strokes, a black panel.
std::shared_ptr<CFakeScreenCapture> Desktop()
{
    auto screen = std::make_shared<CFakeScreenCapture>(0, 0, kWidth, kHeight);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t rgb;
            if (y >= kHeight - 40) {
                rgb = 0;
            } else if (x < kWidth / 2 && y < kHeight / 2) {
                rgb = (static_cast<uint32_t>(noise(rng)) << 16) |
                      (static_cast<uint32_t>((x + y) & 0xFF) << 8) |
                      static_cast<uint32_t>(noise(rng));
            } else {
                rgb = ((x / 7 + y / 13) % 9 == 0) ? 0x202020u : 0xE8EEF4u;
                if (x % 640 < 4) {
                    rgb = 0x3A6EA5u;
                }
            }
            screen->SetPixel(x, y, rgb);
        }
    }
    return screen;
}

void BM_CaptureSequence(benchmark::State& state)
{
    const QString path = QString::fromStdString(g_out + "/capture.bmp");
    CCaptureCommand command(g_screen,
                            [&](QWidget*, const QString&, const QStringList&) { return path; });
    for (auto _ : state) {
        const auto result = command.Run(TargetMonitor{}, nullptr);
        if (result != CCaptureCommand::Result::Saved) {
            state.SkipWithError("the capture was not saved");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_GrabOnly(benchmark::State& state)
{
    for (auto _ : state) {
        CDisplayArea area;
        benchmark::DoNotOptimize(
            CaptureScreenArea(*g_screen, CaptureRectangle{0, 0, kWidth, kHeight}, area));
    }
}

void BM_ConvertOnly(benchmark::State& state)
{
    CSettingStandard store;
    CaptureConversion c;
    ChooseCaptureConversion(store, std::nullopt, std::nullopt, c);
    for (auto _ : state) {
        state.PauseTiming();
        CDisplayArea area;
        CaptureScreenArea(*g_screen, CaptureRectangle{0, 0, kWidth, kHeight}, area);
        state.ResumeTiming();
        area.ApplySimulation(c.gamma, c.gamma, c.matrix);
    }
}

void BM_SaveOnly(benchmark::State& state)
{
    const std::string path = g_out + "/save.bmp";
    for (auto _ : state) {
        state.PauseTiming();
        CDisplayArea area;
        CaptureScreenArea(*g_screen, CaptureRectangle{0, 0, kWidth, kHeight}, area);
        state.ResumeTiming();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(area.SaveBitmap(f));
        std::fclose(f);
    }
}

}  // namespace

// Wall time (the goal) and the process's CPU time, which the conversion's
// helper threads also count in: on a busy machine the two part.
BENCHMARK(BM_CaptureSequence)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GrabOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // One core, as the goal is stated.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    char settings[] = "/tmp/hueweave-bench-capture-XXXXXX";
    if (mkdtemp(settings) == nullptr) {
        return 1;
    }
    const std::string home = settings;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* out = std::getenv("HUEWEAVE_BENCH_OUT");
    g_out = out != nullptr ? out : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : home);

    QApplication app(argc, argv);
    {
        CSettingStandard store;
        store.SetTargetPosX(0);
        store.SetTargetPosY(0);
        store.SetTargetWidth(kWidth);
        store.SetTargetHeight(kHeight);
        store.SetTargetColors(32);
        store.SetTypeCurrent(TypeP);
    }
    g_screen = Desktop();
    std::printf("capture of %dx%d, file in %s, one core\n", kWidth, kHeight, g_out.c_str());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove((g_out + "/capture.bmp").c_str());
    std::remove((g_out + "/save.bmp").c_str());
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
