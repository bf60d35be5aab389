// The X connection every X11 piece opens: a server that cannot be reached
// gives an empty connection at once, whatever the name looks like, and an
// empty one reports itself broken instead of handing out a dead handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/x11connection.h"

namespace {

TEST(X11Connection, AServerThatCannotBeReachedGivesAnEmptyConnection)
{
    const char* const names[] = {
        ":65000",      // no such display on this machine
        "unix:65002",  // the same as a local socket path
        "not a display name",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        int screen = -1;
        const hwx11::Connection c = hwx11::Connection::Open(name, &screen);
        EXPECT_FALSE(c);
        EXPECT_EQ(c.get(), nullptr);
        EXPECT_TRUE(c.Broken());
    }
    EXPECT_TRUE(hwx11::Connection().Broken());
}

TEST(X11Connection, AnEmptyNameMeansTheDisplayOfTheEnvironment)
{
    const char* saved = std::getenv("DISPLAY");
    const std::string before = saved ? saved : "";
    ASSERT_EQ(setenv("DISPLAY", ":65001", 1), 0);
    EXPECT_FALSE(hwx11::Connection::Open(""));
    EXPECT_FALSE(hwx11::Connection::Open(nullptr));
    if (saved) {
        setenv("DISPLAY", before.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace
