/*
 * Lets the user set a hot key by pressing it, and shows it as text in a box drawn like a line
 * edit. A key press is turned by KeyCodeOf and ModifiersOf into a virtual-key code and modifier
 * flags, stored and announced with HotKeyChanged. For display the way runs back: virtual key to
 * keysym to Qt key to text. X keysyms are the middle form in both directions. While only modifiers
 * are held, m_pending replaces the stored combination on screen but does not overwrite it.
 */
#include "windows/chotkeyfield.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstring>

#include "platform/virtualkeys.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

// One row serves both directions, by linear search with the first match winning, so a Qt key or a
// keysym should appear only once in the table.
struct QtKeysym {
    int qtKey;
    uint32_t keysym;
};

// Keys outside Latin-1 whose Qt key and X keysym differ. Keypad keys are
// handled apart, because Qt reports them as the main keys plus a flag.
constexpr QtKeysym kSpecialKeys[] = {
    {Qt::Key_Backspace, 0xFF08}, {Qt::Key_Tab, 0xFF09},      {Qt::Key_Clear, 0xFF0B},
    {Qt::Key_Return, 0xFF0D},    {Qt::Key_Pause, 0xFF13},    {Qt::Key_ScrollLock, 0xFF14},
    {Qt::Key_Escape, 0xFF1B},    {Qt::Key_Home, 0xFF50},     {Qt::Key_Left, 0xFF51},
    {Qt::Key_Up, 0xFF52},        {Qt::Key_Right, 0xFF53},    {Qt::Key_Down, 0xFF54},
    {Qt::Key_PageUp, 0xFF55},    {Qt::Key_PageDown, 0xFF56}, {Qt::Key_End, 0xFF57},
    {Qt::Key_Select, 0xFF60},    {Qt::Key_Print, 0xFF61},    {Qt::Key_Execute, 0xFF62},
    {Qt::Key_Insert, 0xFF63},    {Qt::Key_Menu, 0xFF67},     {Qt::Key_Cancel, 0xFF69},
    {Qt::Key_Help, 0xFF6A},      {Qt::Key_NumLock, 0xFF7F},  {Qt::Key_Shift, 0xFFE1},
    {Qt::Key_Control, 0xFFE3},   {Qt::Key_CapsLock, 0xFFE5}, {Qt::Key_Alt, 0xFFE9},
    {Qt::Key_Super_L, 0xFFEB},   {Qt::Key_Super_R, 0xFFEC},  {Qt::Key_Delete, 0xFFFF},
    {Qt::Key_Sleep, 0x1008FF2F}, {Qt::Key_Back, 0x1008FF26},
};

// What the unshifted key of a shifted symbol is on the common US layout; for
// other layouts X already gave us the key's own keysym.
uint32_t UnshiftedSymbol(int key)
{
    // The two strings run in parallel: the character at one index of kShifted is typed with the
    // key at the same index of kPlain. '?' gives '/', for instance. Keep them equally long and in
    // the same order.
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    // Zero has to be kept out, since strchr would find the string's terminator for it.
    const char* at = key > 0 && key < 0x80 ? std::strchr(kShifted, key) : nullptr;
    return at != nullptr && *at != '\0' ? static_cast<unsigned char>(kPlain[at - kShifted])
                                        : static_cast<uint32_t>(key);
}

// Returns 0 for a key it does not know, which KeyCodeOf takes as no key. The tests go from the
// narrowest to the widest, and the keypad has to come first: its digits and signs would otherwise
// be taken for the main keys in the Latin-1 range.
uint32_t KeysymOfQtKey(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            // The keypad digits follow each other from 0xFFB0, so keypad 7 is 0xFFB7.
            return 0xFFB0 + static_cast<uint32_t>(key - Qt::Key_0);
        }
        switch (key) {
            case Qt::Key_Asterisk:
                return 0xFFAA;
            case Qt::Key_Plus:
                return 0xFFAB;
            case Qt::Key_Comma:
                return 0xFFAC;
            case Qt::Key_Minus:
                return 0xFFAD;
            case Qt::Key_Period:
                return 0xFFAE;
            case Qt::Key_Slash:
                return 0xFFAF;
            case Qt::Key_Enter:
                return 0xFF8D;
            default:
                // Other keypad keys, such as Home with Num Lock off, go on to the common tables
                // and get the main key's keysym.
                break;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Qt's and X's function keys both run without gaps: F12 is 0xFFBE + 11 = 0xFFC9, and F35
        // ends at 0xFFE0.
        return 0xFFBE + static_cast<uint32_t>(key - Qt::Key_F1);
    }
    // In this range Qt's key codes and the keysyms are both Latin-1 codes, so only the shifted
    // symbols need a change.
    if (key >= 0x20 && key <= 0xFF) {
        return UnshiftedSymbol(key);
    }
    for (const QtKeysym& k : kSpecialKeys) {
        if (k.qtKey == key) {
            return k.keysym;
        }
    }
    return 0;
}

