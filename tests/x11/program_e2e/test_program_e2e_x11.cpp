// The program against the world around it: other applications of the maker,
// a user at the monitor's buttons, monitors plugged in and out or failing, a
// tray host that goes away, a program killed in the middle of its work. Each
// case runs the real hueweave under a private X server with two monitors and
// a tray host, and judges it by what the monitor holds, what the tray shows
// and what is left in the settings file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appresources.h"
#include "cregistry.h"
#include "hwchild.h"
#include "hwpaths.h"
#include "hwtest.h"
#include "simulationtype.h"
#include "targetaccess.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kDeadlineMs = 30000;

template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = kDeadlineMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

struct Monitor {
    const char* profile;
    const char* serial;
    const char* display;  // the RandR monitor it is shown on
    const char* chromaticity;
    const char* gains;
    const char* scale;  // the fixed-point form hueweave-sim names
};

// Matrix method 0 (one conversion register) and method 2 (slots).
const Monitor kMethod0{"QV-B05", "MON0", "M0", "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329",
                       "1,1,1",  "512"};
const Monitor kMethod2{"multistep",
                       "MON2",
                       "M1",
                       "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,0.329",
                       "1,0.97998046875,0.9599609375",
                       "8192"};

struct Key {
    const char* keys;
    const char* type;
};
const Key kProtan{"shift+ctrl+alt+F2", "P"};
const Key kDeutan{"shift+ctrl+alt+F3", "D"};
const Key kTritan{"shift+ctrl+alt+F4", "T"};
const Key kOriginal{"shift+ctrl+alt+F5", "NA"};

json Show(const std::string& serial)
{
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"show", serial, "--json"});
    if (r.exitCode != 0) {
        return json();
    }
    try {
        return json::parse(r.out);
    } catch (const json::exception&) {
        return json();
    }
}

const json& Feature(const json& state, int page, int code)
{
    static const json none;
    if (!state.contains("features")) {
        return none;
    }
    for (const auto& f : state.at("features")) {
        if (f.at("page") == page && f.at("code") == code) {
            return f;
        }
    }
    return none;
}

// The conversion the monitor holds, in the 16-bit form hueweave-sim prints:
// the conversion register of method 0, the last slot of method 2.
std::vector<int> Held(const std::string& serial)
{
    const json state = Show(serial);
    if (state.is_null()) {
        return {};
    }
    if (state.at("matrixMethod") == 0) {
        return Feature(state, 0xFF00, 63).at("raw").get<std::vector<int>>();
    }
    const auto& slotList = Feature(state, 0xFF01, 210).at("slots");
    const auto& last = slotList.at(slotList.size() - 2);  // the panel slot is listed last
    std::vector<int> out;
    for (const auto& v : last.at("raw29")) {
        out.push_back(static_cast<int>(v.get<long long>() / 65536));
    }
    return out;
}

std::vector<int> Expected(const Monitor& m, const char* type)
{
    const auto r = hwtest::Run(
        hwtest::BinPath("hueweave-sim"),
        {"matrix", "--type", type, "--chromaticity", m.chromaticity, "--gains", m.gains});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out).at("encoded").at(m.scale).get<std::vector<int>>();
}

std::string Text(const std::vector<int>& v)
{
    return json(v).dump();
}

struct Geometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

class ProgramE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Rendering the artwork for the comparison needs a Qt application; the
        // offscreen platform keeps it off the test's X server and the
        // environment of the programs started here untouched.
        static int argc = 3;
        static char arg0[] = "test", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        static QGuiApplication app(argc, argv);
        InitAppResources();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        m_x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
        m_x.Client("xrandr", {"--setmonitor", "M1", "1920/508x1080/286+1920+0", "none"});
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
        StartTray();
        // The splash only delays what these cases look at, and the floating
        // palette would stand among the menus and dialogs they look for.
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetEnableFloating(false));
    }

    void TearDown() override
    {
        StopProgram(SIGKILL);
        m_tray.reset();
        // Cases of one process share its sandbox: unplug every monitor and
        // forget the settings.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(
                 std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hueweave-vmon", ec)) {
            fs::remove(e.path(), ec);
        }
        fs::remove(hwpaths::ConfigHome() + "/Quorvi/hkcu.reg", ec);
    }

    void StartTray()
    {
        m_tray = std::make_unique<hwtest::Child>(
            "trayer",
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--transparent", "false", "--tint",
                                     "0xe0e0e0", "--SetDockType", "true"});
        ASSERT_TRUE(m_tray->Started());
        ASSERT_TRUE(WaitFor([&] {
            return Tree().find("(\"panel\" \"trayer\")") != std::string::npos;
        })) << "trayer did not come up";
    }

    void Plug(const Monitor& m, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{"add",     m.profile,     m.serial,     "--display",
                                      m.display, "--x-display", m_x.Display()};
        args.insert(args.end(), extra.begin(), extra.end());
        Vmon(args);
    }

    static void Vmon(const std::vector<std::string>& args)
    {
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }

    // Starts hueweave with `serial` recorded as the target ("" records none)
    // and waits for its icon in the tray.
    void StartProgram(const std::string& serial)
    {
        if (!serial.empty()) {
            CRegistry reg;
            ASSERT_TRUE(reg.SetTargetSerial(serial));
        }
        m_program = std::make_unique<hwtest::Child>(hwtest::BinPath("hueweave"),
                                                    std::vector<std::string>{});
        ASSERT_TRUE(m_program->Started());
        ASSERT_TRUE(WaitFor([&] { return DockedIcon().has_value(); })) << Tree();
    }

    void StopProgram(int signal)
    {
        if (m_program && m_program->Started()) {
            m_program->Kill(signal);
            m_program->Wait();
        }
        m_program.reset();
    }

    bool ProgramRuns() const { return m_program && kill(m_program->Pid(), 0) == 0 && !Zombie(); }

    bool Zombie() const
    {
        const std::string stat =
            hwtest::ReadFile("/proc/" + std::to_string(m_program->Pid()) + "/stat");
        const auto close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
    }

    std::string Tree() const { return m_x.Client("xwininfo", {"-root", "-tree"}).out; }

    // hueweave windows: the docked icon sits inside the tray host (its
    // absolute corner differs from its relative one), menus, dialogs and
    // message boxes at the root.
    std::vector<std::pair<Geometry, bool>> Windows(const std::string& name = "") const
    {
        static const std::regex line(
            R"re(^\s*0x[0-9a-f]+ (?:"([^"]*)"|\(has no name\)): \("hueweave" "hueweave"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))re");
        std::vector<std::pair<Geometry, bool>> out;
        std::istringstream in(Tree());
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            if (!std::regex_search(text, m, line) || (!name.empty() && m[1] != name)) {
                continue;
            }
            const Geometry g{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[6]), std::stoi(m[7])};
            const bool nested = std::stoi(m[4]) != g.x || std::stoi(m[5]) != g.y;
            out.emplace_back(g, nested);
        }
        return out;
    }

    std::optional<Geometry> DockedIcon() const
    {
        for (const auto& [g, nested] : Windows()) {
            if (nested && g.width <= 64 && g.width == g.height) {
                return g;
            }
        }
        return std::nullopt;
    }

    // Mapped windows of the program larger than the tray icon (which carries
    // the program's name too), by title ("" = any: menus have none), as ids.
    std::vector<std::string> Visible(const std::string& title) const
    {
        static const std::regex size(R"(Geometry: (\d+)x(\d+))");
        std::vector<std::string> out;
        std::istringstream ids(
            m_x.Client("xdotool", {"search", "--onlyvisible", "--class", "hueweave"}).out);
        std::string id;
        while (ids >> id) {
            const auto name = m_x.Client("xdotool", {"getwindowname", id}).out;
            const auto geometry = m_x.Client("xdotool", {"getwindowgeometry", id}).out;
            std::smatch m;
            // Qt adds the application's name to other windows' titles.
            const bool titled =
                title.empty() || name == title + "\n" || name == title + " \u2014 Hueweave\n";
            if (titled && std::regex_search(geometry, m, size) && std::stoi(m[1]) > 40 &&
                std::stoi(m[2]) > 40) {
                out.push_back(id);
            }
        }
        return out;
    }

    // Types keys into one of the program's windows, as a user who clicked it.
    void TypeInto(const std::string& window, const std::string& keys) const
    {
        m_x.Client("xdotool", {"windowfocus", "--sync", window});
        m_x.Client("xdotool", {"key", keys});
    }

    QImage Grab(const Geometry& g) const
    {
        const std::string file = hwtest::MakeTempDir("grab") + "/g.png";
        const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                                 std::to_string(g.x) + "+" + std::to_string(g.y);
        m_x.Client("import", {"-window", "root", "-crop", crop, "png:" + file});
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
    }

    // Mean channel difference between the docked icon and an artwork, over
    // the pixels the artwork covers completely.
    static double Difference(const QImage& docked, UINT id)
    {
        const QImage art = RenderPicture(id, docked.width(), docked.height());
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

    // 128 (Active), 164 (Standby, WaitCN), or 0 when the tray shows neither.
    UINT ShownIcon() const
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

    void Press(const Key& key) const
    {
        const auto r = m_x.Client("xdotool", {"key", key.keys});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Presses the key and waits until the monitor holds that type.
    void Switch(const Monitor& m, const Key& key)
    {
        const auto expected = Expected(m, key.type);
        Press(key);
        ASSERT_TRUE(WaitFor([&] { return Held(m.serial) == expected; }))
            << key.type << ": holds " << Text(Held(m.serial)) << ", expected " << Text(expected);
    }

    // A right click on the icon, and the menu it opens.
    void OpenMenu()
    {
        const auto g = DockedIcon();
        ASSERT_TRUE(g.has_value()) << "the icon left the tray";
        m_x.Client("xdotool", {"mousemove", std::to_string(g->x + g->width / 2),
                               std::to_string(g->y + g->height / 2), "click", "3"});
        ASSERT_TRUE(WaitFor([&] { return !Visible("").empty(); })) << "no menu: the program hangs";
    }

    // The event loop answers: a right click opens the menu, Escape closes it.
    void ExpectResponsive()
    {
        ASSERT_TRUE(ProgramRuns());
        ASSERT_NO_FATAL_FAILURE(OpenMenu());
        m_x.Client("xdotool", {"key", "Escape"});
        EXPECT_TRUE(WaitFor([&] { return Visible("").empty(); }));
    }

    hwtest::XvfbServer m_x{3840, 1080};
    std::unique_ptr<hwtest::Child> m_tray;
    std::unique_ptr<hwtest::Child> m_program;
};

TEST_F(ProgramE2E, AConflictingApplicationStopsEveryWriteAndItsEndReappliesTheType)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kDeutan));
    // The user is choosing a monitor when the other application starts.
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    m_x.Client("xdotool", {"key", "m"});
    ASSERT_TRUE(WaitFor([&] { return Visible("Monitor Selection").size() == 1; }));

    hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                        {"hold", kConflictingMutexNames[0]});
    std::string line;
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_EQ(line.rfind("held", 0), 0u) << line;
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not WaitCN";
    EXPECT_TRUE(WaitFor([&] { return Visible("Monitor Selection").empty(); }))
        << "the selection stayed open in WaitCN";

    // While the other application owns the monitors, neither a hot key nor a
    // change at the monitor makes the program write.
    const std::vector<std::string> identity{"512", "0", "0", "0", "512", "0", "0", "0", "512"};
    std::vector<std::string> args{"set-feature", kMethod0.serial, "0xFF00", "63"};
    args.insert(args.end(), identity.begin(), identity.end());
    Vmon(args);
    const auto untouched = Held(kMethod0.serial);
    Press(kProtan);
    Press(kTritan);
    EXPECT_FALSE(WaitFor([&] { return Held(kMethod0.serial) != untouched; }, 4000))
        << "written during WaitCN: " << Text(Held(kMethod0.serial));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);

    other.CloseStdin();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active again";
    // Back in Active the recorded type is put back on the monitor.
    const auto deutan = Expected(kMethod0, "D");
    EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == deutan; }))
        << Text(Held(kMethod0.serial));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kOriginal));
}

