// The picture buttons driven as a user would: presses, moves and releases as
// Qt delivers them to the pressed button (its implicit grab), the space key,
// and the pointer entering and leaving.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "windows/cpicbutton.h"
#include "windows/cpicbuttonb.h"
#include "windows/cpicbuttonc.h"

namespace {

constexpr QPoint kInside(35, 35);
constexpr QPoint kOutside(120, 35);

void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, QEvent::Type type)
{
    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &e);
}

void Enter(QWidget* w)
{
    const QPointF local(kInside);
    QEnterEvent e(local, local, QPointF(w->mapToGlobal(kInside)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

struct Fixture {
    Fixture()
    {
        parent.resize(200, 100);
        for (auto* b : {static_cast<CPicButton*>(&latching), static_cast<CPicButton*>(&momentary),
                        static_cast<CPicButton*>(&ok)}) {
            b->setParent(&parent);
            b->SetImage(CPicButton::PB_NORMAL, 135, true);
            b->SetImage(CPicButton::PB_PRESSED, 136, false);
            b->SetImage(CPicButton::PB_HOVER, 156, false);
            b->SetImage(CPicButton::PB_FOCUS, 139, false);
        }
        parent.show();
    }
    QWidget parent;
    CPicButton latching{1086};
    CPicButtonB momentary{1090};
    CPicButtonC ok{1};
};

}  // namespace

TEST(PicButton, SetImageTakesThePictureSizeOnlyWhenAsked)
{
    CPicButton b(1086);
    b.resize(10, 10);
    b.SetImage(CPicButton::PB_PRESSED, 136, false);
    EXPECT_EQ(b.size(), QSize(10, 10));
    b.SetImage(CPicButton::PB_NORMAL, 135, true);
    EXPECT_EQ(b.size(), QSize(70, 70));
    b.SetImage(CPicButton::PB_NORMAL, 148, true);  // the OK button's picture
    EXPECT_EQ(b.size(), QSize(110, 32));
    // A kind that is none of the four stores nothing.
    b.SetImage(0x0002, 999, true);
    EXPECT_EQ(b.size(), QSize(110, 32));
    EXPECT_EQ(b.Image(0x0002), 0u);
    // A picture the program does not have leaves the size alone.
    b.SetImage(CPicButton::PB_NORMAL, 9999, true);
    EXPECT_EQ(b.size(), QSize(110, 32));
}

TEST(PicButton, PictureFollowsPressedThenHoverThenFocus)
{
    CPicButton b(1086);
    b.SetImage(CPicButton::PB_NORMAL, 135, false);
    b.SetImage(CPicButton::PB_PRESSED, 136, false);
    b.SetImage(CPicButton::PB_HOVER, 156, false);
    b.SetImage(CPicButton::PB_FOCUS, 139, false);
    const struct {
        bool pressed, hover, focus;
        UINT image;
    } cases[] = {
        {false, false, false, 135}, {false, false, true, 139}, {false, true, false, 156},
        {false, true, true, 156},   {true, false, false, 136}, {true, true, true, 136},
    };
    for (const auto& c : cases) {
        b.SetPressed(c.pressed);
        b.SetHover(c.hover);
        b.SetFocusLook(c.focus);
        EXPECT_EQ(b.CurrentImage(), c.image) << c.pressed << c.hover << c.focus;
    }
}

TEST(PicButton, LatchingReleaseOutsideKeepsWhatWasBefore)
{
    for (const bool before : {false, true}) {
        Fixture f;
        QSignalSpy clicks(&f.latching, &QAbstractButton::clicked);
        f.latching.SetPressed(before);
        Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
        EXPECT_TRUE(f.latching.IsPressed());
        Mouse(&f.latching, QEvent::MouseMove, kOutside);
        EXPECT_EQ(f.latching.IsPressed(), before);
        Mouse(&f.latching, QEvent::MouseMove, kInside);
        EXPECT_TRUE(f.latching.IsPressed());
        Mouse(&f.latching, QEvent::MouseMove, kOutside);
        Mouse(&f.latching, QEvent::MouseButtonRelease, kOutside);
        EXPECT_EQ(f.latching.IsPressed(), before) << "pressed before: " << before;
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_FALSE(f.latching.IsCaptured());
    }
}

TEST(PicButton, LatchingClickStaysPressed)
{
    Fixture f;
    QSignalSpy clicks(&f.latching, &QAbstractButton::clicked);
    Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
    Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
    EXPECT_TRUE(f.latching.IsPressed());
    EXPECT_EQ(clicks.count(), 1);
    // A second click on a pressed button is still a click and stays pressed.
    Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
    Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
    EXPECT_TRUE(f.latching.IsPressed());
    EXPECT_EQ(clicks.count(), 2);
    // A release without a press on this button is nobody's click.
    Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(PicButton, SpaceKeyClicks)
{
    Fixture f;
    QSignalSpy latchingClicks(&f.latching, &QAbstractButton::clicked);
    Key(&f.latching, QEvent::KeyPress);
    EXPECT_TRUE(f.latching.IsPressed());
    Key(&f.latching, QEvent::KeyRelease);
    EXPECT_TRUE(f.latching.IsPressed());
    EXPECT_EQ(latchingClicks.count(), 1);

    QSignalSpy okClicks(&f.ok, &QAbstractButton::clicked);
    Key(&f.ok, QEvent::KeyPress);
    EXPECT_TRUE(f.ok.IsPressed());
    Key(&f.ok, QEvent::KeyRelease);
    EXPECT_FALSE(f.ok.IsPressed());
    EXPECT_EQ(okClicks.count(), 1);
}

TEST(PicButton, DisabledInputIgnoresClicksAndSpaceButStillHovers)
{
    for (const bool pressedBefore : {false, true}) {
        Fixture f;
        QSignalSpy clicks(&f.latching, &QAbstractButton::clicked);
        f.latching.SetPressed(pressedBefore);
        EXPECT_TRUE(f.latching.EnableInput(false));
        EXPECT_FALSE(f.latching.EnableInput(false));
        Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
        EXPECT_EQ(f.latching.IsPressed(), pressedBefore);
        EXPECT_FALSE(f.latching.IsCaptured());
        Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
        Key(&f.latching, QEvent::KeyPress);
        Key(&f.latching, QEvent::KeyRelease);
        EXPECT_EQ(f.latching.IsPressed(), pressedBefore);
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_FALSE(f.latching.hasFocus());

        Enter(&f.latching);
        EXPECT_TRUE(f.latching.IsHover());
        EXPECT_EQ(f.latching.CurrentImage(), pressedBefore ? 136u : 156u);
        Leave(&f.latching);
        EXPECT_FALSE(f.latching.IsHover());

        // Input back on: the very next click counts.
        f.latching.EnableInput(true);
        Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
        Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST(PicButton, MomentaryButtonsArePressedOnlyWhileHeld)
{
    Fixture f;
    for (CPicButton* b :
         {static_cast<CPicButton*>(&f.momentary), static_cast<CPicButton*>(&f.ok)}) {
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        // The input switch belongs to the latching buttons only.
        b->EnableInput(false);
        Mouse(b, QEvent::MouseButtonPress, kInside);
        EXPECT_TRUE(b->IsPressed());
        Mouse(b, QEvent::MouseMove, kOutside);
        EXPECT_FALSE(b->IsPressed());
        Mouse(b, QEvent::MouseMove, kInside);
        EXPECT_TRUE(b->IsPressed());
        Mouse(b, QEvent::MouseButtonRelease, kInside);
        EXPECT_FALSE(b->IsPressed());
        EXPECT_EQ(clicks.count(), 1);

        Mouse(b, QEvent::MouseButtonPress, kInside);
        Mouse(b, QEvent::MouseMove, kOutside);
        Mouse(b, QEvent::MouseButtonRelease, kOutside);
        EXPECT_FALSE(b->IsPressed());
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST(PicButton, HeldAndDraggedOutsideLosesTheHoverPicture)
{
    // Qt sends the leave event only at the release, so only the moves tell
    // that the pointer has gone. Outside, the picture is the one the button
    // shows at rest: the focus picture for a button that took the focus
    // with the press, the normal one for a button that takes no focus
    // (the floating window's close cross), the pressed one for a type
    // button that was down before.
    struct Case {
        const char* name;
        bool momentary;
        bool takesFocus;
        bool pressedBefore;
        bool inputEnabled;
        UINT outside;  // picture while held outside
    };
    const Case cases[] = {
        {"type button", false, true, false, true, 139},
        {"type button already down", false, true, true, true, 136},
        {"type button without the focus, input off", false, false, false, false, 135},
        {"close cross", true, false, false, true, 135},
        {"focusable momentary button", true, true, false, true, 139},
    };
    for (const Case& c : cases) {
        Fixture f;
        CPicButton* b = c.momentary ? static_cast<CPicButton*>(&f.momentary) : &f.latching;
        b->setFocusPolicy(c.takesFocus ? Qt::TabFocus : Qt::NoFocus);
        // Active, as a window the user presses in is, so a press can take the focus.
        f.parent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.parent));
        b->SetPressed(c.pressedBefore);
        b->EnableInput(c.inputEnabled);
        Enter(b);
        Mouse(b, QEvent::MouseButtonPress, kInside);
        Mouse(b, QEvent::MouseMove, kOutside);
        EXPECT_FALSE(b->IsHover()) << c.name;
        EXPECT_EQ(b->CurrentImage(), c.outside) << c.name;
        // Back over the button while still held: pressed, or the hover
        // picture of a button whose input is off.
        Mouse(b, QEvent::MouseMove, kInside);
        EXPECT_EQ(b->CurrentImage(), c.inputEnabled || c.pressedBefore ? 136u : 156u) << c.name;
        Mouse(b, QEvent::MouseMove, kOutside);
        Mouse(b, QEvent::MouseButtonRelease, kOutside);
        EXPECT_EQ(b->CurrentImage(), c.outside) << c.name << ", released outside";
    }
}

TEST(PicButton, ReleaseMouseEndsThePressAndCanClearTheState)
{
    Fixture f;
    QSignalSpy clicks(&f.latching, &QAbstractButton::clicked);
    Enter(&f.latching);
    Mouse(&f.latching, QEvent::MouseButtonPress, kInside);
    f.latching.ReleaseMouse(false);
    EXPECT_TRUE(f.latching.IsPressed());
    EXPECT_FALSE(f.latching.IsCaptured());
    Mouse(&f.latching, QEvent::MouseButtonRelease, kInside);
    EXPECT_EQ(clicks.count(), 0);
    f.latching.ReleaseMouse(true);
    EXPECT_EQ(f.latching.State(), 0u);
}

TEST(PicButton, PaintsThePictureItsStateChooses)
{
    // Beside the colour wheel the normal picture is a neutral light grey and
    // the pressed one a clear blue.
    Fixture f;
    const auto besideTheWheel = [&] { return f.latching.grab().toImage().pixelColor(8, 35); };
    const QColor normal = besideTheWheel();
    f.latching.SetPressed(true);
    const QColor pressed = besideTheWheel();
    EXPECT_GT(normal.lightness(), 200);
    EXPECT_LT(std::abs(normal.blue() - normal.red()), 15);
    EXPECT_GT(pressed.blue() - pressed.red(), 30);
}
