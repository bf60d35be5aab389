#pragma once
// The program's pictures, by the resource ids the windows have always used.
// Each is an SVG in the Qt resources; where a picture carries text there is a
// Japanese version, chosen with the string table's language.
#include <QRectF>
#include <QSize>
#include <QString>

#include "platform/messagetypes.h"

class QPainter;

namespace hwpictures {

// Resource path of the picture for the current language; empty when the
// program has no picture under that id.
QString PicturePath(UINT id);

// The picture's size in logical pixels; an empty size when it cannot be read.
QSize PictureSize(UINT id);

// Draws the picture stretched over the target rectangle. Vector artwork, so
// it stays sharp at any scale factor. False (and nothing drawn) when the
// picture cannot be loaded.
bool PaintPicture(QPainter& painter, UINT id, const QRectF& target);

}  // namespace hwpictures
