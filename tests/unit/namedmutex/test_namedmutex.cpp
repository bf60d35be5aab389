// Named mutex behaviour inside one process: names, ownership per thread,
// recursion, abandonment and what "already existed" means.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>

#include "platform/cnamedmutex.h"

using LockResult = CNamedMutex::LockResult;

namespace {

// Tests CNamedMutex inside one process, where ownership belongs to a thread and not to a handle.
// Contention therefore needs a second thread: this helper locks on one, releases there unless told
// not to, and joins it before returning the result. Leaving out the release makes the thread end
// as owner, which is how an abandoned mutex is produced. Each test that opens a mutex uses its own
// name, because the objects are shared by name, and some look for the object in the file system.
LockResult LockFromOtherThread(CNamedMutex& mx, std::int64_t timeoutMs, bool unlockAfter = true)
{
    LockResult r = LockResult::Error;
    std::thread t([&] {
        r = mx.Lock(timeoutMs);
        if (unlockAfter && (r == LockResult::Granted || r == LockResult::Abandoned)) {
            mx.Unlock();
        }
    });
    t.join();
    return r;
}

bool ShmExists(const std::string& objectName)
{
    // Linux shows shared memory objects as files under /dev/shm. The object name already begins
    // with a slash, so it is appended without one.
    struct stat st {};
    return stat(("/dev/shm" + objectName).c_str(), &st) == 0;
}

}  // namespace

TEST(NamedMutexName, EveryNameBecomesOneSafeObjectName)
{
    const std::string longName(400, 'x');
    // Several entries are pairs that a careless mapping would merge. The two long names differ
    // only after 400 characters, so simply cutting them to the limit would make them equal. The
    // explicit length of 8 keeps the bytes after the embedded NUL.
    const std::string names[] = {
        "{0025CC19-EDA8-4ca7-9F5A-9938335F1212}",
        "Global\\Quorvi Hueweave",
        "Global\\Quorvi.A.B.Short",
        "../../etc/passwd",
        "a/b",
        "a_2fb",  // what "a/b" would become under a naive escape
        std::string("nul\0byte", 8),
        "\xff\xfe",
        longName,
        longName + "y",
    };
    std::set<std::string> seen;
    for (const auto& name : names) {
        const std::string obj = CNamedMutex::ObjectName(name);
        SCOPED_TRACE(obj);
        ASSERT_EQ(obj.front(), '/');
        EXPECT_LE(obj.size(), 250u);
        for (char c : obj.substr(1)) {
            // The cast is required because isalnum is undefined for negative values, which a plain
            // char may hold.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')
                << "byte " << static_cast<int>(static_cast<unsigned char>(c));
        }
        EXPECT_TRUE(seen.insert(obj).second) << "two names share an object";
    }
}

TEST(NamedMutexName, ScopeFollowsThePrefix)
{
    EXPECT_NE(CNamedMutex::ObjectName("Global\\X"), CNamedMutex::ObjectName("X"));
    // "Local\" names the default scope, so it must lead to the same object as no prefix at all.
    EXPECT_EQ(CNamedMutex::ObjectName("Local\\X"), CNamedMutex::ObjectName("X"));
    // The prefix is matched as Windows spells it; anything else is a plain name.
    EXPECT_NE(CNamedMutex::ObjectName("global\\X"), CNamedMutex::ObjectName("Global\\X"));
}

TEST(NamedMutex, EmptyNameIsRefused)
{
    CNamedMutex mx;
    EXPECT_FALSE(mx.Create(""));
    EXPECT_FALSE(mx.IsOpen());
    EXPECT_EQ(mx.Lock(0), LockResult::Error);
    EXPECT_FALSE(mx.Unlock());
}

