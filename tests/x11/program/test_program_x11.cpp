// The program as a user meets it: started under a private X server with a
// tray host, driven with real key presses and clicks, and judged by what the
// monitor shows, what the tray shows and what the X server lets others do.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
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
#include "hwtest.h"
#include "installtree.h"

namespace {

using nlohmann::json;

template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

hwtest::RunResult Vmon(const std::vector<std::string>& args)
{
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
}

json Show(const std::string& serial)
{
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"show", serial, "--json"});
    return r.exitCode == 0 ? json::parse(r.out) : json();
}

const json& Feature(const json& state, int page, int code)
{
    for (const auto& f : state.at("features")) {
        if (f.at("page") == page && f.at("code") == code) {
            return f;
        }
    }
    static const json none;
    return none;
}

// The conversion the monitor holds, in its 16-bit form.
std::vector<int> HeldConversion(const json& state)
{
    if (state.is_null()) {
        return {};
    }
    const int method = state.at("matrixMethod");
    if (method == 0) {
        return Feature(state, 0xFF00, 63).at("raw").get<std::vector<int>>();
    }
    const auto& slotList = Feature(state, 0xFF01, 210).at("slots");
    const int last = static_cast<int>(slotList.size()) - 2;  // the panel slot comes last
    std::vector<int> out;
    for (const auto& v : slotList.at(last).at("raw29")) {
        out.push_back(static_cast<int>(v.get<long long>() / 65536));
    }
    return out;
}

struct Profile {
    const char* profile;
    const char* serial;
    const char* display;
    const char* chromaticity;
    const char* gains;
    const char* scale;
};

const Profile kMethod0{"QV-B05", "MON0", "M0", "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329",
                       "1,1,1",  "512"};
const Profile kMethod2{"multistep",
                       "MON2",
                       "M1",
                       "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,0.329",
                       "1,0.97998046875,0.9599609375",
                       "8192"};

// The encoding the monitor must hold for a type, as hueweave-sim derives it.
std::vector<int> Expected(const Profile& p, const char* type)
{
    const auto r = hwtest::Run(
        hwtest::BinPath("hueweave-sim"),
        {"matrix", "--type", type, "--chromaticity", p.chromaticity, "--gains", p.gains});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out).at("encoded").at(p.scale).get<std::vector<int>>();
}

struct Geometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool operator==(const Geometry&) const = default;
};

// The windows of now that were not there before.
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

