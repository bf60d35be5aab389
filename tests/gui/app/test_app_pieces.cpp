// The program's smaller pieces: message-box styles, the signal bridge, the
// single-instance check, the command line, the artwork and the translations.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/appresources.h"
#include "app/cctestapp.h"
#include "app/cpopupmenu.h"
#include "app/csignalwatcher.h"
#include "app/programrun.h"
#include "hwversion.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"
#include "windows/vocab/stringtable.h"

namespace {

using hwtest::WaitFor;

// One expected box and the button to press in it. The answer is the Win32 result of that button: 1
// for OK, 6 for Yes, 7 for No. Ids 136 and 208 have two rows each, so that both of their answers
// are checked.
struct Style {
    UINT id;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton press;
    int answer;
};

TEST(AppMessages, EachIdShowsItsFixedStyleWithTheProgramCaption)
{
    hwstrings::SetLanguage(hwstrings::Language::English);
    const Style styles[] = {
        {133, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, 1},
        {190, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, 1},
        {135, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, 1},
        {136, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::Yes, 6},
        {136, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::No, 7},
        {205, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, 1},
        {208, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::Yes, 6},
        {208, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::No, 7},
    };
    CCTestApp app;
    for (const auto& s : styles) {
        SCOPED_TRACE(s.id);
        bool seen = false;
        int flag = 0;
        // ShowAppMessage returns only once the box is closed, so the box has to be inspected and
        // answered from a timer that fires inside the box's own event loop.
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks before the box is up find no modal widget. After the click, seen keeps a
            // further tick from testing a box that is already closing.
            if (!box || seen) {
                return;
            }
            seen = true;
            // Copied while the box is open, because the flag is back at 0 when ShowAppMessage
            // returns. The checks after the call need both values: 1 during the box, 0 afterwards.
            flag = app.m_bMessageBoxShown;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Hueweave"));
            EXPECT_EQ(box->text(), hwstrings::LoadString(s.id));
            EXPECT_EQ(box->icon(), s.icon);
            EXPECT_EQ(box->standardButtons(), s.buttons);
            EXPECT_EQ(box->standardButton(box->defaultButton()), s.defaultButton);
            box->button(s.press)->click();
        });
        timer.start();
        EXPECT_EQ(app.ShowAppMessage(s.id), s.answer);
        EXPECT_TRUE(seen);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(app.m_bMessageBoxShown, 0);
    }
}

TEST(AppMessages, AnIdOutsideTheStyleTableShowsNothing)
{
    CCTestApp app;
    bool seen = false;
    QTimer timer;
    timer.setInterval(5);
    // Ticks only if some call runs an event loop, as a message box would. Closing whatever appears
    // keeps a failing run from waiting for a user.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) {
            seen = true;
            QApplication::activeModalWidget()->close();
        }
    });
    timer.start();
    // 0 differs from the button results 1, 6 and 7, so a caller can tell that no box was shown
    // from an answer that was given.
    for (UINT id : {128u, 130u, 131u, 187u, 189u, 0u}) {
        EXPECT_EQ(app.ShowAppMessage(id), 0) << id;
    }
    EXPECT_FALSE(seen);
}

TEST(AppTarget, TheShortLockNeedsBothIdentityStrings)
{
    CCTestApp app;
    EXPECT_FALSE(app.LockTargetMonitor());
    app.m_strLockName1 = "SN1";
    // One of the two strings is not enough. As no lock was taken, the unlock that follows has
    // nothing to release and returns false too.
    EXPECT_FALSE(app.LockTargetMonitor());
    EXPECT_FALSE(app.UnlockTargetMonitor());
}

TEST(SignalWatcher, EachEndingSignalBecomesTheExitCommand)
{
    hwtest::CMessageRecorder controller;
    CSignalWatcher watcher(controller.GetSafeHwnd(), ID_EXIT);
    // Must stop the test on failure: without an installed handler, the first raise would end the
    // test process by the signal's default action.
    ASSERT_TRUE(watcher.Installed());
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // Emptied before each signal, so that entry 0 below belongs to this signal and not to the
        // one before.
        controller.m_seen.clear();
        ASSERT_EQ(raise(number), 0);
        ASSERT_TRUE(WaitFor([&] { return !controller.m_seen.empty(); })) << number;
        EXPECT_EQ(controller.m_seen[0].message, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(controller.m_seen[0].wParam, static_cast<WPARAM>(ID_EXIT));
    }
}

TEST(SingleInstance, ASecondObjectSeesTheFirst)
{
    CCTestApp first;
    ASSERT_EQ(first.TakeInstanceMutex(), CCTestApp::InstanceCheck::First);
    // Both objects live in one process and first still holds the mutex, so the answer depends on
    // the mutex itself and not on which process asks. The losing object must not keep a handle
    // open.
    CCTestApp second;
    EXPECT_EQ(second.TakeInstanceMutex(), CCTestApp::InstanceCheck::AlreadyRunning);
    EXPECT_FALSE(second.m_hInstanceMutex.IsOpen());
}

