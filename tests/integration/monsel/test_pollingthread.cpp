// The polling thread against a virtual monitor: what it reports, in which
// order, and what it keeps quiet about.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/apply/targetaccess.h"
#include "libmonlock/libmonlock.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonprofile.h"
#include "monitor/discovery/cpollingthread.h"
#include "settings/cmonitoraccessguard.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/processresets.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"
#include "windows/vocab/uwm.h"

// Qt's keyword macro would eat the virtual monitor's field of that name.
#undef slots

namespace {

using namespace std::chrono_literals;
using hwtest::CMessageRecorder;
using hwtest::WaitFor;

constexpr auto kFastCycle = 10ms;

class Polling : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwtest::EnsureCoreApplication();
        ASSERT_EQ(QMLInit(), 0);
        m_thread.SetCyclePeriodForTest(kFastCycle);
    }
    void TearDown() override
    {
        m_thread.Stop();
        QMLRelease();
    }

    // Plugs in a monitor and returns its handle in libpanelctl.
    std::int32_t Plug(const std::string& profile, const std::string& serial)
    {
        std::string error;
        const long n = vmon::AddDevice(vmon::DeviceSpec{profile, serial, {}, "", ""}, error);
        EXPECT_GT(n, 0) << error;
        m_device = vmon::CVmonDevice::Open(vmon::DevicePath(static_cast<unsigned>(n)));
        const int count = QrmUpdate();
        std::int32_t handle = 0;
        EXPECT_EQ(QrmRetrieve(count - 1, &handle), QRM_OK);
        return handle;
    }

    void Change(const std::function<void(vmon::VmonState&)>& fn)
    {
        ASSERT_EQ(m_device->Update([&](vmon::VmonState& s) {
            fn(s);
            return vmon::kStatusOk;
        }),
                  vmon::kStatusOk);
    }

    size_t Count(UINT message, WPARAM wParam = ~WPARAM{0}) const
    {
        return static_cast<size_t>(
            std::count_if(m_seen.m_seen.begin(), m_seen.m_seen.end(), [&](const auto& m) {
                return m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam);
            }));
    }
    // The reports about the monitor's picture and settings.
    size_t Reports() const
    {
        return Count(UWM_MODE_CHANGED) + Count(UWM_MATRIX_CHANGED) + Count(UWM_STATUS_CHANGED);
    }
    // Runs until n more monitor cycles (ready reports) have come.
    bool AwaitCycles(size_t n)
    {
        const size_t target = Count(UWM_MONITOR_READY) + n;
        return WaitFor([&] { return Count(UWM_MONITOR_READY) >= target; });
    }
    bool Await(UINT message, WPARAM wParam = ~WPARAM{0})
    {
        return WaitFor([&] { return Count(message, wParam) > 0; });
    }
    void Start(std::int32_t device, int row, const std::string& serial, const std::string& model)
    {
        ASSERT_TRUE(m_thread.StartPolling(device, row, m_seen.GetSafeHwnd(), 0, serial, model));
    }
    // Starts on a QV-B05 and waits until the first cycle's report is in.
    void StartSettled()
    {
        Start(Plug("QV-B05", "SN1"), 1, "SN1", "QV-B05");
        ASSERT_TRUE(Await(UWM_MODE_CHANGED));
        ASSERT_TRUE(AwaitCycles(2));
        ASSERT_EQ(Reports(), 1u);
    }

    CMessageRecorder m_seen;
    CPollingThread m_thread;
    std::unique_ptr<vmon::CVmonDevice> m_device;
};

TEST_F(Polling, FirstCycleReportsTheModeAndOnlyThat)
{
    // Mode, matrix and status all differ from the zeroed memory at first;
    // one report per cycle, and the mode wins.
    StartSettled();
    const auto& first = m_seen.m_seen;
    const auto ready = std::find_if(first.begin(), first.end(),
                                    [](const auto& m) { return m.message == UWM_MONITOR_READY; });
    const auto mode = std::find_if(first.begin(), first.end(),
                                   [](const auto& m) { return m.message == UWM_MODE_CHANGED; });
    ASSERT_NE(ready, first.end());
    EXPECT_EQ(ready->wParam, 1u);
    EXPECT_LT(ready - first.begin(), mode - first.begin()) << "readiness comes before the report";
    EXPECT_EQ(mode->wParam, 0u);
    EXPECT_EQ(mode->lParam, 0);
    EXPECT_EQ(mode->thread, std::this_thread::get_id())
        << "posted, handled on the receiver's thread";
    ASSERT_TRUE(AwaitCycles(5));
    EXPECT_EQ(Reports(), 1u) << "a quiet monitor gives no further reports";
}

