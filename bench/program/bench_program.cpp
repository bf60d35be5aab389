// The program as a whole, as a user feels it: how long from starting hueweave
// until its icon sits in the tray, how long from a hot key until the monitor
// shows the new matrix, what it costs while it only watches the monitor, and
// how much memory it ever takes.
//
// Everything runs on a private X server (two RandR monitors, trayer as the
// tray host) with a virtual monitor as the recorded target, in a private
// settings folder, so the figures do not depend on the desktop it runs from.
// Keys are pressed with XTEST from this process and the monitor is read
// through its device file, so neither a helper program's start nor a
// screenshot is part of a figure.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/benchsandbox.h"
#include "settings/cregistry.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string g_bin;      // our programs' folder
std::string g_sandbox;  // private HOME and XDG folders
std::string g_display;
pid_t g_xvfb = -1;
pid_t g_tray = -1;
xcb_connection_t* g_conn = nullptr;
xcb_window_t g_root = 0;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

pid_t Start(const std::string& program, const std::vector<std::string>& args, bool quiet = true)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            if (FILE* null = std::fopen("/dev/null", "w")) {
                dup2(fileno(null), 1);
                dup2(fileno(null), 2);
            }
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args)
{
    const pid_t pid = Start(program, args);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Stop(pid_t& pid, int signal = SIGTERM)
{
    if (pid > 0) {
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
}

std::string ClassOf(xcb_window_t w)
{
    auto cookie = xcb_get_property(g_conn, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(g_conn, cookie, nullptr), &free);
    if (!reply) {
        return {};
    }
    const int n = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(std::max(n, 0)));
}

std::vector<xcb_window_t> Children(xcb_window_t w)
{
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(g_conn, xcb_query_tree(g_conn, w), nullptr), &free);
    if (!tree) {
        return {};
    }
    const xcb_window_t* c = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(tree.get()));
}

bool Viewable(xcb_window_t w)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> a(
        xcb_get_window_attributes_reply(g_conn, xcb_get_window_attributes(g_conn, w), nullptr),
        &free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The tray host's panel (trayer has another top-level window of its own).
xcb_window_t FindTray()
{
    static const std::string panel("panel\0trayer\0", 13);
    for (xcb_window_t w : Children(g_root)) {
        if (ClassOf(w) == panel) {
            return w;
        }
    }
    return 0;
}

// A hueweave window mapped inside the tray host: the docked icon.
bool IconDocked(xcb_window_t tray)
{
    std::vector<xcb_window_t> todo = Children(tray);
    while (!todo.empty()) {
        const xcb_window_t w = todo.back();
        todo.pop_back();
        const std::string cls = ClassOf(w);
        if (cls.rfind("hueweave", 0) == 0) {
            return Viewable(w);
        }
        const auto more = Children(w);
        todo.insert(todo.end(), more.begin(), more.end());
    }
    return false;
}

template <class Pred>
bool WaitUntil(Pred pred, double timeoutMs, int pollUs)
{
    const auto end = Clock::now() + std::chrono::microseconds(static_cast<long>(timeoutMs * 1000));
    while (!pred()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pollUs));
    }
    return true;
}

xcb_window_t WaitForTray()
{
    xcb_window_t tray = 0;
    WaitUntil([&] { return (tray = FindTray()) != 0; }, 10000, 20000);
    return tray;
}

// ---- the setting --------------------------------------------------------------

constexpr const char* kSerial = "BENCH001";

