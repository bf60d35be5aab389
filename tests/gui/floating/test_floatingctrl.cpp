// The floating palette with its real buttons: the type shown, the click path
// through the monitor lock, dragging with the snap to work areas, the stored
// position, display changes, and what showing and hiding tell the owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "settings/cregistry.h"
#include "tests/support/messagerecorder.h"
#include "windows/cfloatingctrl.h"
#include "windows/cpicbutton.h"
#include "windows/cpicbuttonb.h"
#include "windows/vocab/uwm.h"

namespace {

const QSize kSize(80, 332);

void Mouse(QWidget* w, QEvent::Type type, QPoint globalPos)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const QPointF local = QPointF(w->mapFromGlobal(globalPos));
    QMouseEvent e(type, local, QPointF(globalPos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w)
{
    const QPoint centre = w->mapToGlobal(w->rect().center());
    Mouse(w, QEvent::MouseButtonPress, centre);
    Mouse(w, QEvent::MouseButtonRelease, centre);
}

std::vector<bool> PressedButtons(const CFloatingCtrl& f)
{
    std::vector<bool> result;
    for (int t = 0; t < 4; ++t) {
        result.push_back(f.TypeButton(t)->IsPressed());
    }
    return result;
}

int CountMessages(const hwtest::CMessageRecorder& r, UINT message)
{
    int n = 0;
    for (const auto& m : r.m_seen) {
        n += m.message == message ? 1 : 0;
    }
    return n;
}

// Two monitors side by side, the right one with a panel along its bottom.
CFloatingCtrl::WorkAreas TwoMonitors()
{
    return {QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1040)}};
}

}  // namespace

TEST(FloatingCtrl, ButtonsSitWhereTheyAlwaysWere)
{
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    EXPECT_EQ(f.size(), kSize);
    const QRect expected[4] = {
        {5, 31, 70, 70}, {5, 106, 70, 70}, {5, 181, 70, 70}, {5, 256, 70, 70}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(f.TypeButton(t)->geometry(), expected[t]) << t;
        EXPECT_EQ(f.TypeButton(t)->ControlId(), 1086 + t);
    }
    EXPECT_EQ(f.CloseButton()->geometry(), QRect(56, 5, 18, 17));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(f.IsShown());
}

TEST(FloatingCtrl, StartsWithTheStoredType)
{
    CRegistry().SetTypeCurrent(TypeT);
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    EXPECT_EQ(PressedButtons(f), (std::vector<bool>{false, false, true, false}));
}

TEST(FloatingCtrl, SetTypeShowsOneOrNoneAndIgnoresOtherValues)
{
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    const struct {
        int type;
        std::vector<bool> pressed;
    } steps[] = {
        {0, {true, false, false, false}},   {3, {false, false, false, true}},
        {7, {false, false, false, true}},   {-2, {false, false, false, true}},
        {-1, {false, false, false, false}}, {1, {false, true, false, false}},
        {1, {false, true, false, false}},
    };
    for (const auto& s : steps) {
        f.SetType(s.type);
        EXPECT_EQ(PressedButtons(f), s.pressed) << "SetType(" << s.type << ")";
    }
    EXPECT_EQ(CFloatingCtrl::LastTypeShown(), 1);
}

TEST(FloatingCtrl, ClickWithTheLockAsksTheOwnerWhileHoldingIt)
{
    struct Owner : hwtest::CMessageRecorder {
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == UWM_REQUEST_TYPE) {
                lockHeldDuringRequest = locked;
            }
            return CMessageRecorder::WindowProc(message, wParam, lParam);
        }
        bool locked = false;
        bool lockHeldDuringRequest = false;
    } owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    int unlocks = 0;
    int requested = -1;
    // The owner's request as the program runs it: the lock around apply.
    f.SetTypeRequest([&](int type, const std::function<TypeRequestResult()>& apply) {
        requested = type;
        owner.locked = true;
        const TypeRequestResult result = apply();
        owner.locked = false;
        ++unlocks;
        return result;
    });
    f.SetType(TypeNA);
    f.show();
    Click(f.TypeButton(TypeD));
    ASSERT_EQ(CountMessages(owner, UWM_REQUEST_TYPE), 1);
    for (const auto& m : owner.m_seen) {
        if (m.message == UWM_REQUEST_TYPE) {
            EXPECT_EQ(m.wParam, 1u);
            EXPECT_EQ(m.lParam, TypeD);
        }
    }
    EXPECT_TRUE(owner.lockHeldDuringRequest);
    EXPECT_FALSE(owner.locked);
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(requested, TypeD);
    EXPECT_EQ(PressedButtons(f), (std::vector<bool>{false, true, false, false}));
}

