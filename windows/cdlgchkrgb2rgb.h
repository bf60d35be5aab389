#pragma once
// Shows the RGB to R'G'B' matrix that the working set derives.
#include <QDialog>

#include "engine/cparameter.h"

class CDlgChkRgb2Rgb : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 131 };
    // Row-major: 1047, 1051, 1055 / 1058, 1061, 1063 / 1065, 1068, 1071.
    static constexpr int kElementIds[9] = {1047, 1051, 1055, 1058, 1061, 1063, 1065, 1068, 1071};

    explicit CDlgChkRgb2Rgb(CParameter* param, QWidget* parent = nullptr);
    ~CDlgChkRgb2Rgb() override;

    QWidget* Control(int id) const;

private:
    CParameter* m_pParam;
};
