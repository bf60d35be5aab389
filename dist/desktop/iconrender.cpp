// hueweave-icon-render: renders the application icon's SVG to one PNG of a
// given square size for the hicolor theme. Run by the build, never installed.
// Usage: hueweave-icon-render INPUT.svg SIZE OUTPUT.png
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    // No application object: painting shapes into an image needs no display,
    // so this runs on build machines without one. (Text would need fonts and
    // so an application; the icons have none.)
    if (argc != 4) {
        std::fprintf(stderr, "usage: hueweave-icon-render INPUT.svg SIZE OUTPUT.png\n");
        return 2;
    }
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || size < 1 || size > 4096) {
        std::fprintf(stderr, "hueweave-icon-render: bad size %s\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "hueweave-icon-render: cannot read %s\n", argv[1]);
        return 1;
    }
    // A non-square drawing keeps its proportions, centred, instead of being
    // squeezed into the square icon.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();

    // Straight alpha is what PNG stores; saving a premultiplied image would
    // convert anyway, this only makes it explicit.
    const QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (!out.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "hueweave-icon-render: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
