#pragma once
// The chromaticities of the panel's primaries and white point, with a way to
// fetch what the monitor itself reports. The working set changes only on OK.
#include <QDialog>
#include <array>

#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"

class QLineEdit;

class CDlgPanelColor : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 130,
        IDC_GET_FROM_MONITOR = 1000,
        IDC_RED_X = 1038,
        IDC_RED_Y = 1041,
        IDC_GREEN_X = 1043,
        IDC_GREEN_Y = 1046,
        IDC_BLUE_X = 1050,
        IDC_BLUE_Y = 1054,
        IDC_WHITE_X = 1057,
        IDC_WHITE_Y = 1060,
    };

    CDlgPanelColor(CParameter* param, const TargetMonitor& target, QWidget* parent = nullptr);
    ~CDlgPanelColor() override;

    QWidget* Control(int id) const;

    void accept() override;

private:
    void OnGetFromMonitor();

    CParameter* m_pParam;
    TargetMonitor m_target;
    // R x, R y, G x, G y, B x, B y, W x, W y
    std::array<QLineEdit*, 8> m_edits{};
};
