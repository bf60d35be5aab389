// hueweave-vmon as a user runs it, checked against what libpanelctl sees.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmonstate.h"
#include "tests/support/hwtest.h"
#include "tests/support/virtualmonitor.h"
#include "vmon/vmonbus.h"

namespace {

// The tool runs as a process of its own and the library runs in this one, so whatever a test
// compares has passed through the devices on the shared bus.
class VmonTool : public ::testing::Test {
protected:
    void SetUp() override { hwtest::FreshMonitorBus(); }
    void TearDown() override { QrmRelease(); }

    static hwtest::RunResult Tool(const std::vector<std::string>& args)
    {
        return hwtest::Run(hwtest::BinPath("hueweave-vmon"), args);
    }

    // Plugs in a monitor and returns its address in the form the tool accepts: the first output
    // line "3" becomes "@3". A failure is only recorded, and the returned string is then no usable
    // address.
    static std::string Add(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"add"};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = Tool(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return "@" + r.out.substr(0, r.out.find('\n'));
    }

    // Rescans first, so it can follow Add directly. It expects exactly one monitor on the bus and
    // returns the handle at index 0.
    static int32_t OnlyHandle()
    {
        EXPECT_EQ(QrmUpdate(), 1);
        int32_t h = 0;
        EXPECT_EQ(QrmRetrieve(0, &h), QRM_OK);
        return h;
    }
};

}  // namespace

TEST_F(VmonTool, HelpNamesEveryCommand)
{
    const auto r = Tool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* cmd : {"add", "list", "show", "set-mode", "set-feature", "busy", "fail",
                            "remove", "menu", "ready"}) {
        EXPECT_NE(r.out.find(cmd), std::string::npos) << cmd;
    }
}

TEST_F(VmonTool, BadInputIsRefusedWithExitCode2)
{
    // S1 is the valid target for the cases below. The two monitors with serial DUP make that
    // serial ambiguous, so "show DUP" has to be refused instead of picking one.
    Add({"QV-B05", "S1"});
    Add({"QV-B05", "DUP"});
    Add({"QV-B04", "DUP"});
    // The rows cover unknown commands, names and devices, missing arguments, and values out of
    // range. For example, 40000 is above 32767, the largest signed 16-bit matrix item, and feature
    // 63 gets two values where the accepted matrices have nine.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"add", "QV-Z99", "S2"},
        {"add", "QV-B05"},
        {"add", "QV-B05", "TOOLONGSERIAL"},
        {"add", "QV-B05", "S2", "--set", "mode=99"},
        {"add", "QV-B05", "S2", "--bogus"},
        {"show", "NOPE"},
        {"show", "DUP"},
        {"show", "@x"},
        {"set-mode", "S1", "16"},
        {"set-mode", "S1", "five"},
        {"set-feature", "S1", "0xFF00", "63", "1", "2"},
        {"set-feature", "S1", "0xFF02", "21", "1"},
        {"set-feature", "S1", "0xFF01", "210", "1", "0", "0", "0", "1", "0", "0", "0", "1"},
        {"set-feature", "S1", "0xFF00", "63", "40000", "0", "0", "0", "1", "0", "0", "0", "1"},
        {"busy", "S1", "soon"},
        {"fail", "S1", "0xFF00", "21", "sometimes"},
        {"fail", "S1", "0xFF01", "210", "read"},
        {"ready", "S1", "maybe"},
        {"remove"},
    };
    for (const auto& args : cases) {
        const auto r = Tool(args);
        // The arguments are joined into one line so that a failure names the case it came from.
        std::string line;
        for (const auto& a : args) {
            line += a + " ";
        }
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.out << r.err;
        EXPECT_FALSE(r.err.empty()) << line;
    }
    // Nothing was plugged in or changed by the refused commands.
    const auto list = Tool({"list"});
    // One line for each of the three monitors added above. A refused "add" that still plugged
    // something in would raise the count.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3);
}

