// The program against the world around it: other applications of the maker,
// a user at the monitor's buttons, monitors plugged in and out or failing, a
// tray host that goes away, a program killed in the middle of its work. Each
// case runs the real hueweave under a private X server with two monitors and
// a tray host, and judges it by what the monitor holds, what the tray shows
// and what is left in the settings file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/appresources.h"
#include "engine/apply/targetaccess.h"
#include "engine/simulationtype.h"
#include "platform/hwpaths.h"
#include "settings/cregistry.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/programx11fixture.h"
#include "tests/support/x11program.h"

namespace {

namespace fs = std::filesystem;

using hwtest::Expected;
using hwtest::Feature;
using hwtest::Held;
using hwtest::kMethod0;
using hwtest::kMethod2;
using hwtest::MonitorProfile;
using hwtest::SeenWithin;
using hwtest::Text;
using hwtest::Vmon;
using hwtest::VmonShow;
using hwtest::WaitFor;

struct Key {
    const char* keys;
    const char* type;
};
const Key kProtan{"shift+ctrl+alt+F2", "P"};
const Key kDeutan{"shift+ctrl+alt+F3", "D"};
const Key kTritan{"shift+ctrl+alt+F4", "T"};
const Key kOriginal{"shift+ctrl+alt+F5", "NA"};

class ProgramE2E : public hwtest::ProgramX11Fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramX11Fixture::SetUp());
        // The splash only delays what these cases look at, and the floating
        // palette would stand among the menus and dialogs they look for.
        CRegistry reg;
        ASSERT_TRUE(reg.SetEnableSplash(false));
        ASSERT_TRUE(reg.SetEnableFloating(false));
    }

    void Press(const Key& key) const { ProgramX11Fixture::Press(key.keys); }

    // Presses the key and waits until the monitor holds that type.
    void Switch(const MonitorProfile& m, const Key& key) const
    {
        ProgramX11Fixture::Switch(m, key.keys, key.type);
    }

    // A right click on the icon, and the menu it opens.
    void OpenMenu() const
    {
        ASSERT_TRUE(OpenTrayMenu().has_value()) << "no menu: the program hangs";
    }

    // The event loop answers: a right click opens the menu, Escape closes it.
    void ExpectResponsive() const
    {
        ASSERT_TRUE(ProgramRuns());
        ASSERT_NO_FATAL_FAILURE(OpenMenu());
        ProgramX11Fixture::Press("Escape");
        EXPECT_TRUE(WaitFor([&] { return Visible("").empty(); }));
    }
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
    ProgramX11Fixture::Press("m");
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
    EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(4000),
                            [&] { return Held(kMethod0.serial) != untouched; }))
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

    // Every other application of the maker counts, by the name it really
    // holds: the program waits, no key reaches the monitor, and its end
    // brings Active back.
    {
        SCOPED_TRACE("Global\\Quorvi.Gamutry.LT");
        const auto before = Held(kMethod0.serial);
        hwtest::Child second(hwtest::BinPath("hw_namedmutex_helper"),
                             {"hold", "Global\\Quorvi.Gamutry.LT"});
        ASSERT_TRUE(second.ReadLine(line));
        ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not WaitCN";
        Press(kDeutan);
        Press(kProtan);
        EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(1500),
                                [&] { return Held(kMethod0.serial) != before; }))
            << "written during WaitCN: " << Text(Held(kMethod0.serial));
    }
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active again";
}

