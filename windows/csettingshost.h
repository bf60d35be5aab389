#pragma once
// What the settings dialog's content needs from the controller that hosts
// it: the four parameter sets (which carry the hot keys), the registration
// of the controller's hot keys, and its message boxes.
#include "platform/messagetypes.h"

class CParameter;

class CSettingsHost {
public:
    virtual ~CSettingsHost() = default;

    virtual CParameter& TypeParameter(int type) = 0;
    // The dialog is open for editing (the controller is busy with it).
    virtual bool IsEditingSettings() const = 0;
    // Registers the type's stored hot key (none registers nothing and
    // succeeds); unregisters the type's identifier.
    virtual bool RegisterTypeHotKey(int type) = 0;
    virtual void UnregisterTypeHotKey(int type) = 0;
    // A string-table message box with the style fixed for the id; the
    // button pressed (kAnswerYes for Yes), 0 when nothing was shown.
    virtual int ShowAppMessage(UINT id) = 0;
    static constexpr int kAnswerYes = 6;
    virtual bool IsTritanEnabled() const { return true; }
};
