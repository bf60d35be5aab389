// The program as a user meets it: started under a private X server with a
// tray host, driven with real key presses and clicks, and judged by what the
// monitor shows, what the tray shows and what the X server lets others do.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/appresources.h"
#include "platform/hwpaths.h"
#include "settings/cregistry.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/installtree.h"
#include "tests/support/programx11fixture.h"
#include "tests/support/x11program.h"

namespace {

using hwtest::Added;
using hwtest::Expected;
using hwtest::Held;
using hwtest::kMethod0;
using hwtest::kMethod2;
using hwtest::SimEncoding;
using hwtest::Text;
using hwtest::Vmon;
using hwtest::VmonShow;
using hwtest::WaitFor;

using ProgramX11 = hwtest::ProgramX11Fixture;

// The default hot key of each type, Original last.
const struct {
    const char* keys;
    const char* type;
} kTypeKeys[] = {
    {"shift+ctrl+alt+F3", "D"},
    {"shift+ctrl+alt+F2", "P"},
    {"shift+ctrl+alt+F4", "T"},
    {"shift+ctrl+alt+F5", "NA"},
};

TEST_F(ProgramX11, HotKeysSwitchTheTargetToExactlyThatTypesEncoding)
{
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active";
    for (const auto& p : kTypeKeys) {
        SCOPED_TRACE(p.keys);
        EXPECT_NO_FATAL_FAILURE(Switch(kMethod0, p.keys, p.type));
    }
    // The other monitor is not the target and keeps its picture.
    const auto other = VmonShow(kMethod2.serial);
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, "shift+ctrl+alt+F3", "D"));
    EXPECT_EQ(VmonShow(kMethod2.serial).at("shown"), other.at("shown"));
}

// The detailed-parameter mode switched on by hand with a fresh parameter set:
// each hot key must put on the monitor what hueweave-sim derives for the same
// parameters (the monitor's chromaticities, the default vertices, unit gains),
// not the unconverted picture.
TEST_F(ProgramX11, InTheDetailedModeEachHotKeyWritesItsDerivedSimulation)
{
    const std::string folder = hwpaths::ParamFolder();
    // Cases of this process share the folder: the switch goes with the case.
    struct Switched {
        std::string folder;
        ~Switched()
        {
            std::error_code ec;
            std::filesystem::remove(folder + "/params.ini", ec);
            std::filesystem::remove(folder + "/paramF.ini", ec);
        }
    } switched{folder};
    std::filesystem::create_directories(folder);
    hwtest::WriteFile(folder + "/params.ini",
                      "[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\nFull Function=1\n");
    hwtest::WriteFile(folder + "/paramF.ini", "[CTRL]\nDetailed Parameter=1\n");
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active";
    const auto identity = SimEncoding(kMethod0.chromaticity, "1,1,1", kMethod0.scale, "NA");
    for (const auto& p : kTypeKeys) {
        SCOPED_TRACE(p.keys);
        const auto expected = SimEncoding(kMethod0.chromaticity, "1,1,1", kMethod0.scale, p.type);
        ASSERT_FALSE(expected.empty());
        if (std::string(p.type) != "NA") {
            EXPECT_NE(expected, identity) << "a simulation is no identity";
        }
        Press(p.keys);
        EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == expected; }))
            << "holds " << Text(Held(kMethod0.serial)) << ", expected " << Text(expected);
    }
    // The loads ran the detailed way: the fresh sections were completed.
    const std::string paramF = hwtest::ReadFile(folder + "/paramF.ini");
    EXPECT_NE(paramF.find("[param2]"), std::string::npos) << paramF;
    EXPECT_NE(paramF.find("LMS2LMS_22="), std::string::npos) << paramF;
}

TEST_F(ProgramX11, TheInstalledProgramDocksAndItsHotKeysWork)
{
    const hwtest::InstalledTree tree = hwtest::InstallTree();
    ASSERT_FALSE(HasFailure());
    Plug(kMethod0);
    StartProgram(kMethod0.serial, {.program = tree.Path("bin/hueweave")});
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active";
    // It runs on the installed libraries, not on the build tree's.
    const std::string maps =
        hwtest::ReadFile("/proc/" + std::to_string(m_program->Pid()) + "/maps");
    EXPECT_NE(maps.find(tree.Path("")), std::string::npos);
    EXPECT_NE(maps.find("/hueweave/libhotbind.so."), std::string::npos) << maps;
    EXPECT_EQ(maps.find(std::string(HUEWEAVE_BUILD_DIR) + "/lib/"), std::string::npos) << maps;
    EXPECT_NO_FATAL_FAILURE(Switch(kMethod0, "shift+ctrl+alt+F2", "P"));
}

