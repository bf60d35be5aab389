#include "windows/cpicbuttonc.h"

CPicButtonC::CPicButtonC(int controlId, QWidget* parent)
    : CPicButton(controlId, Behaviour::Momentary, parent)
{
}

CPicButtonC::~CPicButtonC() = default;
