#include "windows/desktoppixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <limits>

namespace hwdesktop {

namespace {

QRect DeviceRect(const ScreenScale& screen)
{
    return QRect(screen.logical.topLeft(), (QSizeF(screen.logical.size()) * screen.ratio).toSize());
}

// Squared distance from a point to a rectangle; 0 inside.
qint64 Distance(QPoint p, const QRect& r)
{
    const qint64 dx = p.x() < r.left()    ? r.left() - p.x()
                      : p.x() > r.right() ? p.x() - r.right()
                                          : 0;
    const qint64 dy = p.y() < r.top()      ? r.top() - p.y()
                      : p.y() > r.bottom() ? p.y() - r.bottom()
                                           : 0;
    return dx * dx + dy * dy;
}

// The screen holding p (in the pixels rectOf gives), else the nearest; the
// primary's scale when there is no screen at all.
template <typename RectOf>
ScreenScale ScreenFor(QPoint p, const Layout& layout, RectOf rectOf)
{
    ScreenScale best{QRect(layout.primaryCorner, QSize()), 1.0};
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const ScreenScale& screen : layout.screens) {
        const qint64 d = Distance(p, rectOf(screen));
        if (d < bestDistance) {
            best = screen;
            bestDistance = d;
        }
    }
    return best;
}

QPoint Scaled(QPoint p, QPoint corner, qreal factor)
{
    return corner + QPointF(QPointF(p - corner) * factor).toPoint();
}

}  // namespace

Layout CurrentLayout()
{
    Layout layout;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        layout.primaryCorner = primary->geometry().topLeft();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        layout.screens.push_back({screen->geometry(), screen->devicePixelRatio()});
    }
    return layout;
}

QPoint ToLogical(QPoint devicePoint, const Layout& layout)
{
    const QPoint root = devicePoint + layout.primaryCorner;
    const ScreenScale screen = ScreenFor(root, layout, DeviceRect);
    return Scaled(root, screen.logical.topLeft(), 1.0 / screen.ratio);
}

QPoint ToDevice(QPoint logicalPoint, const Layout& layout)
{
    const ScreenScale screen =
        ScreenFor(logicalPoint, layout, [](const ScreenScale& s) { return s.logical; });
    return Scaled(logicalPoint, screen.logical.topLeft(), screen.ratio) - layout.primaryCorner;
}

QRect ToDevice(const QRect& logicalRect, const Layout& layout)
{
    const ScreenScale screen =
        ScreenFor(logicalRect.center(), layout, [](const ScreenScale& s) { return s.logical; });
    const QPoint corner = screen.logical.topLeft();
    const QPoint topLeft = Scaled(logicalRect.topLeft(), corner, screen.ratio);
    const QPoint end =
        Scaled(logicalRect.topLeft() + QPoint(logicalRect.width(), logicalRect.height()), corner,
               screen.ratio);
    return QRect(topLeft, end - QPoint(1, 1)).translated(-layout.primaryCorner);
}

QPoint ToLogical(QPoint devicePoint)
{
    return ToLogical(devicePoint, CurrentLayout());
}

QPoint ToDevice(QPoint logicalPoint)
{
    return ToDevice(logicalPoint, CurrentLayout());
}

QRect ToDevice(const QRect& logicalRect)
{
    return ToDevice(logicalRect, CurrentLayout());
}

}  // namespace hwdesktop
