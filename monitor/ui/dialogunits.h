#pragma once
// Dialog units as Windows converts them for a dialog's font: x by a quarter
// of the average width of the Latin letters, y by an eighth of the font's
// height. The letters' average, not the font's own average character
// width: a Japanese font declares the width of its ideographs there, which
// would make every template a third wider than it was drawn.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics fm(font);
        const int sample = fm.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_baseX = (sample / 26 + 1) / 2;
        m_baseY = fm.height();
    }
    QRect Rect(int x, int y, int width, int height) const
    {
        return QRect(X(x), Y(y), X(x + width) - X(x), Y(y + height) - Y(y));
    }
    int X(int units) const { return units * m_baseX / 4; }
    int Y(int units) const { return units * m_baseY / 8; }

private:
    int m_baseX = 0;
    int m_baseY = 0;
};
