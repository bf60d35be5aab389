#include "windows/numberfield.h"

#include <QLineEdit>
#include <QPalette>

#include "settings/numbertext.h"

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

void MakeReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    }
    edit->setPalette(palette);
}

}  // namespace hwfield
