#include "monitor/discovery/cpollingthread.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/apply/targetaccess.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"
#include "platform/cmessagetarget.h"
#include "platform/hwlog.h"
#include "settings/cmonitoraccessguard.h"
#include "windows/vocab/uwm.h"

namespace {

// What the polls have seen so far. It outlives each run of the thread, so a
// restart after a rescan compares with what the previous target showed, and
// only the one polling thread writes it.
struct PollMemory {
    std::uint32_t cycles = 0;
    std::int32_t conflicts = 0;
    std::uint16_t colourMode = 0;
    std::int32_t statusState = 0;
    std::array<std::int16_t, 9> matrixDirect{};
    std::array<std::int16_t, 9> matrixMultistep{};
    // The last accepted matrix was not the controller's: report a change at
    // the next idle reading whatever it shows.
    bool matrixForeign = false;
};

PollMemory g_poll;

}  // namespace

void CPollingThread::ResetPollMemoryForTest()
{
    g_poll = PollMemory{};
}

namespace {

constexpr std::uint32_t kBusyLow = feature::kStatusBusyFrom;
constexpr std::uint32_t kBusyHigh = 511;
constexpr std::uint32_t kConflictCheckEvery = 5;

// The feature the thread watches for a monitor of this model-table row.
void WatchedMatrix(int modelRow, int& page, int& code)
{
    page = modelRow == kMultistepRow ? feature::kPageExt : feature::kPageMain;
    code = modelRow == kMultistepRow ? feature::kMatrixInForce : feature::kMatrixMethod0;
}

// The nine little-endian 16-bit values of a matrix feature; false when the
// feature is missing or the read fails.
bool ReadMatrix(std::int32_t device, int page, int code, std::array<std::int16_t, 9>& values)
{
    constexpr int kBytes = feature::kMatrixBytes;
    std::uint8_t raw[kBytes] = {};
    if (FeatureLength(device, page, code) == 0 ||
        !ReadFeatureArray(device, page, code, raw, kBytes)) {
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        values[static_cast<size_t>(i)] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    }
    return true;
}

// The processing status read directly, a failed read counting as 0 (idle).
bool IsBusy(std::int32_t device)
{
    std::uint32_t status = 0;
    ReadFeatureValue(device, feature::kPageExt, feature::kStatus, status);
    return status >= kBusyLow && status <= kBusyHigh;
}

}  // namespace

struct CPollingThread::Faults {
    QString monitorName;
    hwlog::CRepeatedFault conflict{
        lcPoll,
        QStringLiteral("another application that drives the monitors is running: %1 is "
                       "left alone until it ends"),
        QStringLiteral("the application that drove the monitors has ended: %1 is used again")};
    // The short lock is held for an exchange now and then, by another
    // application or by this program's own request: held over two polls, it
    // is stuck.
    hwlog::CRepeatedFault lockRefused{
        lcPoll, QStringLiteral("polls of %1 skipped: another application holds its short lock"),
        QStringLiteral("polls of %1 run again: its short lock is free"), 2};
    hwlog::CRepeatedFault notReady{
        lcPoll, QStringLiteral("%1 is not ready: hot keys and the floating window do nothing"),
        QStringLiteral("%1 is ready again")};
    hwlog::CRepeatedFault matrixUnreadable{
        lcPoll,
        QStringLiteral("reading the matrix in force of %1 failed: changes made at the "
                       "monitor go unseen"),
        QStringLiteral("the matrix in force of %1 can be read again")};
};

CPollingThread::CPollingThread() : m_faults(std::make_unique<Faults>()) {}

CPollingThread::~CPollingThread()
{
    if (!m_bStop) {
        Stop();
    }
}

bool CPollingThread::StartPolling(std::int32_t device, int modelRow, HWND notifyWnd, int paused,
                                  const std::string& first, const std::string& second)
{
    m_hDevice = device;
    m_nModelRow = modelRow;
    m_hNotifyWnd = notifyWnd;
    m_bPaused = paused;
    m_strFirst = first;
    m_strSecond = second;
    m_faults->monitorName =
        device != 0 ? hwlog::MonitorName(second, first) : QStringLiteral("every monitor");
    // What another target had does not carry over.
    for (hwlog::CRepeatedFault* fault :
         {&m_faults->lockRefused, &m_faults->notReady, &m_faults->matrixUnreadable}) {
        fault->Forget();
    }
    {
        // What was accepted on another target means nothing for this one.
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        m_bAccepted = false;
    }
    m_bStop = 0;
    return Start(false);
}

void CPollingThread::Stop()
{
    {
        // Under the wait's lock, so the thread cannot miss the wake-up between
        // its test of the flag and its wait.
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_bStop = 1;
    }
    m_bPaused = 0;
    m_wake.notify_all();
    CThread::Stop();
}

bool CPollingThread::WaitCycle()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    return !m_wake.wait_for(lock, m_cyclePeriod, [this] { return m_bStop != 0; });
}

int CPollingThread::Run()
{
    while (!m_bStop) {
        if (!WaitCycle()) {
            break;
        }
        if (!m_bPaused) {
            Cycle();
        }
    }
    return 0;
}

