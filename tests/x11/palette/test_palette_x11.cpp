// The floating palette and the settings dialog of the real program, used as a
// person would: clicks on the type buttons, a drag by the background, a hot
// key typed into the settings dialog. Judged by what the virtual monitor
// holds, what the settings file keeps and what the screen shows.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "settings/cregistry.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/programx11fixture.h"
#include "tests/support/x11program.h"

namespace {

using hwtest::Geometry;
using hwtest::kMethod0;
using hwtest::ProgramLaunch;
using hwtest::WaitFor;

// The conversion register of the matrix-method-0 monitor, as hueweave-sim prints it.
std::vector<int> Held()
{
    return hwtest::Held(kMethod0.serial);
}

long long HostWrites()
{
    const auto state = hwtest::VmonShow(kMethod0.serial);
    return state.is_null() ? -1 : state.at("hostWrites").get<long long>();
}

std::vector<int> Expected(const char* type)
{
    return hwtest::Expected(kMethod0, type);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Type buttons' tops inside the palette (protan, deutan, tritan, original).
constexpr int kButtonTop[4] = {31, 106, 181, 256};
constexpr int kPaletteWidth = 80;
constexpr int kPaletteHeight = 332;
constexpr int kSettingsWidth = 500;
constexpr int kSettingsHeight = 465;

class PaletteX11 : public hwtest::ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramX11Fixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(Prepare());
    }

    // Settings and the monitor every case starts with.
    void Prepare() const
    {
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetFloatingPosX(300));
        ASSERT_TRUE(reg.SetFloatingPosY(200));
        ASSERT_NO_FATAL_FAILURE(PlugMonitor());
    }

    // In its model's conversion mode, so the palette marks the type in force.
    void PlugMonitor() const
    {
        ASSERT_NO_FATAL_FAILURE(Plug(kMethod0));
        ASSERT_NO_FATAL_FAILURE(hwtest::Vmon({"set-mode", kMethod0.serial, "5"}));
    }

    void StartWithPalette()
    {
        ProgramLaunch launch;
        if (m_scale != 1) {
            launch.set.push_back("QT_SCALE_FACTOR=" + std::to_string(m_scale));
        }
        ASSERT_NO_FATAL_FAILURE(StartProgram(kMethod0.serial, launch));
        ASSERT_TRUE(WaitFor([&] { return Palette().has_value(); })) << "no floating palette";
    }

    // Shown windows of the program with the given size.
    std::vector<Shown> Mapped(int width, int height) const
    {
        std::vector<Shown> out;
        for (const auto& w : ShownWindows()) {
            if (w.geometry.width == width && w.geometry.height == height) {
                out.push_back(w);
            }
        }
        return out;
    }

    std::optional<Geometry> Palette() const
    {
        const auto found = Mapped(kPaletteWidth * m_scale, kPaletteHeight * m_scale);
        return found.size() == 1 ? std::optional<Geometry>(found[0].geometry) : std::nullopt;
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
        const Rgb c = Pixel(g->x + (5 + 3) * m_scale, g->y + (kButtonTop[type] + 35) * m_scale);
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
            const Rgb c = Pixel(g->x + (5 + 3) * m_scale, g->y + (kButtonTop[t] + 35) * m_scale);
            out +=
                " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        }
        return out;
    }

    void ClickButton(int type) const
    {
        const auto g = Palette();
        ASSERT_TRUE(g.has_value());
        m_x.Client("xdotool",
                   {"mousemove", std::to_string(g->x + 40 * m_scale),
                    std::to_string(g->y + (kButtonTop[type] + 35) * m_scale), "click", "1"});
    }

    // Drags the palette by its background from where it is by (dx, dy) root
    // pixels, in small steps as a hand would.
    void Drag(int dx, int dy) const
    {
        const auto g = Palette();
        ASSERT_TRUE(g.has_value());
        const int fromX = g->x + 40 * m_scale;
        const int fromY = g->y + 20 * m_scale;
        m_x.Client("xdotool",
                   {"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
        for (int step = 1; step <= 5; ++step) {
            m_x.Client("xdotool", {"mousemove", std::to_string(fromX + dx * step / 5),
                                   std::to_string(fromY + dy * step / 5)});
        }
        m_x.Client("xdotool", {"mouseup", "1"});
    }

    // The stored position and whether it is marked as counted from the
    // primary display's corner.
    static std::string Stored()
    {
        CRegistry reg;
        return std::to_string(reg.GetFloatingPosX()) + "," + std::to_string(reg.GetFloatingPosY()) +
               (reg.GetFloatingPosOrigin() ? " from the primary" : " from the root");
    }

    int m_scale = 1;
};

TEST_F(PaletteX11, AClickOnATypeButtonSwitchesTheMonitorAndTheButtonStaysPressed)
{
    StartWithPalette();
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
    StartWithPalette();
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
    StartWithPalette();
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
    StartWithPalette();
    // The Settings command of the tray menu: right click, "S".
    ASSERT_TRUE(OpenTrayMenu().has_value()) << "no tray menu";
    Press("s");
    std::vector<Shown> dialog;
    ASSERT_TRUE(WaitFor([&] {
        return (dialog = Mapped(kSettingsWidth, kSettingsHeight)).size() == 1;
    })) << "the settings dialog did not open";

    // Focus lands on the protan field, the first of the dialog.
    TypeInto(dialog[0].id, "ctrl+shift+p");
    const Geometry d = dialog[0].geometry;
    m_x.Client("xdotool", {"mousemove", std::to_string(d.x + 378 + 55),
                           std::to_string(d.y + 420 + 16), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return Mapped(kSettingsWidth, kSettingsHeight).empty(); }));
    CParameter stored;
    ASSERT_TRUE(WaitFor([&] {
        CRegistry().LoadHotKey(stored, "\\typeP");
        return stored.m_hotKeyVk == 'P' && stored.m_hotKeyMod == 3;
    })) << stored.m_hotKeyVk
        << " " << stored.m_hotKeyMod;

    const auto protan = Expected("P");
    Press("ctrl+shift+p");
    ASSERT_TRUE(WaitFor([&] { return Held() == protan; }));

    // After a restart the key is taken again from the settings file.
    StopProgram(SIGTERM);
    StartWithPalette();
    const auto original = Expected("NA");
    Press("shift+ctrl+alt+F5");
    ASSERT_TRUE(WaitFor([&] { return Held() == original; }));
    Press("ctrl+shift+p");
    ASSERT_TRUE(WaitFor([&] { return Held() == protan; }));
}

