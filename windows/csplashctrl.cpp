#include "windows/csplashctrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimerEvent>

#include "windows/vocab/stringtable.h"

#ifdef HUEWEAVE_HAVE_MULTIMEDIA
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#endif

// Outside any namespace, as the resource's registration function is.
static void InitArtwork()
{
    Q_INIT_RESOURCE(windows);
}

namespace {

QString FindMovie(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(CSplashCtrl::kMovieName)));
        if (file.isFile() && file.isReadable()) {
            return file.absoluteFilePath();
        }
    }
    return {};
}

}  // namespace

QStringList CSplashCtrl::DefaultMovieFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {program, QDir(program).filePath(QStringLiteral("../share/hueweave"))};
}

bool CSplashCtrl::CanPlayMovies()
{
#ifdef HUEWEAVE_HAVE_MULTIMEDIA
    return true;
#else
    return false;
#endif
}

CSplashCtrl::CSplashCtrl(const QStringList& movieFolders, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_picture((InitArtwork(),
                 std::make_unique<QSvgRenderer>(QStringLiteral(":/windows/splash152.svg"))))
{
    setObjectName(QStringLiteral("CSplashCtrl"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The picture's size in logical pixels; the SVG stays sharp at any scale.
    setFixedSize(kPictureWidth, kPictureHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - kPictureWidth) / 2,
             area.top() + (area.height() - kPictureHeight) / 2);
    }

    m_moviePath = CanPlayMovies() ? FindMovie(movieFolders) : QString();
    if (m_moviePath.isEmpty()) {
        m_pictureMode = true;
        return;
    }
#ifdef HUEWEAVE_HAVE_MULTIMEDIA
    // Loading runs in the background; a file the framework cannot take is
    // reported through errorOccurred and turns this into picture mode.
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame.toImage();
        if (m_running) {
            update();
        } else if (m_started && m_player->playbackState() == QMediaPlayer::PlayingState) {
            MovieRunning();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { MovieFailed(); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia) {
                    MovieFailed();
                } else if (status == QMediaPlayer::EndOfMedia && m_running) {
                    End();
                }
            });
    m_player->setSource(QUrl::fromLocalFile(m_moviePath));
#endif
}

CSplashCtrl::~CSplashCtrl()
{
    ReleaseMovie();
}

LRESULT CSplashCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message == WM_COMMAND && (wParam & 0xFFFF) == ID_START) {
        Start();
    }
    return 0;
}

void CSplashCtrl::Start()
{
    if (m_started || m_ended) {
        return;  // used once per program start
    }
    m_started = true;
    if (m_pictureMode) {
        StartPicture();
        return;
    }
#ifdef HUEWEAVE_HAVE_MULTIMEDIA
    // Shown only once the movie runs; given up unseen when it does not
    // start within the limit.
    m_startTimer.start(m_movieLimit, Qt::PreciseTimer, this);
    m_player->play();
#endif
}

void CSplashCtrl::StartPicture()
{
    m_pictureMode = true;
    ReleaseMovie();
    show();
    raise();
    m_pictureTimer.start(m_pictureTime, Qt::PreciseTimer, this);
}

void CSplashCtrl::MovieRunning()
{
    if (m_running || m_ended) {
        return;
    }
    m_running = true;
    m_startTimer.stop();
    show();
    raise();
    m_pollTimer.start(m_pollInterval, this);
}

void CSplashCtrl::MovieFailed()
{
    if (m_pictureMode || m_running || m_ended) {
        return;
    }
    // The framework cannot play the file: the still picture stands in, as
    // when there is no movie at all.
    ReleaseMovie();
    m_pictureMode = true;
    m_moviePath.clear();
    if (m_started) {
        m_startTimer.stop();
        StartPicture();
    }
}

void CSplashCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_pictureTimer.timerId()) {
        End();
    } else if (event->timerId() == m_startTimer.timerId()) {
        End();  // the movie did not start in time: never shown
    } else if (event->timerId() == m_pollTimer.timerId()) {
        if (!m_pollStart.isValid()) {
            m_pollStart.start();
        }
#ifdef HUEWEAVE_HAVE_MULTIMEDIA
        const bool complete =
            m_player == nullptr || m_player->mediaStatus() == QMediaPlayer::EndOfMedia;
#else
        const bool complete = true;
#endif
        if (complete || m_pollStart.elapsed() > m_movieLimit) {
            End();
        }
    } else {
        QWidget::timerEvent(event);
    }
}

void CSplashCtrl::End()
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_pictureTimer.stop();
    m_pollTimer.stop();
    m_startTimer.stop();
    const bool wasShown = isVisible();
    ReleaseMovie();
    hide();
    Q_EMIT Finished(wasShown);
}

void CSplashCtrl::ReleaseMovie()
{
#ifdef HUEWEAVE_HAVE_MULTIMEDIA
    if (m_player != nullptr) {
        m_player->disconnect(this);
        m_sink->disconnect(this);
        m_player->stop();
        m_player->deleteLater();
        m_sink->deleteLater();
        m_player = nullptr;
        m_sink = nullptr;
    }
#endif
}

QFont CSplashCtrl::TitleFont(int pixelSize, bool bold)
{
    // Named outright: a generic family is resolved per locale, and a
    // Japanese desktop would draw the Latin product name in its Japanese
    // font. Characters these lack come from the system's fallback fonts.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void CSplashCtrl::DrawPicture(QPainter& painter, const QRectF& target) const
{
    m_picture->render(&painter, target);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / kPictureWidth, target.height() / kPictureHeight);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Centred on the picture's middle, on the baselines the artwork was
    // laid out for.
    const auto centred = [&painter](const QFont& font, const QColor& colour, qreal baseline,
                                    const QString& text) {
        painter.setFont(font);
        painter.setPen(colour);
        const qreal width = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QPointF((kPictureWidth - width) / 2, baseline), text);
    };
    QFont title = TitleFont(54, true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    centred(title, QColor(0x2b, 0x2f, 0x3a), 140, QStringLiteral("Hueweave"));
    centred(TitleFont(15, false), QColor(0x4b, 0x51, 0x60), 172,
            hwstrings::LoadString(IDS_SUBTITLE));
    painter.restore();
}

QImage CSplashCtrl::RenderPicture(const QSize& size, qreal devicePixelRatio) const
{
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawPicture(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void CSplashCtrl::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawPicture(painter, QRectF(rect()));
    if (m_running && !m_frame.isNull()) {
        // The movie sits inside a one-pixel frame of the picture.
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        painter.drawImage(inner, m_frame);
    }
}
