#include "numberfield.h"

#include "numbertext.h"

namespace hwfield {

QString Fixed(double value, int decimals)
{
    // QString::number never uses the locale's decimal comma.
    return QString::number(value, 'f', decimals);
}

QString Integer(int value)
{
    return QString::number(value);
}

double ParseDouble(const QString& text)
{
    return hwnumber::ParseDouble(text.toStdString());
}

}  // namespace hwfield
