// The floating palette and the settings dialog of the real program, used as a
// person would: clicks on the type buttons, a drag by the background, a hot
// key typed into the settings dialog. Judged by what the virtual monitor
// holds, what the settings file keeps and what the screen shows.
#include <gtest/gtest.h>

#include <signal.h>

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

#include "cparameter.h"
#include "cregistry.h"
#include "hwchild.h"
#include "hwpaths.h"
#include "hwtest.h"
#include "simulationtype.h"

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

constexpr const char* kSerial = "MON0";
constexpr const char* kChromaticity = "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329";

json Show()
{
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"show", kSerial, "--json"});
    if (r.exitCode != 0) {
        return json();
    }
    try {
        return json::parse(r.out);
    } catch (const json::exception&) {
        return json();
    }
}

// The conversion register of the matrix-method-0 monitor, as hueweave-sim prints it.
std::vector<int> Held()
{
    const json state = Show();
    if (state.is_null() || !state.contains("features")) {
        return {};
    }
    for (const auto& f : state.at("features")) {
        if (f.at("page") == 0xFF00 && f.at("code") == 63) {
            return f.at("raw").get<std::vector<int>>();
        }
    }
    return {};
}

long long HostWrites()
{
    const json state = Show();
    return state.is_null() ? -1 : state.at("hostWrites").get<long long>();
}

std::vector<int> Expected(const char* type)
{
    const auto r = hwtest::Run(
        hwtest::BinPath("hueweave-sim"),
        {"matrix", "--type", type, "--chromaticity", kChromaticity, "--gains", "1,1,1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out).at("encoded").at("512").get<std::vector<int>>();
}

struct Geometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Type buttons' tops inside the palette (protan, deutan, tritan, original).
constexpr int kButtonTop[4] = {31, 106, 181, 256};

class PaletteX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        m_x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"});
        m_x.Client("xrandr", {"--setmonitor", "M1", "1920/508x1080/286+1920+0", "none"});
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
        m_tray = std::make_unique<hwtest::Child>(
            "trayer",
            std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--SetDockType", "true"});
        ASSERT_TRUE(m_tray->Started());
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetFloatingPosX(300));
        ASSERT_TRUE(reg.SetFloatingPosY(200));
        Plug();
    }

    void TearDown() override
    {
        StopProgram(SIGKILL);
        m_tray.reset();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(
                 std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hueweave-vmon", ec)) {
            fs::remove(e.path(), ec);
        }
        fs::remove(hwpaths::ConfigHome() + "/Quorvi/hkcu.reg", ec);
    }

    void Plug()
    {
        const auto r = hwtest::Run(
            hwtest::BinPath("hueweave-vmon"),
            {"add", "QV-B05", kSerial, "--display", "M0", "--x-display", m_x.Display()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // In its model's conversion mode, so the palette marks the type in force.
        const auto mode = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"set-mode", kSerial, "5"});
        ASSERT_EQ(mode.exitCode, 0) << mode.err;
    }

    void StartProgram()
    {
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetSerial(kSerial));
        m_program = std::make_unique<hwtest::Child>(hwtest::BinPath("hueweave"),
                                                    std::vector<std::string>{});
        ASSERT_TRUE(m_program->Started());
        ASSERT_TRUE(WaitFor([&] { return Palette().has_value(); })) << "no floating palette";
    }

    void StopProgram(int signal)
    {
        if (m_program && m_program->Started()) {
            m_program->Kill(signal);
            m_program->Wait();
        }
        m_program.reset();
    }

    // Mapped windows of the program with the given size.
    std::vector<std::pair<std::string, Geometry>> Mapped(int width, int height) const
    {
        static const std::regex position(R"(Position: (-?\d+),(-?\d+))");
        static const std::regex size(R"(Geometry: (\d+)x(\d+))");
        std::vector<std::pair<std::string, Geometry>> out;
        std::istringstream ids(
            m_x.Client("xdotool", {"search", "--onlyvisible", "--class", "hueweave"}).out);
        std::string id;
        while (ids >> id) {
            const auto text = m_x.Client("xdotool", {"getwindowgeometry", id}).out;
            std::smatch p;
            std::smatch s;
            if (std::regex_search(text, p, position) && std::regex_search(text, s, size) &&
                std::stoi(s[1]) == width && std::stoi(s[2]) == height) {
                out.push_back({id, Geometry{width, height, std::stoi(p[1]), std::stoi(p[2])}});
            }
        }
        return out;
    }

    std::optional<Geometry> Palette() const
    {
        const auto found = Mapped(80, 332);
        return found.size() == 1 ? std::optional<Geometry>(found[0].second) : std::nullopt;
    }

    Rgb Pixel(int x, int y) const
    {
        const auto r = m_x.Client("import", {"-window", "root", "-crop",
                                             "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                             "-depth", "8", "txt:-"});
        static const std::regex rgb(R"(\((\d+),(\d+),(\d+)\))");
        std::smatch m;
        if (!std::regex_search(r.out, m, rgb)) {
            return {};
        }
        return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
    }

    // The pressed picture is clearly blue beside its colour wheel; the others
    // are a neutral grey there.
    bool LooksPressed(int type) const
    {
        const auto g = Palette();
        if (!g) {
            return false;
        }
        const Rgb c = Pixel(g->x + 5 + 3, g->y + kButtonTop[type] + 35);
        return c.b - c.r > 30;
    }

    // Exactly this type's button is shown pressed.
    bool ShowsPressed(int type) const
    {
        for (int t = 0; t < 4; ++t) {
            if (LooksPressed(t) != (t == type)) {
                return false;
            }
        }
        return true;
    }

    // What the four buttons show beside their wheels, for failure messages.
    std::string Describe() const
    {
        const auto g = Palette();
        if (!g) {
            return "no palette";
        }
        std::string out;
        for (int t = 0; t < 4; ++t) {
            const Rgb c = Pixel(g->x + 5 + 3, g->y + kButtonTop[t] + 35);
            out +=
                " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        }
        return out;
    }

    void ClickButton(int type) const
    {
        const auto g = Palette();
        ASSERT_TRUE(g.has_value());
        m_x.Client("xdotool", {"mousemove", std::to_string(g->x + 40),
                               std::to_string(g->y + kButtonTop[type] + 35), "click", "1"});
    }

    // The docked tray icon: a window of the program inside the tray host.
    std::optional<Geometry> DockedIcon() const
    {
        static const std::regex line(
            R"re(^\s*0x[0-9a-f]+ (?:"[^"]*"|\(has no name\)): \("hueweave" "hueweave"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))re");
        std::istringstream in(m_x.Client("xwininfo", {"-root", "-tree"}).out);
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            if (!std::regex_search(text, m, line)) {
                continue;
            }
            const Geometry g{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[5]), std::stoi(m[6])};
            const bool nested = std::stoi(m[3]) != g.x || std::stoi(m[4]) != g.y;
            if (nested && g.width <= 64 && g.width == g.height) {
                return g;
            }
        }
        return std::nullopt;
    }

    // A popup menu of the program is open: a mapped window of its own that
    // is neither the palette nor a dialog nor the docked icon.
    bool MenuShown() const
    {
        static const std::regex size(R"(Geometry: (\d+)x(\d+))");
        std::istringstream ids(
            m_x.Client("xdotool", {"search", "--onlyvisible", "--class", "hueweave"}).out);
        std::string id;
        while (ids >> id) {
            const auto text = m_x.Client("xdotool", {"getwindowgeometry", id}).out;
            std::smatch m;
            if (!std::regex_search(text, m, size)) {
                continue;
            }
            const int w = std::stoi(m[1]);
            const int h = std::stoi(m[2]);
            if (w > 64 && h > 40 && !(w == 80 && h == 332) && !(w == 500 && h == 465)) {
                return true;
            }
        }
        return false;
    }

    hwtest::XvfbServer m_x{3840, 1080};
    std::unique_ptr<hwtest::Child> m_tray;
    std::unique_ptr<hwtest::Child> m_program;
};

}  // namespace