TEST_F(Polling, ChangesAtTheMonitorAreReported)
{
    StartSettled();
    Change(
        [](vmon::VmonState& s) { s.matrix63[0] = static_cast<std::int16_t>(s.matrix63[0] - 7); });
    ASSERT_TRUE(Await(UWM_MATRIX_CHANGED));
    Change([](vmon::VmonState& s) { s.settingBits ^= 1u << 3; });
    ASSERT_TRUE(Await(UWM_STATUS_CHANGED));
    Change([](vmon::VmonState& s) { s.colourMode = 2; });
    ASSERT_TRUE(WaitFor([&] { return Count(UWM_MODE_CHANGED) == 2; }));
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 1u);
    EXPECT_EQ(Count(UWM_STATUS_CHANGED), 1u);
    EXPECT_EQ(Count(UWM_MODE_CHANGED), 2u);
}

TEST_F(Polling, OnlyTheNextMatrixChangeIsIgnored)
{
    StartSettled();
    m_thread.IgnoreNextMatrixChange();
    ASSERT_TRUE(AwaitCycles(2));
    EXPECT_TRUE(m_thread.IsIgnoringNextMatrixChange()) << "kept until a change comes";
    Change([](vmon::VmonState& s) { s.matrix63[4] = 100; });
    ASSERT_TRUE(WaitFor([&] { return !m_thread.IsIgnoringNextMatrixChange(); }));
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 0u) << "the program's own change";
    // The next one is someone else's.
    Change([](vmon::VmonState& s) { s.matrix63[4] = 200; });
    EXPECT_TRUE(Await(UWM_MATRIX_CHANGED));
}

TEST_F(Polling, ReadingsAfterTheControllersWriteAreComparedWithWhatItLeft)
{
    StartSettled();
    auto state = std::make_unique<vmon::VmonState>();
    ASSERT_EQ(m_device->Snapshot(*state), vmon::kStatusOk);
    const std::int16_t shown = state->matrix63[0];
    const auto set = [&](std::int16_t v) {
        Change([v](vmon::VmonState& s) { s.matrix63[0] = v; });
    };
    const std::int16_t foreign = static_cast<std::int16_t>(shown - 7);

    // A change at the monitor, put back by the controller, and made again
    // before the next cycle: the same reading as before the put-back.
    set(foreign);
    ASSERT_TRUE(Await(UWM_MATRIX_CHANGED));
    {
        CMonitorAccessGuard guard;
        set(shown);
        ASSERT_TRUE(m_thread.AcceptMatrixInForce());
        set(foreign);
    }
    EXPECT_TRUE(WaitFor([&] { return Count(UWM_MATRIX_CHANGED) == 2; }))
        << "the change made again went unseen";

    // Made again before the controller could read what it left: the reading
    // is the foreign matrix, and only the controller's look at its own
    // conversion tells.
    {
        CMonitorAccessGuard guard;
        set(shown);
        set(foreign);
        ASSERT_TRUE(m_thread.AcceptMatrixInForce([] { return false; }));
    }
    EXPECT_TRUE(WaitFor([&] { return Count(UWM_MATRIX_CHANGED) == 3; }))
        << "a change made before the controller's reading was taken for its own";
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 3u) << "reported once, not at every cycle";
    {
        CMonitorAccessGuard guard;
        set(shown);
        ASSERT_TRUE(m_thread.AcceptMatrixInForce([] { return true; }));
    }

    // A user's request that found its type in place writes nothing: the flag
    // to ignore its change must not swallow the next change someone else makes.
    {
        CMonitorAccessGuard guard;
        set(shown);
        m_thread.IgnoreNextMatrixChange();
        ASSERT_TRUE(m_thread.AcceptMatrixInForce());
    }
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_FALSE(m_thread.IsIgnoringNextMatrixChange());
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 3u) << "the controller's own write is no change";
    set(foreign);
    EXPECT_TRUE(WaitFor([&] { return Count(UWM_MATRIX_CHANGED) == 4; }))
        << "a foreign change was taken for the program's own";
}

TEST_F(Polling, ABusyMonitorReportsNothingAndThenItsMode)
{
    StartSettled();
    Change([](vmon::VmonState& s) {
        s.busyUntilNs = std::numeric_limits<std::int64_t>::max();
        s.colourMode = 3;
        s.matrix63[0] = 1;
    });
    ASSERT_TRUE(AwaitCycles(6));
    EXPECT_EQ(Reports(), 1u) << "nothing read while busy counts";
    Change([](vmon::VmonState& s) { s.busyUntilNs = 0; });
    ASSERT_TRUE(WaitFor([&] { return Count(UWM_MODE_CHANGED) == 2; }));
    // The matrix read while busy was stored, so it is not news now.
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 0u);
}

