#pragma once
// What the controller needs of the monitor selection dialog. The dialog lives
// in its own library; the program plugs it in through CMonSelection, tests
// through a fake.

#include <functional>

#include "platform/messagetypes.h"

class ISelectionDialog {
public:
    virtual ~ISelectionDialog() = default;

    // The dialog's own handle, for UWM_CLOSE_SELECTION.
    virtual HWND GetSafeHwnd() const = 0;
    // Discovery: enumerates the monitors, picks the recorded target and
    // reports it to the controller with UWM_TARGET_CHANGED before returning.
    virtual void RescanAndSaveTarget() = 0;
    // 5 shows the dialog with the target's row selected.
    virtual void ShowSelection(int showCommand) = 0;
    virtual bool IsShown() const = 0;
    virtual int MonitorCount() const = 0;
    // The controller's own write is not a change made at the monitor.
    virtual void IgnoreNextMatrixChange() = 0;
    // The monitor shows what the controller just wrote: the poll compares
    // later readings with it. Called under the monitor access guard of the
    // write; stillShown says, after the reading, whether the monitor still
    // holds the controller's conversion (another client may have written in
    // between).
    virtual void AcceptMatrixInForce(const std::function<bool()>& stillShown) = 0;
    // Stops polling and releases the monitor libraries; idempotent.
    virtual void Destroy() = 0;
    virtual void Raise() = 0;
};
