#pragma once
// The marker of the monitor selection: a round mark, cut out along the
// outline of its picture, centred on the screen of the monitor the user
// highlights in the list. It takes no focus and no clicks; its owner shows
// and hides it.

#include <QDialog>
#include <QImage>
#include <QRegion>

class CIndicatorDlg : public QDialog {
    Q_OBJECT
public:
    // The picture's side in logical pixels.
    static constexpr int kPictureSize = 250;

    explicit CIndicatorDlg(QWidget* parent = nullptr);
    ~CIndicatorDlg() override;

    // Centres the window on (x, y) in virtual-screen pixels and shows it.
    void ShowAt(int x, int y);

    // The picture as the mark shows it (kPictureSize square; null when the
    // artwork is missing) and the outline cut from it.
    const QImage& Picture() const { return m_picture; }
    const QRegion& Outline() const { return m_outline; }

    // Bitmap 167 rendered at the given device-pixel ratio, every pixel
    // either the black that is cut away or the mark's colour at full
    // strength; null when the artwork cannot be loaded.
    static QImage RenderPicture(qreal devicePixelRatio = 1.0);
    // What the window paints at that ratio: the mark over every device
    // pixel of the picture's outline once the screen's scale enlarges it.
    static QImage ScreenPicture(const QImage& picture, qreal devicePixelRatio);
    const QImage& PaintedPicture() const { return m_paintPicture; }

    // Enter and Escape must not close a window that only marks a screen.
    void accept() override {}
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;       // the outline is cut from this one
    QImage m_paintPicture;  // the same at the screen's pixel ratio, for crisp edges
    int m_width = 0;
    int m_height = 0;
    QRegion m_outline;
};