TEST_F(ProgramX11, WithoutAMonitorItDocksInStandbyAndItsMenuEndsIt)
{
    StartProgram("");
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    ASSERT_TRUE(OpenTrayMenu().has_value()) << "no menu";
    // E&xit by its mnemonic.
    Press("x");
    ASSERT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); }));
    EXPECT_EQ(m_program->Wait(), 0);
}

TEST_F(ProgramX11, TheActiveMenuIsLongerThanTheStandbyOne)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    // The floating palette may be on screen already: the menu is what comes.
    const auto active = Popups();
    const auto activeMenu = OpenTrayMenu();
    ASSERT_TRUE(activeMenu.has_value());
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return Added(Popups(), active).empty(); }));
    Vmon({"remove", kMethod0.serial});
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; }));
    // A right click soon after a menu was closed with Escape is now and then
    // not answered at all (not late: one click waited for 15 s stays
    // unanswered; it happens without the state change in between too, and
    // with the pointer moved away). A person would click again, and so does
    // the test, three clicks five seconds apart (a hung program answers none).
    const auto standbyMenu = OpenTrayMenu(3, std::chrono::seconds(5));
    ASSERT_TRUE(standbyMenu.has_value());
    Press("Escape");
    // Eight items against four (two separators each way).
    EXPECT_GT(activeMenu->height, standbyMenu->height * 3 / 2);
}

TEST_F(ProgramX11, ASecondStartEndsAtOnceAndLeavesTheFirstAlone)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const auto second = hwtest::Run(hwtest::BinPath("hueweave"), {});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_TRUE(DockedIcon().has_value());
    // The first instance still has its keys.
    EXPECT_NO_FATAL_FAILURE(Switch(kMethod0, "shift+ctrl+alt+F2", "P"));
}

TEST_F(ProgramX11, SigtermEndsItCleanlyAndFreesItsKeys)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    hwtest::Child holder(hwtest::BinPath("hotkey_holder"), {});
    // Shift+Ctrl+Alt+F2 with and without the lock keys: taken by the program.
    EXPECT_EQ(holder.Ask("grab ffbf d"), "fail 10");
    m_program->Kill(SIGTERM);
    EXPECT_EQ(m_program->Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return !DockedIcon().has_value(); })) << "icon left in the tray";
    EXPECT_EQ(holder.Ask("grab ffbf d 1d f 1f"), "ok");
}

// A fontconfig configuration whose only font folder holds one Latin font:
// a desktop on which nothing can draw Japanese. Empty when no such font is
// found on this machine.
std::string ConfigWithoutJapaneseFonts()
{
    const auto found = hwtest::Run("fc-match", {"-f", "%{file}", "DejaVu Sans:lang=en"});
    if (found.exitCode != 0 || found.out.empty()) {
        return {};
    }
    const std::string dir = hwtest::MakeTempDir("fonts");
    const std::string fonts = dir + "/fonts";
    const auto copied =
        hwtest::Run("install", {"-D", "-m", "0644", found.out, fonts + "/latin.ttf"});
    if (copied.exitCode != 0) {
        return {};
    }
    const std::string config = dir + "/fonts.conf";
    hwtest::WriteFile(config,
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n  <dir>" +
                          fonts + "</dir>\n  <cachedir>" + dir +
                          "/cache</cachedir>\n</fontconfig>\n");
    return config;
}

// The windows follow the locale the program is started in: with LANG naming
// Japanese, the prompt is followed by the selection dialog under its
// Japanese title, and no English one shows. Where no installed font can draw
// Japanese the program speaks English instead of showing boxes.
struct LocaleCase {
    const char* name;
    bool japaneseFonts;
    const char* shown;     // the selection dialog's title
    const char* notShown;  // its title in the other language
};

