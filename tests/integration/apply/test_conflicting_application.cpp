// Conflicting applications are other processes holding one of three named
// mutexes; what a killed holder leaves behind must not count.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "engine/apply/targetaccess.h"
#include "libmonlock/libmonlock.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"

namespace {

const std::string kHelper = hwtest::BinPath("hw_namedmutex_helper");

std::unique_ptr<hwtest::Child> Hold(const std::string& name)
{
    auto child = std::make_unique<hwtest::Child>(kHelper, std::vector<std::string>{"hold", name});
    std::string line;
    EXPECT_TRUE(child->ReadLine(line)) << name;
    EXPECT_EQ(line.rfind("held", 0), 0u) << name << ": " << line;
    return child;
}

}  // namespace

TEST(ConflictingApplication, CountsEveryNameHeldByAnotherProcess)
{
    EXPECT_EQ(FindConflictingApplication(), 0);
    std::vector<std::unique_ptr<hwtest::Child>> holders;
    int expected = 0;
    for (const char* name : kConflictingMutexNames) {
        holders.push_back(Hold(name));
        EXPECT_EQ(FindConflictingApplication(), ++expected) << name;
    }
    for (auto& h : holders) {
        h->CloseStdin();
        EXPECT_EQ(h->Wait(), 0);
    }
    EXPECT_EQ(FindConflictingApplication(), 0);
    // The same name in the per-user namespace is another object.
    auto other = Hold("Quorvi.Gamutry.LT");
    EXPECT_EQ(FindConflictingApplication(), 0);
}

TEST(ConflictingApplication, AHolderKilledWithSigkillNoLongerCounts)
{
    for (const char* name : kConflictingMutexNames) {
        auto holder = Hold(name);
        ASSERT_EQ(FindConflictingApplication(), 1) << name;
        holder->Kill(SIGKILL);
        EXPECT_EQ(holder->Wait(), 128 + SIGKILL);
        EXPECT_EQ(FindConflictingApplication(), 0) << name;
    }
}

TEST(TargetMonitorLock, KeysAreReadAsCStringsAndExcludeAnotherProcess)
{
    ASSERT_EQ(QMLInit(), 0);
    EXPECT_FALSE(LockTargetMonitor(std::string(8, '\0'), "QV-B05")) << "a serial of NULs is no key";
    EXPECT_FALSE(LockTargetMonitor("MON1", ""));

    // The serial as the monitor pads it is the same key as without padding.
    const std::string padded("MON1\0\0\0\0", 8);
    ASSERT_TRUE(LockTargetMonitor(padded, "QV-B05"));
    hwtest::Child other(hwtest::BinPath("monlock_holder"), {});
    std::string line;
    ASSERT_TRUE(other.Write("init\nshort MON1 QV-B05 0\n"));
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_TRUE(other.ReadLine(line));
    EXPECT_EQ(line, "8000000f") << "taken by this process";
    EXPECT_TRUE(UnlockTargetMonitor(padded, "QV-B05"));
    ASSERT_TRUE(other.Write("short MON1 QV-B05 0\n"));
    ASSERT_TRUE(other.ReadLine(line));
    EXPECT_EQ(line, "00000000");
    // Now the other process holds it: this program's try fails at once.
    EXPECT_FALSE(LockTargetMonitor("MON1", "QV-B05"));
    other.CloseStdin();
    EXPECT_EQ(other.Wait(), 0);
    QMLRelease();
}
