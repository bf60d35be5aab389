// Messages reach the thread that owns their target, in order, and never a
// target that has gone away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/catomtable.h"
#include "platform/cmessagemap.h"
#include "platform/cmessagetarget.h"
#include "platform/lasterror.h"
#include "tests/support/messagerecorder.h"

namespace {

using hwtest::CMessageRecorder;
using hwtest::WaitFor;

// Checks that messages run on the thread owning their target and that a dispatch table and atoms
// resolve as listed. Each recorder test creates a CMessageRecorder on the test thread, posts or
// sends to its handle from this or another thread, then reads what m_seen gathered. A message from
// another thread waits for the owner to process events, so those tests go through WaitFor before
// they look at results. The atom tests need no message target and use a plain TEST.
class Messages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hwtest::EnsureCoreApplication(); }
};

TEST_F(Messages, PostedFromOtherThreadsArriveOnTheOwnerInOrder)
{
    CMessageRecorder target;
    const HWND hWnd = target.GetSafeHwnd();
    ASSERT_TRUE(IsWindow(hWnd));
    std::thread poster([hWnd] {
        for (WPARAM i = 0; i < 50; ++i) {
            // The negated index checks that a signed lParam survives the queue: i = 49 must arrive
            // as -49, not as a large positive value.
            PostMessage(hWnd, WM_USER + 1, i, -static_cast<LPARAM>(i));
        }
    });
    poster.join();
    // The wait has to succeed before the loop runs, since the loop indexes m_seen up to 49.
    ASSERT_TRUE(WaitFor([&] { return target.m_seen.size() == 50; }));
    for (WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(target.m_seen[i].message, WM_USER + 1u);
        EXPECT_EQ(target.m_seen[i].wParam, i);
        EXPECT_EQ(target.m_seen[i].lParam, -static_cast<LPARAM>(i));
        EXPECT_EQ(target.m_seen[i].thread, std::this_thread::get_id());
    }
}

TEST_F(Messages, SendFromAnotherThreadRunsOnTheOwnerAndReturnsItsResult)
{
    CMessageRecorder target;
    const HWND hWnd = target.GetSafeHwnd();
    // -1 stands for "no answer yet". It works as a marker because the expected answer is 42.
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] { result = SendMessage(hWnd, WM_COMMAND, 21, 0); });
    // Waiting must come before the join. The sender stays blocked in SendMessage until this thread
    // handles the message, so joining first would leave both threads waiting for each other.
    ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
    sender.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(target.m_seen.size(), 1u);
    EXPECT_EQ(target.m_seen[0].thread, std::this_thread::get_id());
}

TEST_F(Messages, SendOnTheOwningThreadIsACallWithoutTheQueue)
{
    CMessageRecorder target;
    // There is no WaitFor here: the result and the record must both be present as soon as
    // SendMessage returns.
    EXPECT_EQ(SendMessage(target.GetSafeHwnd(), WM_COMMAND, 5, 0), 10);
    EXPECT_EQ(target.m_seen.size(), 1u);
}

TEST_F(Messages, AGoneTargetGetsNothingAndItsHandleIsNotReused)
{
    HWND stale = nullptr;
    {
        CMessageRecorder target;
        stale = target.GetSafeHwnd();
        // Queued but not yet handled when the target goes.
        ASSERT_TRUE(PostMessage(stale, WM_USER, 1, 0));
    }
    CMessageRecorder next;
    EXPECT_NE(next.GetSafeHwnd(), stale);
    EXPECT_FALSE(IsWindow(stale));
    // Cleared first, so that the error read below can only come from the failed post.
    SetLastError(0);
    EXPECT_FALSE(PostMessage(stale, WM_USER, 2, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessage(stale, WM_USER, 3, 0), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(next.m_seen.empty());
}

TEST_F(Messages, ASendToATargetThatDiesUnansweredDoesNotHang)
{
    auto* target = new CMessageRecorder;
    const HWND hWnd = target->GetSafeHwnd();
    std::atomic<bool> sending{false};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        sending = true;
        SendMessage(hWnd, WM_USER, 1, 0);
        done = true;
    });
    // Let the message reach the queue, then destroy the target unhandled.
    while (!sending) {
        std::this_thread::yield();
    }
    // The flag is set before SendMessage is entered, so it does not prove that the message is
    // queued; the pause gives it time. This thread processes no events meanwhile, which keeps the
    // message unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete target;
    sender.join();
    EXPECT_TRUE(done);
}

