#include "windows/cpicbuttonb.h"

CPicButtonB::CPicButtonB(int controlId, QWidget* parent)
    : CPicButton(controlId, Behaviour::Momentary, parent)
{
}

CPicButtonB::~CPicButtonB() = default;
