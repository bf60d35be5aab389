#pragma once
// An X connection and the replies xcb hands out, owned the one way every X11
// piece of the program uses them.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace hwx11 {

// Replies, errors and events come from malloc and go back with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Owns what an xcb call handed out: auto r = hwx11::Own(xcb_..._reply(...)).
template <class T>
Reply<T> Own(T* p)
{
    return Reply<T>(p);
}

// A connection to an X server, closed when it goes. xcb_connect never fails
// outright; it hands back a connection in an error state, which Open closes
// at once, so a Connection that tests true has reached its server.
class Connection {
public:
    Connection() = default;

    // name null or empty: the server DISPLAY names. screen, when given,
    // receives the screen number the name chose.
    static Connection Open(const char* name, int* screen = nullptr)
    {
        Connection connection;
        connection.m_c.reset(xcb_connect(name && *name ? name : nullptr, screen));
        if (connection.m_c && xcb_connection_has_error(connection.m_c.get())) {
            connection.m_c.reset();
        }
        return connection;
    }

    explicit operator bool() const { return m_c != nullptr; }
    xcb_connection_t* get() const { return m_c.get(); }
    // Whether the server went away (or the stream broke) since it was opened.
    bool Broken() const { return !m_c || xcb_connection_has_error(m_c.get()) != 0; }

private:
    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_c;
};

}  // namespace hwx11