TEST_F(PaletteX11, AClickOnATypeButtonSwitchesTheMonitorAndTheButtonStaysPressed)
{
    StartProgram();
    const auto g = Palette();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->x, 300);
    EXPECT_EQ(g->y, 200);
    ASSERT_TRUE(WaitFor([&] { return ShowsPressed(TypeNA); })) << Describe();

    const auto deutan = Expected("D");
    ClickButton(TypeD);
    ASSERT_TRUE(WaitFor([&] { return Held() == deutan; }));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
    EXPECT_TRUE(WaitFor([&] { return ShowsPressed(TypeD); })) << Describe();

    const auto tritan = Expected("T");
    ClickButton(TypeT);
    ASSERT_TRUE(WaitFor([&] { return Held() == tritan; }));
    EXPECT_TRUE(WaitFor([&] { return ShowsPressed(TypeT); }));
}

TEST_F(PaletteX11, AClickWhileAnotherApplicationHoldsTheShortLockWritesNothing)
{
    StartProgram();
    const auto deutan = Expected("D");
    ClickButton(TypeD);
    ASSERT_TRUE(WaitFor([&] { return Held() == deutan; }));

    hwtest::Child holder(hwtest::BinPath("monlock_holder"), {});
    ASSERT_EQ(holder.Ask("init"), "00000000");
    ASSERT_EQ(holder.Ask("short MON0 QV-B05 0"), "00000000");
    const long long writes = HostWrites();
    ClickButton(TypeP);
    // The refused lock puts the stored type back on the buttons.
    EXPECT_TRUE(WaitFor([&] { return ShowsPressed(TypeD); })) << Describe();
    // The close button, clicked after it, is handled after it: once the
    // palette is gone the refused click has been dealt with.
    const auto g = Palette();
    ASSERT_TRUE(g.has_value());
    m_x.Client("xdotool",
               {"mousemove", std::to_string(g->x + 65), std::to_string(g->y + 13), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return !Palette().has_value(); }));
    EXPECT_FALSE(CRegistry().GetEnableFloating());
    EXPECT_EQ(HostWrites(), writes);
    EXPECT_EQ(Held(), deutan);
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
}