TEST_F(ProgramE2E, ChangesMadeAtTheMonitorAreNoticedAndTheRecordedTypeReapplied)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kTritan));
    const auto tritan = Expected(kMethod0, "T");
    const std::vector<std::string> foreign{"300", "10", "0", "0", "400", "20", "5", "0", "512"};
    auto setMatrix = [&] {
        std::vector<std::string> args{"set-feature", kMethod0.serial, "0xFF00", "63"};
        args.insert(args.end(), foreign.begin(), foreign.end());
        Vmon(args);
    };

    // Another matrix, written at the monitor in the program's colour mode.
    setMatrix();
    EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
        << "not re-applied: " << Text(Held(kMethod0.serial));

    // The user leaves for another colour mode and changes the matrix there: the
    // program keeps its hands off that mode.
    const int ownMode = Feature(Show(kMethod0.serial), 0xFF00, 21).at("value").get<int>();
    const int otherMode = ownMode == 1 ? 2 : 1;
    Vmon({"set-mode", kMethod0.serial, std::to_string(otherMode)});
    setMatrix();
    const auto fiddled = Held(kMethod0.serial);
    ASSERT_NE(fiddled, tritan);
    EXPECT_FALSE(WaitFor([&] { return Held(kMethod0.serial) != fiddled; }, 4000))
        << "written in a mode that is not the program's";
    EXPECT_EQ(Feature(Show(kMethod0.serial), 0xFF00, 21).at("value").get<int>(), otherMode);

    // Back in the program's mode, the recorded type returns.
    Vmon({"set-mode", kMethod0.serial, std::to_string(ownMode)});
    EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
        << "not re-applied after the mode came back: " << Text(Held(kMethod0.serial));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeT);
}