// The way back from KeysymOfQtKey, for display only. Keypad keys get KeypadModifier, which keeps
// them apart from the main keys. Whatever is not found, 0 included, becomes Key_unknown.
QKeyCombination QtKeyOfKeysym(uint32_t keysym)
{
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) {
        return QKeyCombination(Qt::KeypadModifier,
                               static_cast<Qt::Key>(Qt::Key_0 + static_cast<int>(keysym - 0xFFB0)));
    }
    switch (keysym) {
        case 0xFFAA:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk);
        case 0xFFAB:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus);
        case 0xFFAC:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Comma);
        case 0xFFAD:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus);
        case 0xFFAE:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Period);
        case 0xFFAF:
            return QKeyCombination(Qt::KeypadModifier, Qt::Key_Slash);
        default:
            break;
    }
    if (keysym >= 0xFFBE && keysym <= 0xFFE0) {
        return QKeyCombination(
            static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(keysym - 0xFFBE)));
    }
    if (keysym >= 0x20 && keysym <= 0xFF) {
        // Qt names letter keys by their capitals, while X has a keysym for each case: 'a' (0x61)
        // becomes Key_A (0x41).
        const int upper = keysym >= 'a' && keysym <= 'z' ? static_cast<int>(keysym) - 32
                                                         : static_cast<int>(keysym);
        return QKeyCombination(static_cast<Qt::Key>(upper));
    }
    for (const QtKeysym& k : kSpecialKeys) {
        if (k.keysym == keysym) {
            return QKeyCombination(static_cast<Qt::Key>(k.qtKey));
        }
    }
    return QKeyCombination(Qt::Key_unknown);
}

// Keys that cannot be a hot key by themselves. The lock keys count among them, so pressing Caps
// Lock does not replace the stored combination.
bool IsModifierKey(int key)
{
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

// Keys that sit in the navigation block or beside the keypad, which the
// stored field always marked as extended.
bool IsExtendedKey(uint16_t vk)
{
    // VK_PRIOR to VK_DOWN is one unbroken run: Page Up, Page Down, End, Home and the four arrows.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE ||
           vk == VK_DIVIDE || vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS || vk == VK_NUMLOCK ||
           vk == VK_SNAPSHOT;
}

// Each name ends in '+', ready for the key's name to follow; with modifiers alone the text reads
// "Ctrl+Alt+". HOTKEYF_EXT has no text.
QString ModifierText(uint16_t modifiers)
{
    // Qt's own names (translated with Qt's shortcut texts), in the order
    // Linux desktops print them.
    QString text;
    if (modifiers & CHotKeyField::HOTKEYF_CONTROL) {
        text += QCoreApplication::translate("QShortcut", "Ctrl") + QLatin1Char('+');
    }
    if (modifiers & CHotKeyField::HOTKEYF_ALT) {
        text += QCoreApplication::translate("QShortcut", "Alt") + QLatin1Char('+');
    }
    if (modifiers & CHotKeyField::HOTKEYF_SHIFT) {
        text += QCoreApplication::translate("QShortcut", "Shift") + QLatin1Char('+');
    }
    return text;
}

}  // namespace

CHotKeyField::CHotKeyField(int controlId, QWidget* parent) : QWidget(parent), m_controlId(controlId)
{
    setFocusPolicy(Qt::StrongFocus);
    // The field needs the keys themselves, not text put together by an input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_KeyCompression, false);
    setCursor(Qt::IBeamCursor);
}

CHotKeyField::~CHotKeyField() = default;

// Sets the combination from outside. Both values are cut to one byte, a half-typed combination is
// dropped, and HotKeyChanged is not emitted: only key presses report a change.
void CHotKeyField::SetHotKey(uint16_t vk, uint16_t modifiers)
{
    m_vk = vk & 0xFF;
    m_modifiers = modifiers & 0xFF;
    m_pending = 0;
    update();
}

QString CHotKeyField::Text() const
{
    // Held modifiers are shown in place of the stored combination, which comes back once they are
    // released or the focus is lost.
    if (m_pending != 0) {
        return ModifierText(m_pending);
    }
    return DisplayText(m_vk, m_modifiers);
}

QString CHotKeyField::DisplayText(uint16_t vk, uint16_t modifiers)
{
    // Code 0 means no hot key, whatever the modifiers say.
    if (vk == 0) {
        return hwstrings::LoadString(
            hwstrings::TemplateText(hwstrings::IDD_SETTINGS, hwstrings::kSettingsNoHotKey));
    }
    const QKeyCombination key = QtKeyOfKeysym(VirtualKeyToKeysym(vk));
    QString keyText;
    if (key.key() != Qt::Key_unknown) {
        keyText = QKeySequence(key).toString(QKeySequence::NativeText);
    }
    if (keyText.isEmpty()) {
        // A key without a name is shown by its code in at least two hex digits, 7 as "0x07", so
        // that a stored hot key is never shown as blank.
        keyText = QStringLiteral("0x%1").arg(vk, 2, 16, QLatin1Char('0'));
    }
    return ModifierText(modifiers) + keyText;
}