bool SetUpWorld()
{
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return false;
    }
    g_bin = fs::path(std::string(exe, static_cast<size_t>(n))).parent_path().string();
    g_sandbox = MakeBenchSandbox("hwbench");
    if (g_sandbox.empty()) {
        return false;
    }

    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    g_xvfb = fork();
    if (g_xvfb == 0) {
        close(fds[0]);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 2);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen",
               "0", "3840x1080x24", "+extension", "RANDR", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        return false;
    }
    g_display = ":" + number;
    setenv("DISPLAY", g_display.c_str(), 1);
    RunAndWait("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
    RunAndWait("xrandr", {"--setmonitor", "M1", "1920/508x1080/286+1920+0", "none"});
    RunAndWait("xrandr", {"--output", "screen", "--primary"});
    RunAndWait("setxkbmap", {"-option", "srvrkeys:none"});
    g_conn = xcb_connect(g_display.c_str(), nullptr);
    if (xcb_connection_has_error(g_conn)) {
        return false;
    }
    g_root = xcb_setup_roots_iterator(xcb_get_setup(g_conn)).data->root;
    g_tray = Start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "24", "--SetDockType", "true"});
    if (!WaitForTray()) {
        return false;
    }
    if (RunAndWait(g_bin + "/hueweave-vmon",
                   {"add", "QV-B05", kSerial, "--display", "M0", "--x-display", g_display}) != 0) {
        return false;
    }
    RunAndWait(g_bin + "/hueweave-vmon",
               {"add", "multistep", "BENCH002", "--display", "M1", "--x-display", g_display});
    CRegistry reg;
    // The start measured is the one without a splash.
    return reg.SetTargetSerial(kSerial) && reg.SetEnableSplash(false);
}

void TearDownWorld()
{
    if (g_conn) {
        xcb_disconnect(g_conn);
    }
    Stop(g_tray);
    Stop(g_xvfb);
    if (!g_sandbox.empty()) {
        std::error_code ec;
        fs::remove_all(g_sandbox, ec);
    }
}

pid_t StartProgram()
{
    return Start(g_bin + "/hueweave", {});
}

// Ends the program and waits until its icon has left the tray, so the next
// start begins from an empty tray.
void EndProgram(pid_t& pid, xcb_window_t tray)
{
    Stop(pid);
    WaitUntil([&] { return !IconDocked(tray); }, 10000, 2000);
}

// ---- start to docked icon -----------------------------------------------------

void BM_StartToDockedIcon(benchmark::State& state)
{
    const xcb_window_t tray = FindTray();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pid_t pid = StartProgram();
        const bool docked = WaitUntil([&] { return IconDocked(tray); }, 20000, 500);
        const auto t1 = Clock::now();
        EndProgram(pid, tray);
        if (!docked) {
            state.SkipWithError("the icon did not appear in the tray");
            return;
        }
        ms.push_back(Ms(t1 - t0));
        state.SetIterationTime(Ms(t1 - t0) / 1000);
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_StartToDockedIcon)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- hot key to the new matrix, idle CPU, peak memory -----------------------------

struct Keys {
    xcb_keycode_t shift = 0, control = 0, alt = 0, f2 = 0, f3 = 0;
};

xcb_keycode_t Keycode(xcb_key_symbols_t* syms, xcb_keysym_t sym)
{
    std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(xcb_key_symbols_get_keycode(syms, sym),
                                                          &free);
    return codes ? codes.get()[0] : 0;
}

Keys LoadKeys()
{
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(g_conn);
    Keys k;
    k.shift = Keycode(syms, 0xffe1);    // Shift_L
    k.control = Keycode(syms, 0xffe3);  // Control_L
    k.alt = Keycode(syms, 0xffe9);      // Alt_L
    k.f2 = Keycode(syms, 0xffbf);
    k.f3 = Keycode(syms, 0xffc0);
    xcb_key_symbols_free(syms);
    return k;
}

void Fake(std::uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(g_conn, type, code, XCB_CURRENT_TIME, g_root, 0, 0, 0);
}

// Ctrl+Alt+Shift+key pressed and released, as one burst of XTEST requests.
void PressHotKey(const Keys& k, xcb_keycode_t key)
{
    for (xcb_keycode_t m : {k.shift, k.control, k.alt}) {
        Fake(XCB_KEY_PRESS, m);
    }
    Fake(XCB_KEY_PRESS, key);
    Fake(XCB_KEY_RELEASE, key);
    for (xcb_keycode_t m : {k.alt, k.control, k.shift}) {
        Fake(XCB_KEY_RELEASE, m);
    }
    xcb_flush(g_conn);
}

using Matrix = std::array<std::int16_t, 9>;

