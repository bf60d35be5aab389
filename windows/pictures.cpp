#include "windows/pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "windows/vocab/stringtable.h"

// Outside any namespace: the macro declares the resource's initialiser.
static void LoadPictureResources()
{
    Q_INIT_RESOURCE(hueweave_pictures);
}

namespace hwpictures {

QString PicturePath(UINT id)
{
    static const bool loaded = (LoadPictureResources(), true);
    (void)loaded;
    const QString base = QStringLiteral(":/pictures/") + QString::number(id);
    if (hwstrings::CurrentLanguage() == hwstrings::Language::Japanese) {
        const QString localised = base + QStringLiteral("_ja.svg");
        if (QFile::exists(localised)) {
            return localised;
        }
    }
    const QString plain = base + QStringLiteral(".svg");
    return QFile::exists(plain) ? plain : QString();
}

QSize PictureSize(UINT id)
{
    const QString path = PicturePath(id);
    if (path.isEmpty()) {
        return {};
    }
    QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

bool PaintPicture(QPainter& painter, UINT id, const QRectF& target)
{
    // Loaded for each paint and let go after it: a handful of small files,
    // and nothing stays behind when a picture is not on screen.
    const QString path = PicturePath(id);
    if (path.isEmpty()) {
        return false;
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return false;
    }
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, target);
    return true;
}

}  // namespace hwpictures
