#pragma once
// A momentary picture button: pressed only while the mouse button or the
// space key is held on it, and a click when it is let go over it.
#include "windows/cpicbutton.h"

class CPicButtonB : public CPicButton {
    Q_OBJECT
public:
    explicit CPicButtonB(int controlId, QWidget* parent = nullptr);
    ~CPicButtonB() override;
};
