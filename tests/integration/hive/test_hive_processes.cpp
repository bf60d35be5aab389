// The hive file shared by several processes: no lost writes, and no
// half-written file whatever moment a writer dies at.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "platform/creghive.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"

namespace {

// Starts helper processes that write to one hive file, then reads that file back here to see what
// survived. The first test lets two writers finish and counts lost values; the second kills an
// endless writer round after round and parses what it left.
const std::string kHelper = hwtest::BinPath("hw_hive_helper");
const std::string kKey = "Software\\Quorvi\\Hueweave\\Test";

}  // namespace

TEST(HiveProcesses, TwoWritersLoseNothing)
{
    const std::string file = hwtest::MakeTempDir("hive") + "/hkcu.reg";
    constexpr int kWrites = 500;
    hwtest::Child a(kHelper, {"write", file, "A", std::to_string(kWrites)});
    hwtest::Child b(kHelper, {"write", file, "B", std::to_string(kWrites)});
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);

    CRegDocument doc;
    ASSERT_EQ(doc.Parse(hwtest::ReadFile(file)), 0);
    int missing = 0;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kWrites; ++i) {
            const auto* v = doc.FindValue(kKey, prefix + std::to_string(i));
            // The helper stores i low byte first and only that byte is compared: 300 is 0x12C, so
            // its data must start with 0x2C.
            if (!v || v->type != kRegDword ||
                static_cast<unsigned char>(v->data[0]) != (i & 0xff)) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0);
}

TEST(HiveProcesses, WriterKilledAtAnyMomentLeavesAReadableFile)
{
    const std::string file = hwtest::MakeTempDir("hive") + "/hkcu.reg";
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int round = 0; round < 25; ++round) {
        hwtest::Child writer(kHelper, {"churn", file});
        std::string line;
        // The line comes after round 0 has stored Big0. Without this wait an early kill could
        // leave no file at all, and the checks below would fail for the wrong reason.
        ASSERT_TRUE(writer.ReadLine(line));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        writer.Kill(SIGKILL);
        writer.Wait();

        CRegDocument doc;
        ASSERT_EQ(doc.Parse(hwtest::ReadFile(file)), 0) << "round " << round;
        ASSERT_NE(doc.FindValue(kKey, "Big0"), nullptr);
    }
    // What the dead writers left behind goes with the next write.
    CRegHive hive(file);
    ASSERT_TRUE(hive.SetValue(kKey, "After", kRegDword, std::string(4, '\0')));
    const std::string dir = file.substr(0, file.rfind('/'));
    // -A lists hidden names too, so a leftover beginning with a dot would show.
    const auto r = hwtest::Run("ls", {"-A", dir});
    EXPECT_EQ(r.out, "hkcu.reg\n");
}