// The real program without a display: with another instance it ends at
// once, silently, with 0; alone it gets as far as the display check.
TEST(SingleInstance, TheProgramEndsSilentlyWhileAnotherRunsAndAKilledOneDoesNotCount)
{
    const std::string program = hwtest::BinPath("hueweave");
    const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY="};
    // The control run. Exit code 1 with the display message proves that the program got past the
    // instance check, which is what sets it apart from the silent 0 further down.
    auto alone = hwtest::Run(program, {}, noDisplay);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.err.find("your OS is not supported"), std::string::npos) << alone.err;
    EXPECT_NE(alone.err.find("no X11 display"), std::string::npos) << alone.err;

    hwtest::Child holder(hwtest::BinPath("hw_namedmutex_helper"),
                         {"hold", "Global\\Quorvi Hueweave"});
    std::string line;
    // Waits for the helper to report, so that the second program is not started before the helper
    // is up.
    ASSERT_TRUE(holder.ReadLine(line)) << "helper did not start";
    auto second = hwtest::Run(program, {}, noDisplay);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");

    // SIGKILL gives the holder no chance to clean up, so the name has to become free without its
    // help. Wait then makes sure that the process is gone before the next start.
    holder.Kill(SIGKILL);
    holder.Wait();
    auto after = hwtest::Run(program, {}, noDisplay);
    EXPECT_EQ(after.exitCode, 1) << "a killed instance must not block the next start";
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    const std::string program = hwtest::BinPath("hueweave");
    const std::vector<std::string> noDisplay{"DISPLAY="};
    auto version = hwtest::Run(program, {"--version"}, noDisplay);
    EXPECT_EQ(version.exitCode, 0);
    // The whole output is compared, so an extra line or a missing newline fails as well.
    EXPECT_EQ(version.out, "Hueweave Version " HUEWEAVE_VERSION "\n");
    auto help = hwtest::Run(program, {"--help"}, noDisplay);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part :
         {"Ctrl+Alt+Shift+F2", "Ctrl+Alt+Shift+F5", "hkcu.reg", "params.ini", "tray"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    auto bad = hwtest::Run(program, {"--frobnicate"}, noDisplay);
    // A wrong option has its own exit code, apart from 0 for success and the 1 that a missing
    // display gives.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--help"), std::string::npos);
}

// Mean colour saturation of the opaque pixels.
double Saturation(const QImage& image)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Leaves out transparent pixels and the half-transparent edges, whose colour says
            // little about the drawing.
            if (c.alpha() > 200) {
                sum += c.hsvSaturationF();
                ++n;
            }
        }
    }
    // An image without a single opaque pixel gives 0 instead of a division by zero, so a blank
    // active icon fails its lower bound of 0.4.
    return n ? sum / n : 0;
}

TEST(Artwork, TheTwoTrayIconsRenderCrispAndTellTheStatesApart)
{
    for (int size : {16, 22, 24, 32, 64, 128}) {
        SCOPED_TRACE(size);
        const QImage active = RenderPicture(kIconActive, size, size);
        const QImage inactive = RenderPicture(kIconInactive, size, size);
        // Checked first and fatally, because the pixel reads below rely on the image having this
        // size.
        ASSERT_EQ(active.size(), QSize(size, size));
        EXPECT_GT(Saturation(active), 0.4) << "Active is in colour";
        EXPECT_LT(Saturation(inactive), 0.05) << "the inactive icon is grey";
        // The drawing fills the square: no clipped or shrunken artwork.
        EXPECT_GT(active.pixelColor(size / 2, size / 2).alpha(), 200);
        EXPECT_EQ(active.pixelColor(0, 0).alpha(), 0);
    }
    EXPECT_FALSE(AppIcon(kIconActive).isNull());
    EXPECT_FALSE(AppIcon(kIconActive).pixmap(22, 22).isNull());
    EXPECT_GT(Saturation(RenderPicture(kAboutPicture, 96, 96)), 0.2);
}

TEST(Japanese, MenusAndQtsOwnButtonsFollowTheLanguage)
{
    EXPECT_EQ(CPopupMenu::ItemText(ID_EXIT, hwstrings::Language::English), QStringLiteral("E&xit"));
    // The Latin shortcut letter follows the Japanese word in brackets, so Alt+X keeps working in
    // both languages.
    EXPECT_EQ(CPopupMenu::ItemText(ID_EXIT, hwstrings::Language::Japanese),
              QString::fromUtf8("終了(&X)"));
    for (UINT id : {ID_CAPTURE, ID_SETTINGS, ID_MONITOR_SELECTION, ID_FLOATING, ID_ABOUT}) {
        const QString ja = CPopupMenu::ItemText(id, hwstrings::Language::Japanese);
        EXPECT_FALSE(ja.isEmpty()) << id;
        EXPECT_TRUE(ja.contains(QLatin1Char('&'))) << id;
    }
    hwstrings::SetLanguage(hwstrings::Language::English);
    // English is the language of Qt's source texts, so there is nothing to install and the answer
    // is false.
    EXPECT_FALSE(InstallQtTranslations());
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n installed?";
    // translate returns the source text when no translator knows it, so a different text shows
    // that Qt's own catalogue is in use.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    // The language is shared by the whole process. Tests that run later compare English texts and
    // would fail if Japanese stayed set.
    hwstrings::SetLanguage(hwstrings::Language::English);
}

}  // namespace