TEST_F(Polling, AMonitorThatIsNotReadyIsOnlySaidToBeSo)
{
    const std::int32_t device = Plug("QV-B05", "SN1");
    Change([](vmon::VmonState& s) { s.readyValue = 2; });
    Start(device, 1, "SN1", "QV-B05");
    ASSERT_TRUE(WaitFor([&] { return Count(UWM_MONITOR_READY, 0) >= 3; }));
    EXPECT_EQ(Count(UWM_MONITOR_READY, 1), 0u);
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(Polling, TheMultistepRowWatchesTheMatrixInForce)
{
    Start(Plug("QV-C06", "SN6"), 8, "SN6", "QV-C06");
    ASSERT_TRUE(Await(UWM_MODE_CHANGED));
    ASSERT_TRUE(AwaitCycles(2));
    // 0xFF00/63 is not this row's matrix: changing it there is no news.
    Change([](vmon::VmonState& s) { s.matrix63[0] = 99; });
    ASSERT_TRUE(AwaitCycles(3));
    EXPECT_EQ(Count(UWM_MATRIX_CHANGED), 0u);
    Change([](vmon::VmonState& s) {
        // Every slot, the panel's too: whatever the monitor multiplies, the
        // matrix it shows moves.
        for (auto& matrix : s.slots) {
            matrix[0] += 1 << 22;
        }
    });
    EXPECT_TRUE(Await(UWM_MATRIX_CHANGED));
}

TEST_F(Polling, ATakenShortLockSkipsTheCycle)
{
    const std::int32_t device = Plug("QV-B05", "SN1");
    hwtest::Child other(hwtest::BinPath("monlock_holder"), {});
    std::string line;
    ASSERT_TRUE(other.Write("init\nshort SN1 QV-B05 0\n"));
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_TRUE(other.ReadLine(line));
    ASSERT_EQ(line, "00000000");
    Start(device, 1, "SN1", "QV-B05");
    // The conflict check of the sixth cycle shows the thread is running.
    ASSERT_TRUE(Await(UWM_CONFLICT_STATE));
    EXPECT_EQ(Count(UWM_MONITOR_READY), 0u);
    EXPECT_EQ(Reports(), 0u);
    other.CloseStdin();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(Await(UWM_MODE_CHANGED)) << "the lock is free again";
}

TEST_F(Polling, WithoutATargetOnlyConflictsAreReported)
{
    Start(0, -1, "", "");
    ASSERT_TRUE(Await(UWM_CONFLICT_STATE, 0));
    auto holder = std::make_unique<hwtest::Child>(
        hwtest::BinPath("hw_namedmutex_helper"),
        std::vector<std::string>{"hold", kConflictingMutexNames[1]});
    std::string line;
    ASSERT_TRUE(holder->ReadLine(line));
    ASSERT_EQ(line.rfind("held", 0), 0u) << line;
    ASSERT_TRUE(Await(UWM_CONFLICT_STATE, 1));
    for (const auto& m : m_seen.m_seen) {
        EXPECT_EQ(m.message, UWM_CONFLICT_STATE) << "nothing but conflict reports";
    }
    holder->CloseStdin();
    EXPECT_EQ(holder->Wait(), 0);
}

TEST_F(Polling, AConflictingApplicationSilencesTheMonitorReports)
{
    auto holder = std::make_unique<hwtest::Child>(
        hwtest::BinPath("hw_namedmutex_helper"),
        std::vector<std::string>{"hold", kConflictingMutexNames[0]});
    std::string line;
    ASSERT_TRUE(holder->ReadLine(line));
    Start(Plug("QV-B05", "SN1"), 1, "SN1", "QV-B05");
    ASSERT_TRUE(Await(UWM_MODE_CHANGED)) << "read until the first conflict check";
    ASSERT_TRUE(Await(UWM_CONFLICT_STATE, 1));
    const size_t ready = Count(UWM_MONITOR_READY);
    // The check repeats every fifth cycle; nothing is read in between.
    ASSERT_TRUE(WaitFor([&] { return Count(UWM_CONFLICT_STATE, 1) >= 3; }));
    EXPECT_EQ(Count(UWM_MONITOR_READY), ready);
    holder->CloseStdin();
    EXPECT_EQ(holder->Wait(), 0);
    ASSERT_TRUE(Await(UWM_CONFLICT_STATE, 0));
    EXPECT_TRUE(AwaitCycles(1)) << "polling resumes";
}

TEST_F(Polling, StopIsPromptEvenWithTheProgramsCycle)
{
    CPollingThread never;
    never.Stop();  // never started: returns at once
    EXPECT_FALSE(never.IsRunning());

    // A full minute's cycle: a stop that had to sleep it out would fail the
    // test's own time limit; waking the wait ends it at once.
    CPollingThread slow;
    slow.SetCyclePeriodForTest(std::chrono::minutes(1));
    ASSERT_TRUE(slow.StartPolling(0, -1, m_seen.GetSafeHwnd(), 0, "", ""));
    EXPECT_TRUE(slow.IsRunning());
    QElapsedTimer t;
    t.start();
    slow.Stop();
    EXPECT_FALSE(slow.IsRunning());
    EXPECT_LT(t.elapsed(), 30000);
    // And it starts again after a stop, as every rescan does.
    ASSERT_TRUE(slow.StartPolling(0, -1, m_seen.GetSafeHwnd(), 0, "", ""));
    slow.Stop();
}

}  // namespace
