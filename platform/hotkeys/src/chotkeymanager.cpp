/*
 * Turns hot keys into key grabs on an X server and posts WM_HOTKEY to the owning window when one
 * is pressed. Register opens a connection if there is none, resolves the virtual key and modifiers
 * against the keyboard layout and grabs the matching keys. A reader thread, started with the
 * connection, matches key presses against the registration list and moves grabs when the layout
 * changes, so that list and the connection pointer are used only under m_lock. Closing a
 * connection joins its reader, which may be waiting for m_lock, so a running one is closed only
 * after unlocking.
 */
#include "platform/hotkeys/src/chotkeymanager.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/cmessagetarget.h"
#include "platform/lasterror.h"
#include "platform/virtualkeys.h"
#include "platform/x11connection.h"

#define XK_MISCELLANY
#include <X11/keysym.h>

namespace {

// The core X error for a grab that another client already holds on the same key and modifiers.
// Register reports it as a taken hot key, and every other error as a bad parameter.
constexpr uint8_t kBadAccess = 10;
constexpr UINT kKnownModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// A request's error, if any, by waiting for the server's answer to it.
uint8_t CheckRequest(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    // Blocks until the server has dealt with the request. A null result means success; an error is
    // heap memory that the caller must free.
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (!error) {
        return 0;
    }
    const uint8_t code = error->error_code;
    free(error);
    return code;
}

}  // namespace

// One X connection with the keyboard layout it was opened with. The reader
// thread owns the event side; everything else is touched under the manager's
// lock.
struct CHotKeyManager::CConnection {
    hwx11::Connection c;
    xcb_window_t root = 0;
    // A pipe: the destructor writes to wake[1], the reader polls wake[0]. Both stay -1 until the
    // pipe exists, so a half-opened connection closes nothing it does not have.
    int wake[2] = {-1, -1};
    std::thread reader;

    xcb_keycode_t minKeycode = 0;
    int perKeycode = 0;
    // The layout as rows of perKeycode keysyms, the first row belonging to minKeycode. Both
    // numbers and this table come from one LoadKeyboard and must change together.
    std::vector<xcb_keysym_t> keysyms;
    uint16_t altMask = XCB_MOD_MASK_1;
    uint16_t superMask = XCB_MOD_MASK_4;
    uint16_t numLockMask = XCB_MOD_MASK_2;

    ~CConnection()
    {
        // Without a running reader there is nothing to wake, as when opening failed before the
        // thread was started. The join comes before the pipe is closed and before the connection
        // member is destroyed, because the reader uses both to its last step.
        if (reader.joinable()) {
            const char byte = 0;
            (void)!write(wake[1], &byte, 1);
            reader.join();
        }
        for (int fd : wake) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    bool Broken() const { return c.Broken(); }

    // Called once before the reader starts and afterwards under the manager's lock. Keysyms are
    // loaded before the modifier map because maskOf looks them up through HasKeysym; if the first
    // request fails, the table stays empty and each mask takes its usual bit.
    void LoadKeyboard()
    {
        const xcb_setup_t* setup = xcb_get_setup(c.get());
        minKeycode = setup->min_keycode;
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        keysyms.clear();
        perKeycode = 0;
        if (const auto reply = hwx11::Own(xcb_get_keyboard_mapping_reply(
                c.get(), xcb_get_keyboard_mapping(c.get(), minKeycode, count), nullptr))) {
            perKeycode = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
            keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
        }
        // Which modifier bit Alt, Super and NumLock sit on depends on the
        // layout; the usual bits stand when a key is missing.
        if (const auto reply = hwx11::Own(xcb_get_modifier_mapping_reply(
                c.get(), xcb_get_modifier_mapping(c.get()), nullptr))) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
            const int per = reply->keycodes_per_modifier;
            // The reply holds eight rows of keycodes in the order of the modifier bits, so the row
            // number gives the mask: Alt found in row 3 gives 1 << 3 = 8, which is Mod1. The
            // lowest row holding one of the wanted keysyms wins. Keycode 0 marks an unused slot.
            auto maskOf = [&](std::initializer_list<xcb_keysym_t> wanted, uint16_t fallback) {
                for (int mod = 0; mod < 8; ++mod) {
                    for (int i = 0; i < per; ++i) {
                        const xcb_keycode_t code = codes[mod * per + i];
                        for (xcb_keysym_t sym : wanted) {
                            if (code && HasKeysym(code, sym)) {
                                return static_cast<uint16_t>(1u << mod);
                            }
                        }
                    }
                }
                return fallback;
            };
            altMask = maskOf({XK_Alt_L, XK_Alt_R, XK_Meta_L}, XCB_MOD_MASK_1);
            superMask = maskOf({XK_Super_L, XK_Super_R}, XCB_MOD_MASK_4);
            numLockMask = maskOf({XK_Num_Lock}, XCB_MOD_MASK_2);
        }
    }

