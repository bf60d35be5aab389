// The splash window's life: the picture for three seconds, a movie for its
// own length but at most about five, a file that cannot be played treated as
// no movie. Movies are made here with the GStreamer tools.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cstdlib>

#include "tests/support/hwtest.h"
#include "windows/csplashctrl.h"

namespace {

// A movie of the given length in one flat colour, or an empty string when
// the tools are missing.
std::string MakeMovie(const std::string& folder, double seconds, const char* pattern = "red")
{
    const std::string path = folder + "/" + CSplashCtrl::kMovieName;
    // At 25 frames a second, 2.0 seconds become 50 buffers and 20.0 become 500. The source stops
    // after that many, which gives the movie its length.
    const int frames = static_cast<int>(seconds * 25);
    const auto r = hwtest::Run(
        "gst-launch-1.0",
        {"-q", "videotestsrc", "num-buffers=" + std::to_string(frames),
         std::string("pattern=") + pattern, "!", "video/x-raw,width=160,height=80,framerate=25/1",
         "!", "theoraenc", "!", "oggmux", "!", "filesink", "location=" + path});
    return r.exitCode == 0 && QFile::exists(QString::fromStdString(path)) ? path : std::string();
}

// When the deadline passes first, finished stays false and endedAfter stays -1, so the tests
// assert finished before they look at the times.
struct Life {
    bool finished = false;
    bool wasShown = false;
    bool seenVisible = false;
    qint64 endedAfter = -1;  // ms from the start command
};

// Posts the start command and follows the window until it ends itself.
Life Follow(CSplashCtrl& splash, int deadlineMs = 15000)
{
    Life life;
    QObject::connect(&splash, &CSplashCtrl::Finished, [&](bool shown) {
        life.finished = true;
        life.wasShown = shown;
    });
    QElapsedTimer clock;
    // Started before the command is posted, so the measured time includes the start-up of the
    // window or the movie as well as its showing.
    clock.start();
    // Posting only queues the command; the window gets it once the loop below processes events.
    EXPECT_TRUE(PostMessage(splash.GetSafeHwnd(), WM_COMMAND, CSplashCtrl::ID_START, 0));
    while (!life.finished && clock.elapsed() < deadlineMs) {
        // Handles pending events for about 10 ms at most, so the deadline and the visibility are
        // looked at again and again while the splash runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        life.seenVisible = life.seenVisible || splash.isVisible();
    }
    life.endedAfter = life.finished ? clock.elapsed() : -1;
    return life;
}

}  // namespace

TEST(Splash, PictureIsCentredAndClosesAboutThreeSecondsAfterTheStart)
{
    // An empty folder holds no movie, which settles on the picture without searching the default
    // folders.
    CSplashCtrl splash(QStringList{QString::fromStdString(hwtest::MakeTempDir("empty"))});
    EXPECT_TRUE(splash.PictureMode());
    EXPECT_FALSE(splash.isVisible()) << "created hidden";
    EXPECT_EQ(splash.size(), QSize(502, 252));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the whole primary screen: at 1920 by 1080 with its origin at 0, 0 the position is
    // (709, 414).
    EXPECT_EQ(splash.pos(), QPoint(screen.left() + (screen.width() - 502) / 2,
                                   screen.top() + (screen.height() - 252) / 2));
    const Life life = Follow(splash);
    ASSERT_TRUE(life.finished);
    EXPECT_TRUE(life.wasShown);
    // The window may close 50 ms short of three seconds or up to 1.5 seconds late, which leaves
    // room for timer tolerance and a busy machine.
    EXPECT_GE(life.endedAfter, 2950);
    EXPECT_LT(life.endedAfter, 4500);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(splash.Ended());
}

TEST(Splash, OnlyTheStartCommandStartsItAndOnlyOnce)
{
    CSplashCtrl splash(QStringList{});
    // First the right message with another id, then the right id with another message: the start
    // needs both to match.
    EXPECT_EQ(splash.WindowProc(WM_COMMAND, 10001, 0), 0);
    EXPECT_EQ(splash.WindowProc(WM_TIMER, CSplashCtrl::ID_START, 0), 0);
    EXPECT_FALSE(splash.Started());
    const Life life = Follow(splash);
    ASSERT_TRUE(life.finished);
    // Called directly rather than posted, so the command has been handled by the time the next
    // line looks, without running the event loop.
    splash.WindowProc(WM_COMMAND, CSplashCtrl::ID_START, 0);
    EXPECT_FALSE(splash.isVisible()) << "used once per program start";
}

