// The monitor access guard between processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/csettingunder.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"

namespace {
const std::string kHelper = hwtest::BinPath("hw_guard_helper");
}

// The helper takes a second guard inside the first on each round, so this also covers nesting
// within one process. Both runs together must reach 800; a lost increment leaves less.
TEST(GuardProcesses, TwoProcessesNeverHoldItAtOnce)
{
    const std::string file = hwtest::MakeTempDir() + "/counter";
    std::ofstream(file) << 0;
    constexpr int kRounds = 400;
    hwtest::Child a(kHelper, {"count", file, std::to_string(kRounds)});
    hwtest::Child b(kHelper, {"count", file, std::to_string(kRounds)});
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    int n = 0;
    std::ifstream(file) >> n;
    EXPECT_EQ(n, 2 * kRounds);
}

TEST(GuardProcesses, HolderKilledWithSigkillDoesNotBlockTheNext)
{
    hwtest::Child holder(kHelper, {"hold"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held");

    // While it lives, a guard here waits for it.
    std::atomic<bool> got{false};
    // The guard's constructor blocks while the helper owns the mutex, so got stays false until
    // ownership has passed to this thread.
    std::thread waiter([&] {
        CMonitorAccessGuard guard;
        got = guard.Owned();
    });
    // Gives the waiter time to reach the guard. Without the pause, got would be false merely
    // because the thread had not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(got.load());

    holder.Kill(SIGKILL);
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    waiter.join();  // returns only once the dead holder's mutex was taken over
    EXPECT_TRUE(got.load());

    // The waiter's guard ended with its thread, so the mutex is free again and usable after the
    // takeover.
    CMonitorAccessGuard again;
    EXPECT_TRUE(again.Owned());
}

TEST(GuardProcesses, DetailedLoadWaitsForTheMonitorToBeFree)
{
    hwtest::Child holder(kHelper, {"hold"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held");

    std::atomic<bool> done{false};
    std::thread loader([&] {
        CSettingUnder store;
        CParameter p;
        // The test takes no guard around this call: the wait has to come from inside LoadDetailed.
        LoadDetailed(store, TypeD, p, 0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(done.load()) << "read the monitor while another process held it";
    // End of input lets the helper leave its loop and destroy its guard, which frees the loader.
    holder.CloseStdin();
    EXPECT_EQ(holder.Wait(), 0);
    loader.join();
    EXPECT_TRUE(done.load());
}
