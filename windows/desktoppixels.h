#pragma once
// Where the system's monitor areas meet Qt's window positions. The areas the
// program keeps (the monitor information library, the manual settings, the
// stored target and palette positions) are device pixels counted from the
// primary display's corner. Qt places windows in its own pixels: each screen
// keeps its device corner and is shrunk by its scale factor from there. At a
// scale of 1 the two differ only by the primary's corner; at any other scale
// an area given to Qt unconverted lands elsewhere, so every window placed
// from such an area, and every position stored as one, goes through here.

#include <QPoint>
#include <QRect>
#include <vector>

namespace hwdesktop {

// One screen as Qt reports it: its geometry in Qt's pixels and its scale.
struct ScreenScale {
    QRect logical;
    qreal ratio = 1.0;
};

struct Layout {
    QPoint primaryCorner;  // the primary screen's corner, the same in both
    std::vector<ScreenScale> screens;
};

// The screens as Qt sees them now.
Layout CurrentLayout();

// A point of the system's areas in Qt's pixels, and back. A point on no
// screen is taken by the nearest one.
QPoint ToLogical(QPoint devicePoint, const Layout& layout);
QPoint ToDevice(QPoint logicalPoint, const Layout& layout);
// A window's rectangle (right and bottom exclusive) in the system's pixels,
// scaled by the screen under its centre.
QRect ToDevice(const QRect& logicalRect, const Layout& layout);

QPoint ToLogical(QPoint devicePoint);
QPoint ToDevice(QPoint logicalPoint);
QRect ToDevice(const QRect& logicalRect);

}  // namespace hwdesktop
