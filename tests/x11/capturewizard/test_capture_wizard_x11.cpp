// Capture as a user does it: the tray menu, the file name typed into the
// dialog, and the saved picture compared with hueweave-sim's software
// simulation of a grab of the same area. And the manual setting wizard:
// opened from the selection dialog, dragged onto the other display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/cregistry.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/programx11fixture.h"
#include "tests/support/x11program.h"

namespace {

using hwtest::SeenWithin;
using hwtest::WaitFor;

// Where the target display lies and where the primary one does, in root
// window coordinates.
struct Layout {
    const char* name;
    int targetRootX;
    int primaryRootX;
};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBitmapSize = 54 + size_t{kWidth} * 3 * kHeight;

class CaptureX11 : public hwtest::ProgramX11Fixture {
protected:
    // The layout is each case's own: Arrange sets up the server.
    void SetUp() override {}

    void Arrange(const Layout& layout)
    {
        ASSERT_TRUE(m_x.Ok());
        // The server marks no user-defined monitor primary on its own, and
        // without one the display at the root's corner counts as primary: say
        // which one is, or a target left of it would lie at 0.
        ArrangeMonitors(layout.primaryRootX, layout.targetRootX, true);
        m_targetX = layout.targetRootX - layout.primaryRootX;

        // Something to convert on the target: a saturated colour, not black,
        // which every type leaves black.
        ASSERT_EQ(m_x.Client("xsetroot", {"-solid", "#ff2000"}).exitCode, 0);

        ASSERT_NO_FATAL_FAILURE(StartTray());

        std::vector<std::string> args{"add", "QV-B05", "MON1", "--x-display", m_x.Display()};
        if (m_namedDisplay) {
            args.insert(args.end(), {"--display", "M1"});
        }
        for (const auto& o : m_overrides) {
            args.insert(args.end(), {"--set", o});
        }
        ASSERT_NO_FATAL_FAILURE(hwtest::Vmon(args));
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetSerial("MON1"));
        ASSERT_TRUE(reg.SetTypeCurrent(TypeD));
        // The splash would stand among the windows these tests look for.
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetEnableFloating(false));
    }

    // Starts the program (its target is recorded already) and, when the
    // target's area can be known, waits until it is Active with its type.
    void StartUntilActive(bool areaExpected = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartProgram(""));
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
                Press("shift+ctrl+alt+F3");
                lastPress = std::chrono::steady_clock::now();
            }
            return false;
        })) << "the program did not apply the type: "
            << hwtest::VmonShow("MON1").dump();
        // Discovery has stored the target's area once the program is up.
        ASSERT_TRUE(WaitFor([&] {
            CRegistry reg;
            return reg.GetTargetWidth() == kWidth && reg.GetTargetPosX() == m_targetX;
        })) << "the target's area was not stored: "
            << CRegistry().GetTargetPosX() << "," << CRegistry().GetTargetWidth();
    }

    bool WindowShown(const std::string& title) const { return !Visible(title).empty(); }

    // A tray menu item, chosen with its mnemonic as a user would.
    void ChooseFromTrayMenu(const std::string& mnemonic) const
    {
        ASSERT_TRUE(OpenTrayMenu().has_value()) << "no menu";
        ASSERT_NO_FATAL_FAILURE(Press(mnemonic));
    }
    void ChooseCapture() const { ChooseFromTrayMenu("c"); }

    static nlohmann::json Feature(int code)
    {
        return hwtest::Feature(hwtest::VmonShow("MON1"), 0xFF00, code);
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

    // The manual setting wizard, opened from the selection dialog for a
    // monitor the displays cannot place (no display named, two displays), and
    // its first page, on which the monitor shows its menu with bit 15 of its
    // setting bits cleared.
    void OpenWizardOnPageOne()
    {
        m_namedDisplay = false;
        m_overrides = {"setting-bits=0x8004"};
        ASSERT_NO_FATAL_FAILURE(Arrange(Layout{"RightOfThePrimary", 1920, 0}));
        ASSERT_NO_FATAL_FAILURE(StartUntilActive(false));
        ASSERT_NO_FATAL_FAILURE(ChooseFromTrayMenu("m"));
        ASSERT_TRUE(WaitFor([&] { return WindowShown("Monitor Selection"); })) << Tree();
        Press("alt+m");
        ASSERT_TRUE(WaitFor([&] { return WindowShown("Manual Settings"); })) << Tree();
        EXPECT_EQ(Osd(), "none");
        Press("alt+n");
        ASSERT_TRUE(WaitFor([&] { return Osd() == "main menu"; }));
        EXPECT_EQ(SettingBits(), 0x0004);
    }

    // The save dialog after the one-second timer.
    bool SaveDialogShown() const
    {
        return WaitFor([&] { return WindowShown("Save As"); });
    }

    void TypeFileName(const std::string& path) const
    {
        Press("ctrl+a");
        m_x.Client("xdotool", {"type", "--delay", "15", path});
        Press("Return");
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

    int m_targetX = 0;
    bool m_namedDisplay = true;
    std::vector<std::string> m_overrides;
};

class CaptureLayouts : public CaptureX11, public ::testing::WithParamInterface<Layout> {};

}  // namespace

