// Named mutexes between real processes: exclusion, existence tied to live
// holders, and a holder killed with SIGKILL.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "platform/cnamedmutex.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"

using LockResult = CNamedMutex::LockResult;

namespace {

const std::string kHelper = hwtest::BinPath("hw_namedmutex_helper");

// The text is the helper's existed flag and the result of its single try, so "0 granted\n" means
// nobody else had the name. A granted probe unlocks before it exits and leaves nothing held.
std::string Probe(const std::string& name)
{
    return hwtest::Run(kHelper, {"probe", name}).out;
}

}  // namespace

TEST(NamedMutexProcesses, HolderInAnotherProcessExcludesAndExists)
{
    hwtest::Child holder(kHelper, {"hold", "Global\\cross"});
    std::string line;
    // The helper prints only after its Lock returned, so from this line on the other process owns
    // the mutex.
    ASSERT_TRUE(holder.ReadLine(line));
    EXPECT_EQ(line, "held 0 granted");
    EXPECT_EQ(Probe("Global\\cross"), "1 timeout\n");
    EXPECT_EQ(Probe("cross"), "0 granted\n") << "a per-user name is another object";

    CNamedMutex mx;
    bool existed = false;
    ASSERT_TRUE(mx.Create("Global\\cross", &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(mx.Lock(50), LockResult::TimedOut);
    // End of input ends the helper's read loop. It then unlocks and exits with 0, which is why the
    // wait without limit below gets Granted and not Abandoned.
    holder.CloseStdin();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(mx.Lock(CNamedMutex::kInfinite), LockResult::Granted);
    EXPECT_TRUE(mx.Unlock());
}

TEST(NamedMutexProcesses, KilledHolderLeavesAnAbandonedMutexAndNoExistence)
{
    {
        hwtest::Child holder(kHelper, {"hold", "killed"});
        std::string line;
        ASSERT_TRUE(holder.ReadLine(line));
        ASSERT_EQ(line, "held 0 granted");

        // Opened before the kill, so that this process still has the name when the owner dies and
        // can see the abandoned state. In the second half nobody does, and the probe expects a
        // plain grant.
        CNamedMutex mx;
        ASSERT_TRUE(mx.Create("killed"));
        holder.Kill(SIGKILL);
        EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
        // Waiting without limit must not hang on the dead owner.
        EXPECT_EQ(mx.Lock(CNamedMutex::kInfinite), LockResult::Abandoned);
        EXPECT_TRUE(mx.Unlock());
    }
    // Killed again, now with nobody else holding the name: what it leaves
    // behind must not pass for a running instance.
    hwtest::Child holder(kHelper, {"hold", "killed"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held 0 granted");
    holder.Kill(SIGKILL);
    holder.Wait();
    EXPECT_EQ(Probe("killed"), "0 granted\n");
}

// Each helper adds 1 five hundred times in a read, yield, write sequence. An overlap would lose an
// increment and leave the file below 1000.
TEST(NamedMutexProcesses, TwoProcessesNeverHoldItAtOnce)
{
    const std::string file = hwtest::MakeTempDir() + "/counter";
    std::ofstream(file) << 0;
    constexpr int kRounds = 500;
    hwtest::Child a(kHelper, {"count", "Global\\counter", file, std::to_string(kRounds)});
    hwtest::Child b(kHelper, {"count", "Global\\counter", file, std::to_string(kRounds)});
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    std::ifstream in(file);
    int n = 0;
    in >> n;
    EXPECT_EQ(n, 2 * kRounds);
}
