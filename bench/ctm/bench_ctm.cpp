// A type switch on a display-pipeline monitor under Xvfb, as the controller
// makes it (monitor access guard, conversion write, commit): the CTM alone
// (modesetting) and the CTM with both look-up tables (amdgpu), changed and
// unchanged.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/benchmedian.h"
#include "bench/support/benchsandbox.h"
#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/csettingstandard.h"
#include "tests/support/cfakectmdriver.h"

namespace {

struct Server {
    pid_t pid = -1;
    std::string display;
};

Server StartXvfb()
{
    Server s;
    int fds[2];
    if (pipe(fds) != 0) {
        return s;
    }
    s.pid = fork();
    if (s.pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen",
               "0", "1920x1080x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fds[0]);
    s.display = number.empty() ? "" : ":" + number;
    return s;
}

void StopXvfb(const Server& s)
{
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
}

struct Target {
    std::int32_t device = 0;
    int row = -1;
    CParameter types[2];
};

bool Switch(const Target& t, const CParameter& p)
{
    CMonitorAccessGuard guard;
    const bool written = WriteConversion(t.device, t.row, p);
    if (written) {
        CommitColourModeSetting(t.device, t.row);
    }
    return written;
}

bool Prepare(Target& t)
{
    const int count = QrmUpdate();
    for (int i = 0; i < count; ++i) {
        std::string serial;
        std::string model;
        if (QrmRetrieve(i, &t.device) == QRM_OK && ReadIdentity(t.device, serial, model) &&
            std::string(serial.c_str()) == "BENCHCTM") {
            t.row = FindModelRow(t.device, model);
            CSettingStandard store;
            LoadStandard(store, TypeP, t.types[0], false, TargetMonitor{t.device, t.row});
            LoadStandard(store, TypeD, t.types[1], false, TargetMonitor{t.device, t.row});
            return t.row == kMultistepRow;
        }
    }
    return false;
}

struct Kind {
    hwtest::DriverKind kind;
    const char* name;
    Server server;
    Target target;
};

Kind g_kinds[] = {{hwtest::DriverKind::Modesetting, "CTM only (modesetting)", {}, {}},
                  {hwtest::DriverKind::Amdgpu, "CTM and LUTs (amdgpu)", {}, {}}};
int g_active = -1;

// One X server at a time is DISPLAY; the library follows it on its next scan.
Target* Activate(int k)
{
    if (g_active != k) {
        setenv("DISPLAY", g_kinds[k].server.display.c_str(), 1);
        g_active = Prepare(g_kinds[k].target) ? k : -1;
    }
    return g_active == k ? &g_kinds[k].target : nullptr;
}

void BM_CtmSwitchChanged(benchmark::State& state)
{
    const Target* t = Activate(static_cast<int>(state.range(0)));
    if (!t) {
        state.SkipWithError("no display-pipeline monitor");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Switch(*t, t->types[i ^= 1]));
    }
    state.SetLabel(g_kinds[state.range(0)].name);
}
BENCHMARK(BM_CtmSwitchChanged)->Arg(0)->Arg(1);

void BM_CtmSwitchUnchanged(benchmark::State& state)
{
    const Target* t = Activate(static_cast<int>(state.range(0)));
    if (!t) {
        state.SkipWithError("no display-pipeline monitor");
        return;
    }
    Switch(*t, t->types[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Switch(*t, t->types[0]));
    }
    state.SetLabel(g_kinds[state.range(0)].name);
}
BENCHMARK(BM_CtmSwitchUnchanged)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = MakeBenchSandbox("bench_ctm");
    if (dir.empty()) {
        return 1;
    }

    int status = 0;
    for (auto& k : g_kinds) {
        k.server = StartXvfb();
        hwtest::CFakeCtmDriver driver(k.server.display);
        hwtest::FakeEdid edid;
        edid.serialText = "BENCHCTM";
        if (k.server.display.empty() || !driver.Ok() ||
            !driver.Give(k.kind, hwtest::MakeEdid(edid))) {
            std::fprintf(stderr, "bench_ctm: no Xvfb with a display pipeline for %s\n", k.name);
            status = 1;
        }
    }
    if (status == 0) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        for (int k = 0; k < 2; ++k) {
            const Target* t = Activate(k);
            if (!t) {
                std::fprintf(stderr, "bench_ctm: no display-pipeline monitor for %s\n",
                             g_kinds[k].name);
                status = 1;
                continue;
            }
            int i = 0;
            const double changed =
                MedianMicroseconds([&] { return Switch(*t, t->types[i ^= 1]); }, 1000);
            Switch(*t, t->types[0]);
            const double unchanged =
                MedianMicroseconds([&] { return Switch(*t, t->types[0]); }, 1000);
            std::printf(
                "%s, median of 1000: type switch %.1f us (goal 2000 us), re-apply of "
                "the shown type %.1f us\n",
                g_kinds[k].name, changed, unchanged);
            // After the server put its own values back (a hot-plug, a switch
            // of virtual terminals): the first switch writes everything again,
            // the look-up tables included.
            hwtest::CFakeCtmDriver driver(g_kinds[k].server.display);
            hwtest::FakeEdid edid;
            edid.serialText = "BENCHCTM";
            std::vector<double> us;
            for (int n = 0; n < 100; ++n) {
                driver.Give(g_kinds[k].kind, hwtest::MakeEdid(edid));
                std::uint8_t inForce[18];
                QrmGetFeatureArray(t->device, 0xFF01, 212, inForce, 18);  // the poll sees it
                const auto t0 = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(Switch(*t, t->types[n % 2]));
                us.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                        .count());
            }
            std::nth_element(us.begin(), us.begin() + 50, us.end());
            std::printf("%s, median of 100: first switch after a server reset %.1f us\n",
                        g_kinds[k].name, us[50]);
        }
    }
    QrmRelease();
    for (const auto& k : g_kinds) {
        StopXvfb(k.server);
    }
    std::filesystem::remove_all(dir);
    return status;
}