TEST_F(PaletteX11, DraggingByTheBackgroundMovesThePaletteAndStoresWhereItWasLeft)
{
    StartProgram();
    const auto g = Palette();
    ASSERT_TRUE(g.has_value());
    // The background between the mark and the close button.
    const int fromX = g->x + 40;
    const int fromY = g->y + 20;
    m_x.Client("xdotool",
               {"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
        m_x.Client("xdotool", {"mousemove", std::to_string(fromX + 60 * step),
                               std::to_string(fromY + 40 * step)});
    }
    m_x.Client("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] {
        CRegistry reg;
        return reg.GetFloatingPosX() == 600 && reg.GetFloatingPosY() == 400;
    })) << CRegistry().GetFloatingPosX()
        << "," << CRegistry().GetFloatingPosY();
    const auto moved = Palette();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->x, 600);
    EXPECT_EQ(moved->y, 400);

    // Pushed 20 pixels past the bottom of its monitor, it is pulled back.
    m_x.Client("xdotool",
               {"mousemove", std::to_string(640), std::to_string(420), "mousedown", "1"});
    m_x.Client("xdotool", {"mousemove", std::to_string(640), std::to_string(420 + 368)});
    m_x.Client("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return CRegistry().GetFloatingPosY() == 1080 - 332; }))
        << CRegistry().GetFloatingPosY();
}

TEST_F(PaletteX11, AKeySetInTheSettingsDialogWorksAndSurvivesARestart)
{
    StartProgram();
    // The Settings command of the tray menu: right click, "S".
    std::optional<Geometry> icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = DockedIcon()).has_value(); })) << "no tray icon";
    m_x.Client("xdotool", {"mousemove", std::to_string(icon->x + icon->width / 2),
                           std::to_string(icon->y + icon->height / 2), "click", "3"});
    ASSERT_TRUE(WaitFor([&] { return MenuShown(); })) << "no tray menu";
    m_x.Client("xdotool", {"key", "s"});
    std::vector<std::pair<std::string, Geometry>> dialog;
    ASSERT_TRUE(WaitFor([&] { return (dialog = Mapped(500, 465)).size() == 1; }))
        << "the settings dialog did not open";

    // Focus lands on the protan field, the first of the dialog.
    m_x.Client("xdotool", {"windowfocus", "--sync", dialog[0].first});
    m_x.Client("xdotool", {"key", "ctrl+shift+p"});
    const Geometry d = dialog[0].second;
    m_x.Client("xdotool", {"mousemove", std::to_string(d.x + 378 + 55),
                           std::to_string(d.y + 420 + 16), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return Mapped(500, 465).empty(); }));
    CParameter stored;
    ASSERT_TRUE(WaitFor([&] {
        CRegistry().LoadHotKey(stored, "\\typeP");
        return stored.m_hotKeyVk == 'P' && stored.m_hotKeyMod == 3;
    })) << stored.m_hotKeyVk
        << " " << stored.m_hotKeyMod;

    const auto protan = Expected("P");
    m_x.Client("xdotool", {"key", "ctrl+shift+p"});
    ASSERT_TRUE(WaitFor([&] { return Held() == protan; }));

    // After a restart the key is taken again from the settings file.
    StopProgram(SIGTERM);
    StartProgram();
    const auto original = Expected("NA");
    m_x.Client("xdotool", {"key", "shift+ctrl+alt+F5"});
    ASSERT_TRUE(WaitFor([&] { return Held() == original; }));
    m_x.Client("xdotool", {"key", "ctrl+shift+p"});
    ASSERT_TRUE(WaitFor([&] { return Held() == protan; }));
}

TEST_F(PaletteX11, ThePaletteIsHiddenInStandbyAndComesBackInActive)
{
    StartProgram();
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), {"remove", kSerial});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(WaitFor([&] { return !Palette().has_value(); })) << "still shown in Standby";
    EXPECT_TRUE(CRegistry().GetEnableFloating()) << "Standby keeps it for the next Active";
    Plug();
    ASSERT_TRUE(WaitFor([&] { return Palette().has_value(); })) << "not back in Active";
}