TEST_F(ProgramE2E, UnpluggingTheTargetGoesToStandbyAndPluggingItInAgainReappliesTheType)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram(kMethod2.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    // Another monitor leaving and coming back rescans, and the target stays.
    Vmon({"remove", kMethod0.serial});
    Plug(kMethod0);
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod2, kProtan));
    EXPECT_EQ(ShownIcon(), kIconActive);
    const auto method0Before = Held(kMethod0.serial);

    Vmon({"remove", kMethod2.serial});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not Standby";
    // Standby holds no keys: the other monitor is not switched instead.
    Press(kDeutan);
    EXPECT_FALSE(WaitFor([&] { return Held(kMethod0.serial) != method0Before; }, 3000));

    // A monitor fresh from the factory comes back with the same serial.
    Plug(kMethod2);
    const auto protan = Expected(kMethod2, "P");
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active again";
    EXPECT_TRUE(WaitFor([&] { return Held(kMethod2.serial) == protan; }))
        << "stored type not re-applied: " << Text(Held(kMethod2.serial));
    EXPECT_EQ(Held(kMethod0.serial), method0Before);
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod2, kTritan));
}

TEST_F(ProgramE2E, TheFirstStartAsksForTheMonitorAndOkMakesTheFirstRowTheTarget)
{
    // Discovery lists monitors in the order they were plugged in.
    Plug(kMethod2);
    Plug(kMethod0);
    StartProgram("");
    std::vector<std::string> box;
    ASSERT_TRUE(WaitFor([&] { return (box = Visible("Hueweave")).size() == 1; }))
        << "no message asking for a monitor";
    EXPECT_TRUE(Visible("Monitor Selection").empty()) << "the dialog came before the message";
    EXPECT_EQ(ShownIcon(), kIconInactive) << "not Standby while asking";
    TypeInto(box[0], "Return");

    std::vector<std::string> dialog;
    ASSERT_TRUE(WaitFor([&] { return (dialog = Visible("Monitor Selection")).size() == 1; }))
        << "no selection dialog after the message";
    EXPECT_TRUE(Visible("Hueweave").empty());
    // OK with no row chosen takes the first.
    TypeInto(dialog[0], "Return");
    ASSERT_TRUE(WaitFor([&] { return Visible("Monitor Selection").empty(); }));
    EXPECT_TRUE(WaitFor([&] { return CRegistry().GetTargetSerial() == kMethod2.serial; }))
        << CRegistry().GetTargetSerial();
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto method0Before = Held(kMethod0.serial);
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod2, kDeutan));
    EXPECT_EQ(Held(kMethod0.serial), method0Before);

    // The next start finds its target and asks nothing.
    StopProgram(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(StartProgram(""));
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    EXPECT_TRUE(Visible("Hueweave").empty());
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod2, kTritan));
}

