#include "tests/support/programx11fixture.h"

#include <signal.h>

#include <QColor>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/hwpaths.h"
#include "settings/cregistry.h"

namespace hwtest {

std::vector<Geometry> Added(const std::vector<Geometry>& now, const std::vector<Geometry>& before)
{
    std::vector<Geometry> out;
    for (const auto& g : now) {
        if (std::find(before.begin(), before.end(), g) == before.end()) {
            out.push_back(g);
        }
    }
    return out;
}

void ProgramX11Fixture::SetUpTestSuite()
{
    static int argc = 3;
    static char arg0[] = "test", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    static QGuiApplication app(argc, argv);
    InitAppResources();
}

void ProgramX11Fixture::SetUp()
{
    ASSERT_TRUE(m_x.Ok());
    ArrangeMonitors();
    ASSERT_NO_FATAL_FAILURE(StartTray());
}

void ProgramX11Fixture::TearDown()
{
    StopProgram(SIGKILL);
    m_tray.reset();
    // Cases run in one process share its sandbox: unplug every monitor and
    // forget the settings.
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        for (const auto& e :
             std::filesystem::directory_iterator(std::string(runtime) + "/hueweave-vmon", ec)) {
            std::filesystem::remove(e.path(), ec);
        }
    }
    std::filesystem::remove(hwpaths::ConfigHome() + "/Quorvi/hkcu.reg", ec);
}

void ProgramX11Fixture::ArrangeMonitors(int m0X, int m1X, bool markPrimary) const
{
    m_x.Client("xrandr", {"--setmonitor", markPrimary ? "*M0" : "M0",
                          "1920/508x1080/286+" + std::to_string(m0X) + "+0", "screen"});
    m_x.Client("xrandr",
               {"--setmonitor", "M1", "1920/508x1080/286+" + std::to_string(m1X) + "+0", "none"});
    m_x.Client("xrandr", {"--output", "screen", "--primary"});
}

void ProgramX11Fixture::StartTray()
{
    m_tray = std::make_unique<Child>(
        "trayer", std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype",
                                           "request", "--height", "24", "--transparent", "false",
                                           "--tint", "0xe0e0e0", "--SetDockType", "true"});
    ASSERT_TRUE(m_tray->Started());
    ASSERT_TRUE(WaitFor([&] { return Tree().find("(\"panel\" \"trayer\")") != std::string::npos; }))
        << "trayer did not come up";
}

void ProgramX11Fixture::Plug(const MonitorProfile& m, const std::vector<std::string>& extra) const
{
    std::vector<std::string> args{"add",     m.profile,     m.serial,     "--display",
                                  m.display, "--x-display", m_x.Display()};
    args.insert(args.end(), extra.begin(), extra.end());
    Vmon(args);
}

void ProgramX11Fixture::StartProgram(const std::string& recordedSerial, const ProgramLaunch& launch)
{
    if (!recordedSerial.empty()) {
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetSerial(recordedSerial));
    }
    const std::string program = launch.program.empty() ? BinPath("hueweave") : launch.program;
    std::vector<std::string> unset = launch.unset;
    if (!launch.program.empty()) {
        unset.push_back("LD_LIBRARY_PATH");
    }
    if (unset.empty() && launch.set.empty()) {
        m_program = std::make_unique<Child>(program, std::vector<std::string>{}, launch.stderrFile);
    } else {
        // env execs the program: the child's id stays the program's.
        std::vector<std::string> args;
        for (const auto& name : unset) {
            args.insert(args.end(), {"-u", name});
        }
        args.insert(args.end(), launch.set.begin(), launch.set.end());
        args.push_back(program);
        m_program = std::make_unique<Child>("/usr/bin/env", args, launch.stderrFile);
    }
    ASSERT_TRUE(m_program->Started());
    ASSERT_TRUE(WaitFor([&] { return DockedIcon().has_value(); })) << Tree();
}

void ProgramX11Fixture::StopProgram(int signal)
{
    if (m_program && m_program->Started()) {
        m_program->Kill(signal);
        m_program->Wait();
    }
    m_program.reset();
}

bool ProgramX11Fixture::ProgramRuns() const
{
    if (!m_program || kill(m_program->Pid(), 0) != 0) {
        return false;
    }
    const std::string stat = ReadFile("/proc/" + std::to_string(m_program->Pid()) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
}

std::string ProgramX11Fixture::Tree() const
{
    return m_x.Client("xwininfo", {"-root", "-tree"}).out;
}

namespace {

struct TreeWindow {
    unsigned long id = 0;
    Geometry geometry;
    bool nested = false;  // its corner is not its parent's: inside another window
};

// hueweave windows of `xwininfo -root -tree`: the docked icon sits inside the
// tray host (its absolute corner differs from its relative one), menus,
// dialogs and message boxes at the root.
std::vector<TreeWindow> ProgramWindows(const std::string& tree)
{
    static const std::regex line(
        R"re(^\s*0x([0-9a-f]+) (?:"[^"]*"|\(has no name\)): \("hueweave" "hueweave"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))re");
    std::vector<TreeWindow> out;
    std::istringstream in(tree);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) {
            continue;
        }
        TreeWindow w;
        w.id = std::stoul(m[1], nullptr, 16);
        w.geometry = Geometry{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[6]), std::stoi(m[7])};
        w.nested = std::stoi(m[4]) != w.geometry.x || std::stoi(m[5]) != w.geometry.y;
        out.push_back(w);
    }
    return out;
}

}  // namespace

