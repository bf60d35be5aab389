#pragma once
// The real tray program as a user meets it: a private X server with two RandR
// monitors side by side and a tray host, the program started on it, and what
// the screen shows read back with the X clients a person's desktop has.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/appresources.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/x11program.h"

namespace hwtest {

struct Geometry {
    int width = 0;
    int height = 0;
    int x = 0;  // on the root window
    int y = 0;
    bool operator==(const Geometry&) const = default;
};

// The windows of now that were not there before.
std::vector<Geometry> Added(const std::vector<Geometry>& now, const std::vector<Geometry>& before);

// How the program is started: the build tree's, or another one (an installed
// program) the way a user would start it, without the LD_LIBRARY_PATH the
// tests run with; environment entries dropped and set for it alone.
struct ProgramLaunch {
    std::string program{};             // empty: the build tree's
    std::vector<std::string> unset{};  // names
    std::vector<std::string> set{};    // "NAME=value"
    std::string stderrFile{};          // receives its standard error; empty: the test's
};

class ProgramX11Fixture : public ::testing::Test {
protected:
    explicit ProgramX11Fixture(int width = 3840, int height = 1080) : m_x(width, height) {}

    // Rendering the artwork for the icon comparison needs a Qt application;
    // the offscreen platform keeps it off the test's X server and the
    // environment of the programs started here untouched.
    static void SetUpTestSuite();
    // Two monitors side by side with the first on the server's output, and
    // the tray host; a case's settings and monitors are left behind by none.
    void SetUp() override;
    void TearDown() override;

    // The two RandR monitors M0 (on the server's output) and M1 at these
    // root positions. markPrimary names M0 primary itself; without it the
    // program must find that the display at the root's corner is.
    void ArrangeMonitors(int m0X = 0, int m1X = 1920, bool markPrimary = false) const;
    // trayer on the top edge, opaque, so that the docked icon's pixels are the
    // program's; waits until it is on screen.
    void StartTray();

    void Plug(const MonitorProfile& m, const std::vector<std::string>& extra = {}) const;

    // Starts the program with `recordedSerial` recorded as the target ("" records
    // none) and waits for its icon in the tray.
    void StartProgram(const std::string& recordedSerial, const ProgramLaunch& launch = {});
    void StopProgram(int signal);
    // Alive and not a zombie.
    bool ProgramRuns() const;

    std::string Tree() const;
    // The program's icon window inside the tray host: a hueweave window that is
    // not where its parent's corner is.
    std::optional<Geometry> DockedIcon() const;

    // The program's windows on screen (menus, dialogs, message boxes, the
    // floating palette), not its docked icon, with their X ids.
    struct Shown {
        std::string id;
        Geometry geometry;
    };
    std::vector<Shown> ShownWindows() const;
    std::vector<Geometry> Popups() const;
    // Ids of the shown windows with this title ("" = any: menus have none).
    // Qt adds the application's name to other windows' titles.
    std::vector<std::string> Visible(const std::string& title) const;
    std::string Title(const std::string& id) const;

    // The screen's pixels there, kept in keepAs when one is named.
    QImage Grab(const Geometry& g, const std::string& keepAs = {}) const;
    // Mean channel difference between the docked icon and an artwork, over
    // the pixels the artwork covers completely.
    static double Difference(const QImage& docked, UINT iconId);
    // Which artwork the tray shows now: kIconActive (Active), kIconInactive
    // (Standby, WaitCN), or 0 when neither matches.
    UINT ShownIcon() const;

    // Keys pressed where the focus is, as xdotool names them.
    void Press(const std::string& keys) const;
    // Types keys into one of the program's windows, as a user who clicked it.
    void TypeInto(const std::string& window, const std::string& keys) const;
    void ClickIcon(int button) const;
    // A right click on the icon and the menu it opens, nullopt when none
    // came. A click soon after a menu was closed is now and then not answered
    // under Xvfb, where a person would click again: the cases that click then
    // ask for more than one click, each watched for perClick (a hung program
    // answers none).
    std::optional<Geometry> OpenTrayMenu(int clicks = 1,
                                         std::chrono::milliseconds perClick = kDeadline) const;

    // Presses the keys and waits until the monitor holds that type.
    void Switch(const MonitorProfile& m, const std::string& keys, const std::string& type) const;

    XvfbServer m_x;
    std::unique_ptr<Child> m_tray;
    std::unique_ptr<Child> m_program;
};

}  // namespace hwtest
