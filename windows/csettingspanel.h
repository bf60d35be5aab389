#pragma once
// The content of the settings dialog: the background picture with the hot-key
// fields, the parameter buttons, the two check boxes and the OK button laid
// out over it, and the rules for editing a hot key. The controller hosts it
// as its client area and owns what happens around it (showing, closing,
// the floating window, the parameter dialog).
#include <QWidget>
#include <cstdint>

#include "platform/messagetypes.h"
#include "windows/vocab/dialogids.h"

class CHotKeyField;
class CPicButtonC;
class CPictureCheckBox;
class CSettingsHost;
class QAbstractButton;

class CSettingsPanel : public QWidget {
    Q_OBJECT
public:
    enum : int {
        IDC_HOTKEY_P = 1033,
        IDC_PARAM_P = 1035,
        IDC_HOTKEY_D = 1037,
        IDC_PARAM_D = 1040,
        IDC_HOTKEY_T = 1042,
        IDC_PARAM_T = 1045,
        IDC_HOTKEY_NA = 1049,
        IDC_PARAM_NA = 1053,
        IDC_CHECK_SPLASH = 1067,
        IDC_CHECK_FLOATING = 1070,
    };
    static constexpr UINT kBackgroundBitmap = 137;

    explicit CSettingsPanel(CSettingsHost& host, QWidget* parent = nullptr);
    ~CSettingsPanel() override;

    // Places every control at the rectangle the string table gives it and
    // shows only those the detailed-parameter mode and the tritan type allow.
    void LayoutSettingsDialog();

    // Each field shows its type's hot key from the parameter sets.
    void ShowHotKeys();
    // The editing rules for a change typed into the type's field.
    void OnHotKeyChanged(int type);

    CHotKeyField* HotKeyField(int type) const;
    QAbstractButton* ParameterButton(int type) const;
    CPictureCheckBox* SplashCheck() const { return m_chkSplash; }
    CPictureCheckBox* FloatingCheck() const { return m_chkFloating; }
    CPicButtonC* OkButton() const { return m_btnOK; }
    static int TypeOfHotKeyControl(int controlId);

Q_SIGNALS:
    // OK was clicked; the floating-window box was clicked; a "[*]..." button
    // was clicked. What follows is the controller's.
    void OkClicked();
    void FloatingCheckClicked(bool checked);
    void ParameterButtonClicked(int type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowStoredKey(int type);

    CSettingsHost& m_host;
    CHotKeyField* m_hotKeyCtrl[4] = {};
    QAbstractButton* m_paramButtons[4] = {};
    CPictureCheckBox* m_chkSplash = nullptr;
    CPictureCheckBox* m_chkFloating = nullptr;
    CPicButtonC* m_btnOK = nullptr;
};
