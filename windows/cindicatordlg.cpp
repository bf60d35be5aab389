#include "cindicatordlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "regionfrombitmap.h"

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
    m_paintPicture = ratio > 1.0 ? RenderPicture(ratio) : m_picture;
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
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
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
