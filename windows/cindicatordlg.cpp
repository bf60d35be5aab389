#include "windows/cindicatordlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "windows/regionfrombitmap.h"

// Outside any namespace, as the resource compiler's initialiser expects.
static void InitWindowsArtwork()
{
    Q_INIT_RESOURCE(windows);
}

namespace {

const char* const kPictureResource = ":/windows/bitmap167.svg";

}  // namespace

CIndicatorDlg::CIndicatorDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                          Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("CIndicatorDlg"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    InitWindowsArtwork();
    m_picture = RenderPicture(1.0);
    if (m_picture.isNull()) {
        return;
    }
    m_width = m_picture.width();
    m_height = m_picture.height();
    const qreal ratio =
        qGuiApp && qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    m_paintPicture = ScreenPicture(m_picture, ratio);
    resize(m_width, m_height);
    // Without an outline the window stays a square with the black showing;
    // the mark is still usable.
    if (RegionFromBitmap(m_picture, kTransparentAutomatic, &m_outline)) {
        setMask(m_outline);
    }
}

CIndicatorDlg::~CIndicatorDlg() = default;

QImage CIndicatorDlg::RenderPicture(qreal devicePixelRatio)
{
    QSvgRenderer renderer{QString::fromLatin1(kPictureResource)};
    if (!renderer.isValid()) {
        return {};
    }
    const int side = qRound(kPictureSize * devicePixelRatio);
    // Drawn on nothing first, so that an edge pixel's coverage is known
    // apart from its colour; blended with the black that is cut away, the
    // anti-aliased rim would leave a dark ragged ring inside the shape.
    QImage coverage(side, side, QImage::Format_ARGB32);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    // A pixel at least half covered belongs to the mark, in its own colour
    // at full strength; the rest is the black the outline leaves out.
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            out[x] = qAlpha(in[x]) >= 128 ? (in[x] | 0xFF000000u) : 0xFF000000u;
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage CIndicatorDlg::ScreenPicture(const QImage& picture, qreal devicePixelRatio)
{
    if (picture.isNull() || devicePixelRatio <= 1.0) {
        return picture;
    }
    // The window's shape is the outline of the picture at one pixel per
    // logical pixel, enlarged by the screen's scale; every device pixel it
    // keeps must show the mark. The enlarged picture fills that shape, the
    // sharper rendering goes over it wherever it has the mark.
    QImage sharp = RenderPicture(devicePixelRatio);
    if (sharp.isNull()) {
        return picture;
    }
    QImage screen = picture.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(sharp.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((in[x] & 0xFFFFFFu) != 0) {
                out[x] = in[x];
            }
        }
    }
    screen.setDevicePixelRatio(devicePixelRatio);
    return screen;
}

void CIndicatorDlg::ShowAt(int x, int y)
{
    setGeometry(x - m_width / 2, y - m_height / 2, m_width, m_height);
    update();
    show();
}

void CIndicatorDlg::paintEvent(QPaintEvent*)
{
    if (m_paintPicture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QRectF(0, 0, m_width, m_height), m_paintPicture);
}
