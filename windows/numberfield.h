#pragma once
// Numbers in the parameter dialogs: shown with a fixed count of decimals and
// always a decimal point, whatever the desktop's locale, so that what a user
// copies from a field reads back the same everywhere; read like atof (the
// leading number, 0 when there is none).
#include <QString>

class QLineEdit;

namespace hwfield {

QString Fixed(double value, int decimals);
QString Integer(int value);
double ParseDouble(const QString& text);

// Makes a field read-only and shows it so: on the dialog's own face instead
// of the white of a field that takes typing.
void MakeReadOnly(QLineEdit* edit);

}  // namespace hwfield