TEST(Splash, PictureIsOurArtworkAndStaysSharpWhenScaled)
{
    CSplashCtrl splash(QStringList{});
    const QImage one = splash.RenderPicture(QSize(502, 252));
    const QImage two = splash.RenderPicture(QSize(502, 252), 2.0);
    ASSERT_EQ(two.size(), QSize(1004, 504));
    // White ground, pale tints where the circles overlap it, dark lettering.
    EXPECT_EQ(one.pixelColor(20, 240), QColor(Qt::white));
    const QColor tint = one.pixelColor(130, 70);
    EXPECT_GT(tint.red(), tint.blue()) << "the red circle lies there";
    EXPECT_GT(tint.lightness(), 180) << "pale";
    int dark = 0;
    // Row 125 runs through the lettering; more than 20 of these 260 pixels must be dark.
    for (int x = 120; x < 380; ++x) {
        dark += one.pixelColor(x, 125).lightness() < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 20) << "the product name is drawn";
    // Drawn at twice the pixels, not scaled up: a one-pixel line stays thin.
    int edges = 0;
    // Row 250 at double scale is row 125 of the plain picture. Each jump in lightness above 60
    // between neighbours counts as one edge, and the loop stops one short of the width because it
    // reads x + 1.
    for (int x = 0; x < two.width() - 1; ++x) {
        edges += std::abs(two.pixelColor(x, 250).lightness() -
                          two.pixelColor(x + 1, 250).lightness()) > 60
                     ? 1
                     : 0;
    }
    EXPECT_GT(edges, 4);
}

