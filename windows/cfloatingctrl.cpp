/*
 * Turns clicks, drags and screen changes on the palette into type requests, window moves and
 * stored settings. A click goes through OnTypeClicked to the owner's runner, and SetType keeps the
 * buttons in step with the outcome. A drag holds the pointer's offset from press to release, snaps
 * against the work areas cached by RefreshWorkAreas, and stores the corner in device pixels when
 * it ends. Showing or hiding the window reaches the owner and the settings through showEvent and
 * hideEvent, unless Dismiss has raised its flag first.
 */
#include "windows/cfloatingctrl.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "settings/cregistry.h"
#include "windows/cpicbutton.h"
#include "windows/cpicbuttonb.h"
#include "windows/desktoppixels.h"
#include "windows/pictures.h"
#include "windows/vocab/uwm.h"

namespace {

// Shared by all instances and kept after a window is destroyed; LastTypeShown reads it. -1 stands
// both for no type and for nothing shown yet.
int g_lastTypeShown = -1;

// One button's control id, its place in the window's logical pixels and the picture resource for
// each of its states.
struct ButtonPlace {
    int id;
    int x, y;
    UINT normal, pressed, hover, focus;
};

// Positions and pictures of the five buttons; the type buttons in type order.
constexpr ButtonPlace kTypePlaces[4] = {
    {CFloatingCtrl::IDC_TYPE_P, 5, 31, 135, 136, 156, 139},
    {CFloatingCtrl::IDC_TYPE_D, 5, 106, 142, 144, 154, 143},
    {CFloatingCtrl::IDC_TYPE_T, 5, 181, 172, 178, 176, 174},
    {CFloatingCtrl::IDC_TYPE_NA, 5, 256, 145, 147, 155, 146},
};
// The focus picture repeats the normal one (140), as the constructor gives this button no keyboard
// focus.
constexpr ButtonPlace kClosePlace = {CFloatingCtrl::IDC_CLOSE, 56, 5, 140, 141, 151, 140};

CFloatingCtrl::WorkAreas ScreenWorkAreas()
{
    CFloatingCtrl::WorkAreas result;
    // Without a primary screen the rectangle stays null and its top-left corner is (0, 0), which
    // is then where a stray window is moved.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        result.primary = primary->availableGeometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.areas.push_back(screen->availableGeometry());
    }
    return result;
}

void PlaceButton(CPicButton* button, const ButtonPlace& place)
{
    button->move(place.x, place.y);
    button->SetImage(CPicButton::PB_NORMAL, place.normal, true);
    button->SetImage(CPicButton::PB_PRESSED, place.pressed, false);
    button->SetImage(CPicButton::PB_HOVER, place.hover, false);
    button->SetImage(CPicButton::PB_FOCUS, place.focus, false);
}

}  // namespace

