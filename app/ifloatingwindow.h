#pragma once
// The floating control window as the controller drives it: one picture button
// per type, the current one marked.
#include "platform/messagetypes.h"

class IFloatingWindow {
public:
    virtual ~IFloatingWindow() = default;

    // Marks the type's button; -1 marks none.
    virtual void SetType(int type) = 0;
    virtual void EnableTypeButtons(bool enable) = 0;
    virtual bool IsShown() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // A drag in progress ends (the program went to WaitCN under it).
    virtual void EndDrag() = 0;
};
