// The monitor locks within one process: life cycle, counting, keys.
#include <gtest/gtest.h>

#include <thread>

#include "libmonlock/libmonlock.h"

namespace {

class MonLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QMLInit(), QML_OK); }
    void TearDown() override { QMLRelease(); }
};

TEST(MonLockLife, VersionIsOneZeroZeroOne)
{
    EXPECT_EQ(QMLVersion(), 0x01000001);
}

TEST(MonLockLife, NothingWorksBeforeInitOrAfterRelease)
{
    auto everyCall = [] {
        return std::vector<int>{
            QMLOrderLock("c", "a", "b"),        QMLOrderUnlock("c", "a", "b"),
            QMLShortProcLock("c", "a", "b", 0), QMLShortProcUnlock("c", "a", "b"),
            QMLLongProcLock("c", "a", "b"),     QMLLongProcUnlock("c", "a", "b")};
    };
    for (int r : everyCall()) {
        EXPECT_EQ(r, QML_FAILED);
    }
    EXPECT_EQ(QMLRelease(), QML_FAILED);
    ASSERT_EQ(QMLInit(), QML_OK);
    EXPECT_EQ(QMLRelease(), QML_OK);
    EXPECT_EQ(QMLRelease(), QML_FAILED);
    for (int r : everyCall()) {
        EXPECT_EQ(r, QML_FAILED);
    }
}

TEST_F(MonLock, ASecondInitKeepsTheOneControl)
{
    ASSERT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_OK);
    EXPECT_EQ(QMLInit(), QML_OK);
    // The lock taken before is still in the table.
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_OK);
}

TEST_F(MonLock, EachLockNeedsItsOwnUnlock)
{
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_FAILED);
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_OK);
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B", 1), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_FAILED);

    EXPECT_EQ(QMLOrderLock("Hueweave", "A", "B"), QML_OK);
    EXPECT_EQ(QMLOrderUnlock("Hueweave", "A", "B"), QML_OK);
    EXPECT_EQ(QMLOrderUnlock("Hueweave", "A", "B"), QML_FAILED);
}

TEST_F(MonLock, DottedNamesAreDifferentKeysInTheTable)
{
    ASSERT_EQ(QMLShortProcLock("Hueweave", "A.B", "C", 0), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B.C"), QML_FAILED);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A.B", "C"), QML_OK);
}

TEST_F(MonLock, ALongLockHoldsBothAndItsUnlockNeedsBoth)
{
    ASSERT_EQ(QMLLongProcLock("Hueweave", "A", "B"), QML_OK);
    // The same thread gets its own locks again at once.
    EXPECT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_OK);
    EXPECT_EQ(QMLLongProcUnlock("Hueweave", "A", "B"), QML_OK);
    // Short and Long both gone: a second long unlock finds neither.
    EXPECT_EQ(QMLLongProcUnlock("Hueweave", "A", "B"), QML_FAILED);
    // A short lock alone: the long unlock releases Short but fails on Long.
    ASSERT_EQ(QMLShortProcLock("Hueweave", "A", "B", 0), QML_OK);
    EXPECT_EQ(QMLLongProcUnlock("Hueweave", "A", "B"), QML_FAILED);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "A", "B"), QML_FAILED);
}

TEST_F(MonLock, AnotherThreadsFailedUnlockDoesNotStallTheOwner)
{
    ASSERT_EQ(QMLShortProcLock("Hueweave", "E", "F", 0), QML_OK);
    int foreign = 0;
    std::thread([&] { foreign = QMLShortProcUnlock("Hueweave", "E", "F"); }).join();
    EXPECT_EQ(foreign, QML_FAILED);
    // The owner's next grant of the key must not wait for ever on the event
    // that the failed release had reset.
    EXPECT_EQ(QMLShortProcLock("Hueweave", "E", "F", 0), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "E", "F"), QML_OK);
    EXPECT_EQ(QMLShortProcUnlock("Hueweave", "E", "F"), QML_OK);
}

TEST_F(MonLock, NullNamesAreRefused)
{
    EXPECT_EQ(QMLShortProcLock("Hueweave", nullptr, "B", 0), QML_FAILED);
    EXPECT_EQ(QMLOrderLock("Hueweave", "A", nullptr), QML_FAILED);
    EXPECT_EQ(QMLShortProcLock(nullptr, "A", "B", 0), QML_OK);  // the caller is not used
    EXPECT_EQ(QMLShortProcUnlock(nullptr, "A", "B"), QML_OK);
}

}  // namespace