uint16_t CHotKeyField::KeyCodeOf(const QKeyEvent& event)
{
    // On X the event carries the key's keysym; elsewhere (and for shifted
    // symbols the table does not know) Qt's key stands in for it.
    UINT vk = 0;
    if (event.nativeVirtualKey() != 0) {
        vk = KeysymToVirtualKey(event.nativeVirtualKey());
    }
    if (vk == 0) {
        // If '!' was not found by its keysym, for example, the table of shifted symbols turns it
        // into '1' and the search is made again with that. A result of 0 means that neither way
        // found a code.
        const uint32_t keysym =
            KeysymOfQtKey(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
        vk = keysym != 0 ? KeysymToVirtualKey(keysym) : 0;
    }
    return static_cast<uint16_t>(vk & 0xFF);
}

// Translates Qt's flags; the Windows key (Meta) has no flag here and is ignored. Callers that want
// the modifiers alone pass vk 0, which rules out HOTKEYF_EXT.
uint16_t CHotKeyField::ModifiersOf(Qt::KeyboardModifiers modifiers, uint16_t vk)
{
    uint16_t result = 0;
    if (modifiers & Qt::ShiftModifier) {
        result |= HOTKEYF_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        result |= HOTKEYF_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        result |= HOTKEYF_ALT;
    }
    // The same virtual key can come from two places. Home in the navigation block gets the flag,
    // while Home on the keypad carries KeypadModifier and does not.
    if (vk != 0 && IsExtendedKey(vk) && !(modifiers & Qt::KeypadModifier)) {
        result |= HOTKEYF_EXT;
    }
    return result;
}

bool CHotKeyField::event(QEvent* event)
{
    // Every combination belongs to the field while it has the focus, not to
    // a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the combination as an ordinary key press, which
        // then arrives in keyPressEvent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CHotKeyField::keyPressEvent(QKeyEvent* event)
{
    // Accepted in every case, so that Escape or Enter does not travel on to the dialog and close
    // it.
    event->accept();
    if (IsModifierKey(event->key()) || event->key() == Qt::Key_unknown) {
        // QKeyEvent gives the modifiers as they stand after the event, so pressing Ctrl already
        // shows "Ctrl+".
        m_pending = ModifiersOf(event->modifiers(), 0);
        update();
        return;
    }
    const uint16_t vk = KeyCodeOf(*event);
    // From here the new combination is in force. The code goes in together with modifiers worked
    // out for that same code, since the extended flag depends on it.
    m_vk = vk;
    m_modifiers = ModifiersOf(event->modifiers(), vk);
    m_pending = 0;
    update();
    Q_EMIT HotKeyChanged(m_controlId);
}

void CHotKeyField::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // After a complete combination m_pending is 0, so letting go of its keys leaves the text as it
    // is.
    if (m_pending != 0) {
        // Modifiers let go without a key: nothing was typed.
        m_pending = ModifiersOf(event->modifiers(), 0);
        // The released key's flag is taken out even if the event still reports it: with Ctrl and
        // Alt held, releasing Alt leaves "Ctrl+". At 0 the stored combination shows again.
        if (IsModifierKey(event->key())) {
            const uint16_t gone =
                ModifiersOf(event->key() == Qt::Key_Shift     ? Qt::ShiftModifier
                            : event->key() == Qt::Key_Control ? Qt::ControlModifier
                            : event->key() == Qt::Key_Alt     ? Qt::AltModifier
                                                              : Qt::NoModifier,
                            0);
            m_pending &= static_cast<uint16_t>(~gone);
        }
        update();
    }
}

void CHotKeyField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CHotKeyField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The releases will go to another widget, so held modifiers would otherwise stay on screen.
    m_pending = 0;
    update();
}

QSize CHotKeyField::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Wide enough for a combination with all three modifiers; the added pixels leave room for the
    // frame and the text margins.
    return {metrics.horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+F12")) + 16,
            metrics.height() + 10};
}

void CHotKeyField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    // The style's own frame width, so that the box matches the line edits around it.
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (hasFocus()) {
        frame.state |= QStyle::State_HasFocus;
    }
    frame.features = QStyleOptionFrame::None;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    const QRect text =
        style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).adjusted(4, 0, -4, 0);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // A text too long for the box ends in an ellipsis and does not run over the frame.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(Text(), Qt::ElideRight, text.width()));
}
