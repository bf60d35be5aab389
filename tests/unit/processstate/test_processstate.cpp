// Process-wide state lives once per process, however many of our shared
// objects use it: the program, libmonlock and the settings guard all open
// named mutexes through one table.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "libmonlock/libmonlock.h"
#include "platform/cnamedmutex.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/cmutexlock.h"

namespace {

// How often this process has the shared-memory object of a mutex name mapped.
// One table maps each object once; a second copy of the table maps it again.
int Mappings(const std::string& mutexName)
{
    const std::string path = "/dev/shm" + CNamedMutex::ObjectName(mutexName);
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() &&
            line.compare(line.size() - path.size(), path.size(), path) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

TEST(ProcessState, LibmonlockAndTheProgramOpenAMutexThroughOneTable)
{
    ASSERT_EQ(QMLInit(), QML_OK);
    ASSERT_EQ(QMLShortProcLock("test", "SN1", "QV-B05", 0), QML_OK);
    const std::string name = "Global\\Quorvi.SN1.QV-B05.Short";
    ASSERT_EQ(Mappings(name), 1);

    CNamedMutex mine;
    bool existed = false;
    ASSERT_TRUE(mine.Create(name, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(Mappings(name), 1) << "the program holds a second copy of the named-mutex table";
    // Held by this thread through the library: the program's handle is the
    // same mutex, so it recurses.
    EXPECT_EQ(mine.Lock(CNamedMutex::kTryOnce), CNamedMutex::LockResult::Granted);
    EXPECT_TRUE(mine.Unlock());
    mine.Close();

    EXPECT_EQ(QMLShortProcUnlock("test", "SN1", "QV-B05"), QML_OK);
    EXPECT_EQ(QMLRelease(), QML_OK);
}

TEST(ProcessState, EveryLockOfTheLibraryAndTheSettingsGuardMapOnce)
{
    // The guard opens its mutex in the program, the library its per-monitor
    // ones; the program then opens all of them again by name.
    CMonitorAccessGuard guard;
    ASSERT_TRUE(guard.Owned());
    ASSERT_EQ(QMLInit(), QML_OK);
    ASSERT_EQ(QMLOrderLock("test", "SN2", "QV-C06"), QML_OK);
    ASSERT_EQ(QMLLongProcLock("test", "SN2", "QV-C06"), QML_OK);
    const std::string names[] = {CMutexLock::kMutexName, "Global\\Quorvi.SN2.QV-C06.Order",
                                 "Global\\Quorvi.SN2.QV-C06.Long"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CNamedMutex again;
        bool existed = false;
        ASSERT_TRUE(again.Create(name, &existed));
        EXPECT_TRUE(existed);
        EXPECT_EQ(Mappings(name), 1);
    }
    EXPECT_EQ(QMLLongProcUnlock("test", "SN2", "QV-C06"), QML_OK);
    EXPECT_EQ(QMLOrderUnlock("test", "SN2", "QV-C06"), QML_OK);
    EXPECT_EQ(QMLRelease(), QML_OK);
}
