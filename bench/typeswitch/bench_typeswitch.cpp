// A type switch on a virtual monitor as the controller makes it (monitor
// access guard, colour mode, conversion write, commit), for a changed and an
// unchanged type, against the plain way that writes the conversion blindly.
#include <benchmark/benchmark.h>

#include "bench/support/benchmedian.h"
#include "bench/support/benchsandbox.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "engine/fixedpoint.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmonprofile.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/csettingstandard.h"
#include "vmon/vmonbus.h"

namespace {

// A device of 0 and a row of -1 mean not found yet; main fills in both, with the types, from the
// monitor whose serial matches.
struct Target {
    const char* profile;
    std::int32_t device = 0;
    int row = -1;
    CParameter types[2];  // protan and deutan, loaded from the monitor
};

// The index ties everything together: it is the benchmarks' Arg and the digit at the end of the
// virtual monitor's serial.
Target g_targets[] = {{"QV-B05", 0, -1, {}}, {"multistep", 0, -1, {}}};

// ApplyType's monitor part. TypeCurrent is left out: it is a settings-file
// write, not monitor traffic.
bool Switch(const Target& t, const CParameter& p)
{
    // Held until the function returns, so the mode, the matrix and the commit happen under one
    // guard, and its cost is part of each timed switch.
    CMonitorAccessGuard guard;
    // The multistep row has no colour mode step. For other rows a failed mode change ends the
    // switch before any conversion is written.
    if (t.row != kMultistepRow && !SetModelColourMode(t.device, t.row)) {
        return false;
    }
    const bool written = WriteConversion(t.device, t.row, p);
    // Only a successful write is committed, and the result reports the write alone.
    if (written) {
        CommitColourModeSetting(t.device, t.row);
    }
    return written;
}

// The plain way: no reads, every feature written each time.
bool SwitchBlindly(const Target& t, const CParameter& p)
{
    using namespace feature;
    CMonitorAccessGuard guard;
    const auto bytes = FixedToBytes16(FixedEncodeMatrix16(p.m_rgbToRgb, MatrixScale(t.row)));
    // Each && chain stops at the first failed write, and the commit is then skipped too.
    bool ok = true;
    if (t.row == kMultistepRow) {
        ok = WriteFeatureValue(t.device, kPageExt, kSlotSelect, 2) &&
             WriteFeatureArray(t.device, kPageExt, kSlotMatrix, bytes.data(), kMatrixBytes) &&
             WriteFeatureValue(t.device, kPageExt, kSlotFlags, 0b010);
    } else {
        // The row is dereferenced unchecked here; main leaves before the benchmarks if a target
        // has a negative row.
        ok = WriteFeatureValue(t.device, kPageMain, kColourMode, GetModelRow(t.row)->colourMode) &&
             WriteFeatureArray(t.device, kPageMain, kMatrixMethod0, bytes.data(), kMatrixBytes);
    }
    return ok && CommitColourModeSetting(t.device, t.row);
}

void BM_SwitchChanged(benchmark::State& state)
{
    const Target& t = g_targets[state.range(0)];
    int i = 0;
    for (auto _ : state) {
        // The toggle gives 1, 0, 1, 0, so successive calls never apply the same type twice in a
        // row.
        benchmark::DoNotOptimize(Switch(t, t.types[i ^= 1]));
    }
    state.SetLabel(t.profile);
}
BENCHMARK(BM_SwitchChanged)->Arg(0)->Arg(1);

void BM_SwitchUnchanged(benchmark::State& state)
{
    const Target& t = g_targets[state.range(0)];
    // Untimed: puts the type in place, so that the first timed call is already a re-apply.
    Switch(t, t.types[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Switch(t, t.types[0]));
    }
    state.SetLabel(t.profile);
}
BENCHMARK(BM_SwitchUnchanged)->Arg(0)->Arg(1);

void BM_SwitchBlindly(benchmark::State& state)
{
    const Target& t = g_targets[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(SwitchBlindly(t, t.types[0]));
    }
    state.SetLabel(t.profile);
}
BENCHMARK(BM_SwitchBlindly)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv)
{
    // Made before any monitor is added, because it sets the environment for the run. Every later
    // exit removes the folder, and those after QrmUpdate also call QrmRelease first.
    const std::string dir = MakeBenchSandbox("bench_typeswitch");
    if (dir.empty()) {
        return 1;
    }
    std::string error;
    for (int i = 0; i < 2; ++i) {
        const std::string serial = "BENCH" + std::to_string(i);
        if (vmon::AddDevice(vmon::DeviceSpec{g_targets[i].profile, serial, {}, "", ""}, error) <
            0) {
            std::fprintf(stderr, "bench_typeswitch: no virtual monitor: %s\n", error.c_str());
            std::filesystem::remove_all(dir);
            return 1;
        }
    }
    const int count = QrmUpdate();
    for (int i = 0; i < count; ++i) {
        std::int32_t device = 0;
        std::string serial;
        std::string model;
        // The order of enumeration is not relied on: the serial decides. BENCH1 has '1' at index 5
        // and fills g_targets[1]; the length check keeps that index in range.
        if (QrmRetrieve(i, &device) < 0 || !ReadIdentity(device, serial, model) ||
            serial.compare(0, 5, "BENCH") != 0 || serial.size() < 6) {
            continue;
        }
        Target& t = g_targets[serial[5] == '1' ? 1 : 0];
        t.device = device;
        t.row = FindModelRow(t.device, model);
        CSettingStandard store;
        // Both types are loaded once here, so the timed switches contain no loading.
        LoadStandard(store, TypeP, t.types[0], false, TargetMonitor{t.device, t.row});
        LoadStandard(store, TypeD, t.types[1], false, TargetMonitor{t.device, t.row});
    }

    // Catches a monitor that was never enumerated as well as one whose model has no row, since
    // both leave the row negative.
    for (const Target& t : g_targets) {
        if (t.row < 0) {
            std::fprintf(stderr, "bench_typeswitch: %s was not found\n", t.profile);
            QrmRelease();
            std::filesystem::remove_all(dir);
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The guard is released inside the lambda, so the sample covers taking and releasing it; this
    // shows how much of a switch is the guard.
    const double guard = MedianMicroseconds(
        [] {
            CMonitorAccessGuard g;
            return g.Owned();
        },
        2000);
    std::printf("monitor access guard alone (take and release), median of 2000: %.1f us\n", guard);
    for (const Target& t : g_targets) {
        int i = 0;
        const double changed = MedianMicroseconds([&] { return Switch(t, t.types[i ^= 1]); }, 2000);
        // Sets the starting state for the re-apply median whatever the sample count; after an even
        // 2000 toggles types[0] was already the last one applied.
        Switch(t, t.types[0]);
        const double unchanged = MedianMicroseconds([&] { return Switch(t, t.types[0]); }, 2000);
        const double blind = MedianMicroseconds([&] { return SwitchBlindly(t, t.types[0]); }, 2000);
        // A ratio above 1 means the re-apply is quicker: 30 us blind against 10 us prints 3.00x.
        std::printf(
            "%s (matrix method %d), median of 2000: switch %.1f us, re-apply of the shown "
            "type %.1f us, blind write %.1f us; ratio blind / re-apply %.2fx\n",
            t.profile, GetModelRow(t.row)->matrixMethod, changed, unchanged, blind,
            blind / unchanged);
    }
    QrmRelease();
    std::filesystem::remove_all(dir);
    return 0;
}