TEST_F(PaletteX11, ThePaletteIsHiddenInStandbyAndComesBackInActive)
{
    StartWithPalette();
    ASSERT_NO_FATAL_FAILURE(hwtest::Vmon({"remove", kMethod0.serial}));
    ASSERT_TRUE(WaitFor([&] { return !Palette().has_value(); })) << "still shown in Standby";
    EXPECT_TRUE(CRegistry().GetEnableFloating()) << "Standby keeps it for the next Active";
    ASSERT_NO_FATAL_FAILURE(PlugMonitor());
    ASSERT_TRUE(WaitFor([&] { return Palette().has_value(); })) << "not back in Active";
}

// Positions are stored as every other area is: device pixels counted from
// the primary display's corner. Here the primary lies right of the other
// monitor, at root x 1920.
class PaletteX11LeftMonitor : public PaletteX11 {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        ArrangeMonitors(1920, 0, true);
        ASSERT_NO_FATAL_FAILURE(StartTray());
        ASSERT_NO_FATAL_FAILURE(Prepare());
    }
};

TEST_F(PaletteX11LeftMonitor, TheStoredPositionCountsFromThePrimaryDisplaysCorner)
{
    CRegistry reg;
    ASSERT_TRUE(reg.SetFloatingPosOrigin(true));
    StartWithPalette();
    auto g = Palette();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->x, 1920 + 300) << "on the primary display, not on the one left of it";
    EXPECT_EQ(g->y, 200);

    Drag(-500, 100);
    ASSERT_TRUE(WaitFor([&] { return Stored() == "-200,300 from the primary"; })) << Stored();
    g = Palette();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->x, 1920 - 200);
    EXPECT_EQ(g->y, 300);
}

TEST_F(PaletteX11LeftMonitor, APositionStoredInRootCoordinatesIsReadOnceAndKeptInTheNewForm)
{
    // Written by a version that stored root coordinates, with no marker.
    CRegistry reg;
    ASSERT_TRUE(reg.SetFloatingPosX(1920 + 300));
    StartWithPalette();
    const auto g = Palette();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->x, 1920 + 300);
    EXPECT_EQ(g->y, 200);
    EXPECT_EQ(Stored(), "300,200 from the primary");

    // The next start reads the new form and puts it in the same place.
    StopProgram(SIGTERM);
    StartWithPalette();
    const auto again = Palette();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->x, 1920 + 300);
    EXPECT_EQ(again->y, 200);
}

// At 200 % the window is placed in Qt's pixels, half as many as the
// device's; what is stored and where it lands stay in device pixels.
class PaletteX11At200 : public PaletteX11 {
protected:
    PaletteX11At200() { m_scale = 2; }
};

TEST_F(PaletteX11At200, TheStoredPositionAndTheSnapAreInDevicePixels)
{
    ASSERT_TRUE(CRegistry().SetFloatingPosOrigin(true));
    StartWithPalette();
    const auto g = Palette();
    ASSERT_TRUE(g.has_value()) << "a palette of 160 x 664";
    EXPECT_EQ(g->x, 300);
    EXPECT_EQ(g->y, 200);
    ASSERT_TRUE(WaitFor([&] { return ShowsPressed(TypeNA); })) << Describe();

    // The tray icon asks for a slot of the tray's standard size, so the host
    // (22 pixels high) gives it a square and the whole picture shows.
    const auto icon = DockedIcon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, icon->height) << icon->width << "x" << icon->height;
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));

    Drag(300, 200);
    ASSERT_TRUE(WaitFor([&] { return Stored() == "600,400 from the primary"; })) << Stored();
    const auto moved = Palette();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->x, 600);
    EXPECT_EQ(moved->y, 400);

    // Pushed past the bottom of M0 by 20 of Qt's pixels (40 device pixels), it is
    // pulled back onto the edge.
    Drag(0, 1080 - 664 - 400 + 40);
    ASSERT_TRUE(WaitFor([&] { return Stored() == "600,416 from the primary"; })) << Stored();
    const auto snapped = Palette();
    ASSERT_TRUE(snapped.has_value());
    EXPECT_EQ(snapped->y + snapped->height, 1080);

    // Restarted, it comes back where it was left.
    StopProgram(SIGTERM);
    StartWithPalette();
    const auto again = Palette();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->x, 600);
    EXPECT_EQ(again->y, 416);
}

}  // namespace
