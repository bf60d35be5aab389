// libpanelctl over virtual monitors: handles, rescans, other processes and
// other threads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonprofile.h"
#include "tests/support/hwtest.h"
#include "tests/support/virtualmonitor.h"
#include "vmon/vmonbus.h"

namespace {

// Every test gets a fresh bus before it runs and releases the library afterwards, so devices and
// handles of one test do not reach the next.
class PanelCtl : public ::testing::Test {
protected:
    void SetUp() override { hwtest::FreshMonitorBus(); }
    void TearDown() override { QrmRelease(); }

    // Returns the device number that RemoveDevice takes. The library learns of the monitor only at
    // the next QrmUpdate, which the test calls itself.
    static long Plug(const std::string& profile, const std::string& serial,
                     const std::vector<std::string>& overrides = {})
    {
        return hwtest::VirtualMonitor::Plug(profile, serial, overrides).number;
    }

    // A failed lookup is recorded but does not end the test; the caller then goes on with whatever
    // h holds, which starts at 0.
    static int32_t Handle(int index)
    {
        int32_t h = 0;
        EXPECT_EQ(QrmRetrieve(index, &h), QRM_OK);
        return h;
    }

    // The peer does its own QrmUpdate and takes index 0, so the tests that use it plug in a single
    // monitor.
    static hwtest::RunResult Peer(const std::vector<std::string>& args)
    {
        return hwtest::Run(hwtest::BinPath("panelctl_peer"), args);
    }
};

}  // namespace

TEST_F(PanelCtl, RescanSeesPlugAndUnplugAndKeepsHandles)
{
    EXPECT_EQ(QrmUpdate(), 0);
    const long first = Plug("QV-B05", "AAAA0001");
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t a = Handle(0);
    EXPECT_NE(a, 0);
    Plug("multistep", "BBBB0002");
    ASSERT_EQ(QrmUpdate(), 2);
    EXPECT_EQ(Handle(0), a);
    const int32_t b = Handle(1);
    EXPECT_NE(b, a);

    std::string error;
    ASSERT_TRUE(vmon::RemoveDevice(static_cast<unsigned>(first), error)) << error;
    uint32_t v = 0;
    // Until the next rescan the handle still names the unplugged monitor.
    EXPECT_EQ(QrmGetFeatureValue(a, 0xFF00, 21, &v), QRM_E_GONE);
    ASSERT_EQ(QrmUpdate(), 1);
    // Indexes close up after a removal while handles stay: the second monitor moves from index 1
    // to 0 and keeps handle b.
    EXPECT_EQ(Handle(0), b);
    EXPECT_EQ(QrmGetFeatureValue(a, 0xFF00, 21, &v), QRM_E_BAD_HANDLE);
    EXPECT_EQ(QrmGetFeatureValue(b, 0xFF01, 192, &v), QRM_OK);

    // Plugged in again, the same monitor is a new device with a new handle.
    Plug("QV-B05", "AAAA0001");
    ASSERT_EQ(QrmUpdate(), 2);
    // The surviving monitor stays at index 0, so the one plugged in again is found behind it at
    // index 1.
    EXPECT_NE(Handle(1), a);
}

TEST_F(PanelCtl, ArgumentsAreChecked)
{
    Plug("QV-B05", "A");
    int32_t h = 0;
    // The monitor is plugged in already, but no QrmUpdate has run since the last release, so even
    // a valid index is refused.
    EXPECT_EQ(QrmRetrieve(0, &h), QRM_E_NOT_INITIALISED);
    ASSERT_EQ(QrmUpdate(), 1);
    h = Handle(0);
    EXPECT_EQ(QrmRetrieve(1, &h), QRM_E_BAD_ARGUMENT);
    EXPECT_EQ(QrmRetrieve(-1, &h), QRM_E_BAD_ARGUMENT);
    EXPECT_EQ(QrmRetrieve(0, nullptr), QRM_E_BAD_ARGUMENT);

    int32_t status = -1;
    int32_t length = -1;
    int dummy = 0;
    // The pointer to dummy is the only difference from a call that succeeds with null there, so it
    // is what gets refused. The next two calls vary the code (256 is one more than a byte holds)
    // and the handle.
    EXPECT_EQ(QrmGetFixedData(h, 0xFF00, 21, &dummy, nullptr, nullptr, &status, &length),
              QRM_E_BAD_ARGUMENT);
    EXPECT_EQ(QrmGetFixedData(h, 0xFF00, 256, nullptr, nullptr, nullptr, &status, &length),
              QRM_E_BAD_ARGUMENT);
    EXPECT_EQ(QrmGetFixedData(h + 100, 0xFF00, 21, nullptr, nullptr, nullptr, &status, &length),
              QRM_E_BAD_HANDLE);
    uint8_t buf[18];
    EXPECT_EQ(QrmGetFeatureArray(h, 0xFF00, 63, nullptr, 18), QRM_E_BAD_ARGUMENT);
    EXPECT_EQ(QrmGetFeatureArray(h, 0xFF00, 63, buf, 0), QRM_E_BAD_ARGUMENT);
    // The feature is 18 bytes long. A length of 0 is a bad argument, while 16 is a usable length
    // that does not fit this feature and has an error code of its own.
    EXPECT_EQ(QrmGetFeatureArray(h, 0xFF00, 63, buf, 16), QRM_E_BAD_LENGTH);
    EXPECT_EQ(QrmGetFeatureValue(h, 0xFF00, 21, nullptr), QRM_E_BAD_ARGUMENT);
}