std::optional<Geometry> ProgramX11Fixture::DockedIcon() const
{
    for (const auto& w : ProgramWindows(Tree())) {
        // Square at 100 %; at 200 % trayer gives the icon a slot as wide as
        // Qt asks (44) but only as high as its panel (22).
        if (w.nested && w.geometry.width <= 64 && w.geometry.height <= 64) {
            return w.geometry;
        }
    }
    return std::nullopt;
}

std::vector<ProgramX11Fixture::Shown> ProgramX11Fixture::ShownWindows() const
{
    // Mapped per the server, placed per the tree; larger than the tray icon,
    // which carries the program's name too.
    std::istringstream ids(
        m_x.Client("xdotool", {"search", "--onlyvisible", "--class", "hueweave"}).out);
    const auto windows = ProgramWindows(Tree());
    std::vector<Shown> out;
    for (std::string id; ids >> id;) {
        const unsigned long number = std::stoul(id);
        for (const auto& w : windows) {
            if (w.id == number && !w.nested && w.geometry.width > 40 && w.geometry.height > 40) {
                out.push_back({id, w.geometry});
            }
        }
    }
    return out;
}

std::vector<Geometry> ProgramX11Fixture::Popups() const
{
    std::vector<Geometry> out;
    for (const auto& w : ShownWindows()) {
        out.push_back(w.geometry);
    }
    return out;
}

std::string ProgramX11Fixture::Title(const std::string& id) const
{
    std::string name = m_x.Client("xdotool", {"getwindowname", id}).out;
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

std::vector<std::string> ProgramX11Fixture::Visible(const std::string& title) const
{
    std::vector<std::string> out;
    for (const auto& w : ShownWindows()) {
        const std::string name = title.empty() ? std::string() : Title(w.id);
        if (title.empty() || name == title || name.starts_with(title + " \u2014 ")) {
            out.push_back(w.id);
        }
    }
    return out;
}

QImage ProgramX11Fixture::Grab(const Geometry& g, const std::string& keepAs) const
{
    const std::string file = keepAs.empty() ? MakeTempDir("grab") + "/g.png" : keepAs;
    const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                             std::to_string(g.x) + "+" + std::to_string(g.y);
    m_x.Client("import", {"-window", "root", "-crop", crop, "png:" + file});
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
}

double ProgramX11Fixture::Difference(const QImage& docked, UINT iconId)
{
    const QImage art = RenderPicture(iconId, docked.width(), docked.height());
    double sum = 0;
    int n = 0;
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            const QColor a = art.pixelColor(x, y);
            if (a.alpha() < 250) {
                continue;
            }
            const QColor d = docked.pixelColor(x, y);
            sum += std::abs(a.red() - d.red()) + std::abs(a.green() - d.green()) +
                   std::abs(a.blue() - d.blue());
            n += 3;
        }
    }
    return n ? sum / n : 255;
}

UINT ProgramX11Fixture::ShownIcon() const
{
    const auto g = DockedIcon();
    if (!g) {
        return 0;
    }
    const QImage docked = Grab(*g);
    const double active = Difference(docked, kIconActive);
    const double inactive = Difference(docked, kIconInactive);
    if (active < 25 && active * 2 < inactive) {
        return kIconActive;
    }
    if (inactive < 25 && inactive * 2 < active) {
        return kIconInactive;
    }
    return 0;
}

void ProgramX11Fixture::Press(const std::string& keys) const
{
    const auto r = m_x.Client("xdotool", {"key", keys});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

void ProgramX11Fixture::TypeInto(const std::string& window, const std::string& keys) const
{
    m_x.Client("xdotool", {"windowfocus", "--sync", window});
    Press(keys);
}

void ProgramX11Fixture::ClickIcon(int button) const
{
    const auto g = DockedIcon();
    ASSERT_TRUE(g.has_value()) << "the icon left the tray";
    m_x.Client("xdotool", {"mousemove", std::to_string(g->x + g->width / 2),
                           std::to_string(g->y + g->height / 2), "click", std::to_string(button)});
}

std::optional<Geometry> ProgramX11Fixture::OpenTrayMenu(int clicks,
                                                        std::chrono::milliseconds perClick) const
{
    // Whatever is on screen already (the floating palette) is not the menu.
    const auto before = Popups();
    for (int click = 0; click < clicks; ++click) {
        ClickIcon(3);
        if (::testing::Test::HasFatalFailure()) {
            return std::nullopt;
        }
        std::vector<Geometry> added;
        if (SeenWithin(perClick, [&] { return !(added = Added(Popups(), before)).empty(); })) {
            return added[0];
        }
    }
    return std::nullopt;
}

void ProgramX11Fixture::Switch(const MonitorProfile& m, const std::string& keys,
                               const std::string& type) const
{
    const auto expected = Expected(m, type);
    ASSERT_FALSE(expected.empty());
    ASSERT_NO_FATAL_FAILURE(Press(keys));
    ASSERT_TRUE(WaitFor([&] { return Held(m.serial) == expected; }))
        << type << " by " << keys << ": holds " << Text(Held(m.serial)) << ", expected "
        << Text(expected);
}

}  // namespace hwtest
