// Capture as a user does it: the tray menu, the file name typed into the
// dialog, and the saved picture compared with hueweave-sim's software
// simulation of a grab of the same area. And the manual setting wizard:
// opened from the selection dialog, dragged onto the other display.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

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

#include "cregistry.h"
#include "hwchild.h"
#include "hwpaths.h"
#include "hwtest.h"

namespace {

template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = 30000)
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

struct Geometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

// Where the target display lies and where the primary one does, in root
// window coordinates.
struct Layout {
    const char* name;
    int targetRootX;
    int primaryRootX;
};

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBitmapSize = 54 + size_t{kWidth} * 3 * kHeight;

class CaptureX11 : public ::testing::Test {
protected:
    void Arrange(const Layout& layout)
    {
        ASSERT_TRUE(m_x.Ok());
        // The server marks no user-defined monitor primary on its own, and
        // without one the display at the root's corner counts as primary: say
        // which one is, or a target left of it would lie at 0.
        m_x.Client("xrandr",
                   {"--setmonitor", "*M0",
                    "1920/508x1080/286+" + std::to_string(layout.primaryRootX) + "+0", "screen"});
        m_x.Client("xrandr",
                   {"--setmonitor", "M1",
                    "1920/508x1080/286+" + std::to_string(layout.targetRootX) + "+0", "none"});
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
        m_targetRootX = layout.targetRootX;
        m_targetX = layout.targetRootX - layout.primaryRootX;

        // Something to convert on the target: a saturated colour, not black,
        // which every type leaves black.
        ASSERT_EQ(m_x.Client("xsetroot", {"-solid", "#ff2000"}).exitCode, 0);

        m_tray = std::make_unique<hwtest::Child>(
            "trayer",
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--transparent", "false", "--tint",
                                     "0xe0e0e0", "--SetDockType", "true"});
        ASSERT_TRUE(WaitFor([&] {
            return Tree().find("(\"panel\" \"trayer\")") != std::string::npos;
        })) << "trayer did not come up";

