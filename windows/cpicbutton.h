#pragma once
// A button that is a picture: one of four pictures according to its state
// (pressed, hover, focus, normal). The base class is the latching kind the
// floating window uses for its type buttons: a click leaves it pressed, and
// the owner decides through SetPressed which button stays down.
#include <QAbstractButton>
#include <cstdint>

#include "platform/messagetypes.h"

class CPicButton : public QAbstractButton {
    Q_OBJECT
public:
    // State bits; the image kinds are the same numbers (PB_NORMAL is 0).
    enum : uint32_t {
        PB_NORMAL = 0x0000,
        PB_PRESSED = 0x0001,
        PB_HOVER = 0x0100,
        PB_FOCUS = 0x1000
    };

    explicit CPicButton(int controlId, QWidget* parent = nullptr);
    ~CPicButton() override;

    int ControlId() const { return m_controlId; }

    // Stores the picture for one kind; any other kind stores nothing. With
    // fitSize the button takes the picture's size (its position is kept).
    void SetImage(uint32_t kind, UINT bitmapId, bool fitSize);
    UINT Image(uint32_t kind) const;
    // The picture the state chooses: pressed, else hover, else focus, else normal.
    UINT CurrentImage() const;

    void SetPressed(bool pressed);
    void SetHover(bool hover);
    void SetFocusLook(bool focus);
    bool IsPressed() const { return (m_state & PB_PRESSED) != 0; }
    bool IsHover() const { return (m_state & PB_HOVER) != 0; }
    bool HasFocusLook() const { return (m_state & PB_FOCUS) != 0; }
    uint32_t State() const { return m_state; }

    // Ends a press in progress; with resetState every state bit is cleared.
    void ReleaseMouse(bool resetState);
    // Latching buttons ignore presses and the space key while input is off;
    // hover still shows. Returns the previous setting.
    bool EnableInput(bool enable);
    bool IsInputEnabled() const { return m_inputEnabled; }
    bool IsCaptured() const { return m_captured; }

protected:
    enum class Behaviour { Latching, Momentary };
    CPicButton(int controlId, Behaviour behaviour, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QSize sizeHint() const override;
    bool hitButton(const QPoint& pos) const override;

private:
    void SetBit(uint32_t bit, bool on);
    void Click();

    const int m_controlId;
    const Behaviour m_behaviour;
    uint32_t m_state = 0;
    UINT m_normalImage = 0;
    UINT m_pressedImage = 0;
    UINT m_focusImage = 0;
    UINT m_hoverImage = 0;
    bool m_captured = false;
    uint32_t m_stateAtPress = 0;
    bool m_pressPending = false;
    bool m_inputEnabled = true;
};