TEST(NamedMutex, SecondHandleSeesItExistAndLastCloseRemovesTheObject)
{
    const std::string name = "exists-test";
    CNamedMutex a;
    // Set to the opposite of the expected answer, so the check fails if Create does not write it.
    bool existed = true;
    ASSERT_TRUE(a.Create(name, &existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(ShmExists(CNamedMutex::ObjectName(name)));
    {
        CNamedMutex b;
        ASSERT_TRUE(b.Create(name, &existed));
        EXPECT_TRUE(existed);
    }
    // The destructor of b has closed its handle by now, but a still holds the object open.
    EXPECT_TRUE(ShmExists(CNamedMutex::ObjectName(name)));
    a.Close();
    EXPECT_FALSE(ShmExists(CNamedMutex::ObjectName(name)));
    ASSERT_TRUE(a.Create(name, &existed));
    EXPECT_FALSE(existed);
}

TEST(NamedMutex, OwnershipIsPerThreadAndRecursive)
{
    CNamedMutex mx;
    ASSERT_TRUE(mx.Create("recursion-test"));
    ASSERT_EQ(mx.Lock(0), LockResult::Granted);
    // An infinite wait returns at once because this thread is already the owner; it only adds a
    // second level.
    ASSERT_EQ(mx.Lock(CNamedMutex::kInfinite), LockResult::Granted);
    EXPECT_EQ(LockFromOtherThread(mx, 0), LockResult::TimedOut);
    // A short timeout goes through a real wait, while 0 above is a mere attempt.
    EXPECT_EQ(LockFromOtherThread(mx, 30), LockResult::TimedOut);
    // Another thread cannot release what this one owns.
    bool released = true;
    std::thread([&] { released = mx.Unlock(); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(mx.Unlock());
    EXPECT_EQ(LockFromOtherThread(mx, 0), LockResult::TimedOut) << "one level is still held";
    EXPECT_TRUE(mx.Unlock());
    EXPECT_FALSE(mx.Unlock());
    EXPECT_EQ(LockFromOtherThread(mx, 0), LockResult::Granted);
}

TEST(NamedMutex, TwoHandlesShareOneOwnership)
{
    CNamedMutex a;
    CNamedMutex b;
    ASSERT_TRUE(a.Create("two-handles"));
    ASSERT_TRUE(b.Create("two-handles"));
    ASSERT_EQ(a.Lock(0), LockResult::Granted);
    EXPECT_EQ(b.Lock(0), LockResult::Granted) << "same thread, same mutex";
    EXPECT_EQ(LockFromOtherThread(b, 0), LockResult::TimedOut);
    // Closing a handle does not release ownership.
    a.Close();
    EXPECT_EQ(LockFromOtherThread(b, 0), LockResult::TimedOut);
    // One level was taken through a and one through b, yet both are released through b after a is
    // closed. The count belongs to the mutex, not to the handle.
    EXPECT_TRUE(b.Unlock());
    EXPECT_TRUE(b.Unlock());
    EXPECT_EQ(LockFromOtherThread(b, 0), LockResult::Granted);
}

TEST(NamedMutex, InitialOwnerOnlyForANewMutex)
{
    CNamedMutex a;
    bool existed = true;
    ASSERT_TRUE(a.Create("initial-owner", &existed, true));
    EXPECT_FALSE(existed);
    EXPECT_EQ(LockFromOtherThread(a, 0), LockResult::TimedOut);
    EXPECT_TRUE(a.Unlock());

    CNamedMutex b;
    // Create runs on another thread on purpose. If it took the mutex on this thread, the Lock
    // below would succeed by recursion and hide the mistake.
    std::thread([&] { ASSERT_TRUE(b.Create("initial-owner", &existed, true)); }).join();
    EXPECT_TRUE(existed);
    EXPECT_EQ(a.Lock(0), LockResult::Granted) << "an existing mutex is not taken by Create";
    EXPECT_TRUE(a.Unlock());
}

TEST(NamedMutex, ThreadThatEndsWhileOwningLeavesItAbandoned)
{
    CNamedMutex mx;
    ASSERT_TRUE(mx.Create("abandoned-thread"));
    EXPECT_EQ(LockFromOtherThread(mx, CNamedMutex::kInfinite, false), LockResult::Granted);
    // Abandoned still makes the caller the owner, so it has to be followed by an Unlock like a
    // normal grant.
    EXPECT_EQ(mx.Lock(1000), LockResult::Abandoned);
    EXPECT_TRUE(mx.Unlock());
    EXPECT_EQ(mx.Lock(0), LockResult::Granted) << "consistent again after an abandonment";
    EXPECT_TRUE(mx.Unlock());
}

TEST(NamedMutex, StaleObjectIsNotTakenForALiveOne)
{
    // What a crashed process leaves: an object with the name and arbitrary
    // content, but nobody holding it open.
    const std::string obj = CNamedMutex::ObjectName("stale-test");
    // O_EXCL makes this fail if the object already exists, so the test is sure to start from its
    // own junk content.
    const int fd = shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    std::string junk(4096, '\xa5');
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    close(fd);

    CNamedMutex mx;
    bool existed = true;
    ASSERT_TRUE(mx.Create("stale-test", &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(mx.Lock(0), LockResult::Granted);
    EXPECT_TRUE(mx.Unlock());
}

TEST(NamedMutex, PerUserObjectPlantedByAnotherUserIsRefused)
{
    // Giving the object to another user with fchown needs root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant an object as another user";
    }
    const std::string obj = CNamedMutex::ObjectName("planted");
    const int fd = shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, 12345, 12345), 0);
    close(fd);
    CNamedMutex mx;
    // The name has no "Global\" prefix, so it falls in the per-user scope, where an object owned
    // by user 12345 must not be accepted.
    EXPECT_FALSE(mx.Create("planted"));
    // The refused Create leaves the planted object in place, so the test removes it itself.
    shm_unlink(obj.c_str());
}
