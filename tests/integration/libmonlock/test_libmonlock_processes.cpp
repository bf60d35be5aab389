// The monitor locks between processes: another application of the machine is
// played by a helper program that takes and holds locks on command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "libmonlock/libmonlock.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/hwwait.h"

namespace {

std::string Hex(int result)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(result));
    return buf;
}

using hwtest::WaitFor;

class COtherApplication {
public:
    COtherApplication() : m_child(hwtest::BinPath("monlock_holder"), {})
    {
        EXPECT_EQ(Ask("init"), "00000000");
    }
    std::string Ask(const std::string& command) { return m_child.Ask(command, "no answer"); }
    void Kill()
    {
        m_child.Kill(SIGKILL);
        m_child.Wait();
    }

private:
    hwtest::Child m_child;
};

class MonLockProcesses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QMLInit(), QML_OK); }
    void TearDown() override { QMLRelease(); }
};

TEST_F(MonLockProcesses, AShortExchangeElsewhereRefusesAShortLockAndFreesLongAgain)
{
    COtherApplication other;
    ASSERT_EQ(other.Ask("short A B 0"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_IN_SHORT);
    // Our refused attempt held Long only for its check: the other
    // application can start another short exchange (its own, recursively).
    EXPECT_EQ(other.Ask("short A B 0"), "00000000");
    EXPECT_EQ(other.Ask("shortunlock A B"), "00000000");
    EXPECT_EQ(other.Ask("shortunlock A B"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_OK);
    // Other names are other monitors.
    EXPECT_EQ(other.Ask("short A C 0"), "00000000");
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_OK);
}

TEST_F(MonLockProcesses, ALongOperationElsewhereRefusesEverythingAtOnce)
{
    COtherApplication other;
    ASSERT_EQ(other.Ask("long M S"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", "M", "S", 0), QML_IN_LONG);
    EXPECT_EQ(QMLShortProcLock("Hueweave", "M", "S", 1), QML_IN_LONG);  // no waiting either
    EXPECT_EQ(QMLLongProcLock("Hueweave", "M", "S"), QML_IN_LONG);
    EXPECT_EQ(other.Ask("longunlock M S"), "00000000");
    EXPECT_EQ(QMLLongProcLock("Hueweave", "M", "S"), QML_OK);
    EXPECT_EQ(other.Ask("short M S 1"), Hex(QML_IN_LONG));
    EXPECT_EQ(QMLLongProcUnlock("Hueweave", "M", "S"), QML_OK);
    EXPECT_EQ(QMLLongProcUnlock("Hueweave", "M", "S"), QML_FAILED);
}

TEST_F(MonLockProcesses, ALongLockWaitsForTheShortExchangeAndKeepsNewOnesOut)
{
    COtherApplication running;
    COtherApplication latecomer;
    ASSERT_EQ(running.Ask("short M S 0"), "00000000");
    std::atomic<int> longResult{1};
    std::atomic<int> unlockResult{1};
    std::atomic<bool> finish{false};
    std::thread longOperation;
    std::string answer;
    for (int attempt = 0; attempt < 20; ++attempt) {
        longResult = 1;
        longOperation = std::thread([&] {
            longResult = QMLLongProcLock("Hueweave", "M", "S");
            if (longResult == QML_OK) {
                // The thread that locked is the one that unlocks.
                while (!finish) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                unlockResult = QMLLongProcUnlock("Hueweave", "M", "S");
            }
        });
        // Once our long lock waits it holds Long, and a new short exchange
        // is refused as a long operation.
        answer.clear();
        for (int i = 0; i < 1000 && answer != Hex(QML_IN_LONG) && longResult == 1; ++i) {
            answer = latecomer.Ask("short M S 0");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (longResult != QML_IN_LONG) {
            break;
        }
        // Our check of Long met the latecomer's own brief check: that is a
        // refusal as it should be, so try again.
        longOperation.join();
    }
    EXPECT_EQ(answer, Hex(QML_IN_LONG));
    EXPECT_EQ(longResult.load(), 1);  // still waiting
    EXPECT_EQ(running.Ask("shortunlock M S"), "00000000");
    EXPECT_TRUE(WaitFor([&] { return longResult != 1; }));
    EXPECT_EQ(longResult.load(), QML_OK);
    EXPECT_EQ(latecomer.Ask("short M S 0"), Hex(QML_IN_LONG));
    finish = true;
    if (longOperation.joinable()) {
        longOperation.join();
    }
    EXPECT_EQ(unlockResult.load(), QML_OK);
    EXPECT_EQ(latecomer.Ask("short M S 0"), "00000000");
}

TEST_F(MonLockProcesses, AnOrderLockWaitsForTheOtherHolder)
{
    COtherApplication other;
    ASSERT_EQ(other.Ask("order X Y"), "00000000");
    std::atomic<int> result{1};
    std::thread waiter([&] { result = QMLOrderLock("Hueweave", "X", "Y"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(other.Ask("orderunlock X Y"), "00000000");
    waiter.join();
    EXPECT_EQ(result.load(), QML_OK);
    // The lock belongs to the thread that took it, which has ended.
    EXPECT_EQ(QMLOrderUnlock("Hueweave", "X", "Y"), QML_FAILED);
}

// A lock whose holder was killed counts as granted to the next one.
TEST_F(MonLockProcesses, ALockOfAKilledProcessIsGranted)
{
    struct Case {
        const char* take;
        const char* first;
    } cases[] = {{"short", "K1"}, {"long", "K2"}, {"order", "K3"}};
    for (const auto& c : cases) {
        COtherApplication doomed;
        ASSERT_EQ(doomed.Ask(std::string(c.take) + " " + c.first + " S 0"), "00000000") << c.take;
        doomed.Kill();
        const std::string take = c.take;
        if (take == "order") {
            EXPECT_EQ(QMLOrderLock("Hueweave", c.first, "S"), QML_OK);
            EXPECT_EQ(QMLOrderUnlock("Hueweave", c.first, "S"), QML_OK);
        } else {
            EXPECT_EQ(QMLShortProcLock("Hueweave", c.first, "S", 0), QML_OK) << c.take;
            EXPECT_EQ(QMLShortProcUnlock("Hueweave", c.first, "S"), QML_OK);
            EXPECT_EQ(QMLLongProcLock("Hueweave", c.first, "S"), QML_OK) << c.take;
            EXPECT_EQ(QMLLongProcUnlock("Hueweave", c.first, "S"), QML_OK);
        }
        // And the lock works normally for the next application.
        COtherApplication next;
        EXPECT_EQ(next.Ask(std::string(c.take) + " " + c.first + " S 0"), "00000000") << c.take;
    }
}

TEST_F(MonLockProcesses, NamesJoinAsTheyAreSoDotsMayMeetInOneMutex)
{
    COtherApplication other;
    ASSERT_EQ(other.Ask("short A.B C 0"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B.C", 0), QML_IN_SHORT);
    // Names are outside input: path syntax in them is only text.
    ASSERT_EQ(other.Ask("short ../../tmp/x y\\z 0"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", "../../tmp/x", "y\\z", 0), QML_IN_SHORT);
    EXPECT_EQ(QMLShortProcLock("Hueweave", "../../tmp/x", "y/z", 0), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "../../tmp/x", "y/z"), QML_OK);
    const std::string longName(400, 'n');
    ASSERT_EQ(other.Ask("short " + longName + " S 0"), "00000000");
    EXPECT_EQ(QMLShortProcLock("Hueweave", longName.c_str(), "S", 0), QML_IN_SHORT);
    EXPECT_EQ(QMLShortProcLock("Hueweave", (longName + "m").c_str(), "S", 0), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", (longName + "m").c_str(), "S"), QML_OK);
}

TEST_F(MonLockProcesses, ALockReleasedByAnotherThreadStaysHeld)
{
    COtherApplication other;
    ASSERT_EQ(QMLShortProcLock("Hueweave", "T", "U", 0), QML_OK);
    int foreign = 0;
    std::thread([&] { foreign = QMLShortProcUnlock("Hueweave", "T", "U"); }).join();
    EXPECT_EQ(foreign, QML_FAILED);
    EXPECT_EQ(other.Ask("short T U 0"), Hex(QML_IN_SHORT));
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "T", "U"), QML_OK);
    EXPECT_EQ(other.Ask("short T U 0"), "00000000");
}

}  // namespace
