// hueweave-sim apply against virtual monitors, and matrix --from-params: the
// real programs as a script runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"

namespace {

using nlohmann::json;

// Leaves the exit code to the caller, since many tests here expect a refusal.
hwtest::RunResult Sim(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
}

hwtest::RunResult Vmon(const std::vector<std::string>& args)
{
    // These commands only prepare or read a monitor, so a failure is reported here, with the
    // program's own message, and not later as a puzzling mismatch.
    const auto r = hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
}

json Show(const std::string& serial)
{
    // Output that is not JSON makes parse throw, which ends the test as failed.
    return json::parse(Vmon({"show", serial, "--json"}).out);
}

// The result refers into state, so state must outlive it.
const json& Feature(const json& state, int page, int code)
{
    for (const auto& f : state.at("features")) {
        if (f.at("page") == page && f.at("code") == code) {
            return f;
        }
    }
    // Static, because a reference is returned. Reading a member of this null value with at()
    // throws, so a missing feature ends the test after the failure has been recorded.
    static const json none;
    ADD_FAILURE() << "no feature " << page << ":" << code;
    return none;
}

// The conversion as the monitor holds it, in its 16-bit form.
std::vector<int> HeldConversion(const json& state)
{
    // The method decides where the nine numbers are kept: a feature of its own for 0 and for 1, a
    // slot for the others.
    const int method = state.at("matrixMethod");
    if (method == 0) {
        return Feature(state, 0xFF00, 63).at("raw").get<std::vector<int>>();
    }
    if (method == 1) {
        return Feature(state, 0xFF01, 2).at("raw").get<std::vector<int>>();
    }
    const auto& slots = Feature(state, 0xFF01, 210).at("slots");
    // With four slots the index is 2, the slot just before the panel's.
    const int last = static_cast<int>(slots.size()) - 2;  // the panel slot comes last
    std::vector<int> out;
    for (const auto& v : slots.at(last).at("raw29")) {
        // Dropping the factor 65536 brings a slot value to the scale of 8192 used for this
        // profile: 536870912 becomes 8192, which stands for 1.0. The division truncates toward
        // zero, so -1 becomes 0 where a shift would give -1.
        out.push_back(static_cast<int>(v.get<long long>() / 65536));
    }
    return out;
}

// Row by row, [[1, 2], [3, 4]] becoming 1, 2, 3, 4, which is the order the monitor's raw numbers
// have.
std::vector<double> Flat(const json& rows)
{
    std::vector<double> out;
    for (const auto& r : rows) {
        for (const auto& v : r) {
            out.push_back(v.get<double>());
        }
    }
    return out;
}

struct Profile {
    const char* profile;
    const char* serial;
    // What hueweave-sim matrix needs to derive the same conversion: the
    // panel's chromaticities and the monitor's white gains.
    const char* chromaticity;
    const char* gains;
    // The integer that stands for 1.0, kept as text because it is also the key under "encoded" in
    // the output of matrix.
    const char* scale;
    // Features that carry the conversion.
    std::vector<std::vector<std::string>> conversionFeatures;
};

// One profile for each way HeldConversion reads a matrix. The serials differ because the loops
// leave every monitor attached. The gains of the last one follow from truncation: 0.98 * 8192 =
// 8028.16 is held as 8028, and 8028 / 8192 = 0.97998046875.
const Profile kProfiles[] = {
    {"QV-B05",
     "MON0",
     "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329",
     "1,1,1",
     "512",
     {{"0xFF00", "63"}}},
    {"QV-A02",
     "MON1",
     "0.64,0.33,0.21,0.71,0.15,0.06,0.3127,0.329",
     "1,1,1",
     "512",
     {{"0xFF01", "2"}}},
    // The panel slot scales green and blue by 0.98 and 0.96, as the 16-bit
    // slot read truncates them.
    {"multistep",
     "MON2",
     "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,0.329",
     "1,0.97998046875,0.9599609375",
     "8192",
     {{"0xFF01", "210"}, {"0xFF01", "211"}}},
};

// The expected numbers come from the matrix command, given the same panel data, so apply and
// matrix are held to one result. A degree of 100 is the full conversion and what apply uses when
// none is given.
std::vector<int> Expected(const Profile& p, const char* type, const char* degree = "100")
{
    const auto r = Sim({"matrix", "--type", type, "--chromaticity", p.chromaticity, "--gains",
                        p.gains, "--degree", degree});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out).at("encoded").at(p.scale).get<std::vector<int>>();
}

}  // namespace