TEST_F(ProgramE2E, ARestartedTrayHostGetsTheIconOfTheStateBack)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    auto restartTray = [&](UINT icon) {
        m_tray->Kill(SIGKILL);
        m_tray->Wait();
        ASSERT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); }));
        ASSERT_TRUE(ProgramRuns()) << "the tray host's end ended the program";
        ASSERT_NO_FATAL_FAILURE(StartTray());
        EXPECT_TRUE(WaitFor([&] { return ShownIcon() == icon; })) << "shows " << ShownIcon();
    };
    {
        SCOPED_TRACE("Active");
        ASSERT_NO_FATAL_FAILURE(restartTray(kIconActive));
    }
    {
        // Waiting with a target selected: the grey icon, not the Active one.
        SCOPED_TRACE("WaitCN");
        hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                            {"hold", kConflictingMutexNames[0]});
        std::string line;
        ASSERT_TRUE(other.ReadLine(line));
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not WaitCN";
        ASSERT_NO_FATAL_FAILURE(restartTray(kIconInactive));
        other.CloseStdin();
        EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    }
    {
        SCOPED_TRACE("Standby");
        Vmon({"remove", kMethod0.serial});
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
        ASSERT_NO_FATAL_FAILURE(restartTray(kIconInactive));
    }
    // The program still works from its re-docked icon.
    ExpectResponsive();
}

// A fault, switched on at the monitor and off again.
struct Fault {
    const char* name;
    std::vector<std::string> on;
    std::vector<std::string> off;
    bool keyWrites;  // a hot key still reaches the monitor while the fault lasts
};

TEST_F(ProgramE2E, FaultyMonitorsNeverCrashOrHangTheProgram)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const std::string s = kMethod0.serial;
    // A busy status only stops loads and polling reports, not a switch; a
    // matrix that cannot be read first is never written blindly.
    const std::vector<Fault> faults{
        {"busy", {"busy", s, "on"}, {"busy", s, "off"}, true},
        {"not ready", {"ready", s, "no"}, {"ready", s, "yes"}, false},
        {"not ready, no answer",
         {"ready", s, "no", "--noack"},
         {"ready", s, "yes", "--ack"},
         false},
        {"mode reads fail",
         {"fail", s, "0xFF00", "21", "read"},
         {"fail", s, "0xFF00", "21", "none"},
         false},
        {"matrix reads fail",
         {"fail", s, "0xFF00", "63", "read"},
         {"fail", s, "0xFF00", "63", "none"},
         false},
        {"matrix writes fail",
         {"fail", s, "0xFF00", "63", "write"},
         {"fail", s, "0xFF00", "63", "none"},
         false},
        {"slow answers", {"slow", s, "30000"}, {"slow", s, "0"}, true},
    };
    const Key keys[] = {kProtan, kDeutan};
    int next = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const Key& key = keys[next++ % 2];
        const auto expected = Expected(kMethod0, key.type);
        Vmon(fault.on);
        const auto before = Held(s);
        Press(key);
        if (fault.keyWrites) {
            EXPECT_TRUE(WaitFor([&] { return Held(s) == expected; })) << Text(Held(s));
        } else {
            EXPECT_FALSE(WaitFor([&] { return Held(s) != before; }, 2500)) << Text(Held(s));
        }
        // Several polling cycles with the fault in place: the monitor is
        // still the target, so the state stays Active.
        ASSERT_NO_FATAL_FAILURE(ExpectResponsive());
        EXPECT_EQ(ShownIcon(), kIconActive);
        Vmon(fault.off);
        // Once the monitor behaves again, a key works again.
        ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, keys[next % 2]));
        ++next;
    }
}

