#pragma once
// The greeting at start-up: a borderless window centred on the primary
// screen showing the title picture for three seconds, or playing the movie
// "2A6D2D9231FF_a" inside a one-pixel frame of it for as long as the movie
// lasts but at most about five seconds. It ends itself; nothing waits for it.
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/cmessagetarget.h"

class QMediaPlayer;
class QPainter;
class QSvgRenderer;
class QVideoSink;

class CSplashCtrl : public QWidget, public CMessageTarget {
    Q_OBJECT
public:
    enum : int {
        IDD = 133,
        IDB_TITLE = 152,
        ID_START = 10000,  // WM_COMMAND that starts it
        IDS_SUBTITLE = 13300152,
    };
    static constexpr const char* kMovieName = "2A6D2D9231FF_a";
    static constexpr int kPictureWidth = 502;
    static constexpr int kPictureHeight = 252;

    // Where the movie is looked for: the program's folder, and the data
    // folder of an installed program (<prefix>/share/hueweave).
    static QStringList DefaultMovieFolders();
    // Whether this build can play movies at all.
    static bool CanPlayMovies();

    explicit CSplashCtrl(const QStringList& movieFolders = DefaultMovieFolders(),
                         QWidget* parent = nullptr);
    ~CSplashCtrl() override;

    // WM_COMMAND with ID_START starts it; everything else is ignored.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool PictureMode() const { return m_pictureMode; }
    bool Started() const { return m_started; }
    // The window has ended itself (shown and closed, or given up).
    bool Ended() const { return m_ended; }
    // The movie path in use, empty in picture mode.
    QString MoviePath() const { return m_moviePath; }

    // The still picture at a size, for the window and for tests.
    QImage RenderPicture(const QSize& size, qreal devicePixelRatio = 1.0) const;
    // The typeface of the product name and the subtitle, the same in every
    // language.
    static QFont TitleFont(int pixelSize, bool bold);

Q_SIGNALS:
    // Emitted once when the window has ended itself.
    void Finished(bool wasShown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Start();
    void StartPicture();
    void MovieRunning();
    void MovieFailed();
    void End();
    void ReleaseMovie();
    void DrawPicture(QPainter& painter, const QRectF& target) const;

    int m_pictureTime = 3000;  // ms the still picture stays
    int m_pollInterval = 100;  // ms between checks for the movie's end
    int m_movieLimit = 5000;   // ms a movie may start, and may run
    bool m_pictureMode = false;
    bool m_started = false;
    bool m_running = false;
    bool m_ended = false;
    QString m_moviePath;
    QBasicTimer m_pictureTimer;  // 101
    QBasicTimer m_pollTimer;     // 102
    QBasicTimer m_startTimer;    // the movie's start limit
    std::unique_ptr<QSvgRenderer> m_picture;
    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    QImage m_frame;
    QElapsedTimer m_pollStart;  // from the first poll: the movie's five seconds
};