TEST(FloatingCtrl, ClickWithoutTheLockShowsTheStoredTypeAndAsksNothing)
{
    CRegistry().SetTypeCurrent(TypeP);
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    int refused = 0;
    // The lock is taken by another application: apply is never called.
    f.SetTypeRequest([&](int, const std::function<TypeRequestResult()>&) {
        ++refused;
        return TypeRequestResult::Locked;
    });
    f.show();
    Click(f.TypeButton(TypeT));
    EXPECT_EQ(CountMessages(owner, UWM_REQUEST_TYPE), 0);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(PressedButtons(f), (std::vector<bool>{true, false, false, false}));
}

TEST(FloatingCtrl, DisabledTypeButtonsIgnoreClicksButCloseStillWorks)
{
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.SetTypeRequest([](int, const std::function<TypeRequestResult()>& apply) { return apply(); });
    f.SetType(TypeP);
    f.show();
    f.EnableTypeButtons(false);
    Click(f.TypeButton(TypeD));
    EXPECT_EQ(CountMessages(owner, UWM_REQUEST_TYPE), 0);
    EXPECT_EQ(PressedButtons(f), (std::vector<bool>{true, false, false, false}));
    Click(f.CloseButton());
    EXPECT_FALSE(f.IsShown());
    f.EnableTypeButtons(true);
    f.show();
    Click(f.TypeButton(TypeD));
    EXPECT_EQ(CountMessages(owner, UWM_REQUEST_TYPE), 1);
}

TEST(FloatingCtrl, ShowAndHideAreAnnouncedAndStored)
{
    CRegistry registry;
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.show();
    ASSERT_TRUE(hwtest::WaitFor([&] { return CountMessages(owner, UWM_FLOATING_SHOWN) == 1; }));
    EXPECT_TRUE(registry.GetEnableFloating());
    EXPECT_TRUE(f.IsShown());

    // The close button hides; it does not come back pressed or lit.
    Mouse(f.CloseButton(), QEvent::MouseButtonPress, f.CloseButton()->mapToGlobal(QPoint(9, 8)));
    Mouse(f.CloseButton(), QEvent::MouseButtonRelease, f.CloseButton()->mapToGlobal(QPoint(9, 8)));
    EXPECT_FALSE(f.IsShown());
    ASSERT_TRUE(hwtest::WaitFor([&] { return CountMessages(owner, UWM_FLOATING_SHOWN) == 2; }));
    EXPECT_FALSE(registry.GetEnableFloating());
    EXPECT_EQ(f.CloseButton()->State(), 0u);

    // Escape hides as well; Enter does nothing.
    f.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    EXPECT_TRUE(f.IsShown());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f, &escape);
    EXPECT_FALSE(f.IsShown());
    ASSERT_TRUE(hwtest::WaitFor([&] { return CountMessages(owner, UWM_FLOATING_SHOWN) == 4; }));
    EXPECT_FALSE(registry.GetEnableFloating());
}

