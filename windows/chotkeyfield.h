#pragma once
// The settings dialog's hot-key field: shows a combination as a Linux user
// reads it ("Ctrl+Alt+Shift+F2") and takes the next combination typed into
// it. Values are kept in the program's encodings: a virtual-key code and the
// hot-key control's modifier bits (Shift 1, Ctrl 2, Alt 4, extended key 8),
// each cut to 8 bits as the stored field always was.
#include <QWidget>
#include <cstdint>

class CHotKeyField : public QWidget {
    Q_OBJECT
public:
    enum : uint16_t {
        HOTKEYF_SHIFT = 0x01,
        HOTKEYF_CONTROL = 0x02,
        HOTKEYF_ALT = 0x04,
        HOTKEYF_EXT = 0x08
    };

    explicit CHotKeyField(int controlId, QWidget* parent = nullptr);
    ~CHotKeyField() override;

    int ControlId() const { return m_controlId; }

    // Shows the combination (vk 0 = none). Does not notify.
    void SetHotKey(uint16_t vk, uint16_t modifiers);
    uint16_t KeyCode() const { return m_vk; }
    uint16_t Modifiers() const { return m_modifiers; }
    QString Text() const;

    // The text for a combination in the current language: modifier names,
    // then the key; "None" for vk 0.
    static QString DisplayText(uint16_t vk, uint16_t modifiers);
    // The virtual-key code of a key event (0 when the key has none) and its
    // modifiers in the hot-key control encoding.
    static uint16_t KeyCodeOf(const QKeyEvent& event);
    static uint16_t ModifiersOf(Qt::KeyboardModifiers modifiers, uint16_t vk);

Q_SIGNALS:
    // The user typed a complete combination (or Backspace, Delete, Space):
    // the field shows it and the owner decides whether it stays.
    void HotKeyChanged(int controlId);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    const int m_controlId;
    uint16_t m_vk = 0;
    uint16_t m_modifiers = 0;
    // Modifiers held while no key has been typed yet, shown as "Ctrl+Alt+".
    uint16_t m_pending = 0;
};