TEST_F(ProgramE2E, ChangesMadeAtTheMonitorAreNoticedAndTheRecordedTypeReapplied)
{
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kTritan));
    const auto tritan = Expected(kMethod0, "T");
    const std::vector<std::string> foreign{"300", "10", "0", "0", "400", "20", "5", "0", "512"};
    const std::vector<std::string> identity{"512", "0", "0", "0", "512", "0", "0", "0", "512"};
    auto setMatrix = [&](const std::vector<std::string>& matrix) {
        std::vector<std::string> args{"set-feature", kMethod0.serial, "0xFF00", "63"};
        args.insert(args.end(), matrix.begin(), matrix.end());
        Vmon(args);
    };

    // Another matrix, written at the monitor in the program's colour mode:
    // any other, and the one that converts nothing.
    for (const auto* matrix : {&foreign, &identity}) {
        setMatrix(*matrix);
        EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
            << "not re-applied after " << ::testing::PrintToString(*matrix) << ": "
            << Text(Held(kMethod0.serial));
    }

    // The user leaves for another colour mode and changes the matrix there: the
    // program keeps its hands off that mode.
    const int ownMode = Feature(VmonShow(kMethod0.serial), 0xFF00, 21).at("value").get<int>();
    const int otherMode = ownMode == 1 ? 2 : 1;
    Vmon({"set-mode", kMethod0.serial, std::to_string(otherMode)});
    setMatrix(foreign);
    const auto fiddled = Held(kMethod0.serial);
    ASSERT_NE(fiddled, tritan);
    EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(4000), [&] {
        return Held(kMethod0.serial) != fiddled;
    })) << "written in a mode that is not the program's";
    EXPECT_EQ(Feature(VmonShow(kMethod0.serial), 0xFF00, 21).at("value").get<int>(), otherMode);

    // Back in the program's mode, the recorded type returns.
    Vmon({"set-mode", kMethod0.serial, std::to_string(ownMode)});
    EXPECT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
        << "not re-applied after the mode came back: " << Text(Held(kMethod0.serial));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeT);
}

TEST_F(ProgramE2E, TheSameChangeMadeAgainRightAfterTheTypeWasPutBackIsPutBackToo)
{
    // Someone (or another program) insists on a matrix: each time the program
    // puts its type back, the same foreign matrix is written again at once,
    // well before the next poll. Compared only with the previous reading,
    // the second write looks like no change and would stay for good.
    Plug(kMethod0);
    StartProgram(kMethod0.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kTritan));
    const auto tritan = Expected(kMethod0, "T");
    std::vector<std::string> args{"set-feature", kMethod0.serial, "0xFF00", "63", "300", "10", "0",
                                  "0",           "400",           "20",     "5",  "0",   "512"};
    Vmon(args);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
            << "not put back: " << Text(Held(kMethod0.serial));
        Vmon(args);
        ASSERT_NE(Held(kMethod0.serial), tritan);
    }
    ASSERT_TRUE(WaitFor([&] { return Held(kMethod0.serial) == tritan; }))
        << "the last change stayed: " << Text(Held(kMethod0.serial));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeT);
}

// The target and the other monitor; what the target is plugged in again with.
struct Unplugged {
    const char* name;
    const MonitorProfile& target;
    const MonitorProfile& other;
    std::vector<std::string> replug;
};

void PrintTo(const Unplugged& u, std::ostream* os)
{
    *os << u.name;
}

class Unplugging : public ProgramE2E, public ::testing::WithParamInterface<Unplugged> {};

TEST_P(Unplugging, TheTargetGoesToStandbyAndPluggingItInAgainReappliesTheType)
{
    const auto& target = GetParam().target;
    const auto& other = GetParam().other;
    Plug(kMethod0);
    Plug(kMethod2);
    StartProgram(target.serial);
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    // Another monitor leaving and coming back rescans, and the target stays.
    Vmon({"remove", other.serial});
    Plug(other);
    ASSERT_NO_FATAL_FAILURE(Switch(target, kProtan));
    EXPECT_EQ(ShownIcon(), kIconActive);
    const auto otherBefore = Held(other.serial);

    Vmon({"remove", target.serial});
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconInactive; })) << "not Standby";
    // Standby holds no keys: the other monitor is not switched instead.
    Press(kDeutan);
    EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(3000),
                            [&] { return Held(other.serial) != otherBefore; }));

    // A monitor fresh from the factory comes back with the same serial.
    Plug(target, GetParam().replug);
    const auto protan = Expected(target, "P");
    EXPECT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; })) << "not Active again";
    EXPECT_TRUE(WaitFor([&] { return Held(target.serial) == protan; }))
        << "stored type not re-applied: " << Text(Held(target.serial));
    EXPECT_EQ(Held(other.serial), otherBefore);
    ASSERT_NO_FATAL_FAILURE(Switch(target, kTritan));
}

