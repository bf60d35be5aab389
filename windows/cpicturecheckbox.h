#pragma once
// A check box whose caption is part of the dialog's background picture: the
// box draws only its indicator, and a click anywhere on its rectangle (the
// caption included) toggles it, as a click on a caption always did.
#include <QCheckBox>

class CPictureCheckBox : public QCheckBox {
    Q_OBJECT
public:
    // accessibleText names the box for screen readers, as the caption would.
    CPictureCheckBox(int controlId, const QString& accessibleText, QWidget* parent = nullptr);
    ~CPictureCheckBox() override;

    int ControlId() const { return m_controlId; }

protected:
    bool hitButton(const QPoint& pos) const override;

private:
    const int m_controlId;
};