TEST_F(VmonTool, ShowReflectsAMatrixWrittenThroughTheLibrary)
{
    const std::string dev = Add({"QV-B05", "12345678", "--display", "left"});
    const int32_t h = OnlyHandle();
    // The matrix shows only in the right mode: with mode 5 the tool reports it under "shown", and
    // after the switch to mode 1 below it reports the identity.
    ASSERT_EQ(QrmSetFeatureValue(h, 0xFF00, 21, 5), QRM_OK);
    // 0.5, 0.25, 0 / 0, 1, 0 / 0, 0, 2 at scale 512
    const int16_t m[9] = {256, 128, 0, 0, 512, 0, 0, 0, 1024};
    uint8_t bytes[18];
    // Each item goes out low byte first: 1024 is 0x0400 and becomes 0x00, 0x04.
    for (int i = 0; i < 9; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(m[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((m[i] >> 8) & 0xFF);
    }
    ASSERT_EQ(QrmSetFeatureArray(h, 0xFF00, 63, bytes, 18), QRM_OK);
    const auto r = Tool({"show", "12345678", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // "shown" is the raw item divided by 512: 256 gives 0.5, 128 gives 0.25 and 1024 gives 2.
    // "raw" below keeps the integers as they were written.
    EXPECT_NE(r.out.find("\"shown\":[[0.5,0.25,0],[0,1,0],[0,0,2]]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"colourMode\":5"), std::string::npos);
    EXPECT_NE(r.out.find("\"raw\":[256,128,0,0,512,0,0,0,1024]"), std::string::npos);
    EXPECT_NE(r.out.find("\"monitor\":\"left\""), std::string::npos);

    // The user switches the monitor out of the conversion mode: the picture
    // goes back to the unconverted one, and the library sees the new mode.
    ASSERT_EQ(Tool({"set-mode", dev, "1"}).exitCode, 0);
    EXPECT_NE(Tool({"show", dev, "--json"}).out.find("\"shown\":[[1,0,0],[0,1,0],[0,0,1]]"),
              std::string::npos);
    // The handle from before the tool ran is still good: a mode change made by another process
    // needs no rescan.
    uint32_t mode = 0;
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF00, 21, &mode), QRM_OK);
    EXPECT_EQ(mode, 1u);
}

TEST_F(VmonTool, FaultCommandsReachTheLibrary)
{
    const std::string dev = Add({"multistep", "M1"});
    const int32_t h = OnlyHandle();
    uint32_t v = 0;

    // A "read" fault hits reads only. The write to the same feature still succeeds, and "none"
    // takes the fault away again.
    ASSERT_EQ(Tool({"fail", dev, "0xFF01", "211", "read"}).exitCode, 0);
    EXPECT_EQ(QrmGetFeatureValue(h, 0xFF01, 211, &v), QRM_E_DEVICE);
    EXPECT_EQ(QrmSetFeatureValue(h, 0xFF01, 211, 0), QRM_OK);
    ASSERT_EQ(Tool({"fail", dev, "0xFF01", "211", "none"}).exitCode, 0);
    EXPECT_EQ(QrmGetFeatureValue(h, 0xFF01, 211, &v), QRM_OK);

    ASSERT_EQ(Tool({"busy", dev, "on"}).exitCode, 0);
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF01, 192, &v), QRM_OK);
    // Busy shows as a value of 256 or more in feature 192, and switching it off brings the value
    // below 256 again.
    EXPECT_GE(v, 256u);
    ASSERT_EQ(Tool({"busy", dev, "off"}).exitCode, 0);
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF01, 192, &v), QRM_OK);
    EXPECT_LT(v, 256u);

    ASSERT_EQ(Tool({"ready", dev, "no", "--noack"}).exitCode, 0);
    EXPECT_EQ(QrmGetFeatureValue(h, 0xFF00, 201, &v), QRM_E_NO_ACK);
    // "no" is reported as 2, and --noack adds the error code without withholding the value.
    EXPECT_EQ(v, 2u);

    // A user edits slot 1 at the monitor; the matrix in force follows.
    ASSERT_EQ(Tool({"set-feature", dev, "0xFF01", "211", "0"}).exitCode, 0);
    ASSERT_EQ(Tool({"set-feature", dev, "0xFF01", "210", "--slot", "255", "8192", "0", "0", "0",
                    "8192", "0", "0", "0", "8192"})
                  .exitCode,
              0);
    // With 8192 standing for 1, this is the identity with its first two rows swapped. It differs
    // from the plain identity written just before, so the read below can tell which of the two is
    // in force.
    ASSERT_EQ(Tool({"set-feature", dev, "0xFF01", "210", "--slot", "1", "0", "8192", "0", "8192",
                    "0", "0", "0", "0", "8192"})
                  .exitCode,
              0);
    uint8_t force[18];
    ASSERT_EQ(QrmGetFeatureArray(h, 0xFF01, 212, force, 18), QRM_OK);
    // The first two items tell the matrices apart: the swapped one starts 0, 8192 and the plain
    // identity 8192, 0.
    EXPECT_EQ(force[0] | (force[1] << 8), 0);
    EXPECT_EQ(force[2] | (force[3] << 8), 8192);
}

TEST_F(VmonTool, RemoveUnplugs)
{
    const std::string dev = Add({"QV-C06", "C6"});
    EXPECT_EQ(QrmUpdate(), 1);
    ASSERT_EQ(Tool({"remove", "C6"}).exitCode, 0);
    EXPECT_EQ(QrmUpdate(), 0);
    // The number is as dead as the serial once the device is removed: naming it is bad input and
    // gives exit code 2.
    EXPECT_EQ(Tool({"show", dev}).exitCode, 2);
}

