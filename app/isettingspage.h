#pragma once
// The controls of the settings dialog (the controller's own window, shown
// while the user edits hot keys and start-up options). The controller keeps
// the state; the page shows it.
#include <cstdint>

class ISettingsPage {
public:
    virtual ~ISettingsPage() = default;

    // Places the controls for the current language and parameter mode.
    virtual void Layout() = 0;
    // The type's hot-key control shows this key (0 = none).
    virtual void ShowHotKey(int type, std::uint16_t vk, std::uint16_t modifiers) = 0;
    // Check box 1070 follows the floating window.
    virtual void SetFloatingChecked(bool checked) = 0;
    // Check box 1067.
    virtual bool IsSplashChecked() const = 0;
};