        std::vector<std::string> args{"add", "QV-B05", "MON1", "--x-display", m_x.Display()};
        if (m_namedDisplay) {
            args.insert(args.end(), {"--display", "M1"});
        }
        for (const auto& o : m_overrides) {
            args.insert(args.end(), {"--set", o});
        }
        const auto added = hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
        ASSERT_EQ(added.exitCode, 0) << added.err;
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetSerial("MON1"));
        ASSERT_TRUE(reg.SetTypeCurrent(TypeD));
        // The splash would stand among the windows these tests look for.
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetEnableFloating(false));
    }

    void StartProgram(bool areaExpected = true)
    {
        m_program = std::make_unique<hwtest::Child>(hwtest::BinPath("hueweave"),
                                                    std::vector<std::string>{});
        ASSERT_TRUE(m_program->Started());
        ASSERT_TRUE(WaitFor([&] { return DockedIcon().has_value(); })) << Tree();
        if (!areaExpected) {
            return;
        }
        // Active once the type chosen with its hot key reached the monitor:
        // its conversion is no longer the identity. The key is pressed again
        // while the program may still be on its way to Active.
        auto lastPress = std::chrono::steady_clock::time_point{};
        ASSERT_TRUE(WaitFor([&] {
            const auto f = Feature(63);
            if (!f.is_null() && f.at("raw").get<std::vector<int>>() !=
                                    std::vector<int>{512, 0, 0, 0, 512, 0, 0, 0, 512}) {
                return true;
            }
            if (std::chrono::steady_clock::now() - lastPress > std::chrono::seconds(3)) {
                Key("shift+ctrl+alt+F3");
                lastPress = std::chrono::steady_clock::now();
            }
            return false;
        })) << "the program did not apply the type: "
            << Monitor().dump();
        // Discovery has stored the target's area once the program is up.
        ASSERT_TRUE(WaitFor([&] {
            CRegistry reg;
            return reg.GetTargetWidth() == kWidth && reg.GetTargetPosX() == m_targetX;
        })) << "the target's area was not stored: "
            << CRegistry().GetTargetPosX() << "," << CRegistry().GetTargetWidth();
    }

    void TearDown() override
    {
        if (m_program && m_program->Started()) {
            m_program->Kill(SIGKILL);
            m_program->Wait();
        }
        m_program.reset();
        m_tray.reset();
        // Cases of one process share its sandbox: unplug every monitor and
        // forget the settings.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(
                 std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hueweave-vmon", ec)) {
            std::filesystem::remove(e.path(), ec);
        }
        std::filesystem::remove(hwpaths::ConfigHome() + "/Quorvi/hkcu.reg", ec);
    }

    std::string Tree() const { return m_x.Client("xwininfo", {"-root", "-tree"}).out; }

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
            if ((std::stoi(m[3]) != g.x || std::stoi(m[4]) != g.y) && g.width <= 64 &&
                g.width == g.height) {
                return g;
            }
        }
        return std::nullopt;
    }

    // Visible windows of the program (class hueweave) larger than its tray
    // icon, whose title matches the pattern.
    int Windows(const std::string& titlePattern) const
    {
        const auto r = m_x.Client("xdotool", {"search", "--onlyvisible", "--class", "hueweave"});
        std::istringstream ids(r.out);
        std::string id;
        int n = 0;
        static const std::regex size(R"(Geometry: (\d+)x(\d+))");
        while (std::getline(ids, id)) {
            const std::string name = m_x.Client("xdotool", {"getwindowname", id}).out;
            if (!std::regex_search(name, std::regex(titlePattern))) {
                continue;
            }
            const std::string geometry = m_x.Client("xdotool", {"getwindowgeometry", id}).out;
            std::smatch m;
            if (std::regex_search(geometry, m, size) && std::stoi(m[1]) > 64) {
                ++n;
            }
        }
        return n;
    }
    // Qt adds the program's name to a window's title.
    bool WindowShown(const std::string& title) const
    {
        return Windows("^" + title + "( — Hueweave)?\n?$") > 0;
    }

    void Key(const std::string& keys) const { m_x.Client("xdotool", {"key", keys}); }

    // A tray menu item, chosen with its mnemonic as a user would.
    void ChooseFromTrayMenu(const std::string& mnemonic) const
    {
        const auto g = DockedIcon();
        ASSERT_TRUE(g.has_value());
        const int before = Windows("");
        m_x.Client("xdotool", {"mousemove", std::to_string(g->x + g->width / 2),
                               std::to_string(g->y + g->height / 2), "click", "3"});
        ASSERT_TRUE(WaitFor([&] { return Windows("") > before; })) << "no menu";
        Key(mnemonic);
    }
    void ChooseCapture() const { ChooseFromTrayMenu("c"); }

    std::string WindowId(const std::string& title) const
    {
        const auto r = m_x.Client(
            "xdotool", {"search", "--onlyvisible", "--name", "^" + title + "( — Hueweave)?$"});
        std::istringstream ids(r.out);
        std::string id;
        std::getline(ids, id);
        return id;
    }

    static nlohmann::json Monitor()
    {
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"show", "MON1", "--json"});
        return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    static nlohmann::json Feature(int code)
    {
        const nlohmann::json state = Monitor();
        if (state.is_null()) {
            return {};
        }
        for (const auto& f : state.at("features")) {
            if (f.at("page") == 0xFF00 && f.at("code") == code) {
                return f;
            }
        }
        return {};
    }
    static std::string Osd()
    {
        const auto f = Feature(15);
        return f.is_null() ? std::string() : f.at("shown").get<std::string>();
    }
    static long SettingBits()
    {
        const auto f = Feature(9);
        return f.is_null() ? -1 : f.at("value").get<long>();
    }

    // The save dialog after the one-second timer.
    bool SaveDialogShown() const
    {
        return WaitFor([&] { return WindowShown("Save As"); });
    }

    void TypeFileName(const std::string& path) const
    {
        Key("ctrl+a");
        m_x.Client("xdotool", {"type", "--delay", "15", path});
        Key("Return");
    }

    // hueweave-sim's software simulation of a grab of the target's area.
    std::string Reference() const
    {
        const std::string out = hwtest::MakeTempDir("reference") + "/sim.bmp";
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-sim"),
                                   {"capture", "--rect",
                                    std::to_string(m_targetX) + ",0," + std::to_string(kWidth) +
                                        "," + std::to_string(kHeight),
                                    out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return hwtest::ReadFile(out);
    }

    hwtest::XvfbServer m_x{3840, 1080};
    std::unique_ptr<hwtest::Child> m_tray;
    std::unique_ptr<hwtest::Child> m_program;
    int m_targetRootX = 0;
    int m_targetX = 0;
    bool m_namedDisplay = true;
    std::vector<std::string> m_overrides;
};

class CaptureLayouts : public CaptureX11, public ::testing::WithParamInterface<Layout> {};

}  // namespace