    bool HasKeysym(xcb_keycode_t code, xcb_keysym_t sym) const
    {
        // With minKeycode 8 and 7 keysyms per key, keycode 38 starts at (38 - 8) * 7 = 210 and its
        // row covers entries 210 to 216.
        const size_t base = static_cast<size_t>(code - minKeycode) * perKeycode;
        for (int col = 0; col < perKeycode && base + col < keysyms.size(); ++col) {
            if (keysyms[base + col] == sym) {
                return true;
            }
        }
        return false;
    }

    // Keys that show the keysym in their first group; keys that carry it only
    // in another group count when no key has it in the first.
    std::vector<xcb_keycode_t> KeycodesFor(xcb_keysym_t sym) const
    {
        std::vector<xcb_keycode_t> primary;
        std::vector<xcb_keycode_t> other;
        // No keyboard mapping was obtained. Leaving here also avoids dividing by zero below.
        if (perKeycode == 0) {
            return primary;
        }
        const size_t count = keysyms.size() / perKeycode;
        for (size_t k = 0; k < count; ++k) {
            for (int col = 0; col < perKeycode; ++col) {
                // Columns 0 and 1 are the plain and shifted keysyms of the first group. The search
                // stops at the first column that matches, so a key is listed once even when it
                // carries the keysym in several columns.
                if (keysyms[k * perKeycode + col] == sym) {
                    (col < 2 ? primary : other)
                        .push_back(static_cast<xcb_keycode_t>(minKeycode + k));
                    break;
                }
            }
        }
        return primary.empty() ? other : primary;
    }

    // Translates MOD_ bits into the bits of the current layout. The result goes stale when the
    // layout changes, which is why OnMappingChanged computes it again for each registration.
    uint16_t XModifiers(UINT modifiers) const
    {
        uint16_t x = 0;
        x |= (modifiers & MOD_ALT) ? altMask : 0;
        x |= (modifiers & MOD_CONTROL) ? XCB_MOD_MASK_CONTROL : 0;
        x |= (modifiers & MOD_SHIFT) ? XCB_MOD_MASK_SHIFT : 0;
        x |= (modifiers & MOD_WIN) ? superMask : 0;
        return x;
    }

    // The combination must fire whatever the state of NumLock and CapsLock.
    std::vector<uint16_t> LockVariants(uint16_t base) const
    {
        // The server matches a grab's modifiers exactly, so each lock state needs its own grab.
        // For Control+Alt, base 0x0C with NumLock on Mod2 gives 0x0C, 0x0E, 0x1C and 0x1E. The
        // second pair is left out when NumLock has no bit of its own, as it would only repeat the
        // first.
        std::vector<uint16_t> v{base, static_cast<uint16_t>(base | XCB_MOD_MASK_LOCK)};
        if (numLockMask && numLockMask != XCB_MOD_MASK_LOCK) {
            v.push_back(static_cast<uint16_t>(base | numLockMask));
            v.push_back(static_cast<uint16_t>(base | numLockMask | XCB_MOD_MASK_LOCK));
        }
        return v;
    }

    // The ungrab requests themselves have no reply. The server handles a client's requests in
    // order, so the answer to the focus query shows that they have all been carried out.
    void Ungrab(const std::vector<std::pair<xcb_keycode_t, uint16_t>>& grabs)
    {
        for (const auto& [code, mods] : grabs) {
            xcb_ungrab_key(c.get(), code, root, mods);
        }
        // A round trip, so no other client can still see the grab once we
        // have returned.
        free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    }
};

CHotKeyManager& CHotKeyManager::Instance()
{
    static CHotKeyManager* manager = new CHotKeyManager;  // the reader may outlive statics
    return *manager;
}

// Needs m_lock held. A failure returns null and leaves m_conn untouched; the partly built
// connection cleans up after itself.
std::shared_ptr<CHotKeyManager::CConnection> CHotKeyManager::ConnectLocked()
{
    if (m_conn) {
        return m_conn;
    }
    auto conn = std::make_shared<CConnection>();
    int screen = 0;
    conn->c = hwx11::Connection::Open(nullptr, &screen);
    if (!conn->c || pipe(conn->wake) != 0) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn->c.get()));
    // Walks to the screen the display name selects, since the grabs are made on that screen's root
    // window. Running out of screens counts as a failure to connect.
    for (int i = 0; i < screen && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        return nullptr;
    }
    conn->root = it.data->root;
    conn->LoadKeyboard();
    // Started last, when root window and layout are ready. The raw pointer stays valid because the
    // connection's destructor joins the thread. An early key press waits in OnKeyPress for the
    // lock the caller holds, and by then m_conn is set.
    conn->reader = std::thread(&CHotKeyManager::ReaderLoop, this, conn.get());
    m_conn = conn;
    return conn;
}