class ProgramX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        // Two monitors side by side, the first on the server's output.
        m_x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
        m_x.Client("xrandr", {"--setmonitor", "M1", "1920/508x1080/286+1920+0", "none"});
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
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

    void TearDown() override
    {
        if (m_program && m_program->Started()) {
            m_program->Kill(SIGKILL);
            m_program->Wait();
        }
        m_program.reset();
        m_tray.reset();
    }

    std::string Tree() const { return m_x.Client("xwininfo", {"-root", "-tree"}).out; }

    void Plug(const Profile& p)
    {
        Vmon({"add", p.profile, p.serial, "--display", p.display, "--x-display", m_x.Display()});
    }

    // Starts the build tree's program, or the one at `program` as a user
    // would: with no LD_LIBRARY_PATH.
    void StartProgram(const std::string& recordedSerial = "MON0", const std::string& program = {})
    {
        if (!recordedSerial.empty()) {
            CRegistry reg;
            ASSERT_TRUE(reg.SetTargetSerial(recordedSerial));
        }
        if (program.empty()) {
            m_program = std::make_unique<hwtest::Child>(hwtest::BinPath("hueweave"),
                                                        std::vector<std::string>{});
        } else {
            m_program = std::make_unique<hwtest::Child>(
                "/usr/bin/env", std::vector<std::string>{"-u", "LD_LIBRARY_PATH", program});
        }
        ASSERT_TRUE(m_program->Started());
        ASSERT_TRUE(WaitFor([&] { return DockedIcon().has_value(); })) << Tree();
    }

    // The program's icon window inside the tray host: a hueweave window that
    // is not where its parent's corner is.
    std::optional<Geometry> DockedIcon() const
    {
        static const std::regex line(
            R"(\("hueweave" "hueweave"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))");
        std::istringstream in(Tree());
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            if (!std::regex_search(text, m, line)) {
                continue;
            }
            Geometry g{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[5]), std::stoi(m[6])};
            const int rx = std::stoi(m[3]);
            const int ry = std::stoi(m[4]);
            if ((rx != g.x || ry != g.y) && g.width <= 64 && g.width == g.height) {
                return g;
            }
        }
        return std::nullopt;
    }

    // The program's windows on screen (menus, dialogs), not its docked icon.
    std::vector<Geometry> Popups() const
    {
        std::vector<Geometry> out;
        const auto ids =
            m_x.Client("xdotool", {"search", "--onlyvisible", "--classname", "hueweave"}).out;
        std::istringstream in(ids);
        std::string id;
        const auto icon = DockedIcon();
        while (in >> id) {
            const std::string info = m_x.Client("xwininfo", {"-id", id}).out;
            std::smatch m;
            static const std::regex x(R"(Absolute upper-left X:\s+(-?\d+))");
            static const std::regex y(R"(Absolute upper-left Y:\s+(-?\d+))");
            static const std::regex w(R"(Width:\s+(\d+))");
            static const std::regex h(R"(Height:\s+(\d+))");
            Geometry g;
            if (std::regex_search(info, m, x))
                g.x = std::stoi(m[1]);
            if (std::regex_search(info, m, y))
                g.y = std::stoi(m[1]);
            if (std::regex_search(info, m, w))
                g.width = std::stoi(m[1]);
            if (std::regex_search(info, m, h))
                g.height = std::stoi(m[1]);
            const bool isIcon = icon && icon->x == g.x && icon->y == g.y;
            if (!isIcon && g.width > 40 &&
                info.find("Map State: IsViewable") != std::string::npos) {
                out.push_back(g);
            }
        }
        return out;
    }

    QImage Grab(const Geometry& g, const std::string& keepAs = {}) const
    {
        const std::string file = keepAs.empty() ? hwtest::MakeTempDir("grab") + "/g.png" : keepAs;
        const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                                 std::to_string(g.x) + "+" + std::to_string(g.y);
        m_x.Client("import", {"-window", "root", "-crop", crop, "png:" + file});
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
    }

    // Mean channel difference between the docked icon and the artwork, over
    // the pixels the artwork covers completely.
    static double Difference(const QImage& docked, UINT iconId)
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

    // Which artwork the tray shows now: 128, 164, or 0 when neither matches.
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

    void Press(const std::string& keys) const
    {
        const auto r = m_x.Client("xdotool", {"key", keys});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    void ClickIcon(int button) const
    {
        const auto g = DockedIcon();
        ASSERT_TRUE(g.has_value());
        m_x.Client("xdotool",
                   {"mousemove", std::to_string(g->x + g->width / 2),
                    std::to_string(g->y + g->height / 2), "click", std::to_string(button)});
    }

    hwtest::XvfbServer m_x{3840, 1080};
    std::unique_ptr<hwtest::Child> m_tray;
    std::unique_ptr<hwtest::Child> m_program;
};

TEST_F(ProgramX11, HotKeysSwitchTheTargetToExactlyThatTypesEncoding)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active";
    const struct {
        const char* keys;
        const char* type;
    } presses[] = {
        {"shift+ctrl+alt+F3", "D"},
        {"shift+ctrl+alt+F2", "P"},
        {"shift+ctrl+alt+F4", "T"},
        {"shift+ctrl+alt+F5", "NA"},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.keys);
        const auto expected = Expected(kMethod0, p.type);
        Press(p.keys);
        EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == expected; }))
            << json(HeldConversion(Show("MON0"))).dump() << " vs " << json(expected).dump();
    }
    // The other monitor is not the target and keeps its picture.
    const auto other = Show("MON2");
    Press("shift+ctrl+alt+F3");
    ASSERT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == Expected(kMethod0, "D"); }));
    EXPECT_EQ(Show("MON2").at("shown"), other.at("shown"));
}

TEST_F(ProgramX11, TheInstalledProgramDocksAndItsHotKeysWork)
{
    const hwtest::InstalledTree tree = hwtest::InstallTree();
    ASSERT_FALSE(HasFailure());
    Plug(kMethod0);
    StartProgram("MON0", tree.Path("bin/hueweave"));
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active";
    // It runs on the installed libraries, not on the build tree's.
    const std::string maps =
        hwtest::ReadFile("/proc/" + std::to_string(m_program->Pid()) + "/maps");
    EXPECT_NE(maps.find(tree.Path("")), std::string::npos);
    EXPECT_NE(maps.find("/hueweave/libhotbind.so."), std::string::npos) << maps;
    EXPECT_EQ(maps.find(std::string(HUEWEAVE_BUILD_DIR) + "/lib/"), std::string::npos) << maps;
    Press("shift+ctrl+alt+F2");
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == Expected(kMethod0, "P"); }));
}

TEST_F(ProgramX11, AMultistepTargetGetsItsSlotEncoding)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram("MON2");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto expected = Expected(kMethod2, "T");
    Press("shift+ctrl+alt+F4");
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON2")) == expected; }));
}