TEST(SimApply, SwitchesEachMatrixMethodAndThenWritesNothing)
{
    for (const auto& p : kProfiles) {
        SCOPED_TRACE(p.profile);
        Vmon({"add", p.profile, p.serial});
        const auto before = Show(p.serial);

        const auto r = Sim({"apply", "--serial", p.serial, "--type", "D"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the word.
        EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
        const auto after = Show(p.serial);
        EXPECT_EQ(HeldConversion(after), Expected(p, "D"));
        EXPECT_NE(after.at("shown"), before.at("shown")) << "the picture changed";
        // Made a std::string so that the characters are compared and not two pointers.
        if (std::string(p.scale) == "512") {
            // Methods 0 and 1 show the matrix once the monitor is in its
            // conversion mode.
            const auto shown = Flat(after.at("shown"));
            const auto held = HeldConversion(after);
            for (size_t i = 0; i < 9; ++i) {
                // Compared exactly: dividing an integer of this size by 512 loses nothing in a
                // double, as 256 / 512 = 0.5.
                EXPECT_EQ(shown[i], held[i] / 512.0) << i;
            }
        }

        // Again: any write of the conversion would now fail.
        for (const auto& f : p.conversionFeatures) {
            Vmon({"fail", p.serial, f[0], f[1], "write"});
        }
        const auto again = Sim({"apply", "--serial", p.serial, "--type", "D"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.out.rfind("unchanged:", 0), 0u) << again.out;
        const auto last = Show(p.serial);
        EXPECT_EQ(last.at("shown"), after.at("shown"));
        // Only this profile must show no writes of any kind; for the others the injected failures
        // rule out writes of the conversion.
        if (std::string(p.profile) == "QV-B05") {
            EXPECT_EQ(last.at("hostWrites"), after.at("hostWrites"));
        }
    }
}

TEST(SimApply, ADegreeWritesWhatMatrixDerivesAtItAndHundredGivesTodaysMatrixBack)
{
    for (const auto& p : kProfiles) {
        SCOPED_TRACE(p.profile);
        Vmon({"add", p.profile, p.serial});
        const auto r = Sim({"apply", "--serial", p.serial, "--type", "D", "--degree", "60"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
        const auto sixty = HeldConversion(Show(p.serial));
        EXPECT_EQ(sixty, Expected(p, "D", "60"));
        // Without this, a degree that was ignored by both commands would go unnoticed.
        EXPECT_NE(sixty, Expected(p, "D"));

        const auto full = Sim({"apply", "--serial", p.serial, "--type", "D", "--degree", "100"});
        ASSERT_EQ(full.exitCode, 0) << full.err;
        // Written, because the monitor still holds the matrix for 60.
        EXPECT_EQ(full.out.rfind("written:", 0), 0u) << full.out;
        EXPECT_EQ(HeldConversion(Show(p.serial)), Expected(p, "D"));
        const auto plain = Sim({"apply", "--serial", p.serial, "--type", "D"});
        // Unchanged, which shows that leaving the degree out means 100.
        EXPECT_EQ(plain.out.rfind("unchanged:", 0), 0u) << plain.out;
    }
    const auto bad = Sim({"apply", "--serial", "MON0", "--type", "D", "--degree", "120"});
    // Exit code 2 is for a bad command line, 1 for a request that could not be carried out.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--degree"), std::string::npos) << bad.err;
}

TEST(SimApply, OriginalPutsTheIdentityBackAndIsRecorded)
{
    Vmon({"add", "QV-B05", "MON0"});
    // A simulation goes first, so that the identity differs from what is held and has to be
    // written. The lower-case letter is accepted as well.
    ASSERT_EQ(Sim({"apply", "--serial", "MON0", "--type", "t"}).exitCode, 0);
    const auto r = Sim({"apply", "--serial", "MON0", "--type", "NA"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
    EXPECT_EQ(Flat(Show("MON0").at("shown")), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::string hive = hwtest::ReadFile(hwtest::SandboxDir() + "/config/Quorvi/hkcu.reg");
    // The stored value is the word Type followed by the argument, NA here.
    EXPECT_NE(hive.find("\"TypeCurrent\"=\"TypeNA\""), std::string::npos) << hive;
}

TEST(SimApply, RefusesWithAReasonAndTouchesNothing)
{
    struct Case {
        const char* profile;
        std::vector<std::vector<std::string>> setup;  // hueweave-vmon commands
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"QV-B05", {}, {"--serial", "NOPE", "--type", "P"}, 1, "no attached monitor"},
        {"notags", {}, {"--serial", "MON0", "--type", "P"}, 1, "cannot show a simulation"},
        {"QV-B05", {{"ready", "MON0", "no"}}, {"--serial", "MON0", "--type", "P"}, 1, "not ready"},
        {"QV-B05",
         {{"busy", "MON0", "on"}},
         {"--serial", "MON0", "--type", "P"},
         1,
         "could not be loaded"},
        {"QV-B05",
         {{"fail", "MON0", "0xFF00", "21", "write"}},
         {"--serial", "MON0", "--type", "P"},
         1,
         "colour mode 5"},
        {"QV-B05", {}, {"--serial", "MON0", "--type", "X"}, 2, "not one of P, D, T, NA"},
        {"QV-B05", {}, {"--type", "P"}, 2, "--serial is required"},
        {"QV-B05", {}, {"--serial", "MON0"}, 2, "--type is required"},
        {"QV-B05", {}, {"--serial", "MON0", "--type", "P", "extra"}, 2, "unexpected argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Vmon({"add", c.profile, "MON0"});
        for (const auto& s : c.setup) {
            Vmon(s);
        }
        // Read after the setup commands, so that any difference comes from apply.
        const auto before = Show("MON0");
        std::vector<std::string> args{"apply"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = Sim(args);
        // EXPECT and not ASSERT, so that a failing case still reaches the removal below.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Holds for the case with the failing colour mode too: the attempt is not counted, and no
        // conversion follows it.
        EXPECT_EQ(Show("MON0").at("hostWrites"), before.at("hostWrites"));
        // Every case uses the same serial, so the monitor has to go before the next one is added
        // with its own profile and setup.
        Vmon({"remove", "MON0"});
    }
}

TEST(SimApply, AFailedWriteIsReported)
{
    Vmon({"add", "QV-B05", "MON0"});
    // Here the write of the conversion itself fails, after the colour mode, whose failure is among
    // the refusals above.
    Vmon({"fail", "MON0", "0xFF00", "63", "write"});
    const auto r = Sim({"apply", "--serial", "MON0", "--type", "P"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
}

TEST(SimApply, WaitsForNoOneWhenTheMonitorIsLockedOrAnotherApplicationRuns)
{
    Vmon({"add", "QV-B05", "MON0"});
    std::string line;
    {
        // The child lives only as long as this block, and its end releases the lock.
        hwtest::Child locker(hwtest::BinPath("monlock_holder"), {});
        ASSERT_TRUE(locker.Write("init\nshort MON0 QV-B05 0\n"));
        // One reply for each command sent. Waiting for the second makes sure that the lock is held
        // before apply starts.
        ASSERT_TRUE(locker.ReadLine(line));
        ASSERT_TRUE(locker.ReadLine(line));
        ASSERT_EQ(line, "00000000");
        const auto r = Sim({"apply", "--serial", "MON0", "--type", "P"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("locked by another application"), std::string::npos) << r.err;
    }
    {
        hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                            {"hold", "Global\\Quorvi.Gamutry.LT"});
        // Waits for the helper's line, so that apply does not run before the mutex is held.
        ASSERT_TRUE(other.ReadLine(line));
        const auto r = Sim({"apply", "--serial", "MON0", "--type", "P"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("another application that drives these monitors"), std::string::npos)
            << r.err;
    }
    // A new monitor starts at zero, so neither refused run wrote anything.
    EXPECT_EQ(Show("MON0").at("hostWrites"), 0);
    // Both gone (the locker killed, not unlocked): the monitor is free again.
    const auto r = Sim({"apply", "--serial", "MON0", "--type", "P"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(SimMatrixFromParams, IsTheSoftwarePathWithItsWriteBacks)
{
    // This first run also writes params.ini with the defaults, which the checks below read.
    const auto fresh = Sim({"matrix", "--from-params", "--type", "T"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    const json j = json::parse(fresh.out);
    const json plain = json::parse(Sim({"matrix", "--type", "T"}).out);
    EXPECT_EQ(j.at("rgbToRgb"), plain.at("rgbToRgb"));
    EXPECT_EQ(j.at("gamma"), 2.2);

    const std::string params = hwtest::SandboxDir() + "/data/Quorvi/Hueweave/params.ini";
    std::string ini = hwtest::ReadFile(params);
    EXPECT_NE(ini.find("[type_T]\nGammaF=2.200000\nPOINT1R=100"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[chromaticity]\nRx=0.640000"), std::string::npos) << ini;

    // An edited params.ini changes the matrix like the same values given on
    // the command line.
    const auto pos = ini.find("POINT1G=0");
    ASSERT_NE(pos, std::string::npos);
    ini.replace(pos, 9, "POINT1G=30");
    hwtest::WriteFile(params, ini);
    const json edited = json::parse(Sim({"matrix", "--from-params", "--type", "T"}).out);
    // The same point on the command line: 100 and 0 are the defaults left in the file, 30 the
    // edited value.
    const json given = json::parse(Sim({"matrix", "--type", "T", "--vertex1", "100,30,0"}).out);
    EXPECT_EQ(edited.at("rgbToRgb"), given.at("rgbToRgb"));

    const auto mixed = Sim({"matrix", "--from-params", "--degree", "50"});
    // The degree comes from the file in this mode, so giving one is a usage error.
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_NE(mixed.err.find("cannot be combined"), std::string::npos) << mixed.err;
}

TEST(SimApply, ParametersThatGiveNoConversionAreRefusedAsSuch)
{
    Vmon({"add", "QV-B05", "MON0"});
    const std::string params = hwtest::SandboxDir() + "/data/Quorvi/Hueweave/params.ini";
    // No earlier run has made this folder, and the file is written before the program starts.
    std::filesystem::create_directories(hwtest::SandboxDir() + "/data/Quorvi/Hueweave");
    // With both points at zero there is nothing to build a matrix from. The command line is
    // correct, so the exit code is 1 and not 2.
    hwtest::WriteFile(
        params, "[type_P]\nPOINT1R=0\nPOINT1G=0\nPOINT1B=0\nPOINT2R=0\nPOINT2G=0\nPOINT2B=0\n");
    const auto before = Show("MON0");
    const auto r = Sim({"apply", "--serial", "MON0", "--type", "P"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("no usable conversion"), std::string::npos) << r.err;
    EXPECT_EQ(Show("MON0").at("hostWrites"), before.at("hostWrites"));
}

TEST(SimApply, ATypeThatCannotBeRecordedFailsThoughTheMonitorShowsIt)
{
    Vmon({"add", "QV-B05", "MON0"});
    const std::string hive = hwtest::SandboxDir() + "/config/Quorvi/hkcu.reg";
    std::filesystem::create_directories(hive);  // a folder: nothing can be stored
    const auto r = Sim({"apply", "--serial", "MON0", "--type", "D"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("could not record it as \"TypeCurrent\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(hive), std::string::npos) << r.err;
    // The monitor is written before the type is recorded, so it no longer shows the identity
    // although the command failed.
    EXPECT_NE(Flat(Show("MON0").at("shown")), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(SimMatrixFromParams, AValueTheToolsWouldRefuseIsNamedAndItsDefaultUsed)
{
    // Gives the output for the defaults to compare with, and creates the folder that the file
    // below goes into.
    const auto clean = Sim({"matrix", "--from-params", "--type", "D"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::string params = hwtest::SandboxDir() + "/data/Quorvi/Hueweave/params.ini";
    // Two kinds of bad value: one that number parsers accept but is not finite, and one with a
    // comma for the decimal point.
    hwtest::WriteFile(params, "[chromaticity]\nRx=nan\n\n[type_D]\nGammaF=2,2\n");
    const auto r = Sim({"matrix", "--from-params", "--type", "D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Equal to the last character: the defaults replaced both values, and the complaints went to
    // the error stream, so a script can still parse the output.
    EXPECT_EQ(r.out, clean.out);
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
    EXPECT_NE(r.err.find("[chromaticity] Rx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[type_D] GammaF"), std::string::npos) << r.err;
}