TEST(FloatingCtrl, SnapPullsEdgesBackUpTo24PixelsPast)
{
    const std::vector<QRect> one = {QRect(0, 0, 1920, 1040)};
    const std::vector<QRect> two = TwoMonitors().areas;
    const struct {
        const char* what;
        std::vector<QRect> areas;
        QPoint unsnapped;
        QPoint expected;
    } cases[] = {
        {"right edge 24 past", one, {1920 - 80 + 24, 500}, {1840, 500}},
        {"right edge 25 past", one, {1920 - 80 + 25, 500}, {1865, 500}},
        {"right edge 1 past", one, {1841, 500}, {1840, 500}},
        {"right edge on the edge", one, {1840, 500}, {1840, 500}},
        {"left edge 24 past", one, {-24, 500}, {0, 500}},
        {"left edge 25 past", one, {-25, 500}, {-25, 500}},
        {"bottom 24 past the panel", one, {300, 1040 - 332 + 24}, {300, 708}},
        {"bottom 25 past the panel", one, {300, 1040 - 332 + 25}, {300, 733}},
        {"top 24 past", one, {300, -24}, {300, 0}},
        {"top 25 past", one, {300, -25}, {300, -25}},
        {"a corner snaps both ways", one, {-10, -10}, {0, 0}},
        {"the middle stays", one, {700, 300}, {700, 300}},
        {"centre off every area", one, {3000, 300}, {3000, 300}},
        // Two monitors: the area that holds the window's centre decides.
        {"right monitor, its left edge 24 past", two, {1920 - 24, 300}, {1920, 300}},
        {"right monitor, its left edge 25 past", two, {1920 - 25, 300}, {1895, 300}},
        {"left monitor, its right edge 24 past", two, {1840 + 24, 300}, {1840, 300}},
        {"left monitor, 25 past crosses over", two, {1840 + 25, 300}, {1865, 300}},
        {"right monitor's shorter work area", two, {2500, 1040 - 332 + 20}, {2500, 708}},
        {"left monitor keeps its full height", two, {500, 1040 - 332 + 20}, {500, 728}},
        {"right edge of the right monitor", two, {3840 - 80 + 24, 100}, {3760, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFloatingCtrl::SnapPosition(c.unsnapped, kSize, c.areas), c.expected) << c.what;
    }
}

TEST(FloatingCtrl, DraggingByTheBackgroundMovesSnapsAndStoresThePosition)
{
    CRegistry registry;
    registry.SetFloatingPosX(100);
    registry.SetFloatingPosY(100);
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.SetWorkAreaSource(TwoMonitors);
    f.show();
    ASSERT_EQ(f.pos(), QPoint(100, 100));

    // Grab the background between the mark and the close button.
    QPoint pointer(100 + 40, 100 + 20);
    Mouse(&f, QEvent::MouseButtonPress, pointer);
    pointer += QPoint(1920 - 80 + 20 - 100, 50);  // right edge 20 past the left monitor's
    Mouse(&f, QEvent::MouseMove, pointer);
    EXPECT_EQ(f.pos(), QPoint(1840, 150));
    EXPECT_EQ(registry.GetFloatingPosX(), 100);  // written only at the release
    pointer += QPoint(300, 0);
    Mouse(&f, QEvent::MouseMove, pointer);
    EXPECT_EQ(f.pos(), QPoint(2160, 150));
    Mouse(&f, QEvent::MouseButtonRelease, pointer);
    EXPECT_EQ(registry.GetFloatingPosX(), 2160);
    EXPECT_EQ(registry.GetFloatingPosY(), 150);

    // Moves after the release are no drag.
    Mouse(&f, QEvent::MouseMove, pointer + QPoint(50, 50));
    EXPECT_EQ(f.pos(), QPoint(2160, 150));
}

TEST(FloatingCtrl, ButtonPressesDoNotDragTheWindow)
{
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.SetWorkAreaSource(TwoMonitors);
    f.move(200, 200);
    f.show();
    f.EnableTypeButtons(false);  // even a button that ignores the press keeps it
    CPicButton* b = f.TypeButton(TypeP);
    const QPoint start = b->mapToGlobal(QPoint(35, 35));
    Mouse(b, QEvent::MouseButtonPress, start);
    Mouse(b, QEvent::MouseMove, start + QPoint(200, 0));
    Mouse(b, QEvent::MouseButtonRelease, start + QPoint(200, 0));
    EXPECT_EQ(f.pos(), QPoint(200, 200));
}

TEST(FloatingCtrl, AButtonUpFromTheControllerEndsADrag)
{
    CRegistry registry;
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.SetWorkAreaSource(TwoMonitors);
    f.move(400, 400);
    f.show();
    Mouse(&f, QEvent::MouseButtonPress, QPoint(440, 420));
    Mouse(&f, QEvent::MouseMove, QPoint(540, 420));
    SendMessage(f.GetSafeHwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(registry.GetFloatingPosX(), 500);
    Mouse(&f, QEvent::MouseMove, QPoint(640, 420));
    EXPECT_EQ(f.pos(), QPoint(500, 400));
}

TEST(FloatingCtrl, StoredPositionOffEveryScreenFallsBackToThePrimaryWorkArea)
{
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QPoint stored;
        QPoint expected;
    } cases[] = {
        {{primary.x() + 30, primary.y() + 40}, {primary.x() + 30, primary.y() + 40}},
        {{primary.right() + 1, primary.y() + 10}, primary.topLeft()},
        {{primary.x() + 10, primary.bottom() + 1}, primary.topLeft()},
        {{-5000, -5000}, primary.topLeft()},
        {{primary.right(), primary.bottom()}, {primary.right(), primary.bottom()}},
    };
    for (const auto& c : cases) {
        CRegistry registry;
        registry.SetFloatingPosX(c.stored.x());
        registry.SetFloatingPosY(c.stored.y());
        hwtest::CMessageRecorder owner;
        CFloatingCtrl f(owner.GetSafeHwnd());
        EXPECT_EQ(f.pos(), c.expected) << c.stored.x() << "," << c.stored.y();
    }
}

TEST(FloatingCtrl, DisplayChangeMovesAWindowLeftOffEveryScreen)
{
    CRegistry registry;
    hwtest::CMessageRecorder owner;
    CFloatingCtrl f(owner.GetSafeHwnd());
    f.SetWorkAreaSource(TwoMonitors);
    f.move(2500, 300);
    registry.SetFloatingPosX(2500);
    registry.SetFloatingPosY(300);
    f.show();

    // The right monitor goes; the primary one now has a panel at its top.
    f.SetWorkAreaSource([] {
        return CFloatingCtrl::WorkAreas{QRect(0, 30, 1920, 1050), {QRect(0, 30, 1920, 1050)}};
    });
    f.move(2500, 300);
    PostMessage(f.GetSafeHwnd(), WM_DISPLAYCHANGE, 0, 0);
    ASSERT_TRUE(hwtest::WaitFor([&] { return f.pos() == QPoint(0, 30); }));
    // The stored position stays for the day the monitor comes back.
    EXPECT_EQ(registry.GetFloatingPosX(), 2500);

    // A window still on a work area stays where it is.
    f.move(700, 500);
    SendMessage(f.GetSafeHwnd(), WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(f.pos(), QPoint(700, 500));
}