TEST_F(ProgramX11, UnpluggingGoesToStandbyAndRepluggingReappliesTheType)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto tritan = Expected(kMethod0, "T");
    Press("shift+ctrl+alt+F4");
    ASSERT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == tritan; }));
    Vmon({"remove", "MON0"});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "unplugged: Standby";
    // Plugged in again, fresh, in its conversion mode: the stored type comes back.
    Vmon({"add", kMethod0.profile, kMethod0.serial, "--display", kMethod0.display, "--x-display",
          m_x.Display(), "--set", "mode=5"});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "plugged in again";
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == tritan; }))
        << "the stored type was not re-applied";
}

TEST_F(ProgramX11, WithoutAMonitorItDocksInStandbyAndItsMenuEndsIt)
{
    StartProgram("");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    ClickIcon(3);
    ASSERT_TRUE(WaitFor([&] { return !Popups().empty(); })) << "no menu";
    // E&xit by its mnemonic.
    Press("x");
    ASSERT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); }));
    EXPECT_EQ(m_program->Wait(), 0);
}

TEST_F(ProgramX11, TheActiveMenuIsLongerThanTheStandbyOne)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    // The floating palette may be on screen already: the menu is what comes.
    const auto active = Popups();
    ClickIcon(3);
    ASSERT_TRUE(WaitFor([&] { return !Added(Popups(), active).empty(); }));
    const int activeHeight = Added(Popups(), active)[0].height;
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return Added(Popups(), active).empty(); }));
    Vmon({"remove", "MON0"});
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    const auto standby = Popups();
    // Right after the state change a synthetic click on the re-drawn icon
    // is now and then not answered under Xvfb and trayer; a person would
    // click again, and so does the test (a hung program answers none).
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ClickIcon(3);
        opened = WaitFor([&] { return !Added(Popups(), standby).empty(); }, 5000);
    }
    ASSERT_TRUE(opened);
    const int standbyHeight = Added(Popups(), standby)[0].height;
    Press("Escape");
    // Eight items against four (two separators each way).
    EXPECT_GT(activeHeight, standbyHeight * 3 / 2);
}

TEST_F(ProgramX11, ASecondStartEndsAtOnceAndLeavesTheFirstAlone)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto second = hwtest::Run(hwtest::BinPath("hueweave"), {});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_TRUE(DockedIcon().has_value());
    const auto expected = Expected(kMethod0, "P");
    Press("shift+ctrl+alt+F2");
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == expected; }))
        << "the first instance still has its keys";
}

TEST_F(ProgramX11, SigtermEndsItCleanlyAndFreesItsKeys)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    hwtest::Child holder(hwtest::BinPath("hotkey_holder"), {});
    // Shift+Ctrl+Alt+F2 with and without the lock keys: taken by the program.
    EXPECT_EQ(holder.Ask("grab ffbf d"), "fail 10");
    m_program->Kill(SIGTERM);
    EXPECT_EQ(m_program->Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); })) << "icon left in the tray";
    EXPECT_EQ(holder.Ask("grab ffbf d 1d f 1f"), "ok");
}

TEST_F(ProgramX11, AConflictingApplicationMakesItWaitAndItsEndBringsActiveBack)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto before = HeldConversion(Show("MON0"));
    {
        hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                            {"hold", "Global\\Quorvi.Gamutry.LT"});
        std::string line;
        ASSERT_TRUE(other.ReadLine(line));
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "no WaitCN";
        Press("shift+ctrl+alt+F3");
        Press("shift+ctrl+alt+F2");
        // What the key would have written must never arrive.
        EXPECT_FALSE(WaitFor([&] { return HeldConversion(Show("MON0")) != before; }, 1500));
    }
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "Active again";
}

TEST_F(ProgramX11, ChangesAtTheMonitorAreNoticedAndTheTypeReapplied)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto deutan = Expected(kMethod0, "D");
    Press("shift+ctrl+alt+F3");
    ASSERT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == deutan; }));
    Vmon(
        {"set-feature", "MON0", "0xFF00", "63", "512", "0", "0", "0", "512", "0", "0", "0", "512"});
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == deutan; }))
        << "the matrix changed at the monitor was not put back";
    // In another colour mode the monitor is the user's: nothing is written.
    Vmon({"set-mode", "MON0", "1"});
    Vmon(
        {"set-feature", "MON0", "0xFF00", "63", "512", "0", "0", "0", "512", "0", "0", "0", "512"});
    EXPECT_FALSE(WaitFor([&] { return HeldConversion(Show("MON0")) == deutan; }, 3000))
        << "written while the monitor was in another colour mode";
    // Back in the conversion mode the recorded type returns.
    Vmon({"set-mode", "MON0", "5"});
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == deutan; }));
}

}  // namespace