// The product name is the same picture whatever the language; the subtitle
// under it is the string table's, in the language of the locale. Each
// language is drawn by a process started in that locale, as the program is.
TEST(Splash, TheNameLooksAlikeInBothLanguagesAndTheSubtitleIsTranslated)
{
    const std::string dir = hwtest::MakeTempDir("pictures");
    const auto draw = [&](const std::string& lang) {
        const std::string file = dir + "/" + lang + ".png";
        // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG, so they are emptied;
        // otherwise the settings of the machine running the test could decide the language for
        // both pictures.
        const auto r = hwtest::Run(
            hwtest::BinPath("splash_picture"), {file},
            {"QT_QPA_PLATFORM=offscreen", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=" + lang});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // One common format makes the raw pixel values comparable. If the helper wrote no file the
        // image is null, and the size assertions below end the test.
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage english = draw("en_US.UTF-8");
    const QImage japanese = draw("ja_JP.UTF-8");
    ASSERT_EQ(english.size(), QSize(502, 252));
    ASSERT_EQ(japanese.size(), english.size());
    // Pixels that differ, and dark pixels of the Japanese picture, in a band of rows.
    const auto count = [&](int top, int bottom, bool dark) {
        // With dark set, only the Japanese picture is examined; without it, the two pictures are
        // compared pixel by pixel. The bottom row is not included, so 80 to 150 covers rows 80 to
        // 149.
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < english.width(); ++x) {
                n += dark ? japanese.pixelColor(x, y).lightness() < 140
                          : english.pixel(x, y) != japanese.pixel(x, y);
            }
        }
        return n;
    };
    // The name stands on its baseline at 140, the subtitle on 172.
    EXPECT_EQ(count(80, 150, false), 0) << "the product name differs between the languages";
    EXPECT_GT(count(150, 185, false), 100) << "the subtitle is not translated";
    // A difference alone could also come from a subtitle left blank, so the Japanese band must
    // contain dark pixels of its own.
    EXPECT_GT(count(150, 185, true), 30) << "no Japanese subtitle drawn";
}

TEST(Splash, AFileThatIsNoMovieGivesThePicture)
{
    const std::string folder = hwtest::MakeTempDir("bad");
    // Saved under the name the splash looks for, so the file is found and only its content makes
    // it unplayable.
    hwtest::WriteFile(folder + "/" + CSplashCtrl::kMovieName, "this is not a movie\n");
    CSplashCtrl splash(QStringList{QString::fromStdString(folder)});
    const Life life = Follow(splash);
    ASSERT_TRUE(life.finished);
    EXPECT_TRUE(splash.PictureMode());
    EXPECT_TRUE(life.wasShown);
    // The picture still gets its three seconds. The upper bound is four seconds wider than in the
    // test without a movie, since the failed attempt to play may take time first.
    EXPECT_GE(life.endedAfter, 2950);
    EXPECT_LT(life.endedAfter, 8500);
}

TEST(Splash, ATwoSecondMovieClosesItAfterAboutTwoSeconds)
{
    if (!CSplashCtrl::CanPlayMovies()) {
        GTEST_SKIP() << "built without Qt Multimedia";
    }
    const std::string folder = hwtest::MakeTempDir("movie2");
    ASSERT_FALSE(MakeMovie(folder, 2.0).empty()) << "gst-launch-1.0 with theoraenc needed";
    CSplashCtrl splash(QStringList{QString::fromStdString(folder)});
    EXPECT_FALSE(splash.PictureMode());
    const Life life = Follow(splash);
    ASSERT_TRUE(life.finished);
    // The times alone would not prove this: a fallback to the picture could end after about three
    // seconds, which is also within the bounds below.
    EXPECT_FALSE(splash.PictureMode()) << "the movie played";
    EXPECT_TRUE(life.wasShown);
    EXPECT_GE(life.endedAfter, 1900);
    EXPECT_LT(life.endedAfter, 4000);
}

TEST(Splash, ATwentySecondMovieIsCutOffAfterAboutFiveSeconds)
{
    if (!CSplashCtrl::CanPlayMovies()) {
        GTEST_SKIP() << "built without Qt Multimedia";
    }
    const std::string folder = hwtest::MakeTempDir("movie20");
    ASSERT_FALSE(MakeMovie(folder, 20.0).empty());
    CSplashCtrl splash(QStringList{QString::fromStdString(folder)});
    // The deadline is as long as the movie itself, so the upper bound of 7500 ms below is what
    // shows that it was cut off.
    const Life life = Follow(splash, 20000);
    ASSERT_TRUE(life.finished);
    EXPECT_FALSE(splash.PictureMode());
    EXPECT_TRUE(life.wasShown);
    EXPECT_GE(life.endedAfter, 5000);
    EXPECT_LT(life.endedAfter, 7500);
}

TEST(Splash, TheMoviePlaysInsideAOnePixelFrameOfThePicture)
{
    if (!CSplashCtrl::CanPlayMovies()) {
        GTEST_SKIP() << "built without Qt Multimedia";
    }
    const std::string folder = hwtest::MakeTempDir("framed");
    ASSERT_FALSE(MakeMovie(folder, 3.0, "blue").empty());
    CSplashCtrl splash(QStringList{QString::fromStdString(folder)});
    // Follow is not used here because the window has to be grabbed while the movie is still
    // playing.
    PostMessage(splash.GetSafeHwnd(), WM_COMMAND, CSplashCtrl::ID_START, 0);
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (splash.isVisible()) {
            // Each round replaces the shot, so the last one taken is judged; it stays null only if
            // the window was not visible in any round.
            shot = splash.grab().toImage();
            if (shot.pixelColor(251, 126).blue() > 200) {
                break;
            }
        }
    }
    ASSERT_FALSE(shot.isNull()) << "never shown";
    const QImage picture = splash.RenderPicture(QSize(502, 252));
    EXPECT_EQ(shot.pixelColor(0, 0), picture.pixelColor(0, 0)) << "the frame is the picture";
    // (501, 251) is the last pixel of the 502 by 252 window, so opposite corners of the frame are
    // compared with the picture.
    EXPECT_EQ(shot.pixelColor(501, 251), picture.pixelColor(501, 251));
    // The first pixel inside the frame. High blue with low red means the movie is there, since the
    // white ground of the picture would be high in both.
    const QColor inside = shot.pixelColor(1, 1);
    EXPECT_GT(inside.blue(), 200);
    EXPECT_LT(inside.red(), 60);
    const QColor middle = shot.pixelColor(251, 126);
    EXPECT_GT(middle.blue(), 200);
}

TEST(Splash, TheProgramFolderIsWhereTheMovieIsLookedFor)
{
    const QStringList folders = CSplashCtrl::DefaultMovieFolders();
    ASSERT_GE(folders.size(), 2);
    // The order matters: the program's own folder comes first, the shared data folder second.
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(folders[1].endsWith("share/hueweave"));
}
