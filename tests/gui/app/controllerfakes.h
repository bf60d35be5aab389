#pragma once
// Stand-ins for the parts of the controller that need a display or are built
// by later work, each recording what the controller asked of it; and a virtual
// monitor plugged in for the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/cctestapp.h"
#include "app/cctestdlg.h"
#include "app/ifloatingwindow.h"
#include "app/iselectiondialog.h"
#include "app/itrayicon.h"
#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "platform/cmessagetarget.h"
#include "tests/support/hwtest.h"
#include "tests/support/logrecorder.h"
#include "tests/support/matrixhelpers.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/processresets.h"
#include "tests/support/virtualmonitor.h"
#include "windows/vocab/uwm.h"

namespace apptest {

using hwtest::WaitFor;

inline void Pump(int ms = 50)
{
    hwtest::Settle(std::chrono::milliseconds(ms));
}

// The X key grabs of the process, as a table.
struct HotKeyTable {
    std::map<std::pair<HWND, int>, std::pair<UINT, UINT>> held;  // (window, id) -> (mods, vk)
    std::set<std::pair<UINT, UINT>> takenElsewhere;              // (mods, vk)
    int registerCalls = 0;

    bool Register(HWND w, int id, UINT mods, UINT vk)
    {
        ++registerCalls;
        if (takenElsewhere.count({mods, vk}) || held.count({w, id})) {
            return false;
        }
        for (const auto& [key, value] : held) {
            if (value == std::make_pair(mods, vk)) {
                return false;
            }
        }
        held[{w, id}] = {mods, vk};
        return true;
    }
    bool Unregister(HWND w, int id) { return held.erase({w, id}) > 0; }
};

struct FakeTray : ITrayIcon {
    bool hostAvailable = true;
    bool added = false;
    UINT icon = 0;
    QString tip;
    std::vector<UINT> history;  // every icon it was given
    int addAttempts = 0;        // every Add, whether a host took the icon or not

    bool IsHostAvailable() const override { return hostAvailable; }
    bool Add(UINT id, const QString& t) override
    {
        ++addAttempts;
        if (!hostAvailable) {
            return false;
        }
        added = true;
        icon = id;
        tip = t;
        history.push_back(id);
        return true;
    }
    bool Modify(UINT id, const QString& t) override
    {
        if (!added) {
            return false;
        }
        icon = id;
        tip = t;
        history.push_back(id);
        return true;
    }
    bool Delete() override
    {
        const bool was = added;
        added = false;
        return was;
    }
};

struct FakeFloating : IFloatingWindow {
    std::vector<int> types;
    bool shown = false;
    bool enabled = true;
    int endDrags = 0;
    void SetType(int t) override { types.push_back(t); }
    void EnableTypeButtons(bool e) override { enabled = e; }
    bool IsShown() const override { return shown; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void EndDrag() override { ++endDrags; }
    int Last() const { return types.empty() ? -99 : types.back(); }
};

// Discovery as the selection dialog does it: every monitor on the bus, the
// first one the target unless told otherwise.
struct FakeSelection : ISelectionDialog {
    explicit FakeSelection(HWND parent) : m_parent(parent) {}
    HWND GetSafeHwnd() const override { return m_self.GetSafeHwnd(); }
    void RescanAndSaveTarget() override
    {
        count = QrmUpdate();
        std::int32_t handle = 0;
        int row = -1;
        if (count > 0 && selectFirst && QrmRetrieve(0, &handle) == QRM_OK) {
            std::string serial;
            std::string model;
            ReadIdentity(handle, serial, model);
            row = FindModelRow(handle, model);
        } else {
            handle = 0;
        }
        SendMessage(m_parent, UWM_TARGET_CHANGED, static_cast<WPARAM>(handle), row);
        if (count > 0 && !selectFirst) {
            PostMessage(m_parent, UWM_PROMPT_SELECTION, 0, 0);
        }
    }
    void ShowSelection(int command) override
    {
        ++showCalls;
        shown = true;
        PostMessage(m_parent, UWM_SELECTION_SHOWN, static_cast<WPARAM>(command), 0);
    }
    bool IsShown() const override { return shown; }
    int MonitorCount() const override { return count; }
    void IgnoreNextMatrixChange() override { ++ignores; }
    void AcceptMatrixInForce(const std::function<bool()>& stillShown) override
    {
        ++accepts;
        if (beforeLook) {
            beforeLook();
        }
        lastAcceptShown = stillShown && stillShown();
    }
    void Destroy() override { ++destroys; }
    void Raise() override { ++raises; }

    HWND m_parent;
    hwtest::CMessageRecorder m_self;
    bool selectFirst = true;
    bool shown = false;
    int count = 0;
    int showCalls = 0;
    int ignores = 0;
    int accepts = 0;
    bool lastAcceptShown = false;
    // Runs between the controller's write and its look at the monitor, as
    // another client writing in that moment would.
    std::function<void()> beforeLook;
    int destroys = 0;
    int raises = 0;
};

// A message box the controller opens, answered as a user would.
struct BoxSeen {
    bool seen = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int messageBoxShownFlag = 0;
    int busyFlag = 0;
};

// Arms a timer that answers the next QMessageBox with button (and records
// it); the returned object must live until the box was answered.
inline std::unique_ptr<QTimer> AnswerNextBox(QMessageBox::StandardButton button, BoxSeen& seen)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [&seen, button, t = timer.get()] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen.seen) {
            return;
        }
        seen.seen = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        if (CCTestApp* app = CCTestApp::Instance()) {
            seen.messageBoxShownFlag = app->m_bMessageBoxShown;
            seen.busyFlag = app->m_bBusy;
        }
        box->button(button)->click();
        t->stop();
    });
    timer->start();
    return timer;
}

using hwtest::IsIdentity;
using hwtest::LogRecorder;
using hwtest::VirtualMonitor;

}  // namespace apptest