namespace {

TEST_F(ProgramX11, ATrayHostThatRestartsGetsTheIconBack)
{
    StartProgram("");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    m_tray->Kill(SIGTERM);
    m_tray->Wait();
    ASSERT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); }));
    m_tray = std::make_unique<hwtest::Child>(
        "trayer", std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype",
                                           "request", "--height", "24", "--transparent", "false",
                                           "--tint", "0xe0e0e0", "--SetDockType", "true"});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << Tree();
    EXPECT_EQ(kill(m_program->Pid(), 0), 0) << "the program kept running without a tray";
}

}  // namespace

namespace {

TEST_F(ProgramX11, AFirstStartAsksForTheMonitorAndOkMakesTheFirstRowTheTarget)
{
    Plug(kMethod0);
    StartProgram("");
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    // Message 205, then the selection dialog.
    ASSERT_TRUE(WaitFor([&] { return Popups().size() == 1; })) << Tree();
    const auto box = Popups()[0];
    Press("Return");
    ASSERT_TRUE(WaitFor([&] {
        const auto p = Popups();
        return p.size() == 1 && p[0].width != box.width;
    })) << Tree();
    const auto selection = Popups()[0];
    Press("Return");  // OK
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    EXPECT_TRUE(WaitFor([&] {
        const auto p = Popups();
        return std::find(p.begin(), p.end(), selection) == p.end();
    })) << "the selection dialog stayed open";
    CRegistry reg;
    EXPECT_EQ(reg.GetTargetSerial(), "MON0");
}

}  // namespace

namespace {

TEST_F(ProgramX11, AProgramKilledDuringSwitchesDoesNotBlockTheNextStart)
{
    Plug(kMethod0);
    StartProgram("MON0");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    for (const char* keys : {"shift+ctrl+alt+F2", "shift+ctrl+alt+F3", "shift+ctrl+alt+F2"}) {
        Press(keys);
    }
    m_program->Kill(SIGKILL);
    m_program->Wait();
    ASSERT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); }));

    // The hive still loads, the single-instance mutex is free, the keys too.
    CRegistry reg;
    EXPECT_EQ(reg.GetTargetSerial(), "MON0");
    StartProgram("");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto tritan = Expected(kMethod0, "T");
    Press("shift+ctrl+alt+F4");
    EXPECT_TRUE(WaitFor([&] { return HeldConversion(Show("MON0")) == tritan; }));
}

}  // namespace

namespace {

// The windows follow the locale the program is started in: with LANG naming
// Japanese, the prompt is followed by the selection dialog under its
// Japanese title, and no English one shows.
TEST_F(ProgramX11, InAJapaneseLocaleItsWindowsAreJapanese)
{
    // Titles of the program's visible windows as UTF-8, whatever locale the
    // X clients run in here (xprop escapes what the locale cannot show).
    const auto titles = [&] {
        std::vector<std::string> out;
        std::istringstream ids(
            m_x.Client("xdotool", {"search", "--onlyvisible", "--classname", "hueweave"}).out);
        for (std::string id; ids >> id;) {
            const std::string line =
                m_x.Client("xprop", {"-id", id, "-notype", "_NET_WM_NAME"}).out;
            const size_t open = line.find('"');
            const size_t close = line.rfind('"');
            if (open == std::string::npos || close <= open) {
                continue;
            }
            std::string title;
            for (size_t i = open + 1; i < close; ++i) {
                if (line[i] == '\\' && i + 3 < close &&
                    std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
                    title += static_cast<char>(std::stoi(line.substr(i + 1, 3), nullptr, 8));
                    i += 3;
                } else if (line[i] == '\\' && i + 1 < close) {
                    title += line[++i];
                } else {
                    title += line[i];
                }
            }
            out.push_back(title);
        }
        return out;
    };
    // Qt adds the application's name to a dialog's title.
    const auto shown = [&](const std::string& title) {
        const auto t = titles();
        return std::any_of(t.begin(), t.end(), [&](const std::string& s) {
            return s == title || s.starts_with(title + " \u2014 ");
        });
    };
    Plug(kMethod0);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "ja_JP.UTF-8", 1);  // the program inherits it
    StartProgram("");
    unsetenv("LANG");
    ASSERT_TRUE(WaitFor([&] { return Popups().size() == 1; })) << Tree();  // message 205
    Press("Return");
    EXPECT_TRUE(WaitFor([&] { return shown("モニター選択"); }))
        << ::testing::PrintToString(titles());
    EXPECT_FALSE(shown("Monitor Selection"));
}

}  // namespace