void CPollingThread::Cycle()
{
    if (g_poll.cycles >= kConflictCheckEvery) {
        g_poll.conflicts = FindConflictingApplication();
        m_faults->conflict.Report(g_poll.conflicts != 0, m_faults->monitorName);
        Post(UWM_CONFLICT_STATE, g_poll.conflicts != 0 ? 1 : 0);
        g_poll.cycles = 0;
    }
    ++g_poll.cycles;
    if (g_poll.conflicts != 0 || m_hDevice == 0) {
        return;
    }

    CMonitorAccessGuard guard;
    // Without the guard a poll could interleave with the controller's own
    // feature sequence and read half of it; better to skip the cycle.
    if (!guard.Owned() || m_bStop) {
        qCDebug(lcPoll).noquote() << "poll of" << m_faults->monitorName
                                  << "skipped: the monitor access guard is not to be had";
        return;
    }
    const bool locked = LockTargetMonitor(m_strFirst, m_strSecond);
    m_faults->lockRefused.Report(!locked, m_faults->monitorName);
    if (!locked) {
        return;
    }
    const bool ready = IsMonitorReady(m_hDevice);
    m_faults->notReady.Report(!ready, m_faults->monitorName);
    if (!ready) {
        Post(UWM_MONITOR_READY, 0);
        UnlockTargetMonitor(m_strFirst, m_strSecond);
        return;
    }
    Post(UWM_MONITOR_READY, 1);
    const bool modeChanged = CheckModeChange();
    const bool statusChanged = CheckStatusBitChange();
    int page = 0;
    int code = 0;
    WatchedMatrix(m_nModelRow, page, code);
    bool matrixChanged = CheckMatrixChange(page, code);
    if (matrixChanged && m_bIgnoreNextMatrixChange.exchange(0) != 0) {
        matrixChanged = false;
    }
    UnlockTargetMonitor(m_strFirst, m_strSecond);

    if (modeChanged) {
        Post(UWM_MODE_CHANGED, 0);
    } else if (matrixChanged) {
        Post(UWM_MATRIX_CHANGED, 0);
    } else if (statusChanged) {
        Post(UWM_STATUS_CHANGED, 0);
    }
}

void CPollingThread::Post(UINT message, WPARAM wParam) const
{
    PostMessage(m_hNotifyWnd, message, wParam, 0);
}

bool CPollingThread::CheckModeChange() const
{
    const std::uint16_t mode = GetWordFeature(m_hDevice, feature::kPageMain, feature::kColourMode);
    if (IsBusy(m_hDevice)) {
        // A mode read while the monitor works is not trusted; the next idle
        // cycle reports a change and the controller re-applies.
        g_poll.colourMode = 0xFFFF;
        return false;
    }
    const bool changed = mode != g_poll.colourMode;
    g_poll.colourMode = mode;
    return changed;
}

bool CPollingThread::CheckStatusBitChange() const
{
    int state = 0;
    if (!GetSettingBit3State(m_hDevice, state)) {
        return false;
    }
    const bool changed = state != g_poll.statusState;
    g_poll.statusState = state;
    return changed;
}

bool CPollingThread::AcceptMatrixInForce(const std::function<bool()>& stillShown)
{
    if (m_hDevice == 0 || !IsRunning()) {
        return false;
    }
    int page = 0;
    int code = 0;
    WatchedMatrix(m_nModelRow, page, code);
    std::array<std::int16_t, 9> values{};
    if (!ReadMatrix(m_hDevice, page, code, values)) {
        return false;
    }
    const bool shown = !stillShown || stillShown();
    std::lock_guard<std::mutex> lock(m_acceptedLock);
    m_accepted = values;
    m_bAcceptedShown = shown;
    m_bAccepted = true;
    return true;
}

bool CPollingThread::CheckMatrixChange(int page, int code)
{
    auto& last = page == feature::kPageExt ? g_poll.matrixMultistep : g_poll.matrixDirect;
    {
        // Compared with the previous reading alone, a change that brings
        // back what the monitor showed before the controller's last write
        // would look like no change at all, and would stay.
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        if (m_bAccepted) {
            last = m_accepted;
            g_poll.matrixForeign = !m_bAcceptedShown;
            m_bAccepted = false;
            // The controller's own write is in the memory now: nothing of it
            // is left to ignore.
            m_bIgnoreNextMatrixChange = 0;
        }
    }
    std::array<std::int16_t, 9> values{};
    const bool read = ReadMatrix(m_hDevice, page, code, values);
    // A model without the feature has nothing to watch; one with it that
    // fails the read is a fault.
    m_faults->matrixUnreadable.Report(!read && FeatureLength(m_hDevice, page, code) != 0,
                                      m_faults->monitorName);
    if (!read) {
        return false;
    }
    const bool changed = !IsBusy(m_hDevice) && (values != last || g_poll.matrixForeign);
    if (changed) {
        g_poll.matrixForeign = false;
    }
    last = values;
    return changed;
}
