/*
 * Maps picture ids to SVG files in the compiled-in resources and turns them into icons or images.
 * AppIcon and RenderPicture both register the resources first, so their callers need no set-up
 * call.
 */
#include "app/appresources.h"

#include <QPainter>
#include <QSvgRenderer>

void InitAppResources()
{
    Q_INIT_RESOURCE(hueweave);
}

QString ResourcePath(UINT id)
{
    switch (id) {
        case kIconActive:
            return QStringLiteral(":/hueweave/icon128.svg");
        case kIconInactive:
            return QStringLiteral(":/hueweave/icon164.svg");
        case kAboutPicture:
            return QStringLiteral(":/hueweave/about.svg");
        default:
            return {};
    }
}

QIcon AppIcon(UINT id)
{
    InitAppResources();
    const QString path = ResourcePath(id);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QImage RenderPicture(UINT id, int width, int height)
{
    InitAppResources();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(ResourcePath(id));
    // An unknown id gives an empty path and so an invalid renderer; the caller then gets a
    // transparent image of the requested size.
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}
