#pragma once
// The about box: the program's picture and its name and version (string 187).
#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    static constexpr int kPictureSize = 96;  // logical pixels
};