// The order matters: the buttons must exist before SetType touches them, and the work areas must
// be read before the stored corner is tested against them.
CFloatingCtrl::CFloatingCtrl(HWND owner, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_owner(owner),
      m_workAreaSource(ScreenWorkAreas)
{
    setObjectName(QStringLiteral("FloatingCtrl"));
    setWindowTitle(QStringLiteral("Hueweave"));
    // The client area is the background picture, in logical pixels at any
    // scale factor.
    QSize size = hwpictures::PictureSize(kBackgroundBitmap);
    // A missing picture must not leave a window of no size; 80 x 332 still holds all five buttons.
    if (size.isEmpty()) {
        size = QSize(80, 332);
    }
    m_width = size.width();
    m_height = size.height();
    setFixedSize(size);

    for (int type = 0; type < 4; ++type) {
        m_typeButtons[type] = new CPicButton(kTypePlaces[type].id, this);
        m_typeButtons[type]->setObjectName(QStringLiteral("TypeButton%1").arg(type));
        connect(m_typeButtons[type], &QAbstractButton::clicked, this,
                [this, type] { OnTypeClicked(type); });
    }
    m_close = new CPicButtonB(kClosePlace.id, this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setFocusPolicy(Qt::NoFocus);
    // Hiding, not closing: hideEvent then tells the owner and stores the choice, as it does for
    // Escape.
    connect(m_close, &QAbstractButton::clicked, this, [this] { hide(); });

    SetType(CRegistry().GetTypeCurrent());
    RefreshWorkAreas();
    const QPoint corner = StoredPosition();
    move(corner);
    // The stored corner may lie on a monitor that has since gone. Only the top-left pixel is
    // tested, so a window partly off the edge stays where it was.
    if (!IsOnWorkArea(corner.x(), corner.y())) {
        move(m_primaryWorkArea.topLeft());
    }
    for (int type = 0; type < 4; ++type) {
        PlaceButton(m_typeButtons[type], kTypePlaces[type]);
    }
    PlaceButton(m_close, kClosePlace);
    WatchScreens();
}

CFloatingCtrl::~CFloatingCtrl() = default;

void CFloatingCtrl::SetTypeRequest(TypeRequestRunner runner)
{
    m_request = std::move(runner);
}

void CFloatingCtrl::SetWorkAreaSource(WorkAreaSource source)
{
    // An empty source restores the screens as the default, so RefreshWorkAreas can call the member
    // without a check.
    m_workAreaSource = source ? std::move(source) : WorkAreaSource(ScreenWorkAreas);
    RefreshWorkAreas();
}

CPicButton* CFloatingCtrl::TypeButton(int type) const
{
    return type >= 0 && type < 4 ? m_typeButtons[type] : nullptr;
}

int CFloatingCtrl::LastTypeShown()
{
    return g_lastTypeShown;
}

void CFloatingCtrl::SetType(int type)
{
    // The buttons are set before the comparison with the last type shown. A new window needs this:
    // its buttons start unset even if an earlier window already showed the same type.
    if (type >= 0 && type <= 3) {
        for (int i = 0; i < 4; ++i) {
            m_typeButtons[i]->SetPressed(i == type);
        }
    } else if (type == -1) {
        for (CPicButton* button : m_typeButtons) {
            button->SetPressed(false);
        }
    }
    for (CPicButton* button : m_typeButtons) {
        button->ReleaseMouse(false);
    }
    if (type == g_lastTypeShown) {
        return;
    }
    // Any value is recorded here, even one outside -1 to 3 that left the pressed states alone.
    g_lastTypeShown = type;
    repaint();
}

void CFloatingCtrl::EnableTypeButtons(bool enable)
{
    for (CPicButton* button : m_typeButtons) {
        button->EnableInput(enable);
    }
}

bool CFloatingCtrl::IsShown() const
{
    return isVisible();
}

void CFloatingCtrl::Dismiss()
{
    // Must come before hide(), because hideEvent runs inside that call and reads the flag.
    // showEvent clears it again.
    m_dismissed = true;
    hide();
}

void CFloatingCtrl::OnTypeClicked(int type)
{
    bool asked = false;
    if (m_request) {
        // The lambda captures locals by reference, so the runner must call it before returning and
        // must not keep it.
        m_request(type, [&] {
            asked = true;
            // The clicked button shows pressed before the owner is asked, so the user sees the
            // choice while the request is being handled. The result only passes back to the
            // runner; this method does not look at it.
            SetType(type);
            return static_cast<TypeRequestResult>(SendMessage(m_owner, UWM_REQUEST_TYPE, 1, type));
        });
    }
    if (!asked) {
        // Someone else is talking to the monitor: the click is dropped and
        // the buttons show again what is in force.
        SetType(CRegistry().GetTypeCurrent());
    }
}

void CFloatingCtrl::RefreshWorkAreas()
{
    // Both values are cached, so a drag does not query the screens on each mouse move. Whoever
    // changes the source or the screens has to call this again.
    const WorkAreas found = m_workAreaSource();
    m_primaryWorkArea = found.primary;
    m_workAreas = found.areas;
}

bool CFloatingCtrl::IsOnWorkArea(int x, int y) const
{
    // QRect::contains already treats right and bottom as exclusive.
    for (const QRect& area : m_workAreas) {
        if (area.contains(x, y)) {
            return true;
        }
    }
    return false;
}

// Pulls the window back when an edge sticks out of the area by 1 to kSnapDistance pixels; each
// axis is treated alone. With an 80 wide window and an area from 0 to 1920, left 1850 puts the
// right edge at 1930, 10 too far, so x becomes 1840. Left 1870 overshoots by 30 and stays, which
// lets the window be pushed on to the next monitor.
QPoint CFloatingCtrl::SnapPosition(QPoint unsnapped, QSize size, const std::vector<QRect>& areas)
{
    const int left = unsnapped.x();
    const int top = unsnapped.y();
    const int right = left + size.width();
    const int bottom = top + size.height();
    const int centreX = (left + right) / 2;
    const int centreY = (top + bottom) / 2;
    QPoint result = unsnapped;
    for (const QRect& area : areas) {
        // Edges as exclusive right and bottom, as the work areas are kept.
        const int areaRight = area.x() + area.width();
        const int areaBottom = area.y() + area.height();
        // Only an area holding the window's centre may pull it, so a neighbouring monitor does not
        // catch a window that merely reaches into it.
        if (centreX < area.x() || centreX >= areaRight || centreY < area.y() ||
            centreY >= areaBottom) {
            continue;
        }
        // Overshoot is measured from the unsnapped edges, not from the result so far. If areas
        // overlap, the later one in the list wins.
        if (right - areaRight >= 1 && right - areaRight <= kSnapDistance) {
            result.setX(areaRight - size.width());
        } else if (area.x() - left >= 1 && area.x() - left <= kSnapDistance) {
            result.setX(area.x());
        }
        if (bottom - areaBottom >= 1 && bottom - areaBottom <= kSnapDistance) {
            result.setY(areaBottom - size.height());
        } else if (area.y() - top >= 1 && area.y() - top <= kSnapDistance) {
            result.setY(area.y());
        }
    }
    return result;
}

void CFloatingCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // If the picture cannot be painted, the plain window colour keeps the buttons on a filled
    // background.
    if (!hwpictures::PaintPicture(painter, kBackgroundBitmap, QRectF(rect()))) {
        painter.fillRect(rect(), palette().window());
    }
}

void CFloatingCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pointer = event->globalPosition().toPoint();
    const QPoint corner = geometry().topLeft();
    m_dragging = true;
    // Offset from pointer to corner: corner (100, 100) and pointer (130, 110) give (-30, -10).
    m_dragOffsetX = corner.x() - pointer.x();
    m_dragOffsetY = corner.y() - pointer.y();
    event->accept();
}

void CFloatingCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pointer = event->globalPosition().toPoint();
    // Worked out afresh from the pointer and not from the window's present place. Otherwise a
    // snapped window would lose the pointer's true distance and could not be pulled off the edge
    // smoothly.
    const QPoint unsnapped(pointer.x() + m_dragOffsetX, pointer.y() + m_dragOffsetY);
    move(SnapPosition(unsnapped, QSize(m_width, m_height), m_workAreas));
    raise();
    event->accept();
}

void CFloatingCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    EndDrag();
    event->accept();
}

void CFloatingCtrl::EndDrag()
{
    // WM_LBUTTONUP can arrive with no drag under way; nothing is stored then. After it has ended a
    // real drag, further moves with the button still down are ignored.
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    StorePosition(hwdesktop::ToDevice(geometry().topLeft()));
}

QPoint CFloatingCtrl::StoredPosition()
{
    CRegistry registry;
    QPoint stored(registry.GetFloatingPosX(), registry.GetFloatingPosY());
    // The origin flag says that the stored numbers are device pixels. Without it they are
    // converted and written back with the flag set, so the conversion is not applied twice.
    if (!registry.GetFloatingPosOrigin()) {
        // Left by a version that stored where Qt had placed the window, in
        // root coordinates: read so this once and kept in today's form.
        stored = hwdesktop::ToDevice(stored);
        StorePosition(stored);
    }
    return hwdesktop::ToLogical(stored);
}

void CFloatingCtrl::StorePosition(QPoint devicePosition)
{
    CRegistry registry;
    registry.SetFloatingPosX(devicePosition.x());
    registry.SetFloatingPosY(devicePosition.y());
    registry.SetFloatingPosOrigin(true);
}

void CFloatingCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Escape:
            hide();
            event->accept();
            return;
        case Qt::Key_Return:
        // Swallowed, so that Enter does not travel on to a parent widget.
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CFloatingCtrl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_dismissed = false;
    // Spontaneous events come from the window system, such as minimising or restoring. They are
    // not the user's choice to have the palette and leave the setting alone.
    if (!event->spontaneous()) {
        AnnounceVisibility(true);
    }
}

void CFloatingCtrl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && !m_dismissed) {
        // A drag cut short by hiding ends without storing a position.
        m_dragging = false;
        AnnounceVisibility(false);
    }
}

void CFloatingCtrl::AnnounceVisibility(bool shown)
{
    // Posted, so the owner handles it after this call, when the setting below is already written.
    PostMessage(m_owner, UWM_FLOATING_SHOWN, 0, 0);
    CRegistry().SetEnableFloating(shown);
    // The close button must not come back pressed or lit.
    m_close->ReleaseMouse(true);
}

void CFloatingCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        raise();
    }
}

void CFloatingCtrl::WatchScreens()
{
    // Posts to the window itself, so the work areas are re-read later from WindowProc and not in
    // the middle of Qt's signal.
    const auto notify = [this] { PostMessage(GetSafeHwnd(), WM_DISPLAYCHANGE, 0, 0); };
    const auto watch = [this, notify](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, notify);
        connect(screen, &QScreen::availableGeometryChanged, this, notify);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    auto* app = qGuiApp;
    // A screen plugged in later needs its own geometry connections, besides the notice that it has
    // come.
    connect(app, &QGuiApplication::screenAdded, this, [watch, notify](QScreen* screen) {
        watch(screen);
        notify();
    });
    connect(app, &QGuiApplication::screenRemoved, this, notify);
    connect(app, &QGuiApplication::primaryScreenChanged, this, notify);
}

void CFloatingCtrl::OnDisplayChange()
{
    RefreshWorkAreas();
    const QPoint corner = geometry().topLeft();
    // The window moves only if its corner has lost its work area; otherwise a changed screen
    // layout leaves it in place.
    if (!IsOnWorkArea(corner.x(), corner.y())) {
        move(m_primaryWorkArea.topLeft());
    }
}

LRESULT CFloatingCtrl::WindowProc(UINT message, WPARAM, LPARAM)
{
    switch (message) {
        case WM_LBUTTONUP:
            EndDrag();
            return 0;
        case WM_DISPLAYCHANGE:
        case WM_SETTINGCHANGE:
            OnDisplayChange();
            return 0;
        default:
            return 0;
    }
}