TEST_P(CaptureLayouts, TheSavedPictureIsTheSimulationOfWhatTheTargetShowed)
{
    ASSERT_NO_FATAL_FAILURE(Arrange(GetParam()));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string dir = hwtest::MakeTempDir("saved");
    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(SaveDialogShown()) << Tree();
    TypeFileName(dir + "/shot");  // the dialog adds .bmp
    const std::string saved = dir + "/shot.bmp";
    ASSERT_TRUE(WaitFor([&] { return hwtest::ReadFile(saved).size() == kBitmapSize; }))
        << "nothing saved at " << saved;
    ASSERT_TRUE(WaitFor([&] { return !WindowShown("Save As"); }));
    const std::string picture = hwtest::ReadFile(saved);
    const std::string reference = Reference();
    ASSERT_EQ(reference.size(), kBitmapSize);
    EXPECT_TRUE(picture == reference) << "the saved picture differs from the simulation";
    // Not a black or unconverted picture: the ramps' pixels changed.
    const auto raw = hwtest::Run(hwtest::BinPath("hueweave-sim"),
                                 {"capture", "--type", "NA", "--gamma", "2.2", "--rect",
                                  std::to_string(m_targetX) + ",0,1920,1080", dir + "/raw.bmp"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_NE(picture, hwtest::ReadFile(dir + "/raw.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Targets, CaptureLayouts,
                         ::testing::Values(Layout{"RightOfThePrimary", 1920, 0},
                                           Layout{"LeftOfThePrimary", 0, 1920}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CaptureX11, CancellingWritesNothingAndTheCommandIsAcceptedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Arrange(Layout{"RightOfThePrimary", 1920, 0}));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string dir = hwtest::MakeTempDir("cancel");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(SaveDialogShown());
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !WindowShown("Save As"); }));
    EXPECT_EQ(hwtest::Run("ls", {"-A", dir}).out, "");
    EXPECT_EQ(hwtest::Run("find", {hwtest::SandboxDir(), "-name", "*.bmp"}).out, "");

    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(SaveDialogShown()) << "a second Capture after the cancel";
    TypeFileName(dir + "/again.bmp");
    EXPECT_TRUE(
        WaitFor([&] { return hwtest::ReadFile(dir + "/again.bmp").size() == kBitmapSize; }));
}

TEST_F(CaptureX11, AStoredDepthOf15ShowsMessage190AndNoDialog)
{
    ASSERT_NO_FATAL_FAILURE(Arrange(Layout{"RightOfThePrimary", 1920, 0}));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    {
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetColors(15));
    }
    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Hueweave"); })) << Tree();
    // No timer runs behind the message: no dialog within twice its second.
    EXPECT_FALSE(WaitFor([&] { return WindowShown("Save As"); }, 2500));
    Key("Return");
    EXPECT_TRUE(WaitFor([&] { return !WindowShown("Hueweave"); }));
}

TEST_F(CaptureX11, TheWizardDraggedOntoTheOtherDisplayGivesTheMonitorThatArea)
{
    // A monitor the displays cannot place: no display named, two displays.
    m_namedDisplay = false;
    m_overrides = {"setting-bits=0x8004"};
    ASSERT_NO_FATAL_FAILURE(Arrange(Layout{"RightOfThePrimary", 1920, 0}));
    ASSERT_NO_FATAL_FAILURE(StartProgram(false));
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu("m"));
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Monitor Selection"); })) << Tree();
    Key("alt+m");
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Manual Settings"); })) << Tree();
    EXPECT_EQ(Osd(), "none");

    Key("alt+n");  // page 1: the monitor shows its menu, with bit 15 cleared
    ASSERT_TRUE(WaitFor([&] { return Osd() == "main menu"; }));
    EXPECT_EQ(SettingBits(), 0x0004);

    const std::string wizard = WindowId("Manual Settings");
    ASSERT_FALSE(wizard.empty());
    m_x.Client("xdotool", {"windowmove", wizard, "2300", "300"});
    ASSERT_TRUE(WaitFor([&] {
        return m_x.Client("xdotool", {"getwindowgeometry", wizard})
                   .out.find("Position: 2300,300") != std::string::npos;
    }));
    Key("alt+n");  // page 2: the menu closed, bit 15 back
    ASSERT_TRUE(WaitFor([&] { return Osd() == "none"; }));
    EXPECT_EQ(SettingBits(), 0x8004);
    Key("alt+f");
    ASSERT_TRUE(WaitFor([&] { return !WindowShown("Manual Settings"); }));

    // Stored as the monitor's manual area, and as the target's area.
    ASSERT_TRUE(WaitFor([&] {
        CRegistry reg;
        return reg.GetManualWidth("MON1QV-B05") == 1920 && reg.GetTargetWidth() == 1920;
    }));
    CRegistry reg;
    EXPECT_EQ(reg.GetManualPosX("MON1QV-B05"), 1920);
    EXPECT_EQ(reg.GetManualPosY("MON1QV-B05"), 0);
    EXPECT_EQ(reg.GetManualHeight("MON1QV-B05"), 1080);
    EXPECT_EQ(reg.GetTargetPosX(), 1920);
}

TEST_F(CaptureX11, UnpluggingTheMonitorClosesTheWizardOnPageOne)
{
    m_namedDisplay = false;
    m_overrides = {"setting-bits=0x8004"};
    ASSERT_NO_FATAL_FAILURE(Arrange(Layout{"RightOfThePrimary", 1920, 0}));
    ASSERT_NO_FATAL_FAILURE(StartProgram(false));
    ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu("m"));
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Monitor Selection"); })) << Tree();
    Key("alt+m");
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Manual Settings"); }));
    Key("alt+n");
    ASSERT_TRUE(WaitFor([&] { return Osd() == "main menu"; }));
    const auto removed = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"remove", "MON1"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_TRUE(WaitFor([&] { return !WindowShown("Manual Settings"); }))
        << "the wizard stays open for a monitor that is gone";
    CRegistry reg;
    EXPECT_EQ(reg.GetManualWidth("MON1QV-B05"), 0);
}
