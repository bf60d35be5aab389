#include "windows/cpicbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "windows/pictures.h"

CPicButton::CPicButton(int controlId, QWidget* parent)
    : CPicButton(controlId, Behaviour::Latching, parent)
{
}

CPicButton::CPicButton(int controlId, Behaviour behaviour, QWidget* parent)
    : QAbstractButton(parent), m_controlId(controlId), m_behaviour(behaviour)
{
    // The parent's picture shows through wherever ours is transparent.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Focus comes from the press handler (or Tab), so a press that a
    // disabled button drops does not take the focus either.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(false);
}

CPicButton::~CPicButton() = default;

void CPicButton::SetImage(uint32_t kind, UINT bitmapId, bool fitSize)
{
    switch (kind) {
        case PB_NORMAL:
            m_normalImage = bitmapId;
            break;
        case PB_PRESSED:
            m_pressedImage = bitmapId;
            break;
        case PB_FOCUS:
            m_focusImage = bitmapId;
            break;
        case PB_HOVER:
            m_hoverImage = bitmapId;
            break;
        default:
            return;
    }
    if (fitSize) {
        const QSize size = hwpictures::PictureSize(bitmapId);
        if (!size.isEmpty()) {
            resize(size);
        }
    }
    update();
}

UINT CPicButton::Image(uint32_t kind) const
{
    switch (kind) {
        case PB_NORMAL:
            return m_normalImage;
        case PB_PRESSED:
            return m_pressedImage;
        case PB_FOCUS:
            return m_focusImage;
        case PB_HOVER:
            return m_hoverImage;
        default:
            return 0;
    }
}

UINT CPicButton::CurrentImage() const
{
    if (m_state & PB_PRESSED) {
        return m_pressedImage;
    }
    if (m_state & PB_HOVER) {
        return m_hoverImage;
    }
    if (m_state & PB_FOCUS) {
        return m_focusImage;
    }
    return m_normalImage;
}

void CPicButton::SetBit(uint32_t bit, bool on)
{
    const uint32_t next = on ? (m_state | bit) : (m_state & ~bit);
    if (next != m_state) {
        m_state = next;
        repaint();
    }
}

void CPicButton::SetPressed(bool pressed)
{
    SetBit(PB_PRESSED, pressed);
}

void CPicButton::SetHover(bool hover)
{
    SetBit(PB_HOVER, hover);
}

void CPicButton::SetFocusLook(bool focus)
{
    SetBit(PB_FOCUS, focus);
}

void CPicButton::ReleaseMouse(bool resetState)
{
    // Qt's implicit grab ends with the button release by itself; what is
    // left to end here is our own idea of a press in progress.
    m_captured = false;
    m_pressPending = false;
    if (resetState && m_state != 0) {
        m_state = 0;
        repaint();
    }
}

bool CPicButton::EnableInput(bool enable)
{
    const bool previous = m_inputEnabled;
    m_inputEnabled = enable;
    return previous;
}

void CPicButton::Click()
{
    Q_EMIT clicked(false);
}

void CPicButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    hwpictures::PaintPicture(painter, CurrentImage(), QRectF(rect()));
}

QSize CPicButton::sizeHint() const
{
    const QSize size = hwpictures::PictureSize(m_normalImage);
    return size.isEmpty() ? QSize(16, 16) : size;
}

bool CPicButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CPicButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted even when ignored, so a press on a button never starts a
    // drag of the window behind it.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (m_behaviour == Behaviour::Latching && !m_inputEnabled) {
        return;
    }
    if (focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    m_captured = true;
    if (m_behaviour == Behaviour::Latching) {
        m_stateAtPress = m_state;
        m_pressPending = true;
    }
    SetPressed(true);
}

void CPicButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click is a click like the first.
    mousePressEvent(event);
}

void CPicButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // While a button is held Qt keeps the pointer grabbed by the pressed
    // widget and holds the leave event back until the release, so the
    // hover look would stay on outside the button. Moves come here only
    // while a button is held (no mouse tracking): follow the pointer
    // from them, whether or not the press counts.
    const bool inside = rect().contains(event->position().toPoint());
    SetHover(inside);
    if (m_behaviour == Behaviour::Latching && !m_inputEnabled) {
        return;
    }
    if (!m_captured) {
        return;
    }
    if (m_behaviour == Behaviour::Momentary) {
        SetPressed(inside);
        return;
    }
    if (inside) {
        SetPressed(true);
    } else {
        SetFocusLook(true);
        SetPressed((m_stateAtPress & PB_PRESSED) != 0);
    }
}

void CPicButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    if (m_behaviour == Behaviour::Momentary) {
        if (!m_captured) {
            return;
        }
        m_captured = false;
        SetHover(inside);
        SetPressed(false);
        if (inside) {
            Click();
        }
        return;
    }
    if (!m_inputEnabled || !m_pressPending) {
        return;
    }
    m_captured = false;
    m_pressPending = false;
    // The pointer may have left while Qt held the grab; the leave event
    // comes only now, so the hover look follows the release point.
    SetHover(inside);
    if (inside) {
        SetPressed(true);
        m_stateAtPress = 0;
        Click();
        return;
    }
    SetFocusLook(true);
    SetPressed((m_stateAtPress & PB_PRESSED) != 0);
    m_stateAtPress = 0;
}

void CPicButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    event->accept();
    if ((m_behaviour == Behaviour::Latching && !m_inputEnabled) || event->isAutoRepeat()) {
        return;
    }
    m_stateAtPress = m_state;
    SetPressed(true);
}

void CPicButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    event->accept();
    if ((m_behaviour == Behaviour::Latching && !m_inputEnabled) || event->isAutoRepeat()) {
        return;
    }
    SetPressed(m_behaviour == Behaviour::Latching);
    Click();
}

void CPicButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    SetHover(true);
}

void CPicButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    SetHover(false);
}

void CPicButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    SetFocusLook(true);
}

void CPicButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    const bool hadFocusLook = HasFocusLook();
    SetFocusLook(false);
    // Losing the focus in the middle of a press (another window popped up)
    // ends the press without a click.
    if (hadFocusLook && m_captured) {
        SetPressed(false);
        m_captured = false;
        m_pressPending = false;
    }
}