TEST_P(CaptureLayouts, TheSavedPictureIsTheSimulationOfWhatTheTargetShowed)
{
    ASSERT_NO_FATAL_FAILURE(Arrange(GetParam()));
    ASSERT_NO_FATAL_FAILURE(StartUntilActive());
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
    ASSERT_NO_FATAL_FAILURE(StartUntilActive());
    const std::string dir = hwtest::MakeTempDir("cancel");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(SaveDialogShown());
    Press("Escape");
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
    ASSERT_NO_FATAL_FAILURE(StartUntilActive());
    {
        CRegistry reg;
        ASSERT_TRUE(reg.SetTargetColors(15));
    }
    ASSERT_NO_FATAL_FAILURE(ChooseCapture());
    ASSERT_TRUE(WaitFor([&] { return WindowShown("Hueweave"); })) << Tree();
    // No timer runs behind the message: no dialog within twice its second.
    EXPECT_FALSE(
        SeenWithin(std::chrono::milliseconds(2500), [&] { return WindowShown("Save As"); }));
    Press("Return");
    EXPECT_TRUE(WaitFor([&] { return !WindowShown("Hueweave"); }));
}

TEST_F(CaptureX11, TheWizardDraggedOntoTheOtherDisplayGivesTheMonitorThatArea)
{
    ASSERT_NO_FATAL_FAILURE(OpenWizardOnPageOne());
    const auto shown = Visible("Manual Settings");
    ASSERT_EQ(shown.size(), 1u);
    const std::string wizard = shown[0];
    m_x.Client("xdotool", {"windowmove", wizard, "2300", "300"});
    ASSERT_TRUE(WaitFor([&] {
        return m_x.Client("xdotool", {"getwindowgeometry", wizard})
                   .out.find("Position: 2300,300") != std::string::npos;
    }));
    Press("alt+n");  // page 2: the menu closed, bit 15 back
    ASSERT_TRUE(WaitFor([&] { return Osd() == "none"; }));
    EXPECT_EQ(SettingBits(), 0x8004);
    Press("alt+f");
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
    ASSERT_NO_FATAL_FAILURE(OpenWizardOnPageOne());
    ASSERT_NO_FATAL_FAILURE(hwtest::Vmon({"remove", "MON1"}));
    EXPECT_TRUE(WaitFor([&] { return !WindowShown("Manual Settings"); }))
        << "the wizard stays open for a monitor that is gone";
    CRegistry reg;
    EXPECT_EQ(reg.GetManualWidth("MON1QV-B05"), 0);
}