// A window's hot key is matched by the window alone, from whichever thread asks. Without a window
// the registering thread is the owner, so two threads can use the same id independently.
bool CHotKeyManager::OwnedByCaller(const CRegistration& reg, HWND hWnd) const
{
    return reg.hWnd == hWnd && (hWnd || reg.thread == std::this_thread::get_id());
}

// Needs m_lock held and a connection in m_conn, so Register calls it after ConnectLocked. Without
// it, a destroyed window would keep its combination taken for the rest of the process.
void CHotKeyManager::PurgeGoneWindowsLocked()
{
    for (auto it = m_regs.begin(); it != m_regs.end();) {
        if (it->hWnd && !IsWindow(it->hWnd)) {
            m_conn->Ungrab(it->grabs);
            it = m_regs.erase(it);
        } else {
            ++it;
        }
    }
}

bool CHotKeyManager::Register(HWND hWnd, int id, UINT modifiers, UINT vk)
{
    // Checked before the lock and the connection, so a bad call opens nothing. Modifier bits
    // outside the four known ones are refused rather than dropped.
    if ((modifiers & ~kKnownModifiers) || vk == 0 || vk > 0xFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // Declared ahead of the guard because locals are destroyed in reverse order: the lock is
    // released first, and only then does the old connection join its reader.
    std::shared_ptr<CConnection> stale;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_conn && m_conn->Broken()) {
        // The server went away and took every grab with it; the connection
        // is closed once the lock is given up.
        stale = std::move(m_conn);
        m_regs.clear();
    }
    const auto conn = ConnectLocked();
    if (!conn) {
        SetLastError(ERROR_DEVICE_NOT_AVAILABLE);
        return false;
    }
    PurgeGoneWindowsLocked();
    // The server accepts a second grab of the same combination from the same client, so a
    // duplicate within the process has to be found here. Window and id play no part in it.
    for (const auto& reg : m_regs) {
        if (reg.modifiers == modifiers && reg.vk == vk) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return false;
        }
    }
    CRegistration reg{hWnd, std::this_thread::get_id(),  id, modifiers,
                      vk,   conn->XModifiers(modifiers), {}, {}};
    // Zero means the virtual key has no keysym. The keycode list then stays empty, GrabAll sends
    // nothing and reports success.
    if (const uint32_t sym = VirtualKeyToKeysym(vk)) {
        reg.keycodes = conn->KeycodesFor(sym);
    }
    // A key the layout does not have cannot be pressed: the registration
    // still holds the combination within the process, as the desktop system
    // does for keys no keyboard has.
    if (const uint8_t failure = GrabAll(*conn, reg)) {
        SetLastError(failure == kBadAccess ? ERROR_HOTKEY_ALREADY_REGISTERED
                                           : ERROR_INVALID_PARAMETER);
        return false;
    }
    m_regs.push_back(std::move(reg));
    return true;
}