TEST_F(ProgramE2E, OfTwoMonitorsWithTheRecordedSerialTheFirstFoundIsTheTarget)
{
    Monitor first = kMethod0;
    Monitor second = kMethod2;
    first.serial = second.serial = "TWIN";
    Plug(first);
    Plug(second);
    StartProgram("TWIN");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto deutan = Expected(first, "D");
    const auto secondBefore = Held("@2");
    ASSERT_EQ(secondBefore.size(), 9u);
    Press(kDeutan);
    EXPECT_TRUE(WaitFor([&] { return Held("@1") == deutan; })) << Text(Held("@1"));
    EXPECT_EQ(Held("@2"), secondBefore);
}

TEST_F(ProgramE2E, AMonitorNotReadyAtStartIsSwitchedOnceItIsReady)
{
    // The parameters cannot be loaded at start; nothing half-loaded may reach
    // the monitor later.
    Plug(kMethod0, {"--set", "ready=2"});
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto untouched = Held(kMethod0.serial);
    Press(kDeutan);
    EXPECT_FALSE(WaitFor([&] { return Held(kMethod0.serial) != untouched; }, 2500));
    Vmon({"ready", kMethod0.serial, "yes"});
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kTritan));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kProtan));
}

TEST_F(ProgramE2E, AMonitorUnpluggedInTheMiddleOfASwitchLeavesTheProgramWorking)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram(kMethod2.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    // Every access takes long enough that the unplug lands inside the switch.
    Vmon({"slow", kMethod2.serial, "40000"});
    Press(kDeutan);
    Vmon({"remove", kMethod2.serial});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not Standby";
    ASSERT_NO_FATAL_FAILURE(ExpectResponsive());
    Plug(kMethod2);
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod2, kTritan));
}

TEST_F(ProgramE2E, SigkillDuringTypeSwitchesLeavesAHiveThatLoadsAndANextStart)
{
    Plug(kMethod0);
    // Slow answers stretch a run of switches, so that the kill lands inside it.
    Vmon({"slow", kMethod0.serial, "15000"});
    const Key keys[] = {kProtan, kDeutan, kTritan, kOriginal};
    const std::string config = hwpaths::ConfigHome() + "/Quorvi";
    for (int presses : {1, 3, 6}) {
        SCOPED_TRACE(presses);
        ASSERT_NO_FATAL_FAILURE(StartProgram(kMethod0.serial));
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
        // Once the recorded type is back on the monitor, a run that starts
        // with another type.
        const int current = CRegistry().GetTypeCurrent();
        const auto settled = Expected(kMethod0, keys[current].type);
        ASSERT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == settled; }));
        for (int i = 1; i <= presses; ++i) {
            Press(keys[(current + i) % 4]);
        }
        EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) != settled; }));
        StopProgram(SIGKILL);
        // The settings file is whole: nothing was set aside as damaged, it
        // holds the target, and a type when one was recorded.
        for (const auto& e : fs::directory_iterator(config)) {
            EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
        }
        EXPECT_EQ(CRegistry().GetTargetSerial(), kMethod0.serial);
        const std::string hive = hwtest::ReadFile(config + "/hkcu.reg");
        const auto at = hive.find("\"TypeCurrent\"=");
        if (at != std::string::npos) {
            EXPECT_TRUE(std::regex_search(
                hive.substr(at), std::regex(R"re(^"TypeCurrent"="Type(P|D|T|NA)"\r?\n)re")))
                << hive;
        }
        EXPECT_TRUE(!hive.empty() && hive.back() == '\n') << hive;
    }
    Vmon({"slow", kMethod0.serial, "0"});
    // No stale single-instance lock: the next start comes up and works.
    ASSERT_NO_FATAL_FAILURE(StartProgram(kMethod0.serial));
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kDeutan));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
}

}  // namespace