std::unique_ptr<vmon::CVmonDevice> OpenTarget()
{
    for (const auto& e : vmon::ListDevices()) {
        auto dev = vmon::CVmonDevice::Open(e.path);
        vmon::VmonState s{};
        // The target is the only monitor of its profile on this private bus.
        if (dev && dev->Snapshot(s) == 0 &&
            std::strncmp(s.profile, "QV-B05", sizeof s.profile) == 0) {
            return dev;
        }
    }
    return nullptr;
}

Matrix Held(vmon::CVmonDevice& dev)
{
    vmon::VmonState s{};
    dev.Snapshot(s);
    Matrix m{};
    std::copy(std::begin(s.matrix63), std::end(s.matrix63), m.begin());
    return m;
}

// Presses the key and learns what the monitor settles on.
bool Learn(vmon::CVmonDevice& dev, const Keys& k, xcb_keycode_t key, Matrix& out)
{
    const Matrix before = Held(dev);
    PressHotKey(k, key);
    if (!WaitUntil([&] { return Held(dev) != before; }, 20000, 1000)) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out = Held(dev);
    return true;
}

// CPU time of every thread of the process, from the scheduler's nanosecond
// accounting (the tick-based figures in /proc/PID/stat are 10 ms coarse,
// a third of the goal over 30 s).
double CpuSeconds(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (in >> onCpu) {
            ns += static_cast<double>(onCpu);
        }
    }
    return ns / 1e9;
}

double PeakRssMb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

void BM_HotKeyToMatrix(benchmark::State& state)
{
    const xcb_window_t tray = FindTray();
    pid_t pid = StartProgram();
    auto dev = OpenTarget();
    const Keys k = LoadKeys();
    Matrix protan{}, deutan{};
    const bool up = dev && WaitUntil([&] { return IconDocked(tray); }, 20000, 2000);
    // Past the first polling cycles, which put the recorded type back.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (!up || !Learn(*dev, k, k.f3, deutan) || !Learn(*dev, k, k.f2, protan) || protan == deutan) {
        EndProgram(pid, tray);
        state.SkipWithError("the program did not switch the monitor with its hot keys");
        return;
    }
    std::vector<double> ms;
    bool toDeutan = true;
    for (auto _ : state) {
        const Matrix& want = toDeutan ? deutan : protan;
        const auto t0 = Clock::now();
        PressHotKey(k, toDeutan ? k.f3 : k.f2);
        const bool switched = WaitUntil([&] { return Held(*dev) == want; }, 5000, 100);
        const auto t1 = Clock::now();
        if (!switched) {
            EndProgram(pid, tray);
            state.SkipWithError("a hot key did not reach the monitor");
            return;
        }
        ms.push_back(Ms(t1 - t0));
        state.SetIterationTime(Ms(t1 - t0) / 1000);
        toDeutan = !toDeutan;
        // Let the program's own write settle before the next press: a user
        // does not press twice within a frame either.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["goal_ms"] = 10;
    state.counters["peak_rss_MB"] = PeakRssMb(pid);
    EndProgram(pid, tray);
}
BENCHMARK(BM_HotKeyToMatrix)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program in Active with its polling thread, nobody touching anything.
void BM_IdleCpuAndPeakMemory(benchmark::State& state)
{
    const xcb_window_t tray = FindTray();
    pid_t pid = StartProgram();
    if (!WaitUntil([&] { return IconDocked(tray); }, 20000, 2000)) {
        EndProgram(pid, tray);
        state.SkipWithError("the icon did not appear in the tray");
        return;
    }
    // Past start-up and the first polling cycles.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double percent = 0;
    for (auto _ : state) {
        const double cpu0 = CpuSeconds(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        const double cpu1 = CpuSeconds(pid);
        const auto t1 = Clock::now();
        percent = 100.0 * (cpu1 - cpu0) / (Ms(t1 - t0) / 1000);
        state.SetIterationTime(Ms(t1 - t0) / 1000);
    }
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["cpu_goal_percent"] = 0.1;
    state.counters["peak_rss_MB"] = PeakRssMb(pid);
    state.counters["rss_goal_MB"] = 60;
    EndProgram(pid, tray);
}
BENCHMARK(BM_IdleCpuAndPeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!SetUpWorld()) {
        std::fprintf(stderr, "bench_program: could not set up the X server, tray and monitor\n");
        TearDownWorld();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TearDownWorld();
    return 0;
}
