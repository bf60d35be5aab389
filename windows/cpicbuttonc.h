#pragma once
// The settings dialog's OK button; it behaves exactly as CPicButtonB.
// A momentary picture button: pressed only while the mouse button or the
// space key is held on it, and a click when it is let go over it.
#include "windows/cpicbutton.h"

class CPicButtonC : public CPicButton {
    Q_OBJECT
public:
    explicit CPicButtonC(int controlId, QWidget* parent = nullptr);
    ~CPicButtonC() override;
};