TEST_F(Messages, PostedRecordIsCopiedAndHandedOverAsLParam)
{
    CMessageRecorder target;
    std::vector<unsigned char> record{8, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_TRUE(
        PostMessageWithData(target.GetSafeHwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, record));
    record.assign(8, 0);  // the sender's buffer is its own again at once
    ASSERT_TRUE(WaitFor([&] { return !target.m_seen.empty(); }));
    EXPECT_EQ(target.m_seen[0].record, (std::vector<unsigned char>{8, 0, 0, 0, 1, 2, 3, 4}));
}

class CMapped : public CMessageTarget {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        static const CMessageMap<CMapped> map{
            {WM_USER + 5, &CMapped::OnFive},
            {WM_COMMAND, &CMapped::OnCommand},
            {WM_USER + 5, &CMapped::OnCommand},  // a second listing never serves
        };
        LRESULT result = 0;
        // Dispatch reports whether the message was listed and hands the handler's answer back
        // through result. An unlisted message gives -1, so it cannot be confused with a handler
        // that answers 0.
        return map.Dispatch(*this, message, wParam, lParam, result) ? result : -1;
    }
    LRESULT OnFive(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) + lParam; }
    LRESULT OnCommand(WPARAM wParam, LPARAM) { return 1000 + LOWORD(wParam); }
};

TEST_F(Messages, ADispatchTableSendsEachListedMessageToItsMember)
{
    CMapped window;
    // OnFive gives 2 + 3 = 5. Had the later listing of the same message been used, OnCommand would
    // have given 1002.
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_USER + 5, 2, 3), 5);
    // LOWORD drops the 0x10000 bit and leaves 32772, so the answer is 33772.
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_COMMAND, 0x10000 | 32772, 0), 1000 + 32772);
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_USER + 6, 2, 3), -1);
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_NULL, 0, 0), -1);
}

TEST(Atoms, NamesAreCountedAndCaseBlindAndStayInTheSharedRange)
{
    CAtomTable table;
    const ATOM a = table.Add("{Probe}");
    ASSERT_GE(a, CAtomTable::kFirst);
    // The other spelling adds a second reference to the same atom, while Find adds none. That is
    // why two deletes succeed below and the third fails.
    EXPECT_EQ(table.Add("{PROBE}"), a);
    EXPECT_EQ(table.Find("{probe}"), a);
    EXPECT_EQ(table.Name(a), "{Probe}");
    EXPECT_TRUE(table.Delete(a));
    EXPECT_EQ(table.Find("{Probe}"), a);  // one reference left
    EXPECT_TRUE(table.Delete(a));
    EXPECT_EQ(table.Find("{Probe}"), 0);
    EXPECT_FALSE(table.Delete(a));
    EXPECT_EQ(table.Add(""), 0);
    EXPECT_EQ(table.Add(std::string(256, 'x').c_str()), 0);
}

TEST(Atoms, TheWholeRangeCanBeUsedAndFreedValuesComeBack)
{
    CAtomTable table;
    const unsigned count = CAtomTable::kLast - CAtomTable::kFirst + 1;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_NE(table.Add(("n" + std::to_string(i)).c_str()), 0) << i;
    }
    EXPECT_EQ(table.Add("one too many"), 0);
    // The table is full at this point, so the freed value is the only one the next Add can return.
    ASSERT_TRUE(table.Delete(0xC123));
    EXPECT_EQ(table.Add("again"), 0xC123);
}

TEST(Atoms, GlobalDeleteAnswersZeroOnlyForAKnownAtom)
{
    const ATOM a = GlobalAddAtomA("{FD816D5D-683B-408c-A7FE-DFB03402DE41}");
    ASSERT_NE(a, 0);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    // GlobalDeleteAtom returns zero on success and the atom itself on failure, so this second call
    // reports that the atom was already gone.
    EXPECT_EQ(GlobalDeleteAtom(a), a);
    EXPECT_EQ(GlobalFindAtomA("{FD816D5D-683B-408c-A7FE-DFB03402DE41}"), 0);
    const UINT m = RegisterWindowMessageA("TaskbarCreated");
    EXPECT_GE(m, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("taskbarcreated"), m);
}

}  // namespace