TEST_F(PanelCtl, FixedDataTellsPresenceAndLength)
{
    Plug("QV-B05", "A");
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t h = Handle(0);
    // Both start at -1, so the 0 and 18 expected below must have been written by the call.
    int32_t status = -1;
    int32_t length = -1;
    ASSERT_EQ(QrmGetFixedData(h, 0xFF00, 63, nullptr, nullptr, nullptr, &status, &length), QRM_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 18);
    // An absent feature is no failed call: the return value is not negative, and absence shows in
    // a non-zero status with length 0.
    ASSERT_GE(QrmGetFixedData(h, 0xFF01, 208, nullptr, nullptr, nullptr, &status, &length), 0);
    EXPECT_NE(status, 0);
    EXPECT_EQ(length, 0);
}

TEST_F(PanelCtl, ASecondProcessSeesAWriteAtOnce)
{
    Plug("QV-B05", "A");
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t h = Handle(0);
    ASSERT_EQ(QrmSetFeatureValue(h, 0xFF00, 21, 5), QRM_OK);
    // The peer prints the status and then the value, so "0 5" is success and the 5 written by this
    // process. The reverse direction follows, and this process sees 0x8008 without a rescan.
    const auto r = Peer({"get", "0xFF00", "21"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 5\n");

    ASSERT_EQ(Peer({"set", "0xFF00", "9", "0x8008"}).exitCode, 0);
    uint32_t bits = 0;
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF00, 9, &bits), QRM_OK);
    EXPECT_EQ(bits, 0x8008u);
}

// Two processes write arrays of one repeated byte, 0x11 or 0x22, while this one reads. A read that
// mixes bytes of both would show a write that was not atomic.
TEST_F(PanelCtl, ConcurrentWritersFromTwoProcessesNeverTearAnArray)
{
    Plug("QV-B05", "A");
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t h = Handle(0);
    uint8_t start[18];
    std::memset(start, 0x11, sizeof start);
    // The array is uniform before the writers start, so an early read cannot count the monitor's
    // initial matrix as torn.
    ASSERT_EQ(QrmSetFeatureArray(h, 0xFF00, 63, start, 18), QRM_OK);
    std::atomic<int> running{2};
    int exits[2] = {-1, -1};
    // Each thread waits for one peer process and writes only its own element of exits, which is
    // read after the joins. The counter drops once that peer has ended.
    auto hammer = [&](int i, const char* fill) {
        exits[i] = Peer({"hammer", "0xFF00", "63", fill, "3000"}).exitCode;
        --running;
    };
    std::thread a(hammer, 0, "0x11");
    std::thread b(hammer, 1, "0x22");
    int torn = 0;
    int reads = 0;
    // Reading goes on while either writer runs and does not stop before 100 reads, even when both
    // writers finish early.
    while (running > 0 || reads < 100) {
        uint8_t buf[18];
        ASSERT_EQ(QrmGetFeatureArray(h, 0xFF00, 63, buf, 18), QRM_OK);
        for (int i = 1; i < 18; ++i) {
            // Counts the bytes that differ from the first. A whole array adds 0; one with nine
            // bytes 0x11 followed by nine 0x22 adds 9.
            torn += buf[i] != buf[0];
        }
        ++reads;
    }
    a.join();
    b.join();
    EXPECT_EQ(exits[0], 0);
    EXPECT_EQ(exits[1], 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(PanelCtl, TwoThreadsShareOneDevice)
{
    Plug("multistep", "A");
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t h = Handle(0);
    // One thread selects a slot and writes its matrix while the other reads;
    // every access must complete and a rescan in between must not disturb them.
    std::atomic<int> failures{0};
    // Both threads run this same loop with their own fill byte. The bytes read back are not
    // compared, because the other thread may have written in between; only the return codes count.
    auto work = [&](uint8_t fill) {
        uint8_t buf[18];
        std::memset(buf, fill, sizeof buf);
        for (int i = 0; i < 2000; ++i) {
            if (QrmSetFeatureArray(h, 0xFF01, 210, buf, 18) != QRM_OK) {
                ++failures;
            }
            uint8_t back[18];
            if (QrmGetFeatureArray(h, 0xFF01, 210, back, 18) != QRM_OK) {
                ++failures;
            }
            // True for i = 0, 500, 1000 and 1500, so each thread rescans four times while the
            // other may be in the middle of an access. The handle has to survive that.
            if (i % 500 == 0 && QrmUpdate() != 1) {
                ++failures;
            }
        }
    };
    std::thread t1(work, 0x01);
    std::thread t2(work, 0x02);
    t1.join();
    t2.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(PanelCtl, FaultsAndBusyComeThroughTheLibrary)
{
    // The overrides set the faults when the monitor is plugged in: a long busy time after a write,
    // and a ready value of 2 that comes without acknowledgement.
    Plug("QV-B05", "A", {"busy-after-write=60000", "ready=2", "ready-noack=1"});
    ASSERT_EQ(QrmUpdate(), 1);
    const int32_t h = Handle(0);
    uint32_t v = 0;
    EXPECT_EQ(QrmGetFeatureValue(h, 0xFF00, 201, &v), QRM_E_NO_ACK);
    // The value is delivered along with the error code, so a caller can still read the 2.
    EXPECT_EQ(v, 2u);
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF01, 192, &v), QRM_OK);
    // Values from 256 up count as busy here. The same read is below 256 before the write to
    // feature 21 and at or above it afterwards.
    EXPECT_LT(v, 256u);
    ASSERT_EQ(QrmSetFeatureValue(h, 0xFF00, 21, 5), QRM_OK);
    ASSERT_EQ(QrmGetFeatureValue(h, 0xFF01, 192, &v), QRM_OK);
    EXPECT_GE(v, 256u);
}