bool CHotKeyManager::Unregister(HWND hWnd, int id)
{
    std::shared_ptr<CConnection> idle;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        bool found = false;
        // Goes through the whole list, because Register accepts the same window and id again with
        // another combination; one call removes them all. A listed registration implies that
        // m_conn is set, so it can be used unchecked.
        for (auto it = m_regs.begin(); it != m_regs.end();) {
            if (it->id == id && OwnedByCaller(*it, hWnd)) {
                m_conn->Ungrab(it->grabs);
                it = m_regs.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        if (!found) {
            SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
            return false;
        }
        // The last hot key takes the connection with it. Moving the pointer out under the lock
        // makes m_conn null at once, so a concurrent Register opens a new connection instead of
        // using this one.
        if (m_regs.empty()) {
            idle = std::move(m_conn);
        }
    }
    // Closed outside the lock: the reader thread may be waiting for it.
    idle.reset();
    return true;
}

// Sends all requests first and collects the answers afterwards, so the grabs do not each cost a
// separate round trip. tried[i] and cookies[i] describe the same grab and must grow together.
uint8_t CHotKeyManager::GrabAll(CConnection& conn, CRegistration& reg)
{
    std::vector<std::pair<xcb_keycode_t, uint16_t>> tried;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : reg.keycodes) {
        for (uint16_t mods : conn.LockVariants(reg.xModifiers)) {
            tried.emplace_back(code, mods);
            cookies.push_back(xcb_grab_key_checked(conn.c.get(), 1, conn.root, mods, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    reg.grabs.clear();
    uint8_t failure = 0;
    for (size_t i = 0; i < cookies.size(); ++i) {
        const uint8_t error = CheckRequest(conn.c.get(), cookies[i]);
        if (error == 0) {
            reg.grabs.push_back(tried[i]);
        } else if (failure == 0) {
            failure = error;
        }
    }
    // One refusal undoes the rest: if the third of four variants is refused, the other three are
    // released, because a hot key that worked only in some lock states would be worse than none.
    // The first error is the one returned.
    if (failure != 0) {
        conn.Ungrab(reg.grabs);
        reg.grabs.clear();
    }
    return failure;
}

// Runs on the reader thread.
void CHotKeyManager::OnKeyPress(const CConnection* conn, xcb_keycode_t keycode, uint16_t state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The connection may have been retired while this event waited for the lock; its registrations
    // are gone or belong to a new connection.
    if (conn != m_conn.get()) {
        return;
    }
    // Drops the lock bits and the mouse button bits before comparing. Control+Alt+F5 pressed with
    // NumLock on Mod2 arrives as state 0x1C and is compared as 0x0C, the value XModifiers
    // computed.
    const uint16_t relevant = static_cast<uint16_t>(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                                    conn->altMask | conn->superMask);
    const uint16_t pressed = state & relevant;
    for (const auto& reg : m_regs) {
        if (reg.xModifiers != pressed ||
            std::find(reg.keycodes.begin(), reg.keycodes.end(), keycode) == reg.keycodes.end()) {
            continue;
        }
        if (reg.hWnd) {
            // The message carries the modifiers and virtual key as registered, not the X state,
            // with the modifiers in the low half of lParam and the key in the high half.
            PostMessage(
                reg.hWnd, WM_HOTKEY, static_cast<WPARAM>(reg.id),
                MAKELPARAM(static_cast<uint16_t>(reg.modifiers), static_cast<uint16_t>(reg.vk)));
        }
        return;
    }
}

void CHotKeyManager::OnMappingChanged(CConnection* conn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (conn != m_conn.get()) {
        return;
    }
    // Reloaded under the lock, because Register reads the same table and masks from other threads.
    conn->LoadKeyboard();
    // A hot key stands for a key's meaning: when the layout moves it to
    // another key, or its modifier to another bit, the grabs follow.
    for (auto& reg : m_regs) {
        const uint32_t sym = VirtualKeyToKeysym(reg.vk);
        auto keycodes = sym ? conn->KeycodesFor(sym) : std::vector<xcb_keycode_t>{};
        const uint16_t xModifiers = conn->XModifiers(reg.modifiers);
        // Works on a copy so that the old key list, modifiers and grabs remain available for the
        // comparison and the release.
        CRegistration moved = reg;
        moved.keycodes = std::move(keycodes);
        moved.xModifiers = xModifiers;
        moved.grabs.clear();
        if (moved.keycodes == reg.keycodes && moved.xModifiers == reg.xModifiers) {
            continue;
        }
        // Old grabs go before new ones are taken. Where both sets share a key and modifiers,
        // releasing afterwards would drop the grab just made.
        conn->Ungrab(reg.grabs);
        // Taken elsewhere in the new layout: the hot key stays registered and
        // silent, as one whose key the keyboard lacks.
        GrabAll(*conn, moved);
        reg = std::move(moved);
    }
}

void CHotKeyManager::ReaderLoop(CHotKeyManager* self, CConnection* conn)
{
    pollfd fds[2] = {{xcb_get_file_descriptor(conn->c.get()), POLLIN, 0},
                     {conn->wake[0], POLLIN, 0}};
    for (;;) {
        // Empties the queue before sleeping. While OnMappingChanged waits for replies, xcb may
        // read further events into its queue, and those no longer make the socket readable.
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn->c.get())) {
            // The top bit is a flag and not part of the event type.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                self->OnKeyPress(conn, key->detail, key->state);
            } else if (type == XCB_MAPPING_NOTIFY &&
                       reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request !=
                           XCB_MAPPING_POINTER) {
                // Keyboard and modifier remaps both count. A pointer remap moves no key, so the
                // condition leaves it out.
                self->OnMappingChanged(conn);
            }
            free(event);
        }
        // The server is gone. The thread ends but stays joinable, and the next Register finds the
        // connection broken and replaces it.
        if (conn->Broken()) {
            return;
        }
        // Sleeps without a timeout until the server or the destructor has something to say. An
        // interrupted wait simply starts the loop again.
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents) {
            return;
        }
    }
}
