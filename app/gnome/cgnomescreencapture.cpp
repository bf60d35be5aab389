/*
 * Fills a caller's buffer with one GNOME monitor's pixels as a 24-bit bottom-up DIB. The
 * rectangle's corner selects a connector, the service fetches that connector's picture, and the
 * picture is scaled if needed and copied row by row. The lookup and the capture share one reason
 * text, so a single null check reports either failure.
 */
#include "app/gnome/cgnomescreencapture.h"

#include <QImage>

#include <cstring>

#include "app/gnome/cgnomeservice.h"
#include "app/gnome/gnomemonitors.h"
#include "platform/hwlog.h"

CGnomeScreenCapture::CGnomeScreenCapture(CGnomeService& service, QDBusConnection bus)
    : m_service(service), m_bus(std::move(bus))
{
}

bool CGnomeScreenCapture::GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height,
                                    uint8_t* bits, size_t size)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15, and 15 + 3 = 18 is masked
    // down to 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (size < stride * static_cast<size_t>(height)) {
        return false;
    }
    QString why;
    const QString connector = GnomeConnectorAt(m_bus, left, top, &why);
    QImage picture;
    if (!connector.isEmpty()) {
        picture = m_service.CaptureMonitor(connector, &why);
    }
    if (picture.isNull()) {
        qCWarning(lcCapture, "GNOME Shell gave no picture of the monitor at %d,%d: %s", left, top,
                  qUtf8Printable(why));
        return false;
    }
    if (picture.width() != width || picture.height() != height) {
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    picture = picture.convertToFormat(QImage::Format_RGB888);
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-up: the picture's last row first.
        const uchar* from = picture.constScanLine(height - 1 - y);
        uint8_t* to = bits + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // Red and blue trade places, since RGB888 stores R, G, B and the DIB wants B, G, R.
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
        std::memset(to + 3 * static_cast<size_t>(width), 0,
                    stride - 3 * static_cast<size_t>(width));
    }
    return true;
}
