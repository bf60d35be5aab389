#include "windows/cpicturecheckbox.h"

CPictureCheckBox::CPictureCheckBox(int controlId, const QString& accessibleText, QWidget* parent)
    : QCheckBox(parent), m_controlId(controlId)
{
    setAccessibleName(accessibleText);
    setAutoFillBackground(false);
}

CPictureCheckBox::~CPictureCheckBox() = default;

bool CPictureCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}