// The matrix-method-0 monitor comes back in its conversion mode: in another
// one the monitor is the user's and nothing would be written.
INSTANTIATE_TEST_SUITE_P(
    Targets, Unplugging,
    ::testing::Values(Unplugged{"Slots", kMethod2, kMethod0, {}},
                      Unplugged{"ConversionRegister", kMethod0, kMethod2, {"--set", "mode=5"}}),
    [](const auto& p) { return std::string(p.param.name); });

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
    // A tray host killed, or one that ends cleanly and gives up the tray.
    auto restartTray = [&](UINT icon, int signal = SIGKILL) {
        m_tray->Kill(signal);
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
        ASSERT_NO_FATAL_FAILURE(restartTray(kIconInactive, SIGTERM));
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
            EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(2500), [&] {
                return Held(s) != before;
            })) << Text(Held(s));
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

// The lines of the program's own log (its categories are "hueweave.*") in
// a file that holds its standard error, from byte `from` on.
std::vector<std::string> LogLines(const std::string& file, std::size_t from)
{
    const std::string text = hwtest::ReadFile(file);
    std::vector<std::string> out;
    std::istringstream in(from < text.size() ? text.substr(from) : std::string());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("hueweave.", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(ProgramE2E, AHotKeyWhoseMonitorWriteFailsLeavesOneWarningNamingTheMonitorAndTheStep)
{
    // The monitor refuses conversion writes from the start: the program's
    // own re-apply at start finds Original shown and writes nothing, and no
    // change to the monitor arrives while the key is handled.
    Plug(kMethod0);
    Vmon({"fail", kMethod0.serial, "0xFF00", "63", "write"});
    const auto original = Held(kMethod0.serial);
    // Qt's own defaults, as a program started by the session has them.
    const std::string err = hwtest::SandboxDir() + "/hueweave-stderr.txt";
    StartProgram(kMethod0.serial,
                 {.unset = {"QT_LOGGING_RULES", "QT_MESSAGE_PATTERN", "QT_LOGGING_CONF"},
                  .stderrFile = err});
    // The start, its re-apply included, is done before the icon is added.
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    const std::size_t before = hwtest::ReadFile(err).size();

    Press(kDeutan);
    ASSERT_TRUE(WaitFor([&] { return !LogLines(err, before).empty(); })) << "nothing said:\n"
                                                                         << hwtest::ReadFile(err);
    // The key was handled to its end and polls ran with the fault in place.
    ASSERT_NO_FATAL_FAILURE(ExpectResponsive());
    EXPECT_EQ(Held(kMethod0.serial), original) << "the monitor stays on the type it showed";
    const auto lines = LogLines(err, before);
    ASSERT_EQ(lines.size(), 1u) << hwtest::ReadFile(err);
    EXPECT_EQ(lines[0],
              "hueweave.apply: switching monitor \"QV-B05\" (serial \"MON0\") to TypeD: writing "
              "the conversion failed");
}

TEST_F(ProgramE2E, OfTwoMonitorsWithTheRecordedSerialTheFirstFoundIsTheTarget)
{
    MonitorProfile first = kMethod0;
    MonitorProfile second = kMethod2;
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
    EXPECT_FALSE(SeenWithin(std::chrono::milliseconds(2500),
                            [&] { return Held(kMethod0.serial) != untouched; }));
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
    // Only the first start is told its target: every later one reads the
    // settings file the killed program left.
    std::string record = kMethod0.serial;
    for (int presses : {1, 3, 6}) {
        SCOPED_TRACE(presses);
        ASSERT_NO_FATAL_FAILURE(StartProgram(record));
        record.clear();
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
    ASSERT_NO_FATAL_FAILURE(StartProgram(""));
    ASSERT_TRUE(WaitFor([&] { return ShownIcon() == kIconActive; }));
    ASSERT_NO_FATAL_FAILURE(Switch(kMethod0, kDeutan));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
}

}  // namespace
