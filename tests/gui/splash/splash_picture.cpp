// splash_picture FILE: the splash window's still picture as the program
// draws it in the locale this helper is started in, saved as PNG. Fonts are
// chosen once per process from the locale, so comparing languages takes one
// process for each.
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "windows/csplashctrl.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: splash_picture FILE\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const CSplashCtrl splash(QStringList{});
    const QImage picture =
        splash.RenderPicture(QSize(CSplashCtrl::kPictureWidth, CSplashCtrl::kPictureHeight));
    return picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