void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramLanguageX11 : public ProgramX11, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(ProgramLanguageX11, ItsWindowsSpeakTheLocalesLanguageWhenAFontCanShowIt)
{
    const LocaleCase& c = GetParam();
    // Every title shown, for the failure message.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& w : ShownWindows()) {
            out.push_back(Title(w.id));
        }
        return out;
    };
    hwtest::ProgramLaunch launch{.unset = {"LC_ALL", "LC_MESSAGES", "LANGUAGE"},
                                 .set = {"LANG=ja_JP.UTF-8"}};
    if (!c.japaneseFonts) {
        const std::string config = ConfigWithoutJapaneseFonts();
        ASSERT_FALSE(config.empty()) << "no Latin font to build the font folder from";
        const auto japanese = hwtest::Run("fc-list", {":lang=ja"}, {"FONTCONFIG_FILE=" + config});
        ASSERT_EQ(japanese.exitCode, 0);
        ASSERT_EQ(japanese.out, "") << "the font folder was to hold no Japanese font";
        launch.set.push_back("FONTCONFIG_FILE=" + config);
    }
    Plug(kMethod0);
    StartProgram("", launch);
    ASSERT_TRUE(WaitFor([&] { return Popups().size() == 1; })) << Tree();  // message 205
    // The message has the focus without a click.
    Press("Return");
    EXPECT_TRUE(WaitFor([&] { return !Visible(c.shown).empty(); }))
        << ::testing::PrintToString(titles());
    EXPECT_TRUE(Visible(c.notShown).empty());
}

INSTANTIATE_TEST_SUITE_P(Locale, ProgramLanguageX11,
                         ::testing::Values(LocaleCase{"JapaneseWithAJapaneseFont", true,
                                                      "モニター選択", "Monitor Selection"},
                                           LocaleCase{"JapaneseWithoutAJapaneseFont", false,
                                                      "Monitor Selection", "モニター選択"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace

// scripts/run on a user's display plugs in a virtual monitor when there is
// none, to have something to switch; however the run ends (Ctrl+C reaches the
// whole process group, a signal may reach the script alone), the program ends
// and the monitor it plugged in is unplugged again. A monitor that was there
// before is the user's and stays.
TEST_F(ProgramX11, TheRunScriptUnplugsOnlyWhatItPluggedIn)
{
    const std::string bin = hwtest::BinPath("hueweave");
    setenv("HUEWEAVE_RUN_BIN", bin.substr(0, bin.rfind('/')).c_str(), 1);
    // Recorded as the target, so that the program starts Active without
    // asking which monitor to simulate on.
    CRegistry().SetTargetSerial("00000001");
    const struct {
        const char* how;
        bool group;
        int signal;
    } endings[] = {{"Ctrl+C", true, SIGINT}, {"SIGTERM to the script", false, SIGTERM}};
    for (const auto& e : endings) {
        SCOPED_TRACE(e.how);
        ASSERT_TRUE(VmonShow("00000001").is_null());
        // Its own process group, as a shell gives a command it runs.
        hwtest::Child run("/usr/bin/setsid", {"/bin/bash", HUEWEAVE_SOURCE_DIR "/scripts/run"});
        ASSERT_TRUE(WaitFor([&] { return !VmonShow("00000001").is_null(); })) << "not plugged";
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << Tree();
        ASSERT_EQ(kill(e.group ? -run.Pid() : run.Pid(), e.signal), 0);
        EXPECT_EQ(run.Wait(), 130);
        EXPECT_TRUE(VmonShow("00000001").is_null()) << "the monitor it plugged in is left";
        EXPECT_FALSE(DockedIcon().has_value()) << "the program still runs";
    }
    // With a monitor already there, nothing is plugged in or unplugged.
    Plug(kMethod0);
    CRegistry().SetTargetSerial(kMethod0.serial);
    hwtest::Child run("/usr/bin/setsid", {"/bin/bash", HUEWEAVE_SOURCE_DIR "/scripts/run"});
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << Tree();
    EXPECT_TRUE(VmonShow("00000001").is_null());
    ASSERT_EQ(kill(-run.Pid(), SIGINT), 0);
    run.Wait();
    EXPECT_FALSE(VmonShow(kMethod0.serial).is_null()) << "the user's monitor was unplugged";
}
