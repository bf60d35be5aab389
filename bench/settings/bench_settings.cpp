// Loading the settings files: a reload of the four types from params.ini
// and paramF.ini as the controller makes it, and the registry reads of a
// type switch, each with a normal file (a few KB) and a 50 MB one, against
// the former way that read the whole file again for every key.
#include <benchmark/benchmark.h>

#include "bench/support/benchmedian.h"
#include "bench/support/benchsandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/cmatrix.h"
#include "engine/cparameter.h"
#include "platform/creghive.h"
#include "platform/privateprofile.h"
#include "settings/csettingstandard.h"

namespace {

constexpr std::size_t kLargeBytes = 50u * 1024 * 1024;

std::string g_root;

// The data folder of each kind of file, and the hive of each.
std::string DataDir(bool large)
{
    return g_root + (large ? "/data-large" : "/data-normal");
}

std::string HiveOf(bool large)
{
    return g_root + (large ? "/config-large" : "/config-normal") + "/Quorvi/hkcu.reg";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string ReadText(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, n);
        }
        std::fclose(f);
    }
    return text;
}

// Comment lines after the keys, as a file grown by hand or by a fault would.
std::string Padded(const std::string& text, std::size_t size)
{
    std::string out = text;
    const std::string line = "; padding that no key reads, only the file's size counts\n";
    while (out.size() < size) {
        out += line;
    }
    return out;
}

// What the controller does when it (re)loads the four types.
int Reload()
{
    CSettingStandard store;
    int sum = store.IsDetailedMode() ? 1 : 0;
    for (int type = 0; type < 4; ++type) {
        CParameter p;
        double gamma = 0;
        store.ReadGamma(type, gamma);
        store.ReadVertices(type, p);
        sum += p.m_point1G;
    }
    CMatrix r, g, b, w;
    store.ReadChromaticity(r, g, b, w);
    return sum;
}

// The former way: every key read on its own reads and parses the file.
int ReloadKeyByKey(const std::string& params)
{
    static const char* const sections[] = {"type_P", "type_D", "type_T", "type_NA"};
    static const char* const keys[] = {"GammaF",  "POINT1R", "POINT1G", "POINT1B",
                                       "POINT2R", "POINT2G", "POINT2B"};
    int found = 0;
    found += hwini::GetPrivateProfileString("{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}",
                                            "Full Function", "nil", params) != "nil";
    for (const char* s : sections) {
        for (const char* k : keys) {
            found += hwini::GetPrivateProfileString(s, k, "nil", params) != "nil";
        }
    }
    for (const char* k : {"Rx", "Ry", "Gx", "Gy", "Bx", "By", "Wx", "Wy"}) {
        found += hwini::GetPrivateProfileString("chromaticity", k, "nil", params) != "nil";
    }
    return found;
}

// The registry reads of a type switch and its state change.
int SwitchReads()
{
    CSettingStandard store;
    return static_cast<int>(store.GetTypeCurrent()) + store.GetTargetPosX() +
           static_cast<int>(store.GetTargetWidth()) + (store.GetEnableFloating() ? 1 : 0);
}

void UseFolders(bool large)
{
    setenv("XDG_DATA_HOME", DataDir(large).c_str(), 1);
    setenv("XDG_CONFIG_HOME",
           std::filesystem::path(HiveOf(large)).parent_path().parent_path().c_str(), 1);
}

void BM_ReloadFourTypes(benchmark::State& state)
{
    UseFolders(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Reload());
    }
    state.SetLabel(state.range(0) ? "50 MB params.ini" : "normal params.ini");
}
BENCHMARK(BM_ReloadFourTypes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SwitchRegistryReads(benchmark::State& state)
{
    UseFolders(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SwitchReads());
    }
    state.SetLabel("normal hive");
}
BENCHMARK(BM_SwitchRegistryReads)->Unit(benchmark::kMicrosecond);

// The first read of a 50 MB hive moves it aside; each round puts it back.
void BM_FirstReadOfALargeHive(benchmark::State& state)
{
    UseFolders(true);
    const std::string hive = HiveOf(true);
    const std::string folder = std::filesystem::path(hive).parent_path();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            if (e.path().filename() != "large.keep") {
                std::filesystem::remove(e.path());
            }
        }
        std::filesystem::create_hard_link(folder + "/large.keep", hive);
        state.ResumeTiming();
        benchmark::DoNotOptimize(SwitchReads());
    }
    state.SetLabel("50 MB hive");
}
BENCHMARK(BM_FirstReadOfALargeHive)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    g_root = MakeBenchSandbox("bench_settings");
    if (g_root.empty()) {
        return 1;
    }
    // Complete normal files, as after the first start; the large ones are
    // the same keys followed by padding up to 50 MB.
    UseFolders(false);
    Reload();
    CSettingStandard().SetTargetWidth(1920);
    const std::string params = ReadText(DataDir(false) + "/Quorvi/Hueweave/params.ini");
    WriteFile(DataDir(true) + "/Quorvi/Hueweave/params.ini", Padded(params, kLargeBytes));
    WriteFile(DataDir(true) + "/Quorvi/Hueweave/paramF.ini",
              Padded("[CTRL]\nDetailed Parameter=1\n", kLargeBytes));
    const std::string hive = ReadText(HiveOf(false));
    std::string bigHive = hive;
    for (int i = 0; bigHive.size() < kLargeBytes; ++i) {
        bigHive += "\"Filler" + std::to_string(i) + "\"=dword:00000001\n";
    }
    WriteFile(std::filesystem::path(HiveOf(true)).parent_path().string() + "/large.keep", bigHive);

    // Warnings about the large files would flood the output.
    std::fflush(stderr);
    const int savedErr = dup(2);
    std::freopen("/dev/null", "w", stderr);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    UseFolders(false);
    const std::string normalParams = DataDir(false) + "/Quorvi/Hueweave/params.ini";
    const double normal = MedianMicroseconds([] { return Reload(); }, 200);
    const double former = MedianMicroseconds([&] { return ReloadKeyByKey(normalParams); }, 200);
    UseFolders(true);
    const double large = MedianMicroseconds([] { return Reload(); }, 20);
    // The former way on a 5 MB file (50 MB takes about half a minute).
    const std::string fiveMb = g_root + "/five/params.ini";
    WriteFile(fiveMb, Padded(params, kLargeBytes / 10));
    const double formerFive = MedianMicroseconds([&] { return ReloadKeyByKey(fiveMb); }, 3);

    std::fflush(stderr);
    dup2(savedErr, 2);
    std::printf(
        "reload of the four types, median: normal params.ini (%zu bytes) %.1f us, key by "
        "key as before %.1f us (%.1fx); 50 MB params.ini %.1f us (not read)\n",
        params.size(), normal, former, former / normal, large);
    std::printf("the former key-by-key reload of a 5 MB params.ini: %.0f ms\n", formerFive / 1000);
    std::filesystem::remove_all(g_root);
    return 0;
}
