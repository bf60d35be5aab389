#pragma once
// Numbers in the parameter dialogs: shown with a fixed count of decimals and
// always a decimal point, whatever the desktop's locale, so that what a user
// copies from a field reads back the same everywhere; read like atof (the
// leading number, 0 when there is none).
#include <QString>

namespace hwfield {

QString Fixed(double value, int decimals);
QString Integer(int value);
double ParseDouble(const QString& text);

}  // namespace hwfield