// Two threads start eight "add" processes each, so that two of them can look for a free number at
// the same moment. Sixteen different numbers and sixteen monitors must come out.
TEST_F(VmonTool, ToolsAddingAtOnceGetNumbersOfTheirOwn)
{
    constexpr int kEach = 8;
    std::vector<std::string> numbers[2];
    auto add = [&](int who) {
        for (int i = 0; i < kEach; ++i) {
            const auto r = Tool({"add", "QV-B05", "P" + std::to_string(who) + std::to_string(i)});
            // Each thread appends to its own vector, so no lock is needed. The text of a failed
            // call is stored in place of a number, and the missing monitor then shows in the
            // QrmUpdate count.
            numbers[who].push_back(r.exitCode == 0 ? r.out : "failed: " + r.err);
        }
    };
    std::thread a(add, 0);
    std::thread b(add, 1);
    a.join();
    b.join();
    std::vector<std::string> all = numbers[0];
    all.insert(all.end(), numbers[1].begin(), numbers[1].end());
    std::sort(all.begin(), all.end());
    // std::unique compares neighbours only, hence the sort before it. It returns the end when
    // nothing was repeated.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(QrmUpdate(), 2 * kEach);
    const auto list = Tool({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0);
    // P17 is the last serial of the second thread: who = 1, i = 7.
    EXPECT_NE(list.out.find("\"serial\":\"P17\""), std::string::npos) << list.out;
}

TEST_F(VmonTool, DamagedDevicesAreListedAndRemovedByNumber)
{
    const std::string good = Add({"QV-B05", "GOOD"});
    const std::string cut = Add({"QV-B05", "CUT"});
    const std::string slow = Add({"QV-B05", "SLOW"});
    // Turns "@3" back into 3 and gives the path of that device's file, so the test can damage it
    // behind the tool's back.
    const auto file = [](const std::string& dev) {
        return vmon::DevicePath(static_cast<unsigned>(std::stoul(dev.substr(1))));
    };
    // Cutting the file to 1000 bytes gives the "wrong size" damage. The other damaged device keeps
    // its size and gets one bad field, so the two take different checks.
    ASSERT_EQ(truncate(file(cut).c_str(), 1000), 0);
    // An answer time of more than an hour, as a damaged file may hold.
    std::string bytes = hwtest::ReadFile(file(slow));
    const std::uint32_t forever = 0xFFFFFFFFu;
    // 0xFFFFFFFF microseconds is about 4295 seconds, or 71 minutes. Only this field is
    // overwritten; the rest of the state stays as the tool wrote it.
    std::memcpy(&bytes[offsetof(vmon::VmonState, slowAnswerUs)], &forever, sizeof forever);
    hwtest::WriteFile(file(slow), bytes);

    const auto started = std::chrono::steady_clock::now();
    const auto list = Tool({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // A list that honoured the stored answer time would take more than an hour, so the limit
    // proves that the value was rejected and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(list.out.find(good + "\t\"GOOD\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(cut + "\tdamaged: wrong size\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(slow + "\tdamaged: answer time out of range\n"), std::string::npos)
        << list.out;
    const auto json = Tool({"list", "--json"});
    // JSON carries the bare number, so the leading @ is stripped from the address.
    EXPECT_NE(json.out.find("{\"device\":" + cut.substr(1) + ",\"damaged\":\"wrong size\"}"),
              std::string::npos)
        << json.out;
    // libpanelctl passes them over and drives the healthy one.
    EXPECT_EQ(QrmUpdate(), 1);

    const auto show = Tool({"show", cut});
    // Damage gives exit code 1, apart from the 2 used for bad input.
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_NE(show.err.find("damaged"), std::string::npos) << show.err;
    // A damaged device can still be removed by its number, and its file must be gone afterwards.
    for (const std::string& dev : {cut, slow}) {
        const auto r = Tool({"remove", dev});
        EXPECT_EQ(r.exitCode, 0) << dev << r.err;
        EXPECT_NE(access(file(dev).c_str(), F_OK), 0) << dev;
    }
    EXPECT_EQ(Tool({"list"}).out.find("damaged"), std::string::npos);
}

// Addresses such as "@1" name a device by number. A serial of the same form would make them
// ambiguous, so "add" turns it down, even for "@x", which is no number.
TEST_F(VmonTool, ASerialThatReadsLikeADeviceNumberIsRefused)
{
    for (const char* serial : {"@1", "@x"}) {
        const auto r = Tool({"add", "QV-B05", serial});
        EXPECT_EQ(r.exitCode, 2) << serial;
        EXPECT_NE(r.err.find("may not start with @"), std::string::npos) << r.err;
    }
    // An empty list shows that neither refused command left a monitor behind.
    EXPECT_EQ(Tool({"list"}).out, "");
}
