// Holds key grabs on the root window for as long as it runs, as another
// program of the desktop would. Reads commands from standard input:
//   grab KEYSYM MASK...   grab the key (keysym in hex) under each modifier mask
// and answers "ok" or "fail ERROR" per command.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lets a test put a foreign client's key grabs on the X server. The main loop turns a keysym into
// a keycode through the server's keyboard mapping, then asks for one grab per mask on the root
// window. The lookup searches only the first two columns of each key, normally plain and shifted,
// and takes the lowest matching keycode. Its 0 means no match or no mapping, and cannot be a real
// key because X keycodes start at 8.
xcb_keycode_t KeycodeFor(xcb_connection_t* c, xcb_keysym_t wanted)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!reply) {
        return 0;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k) {
        for (int col = 0; col < per && col < 2; ++col) {
            if (syms[k * per + col] == wanted) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
                break;
            }
        }
    }
    free(reply);
    return found;
}

}  // namespace

int main()
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        std::cout << "fail display" << std::endl;
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        std::string symText;
        in >> command >> symText;
        if (command != "grab") {
            std::cout << "fail command" << std::endl;
            continue;
        }
        const xcb_keycode_t code =
            KeycodeFor(c, static_cast<xcb_keysym_t>(std::stoul(symText, nullptr, 16)));
        if (!code) {
            std::cout << "fail keysym" << std::endl;
            continue;
        }
        std::vector<xcb_void_cookie_t> cookies;
        unsigned mask = 0;
        // Masks are read as hex, so "c" is 12; reading stops at the end of the line or at the
        // first token that is no hex number.
        while (in >> std::hex >> mask) {
            cookies.push_back(xcb_grab_key_checked(c, 1, root, static_cast<uint16_t>(mask), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        // Checking after all requests are sent collects each refusal. The last error code is the
        // one reported, and grabs that succeeded stay held even when the answer is "fail".
        int failure = 0;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
                failure = e->error_code;
                free(e);
            }
        }
        if (failure) {
            std::cout << "fail " << failure << std::endl;
        } else {
            std::cout << "ok" << std::endl;
        }
    }
    // Closing the connection makes the server drop this client's grabs.
    xcb_disconnect(c);
    return 0;
}
