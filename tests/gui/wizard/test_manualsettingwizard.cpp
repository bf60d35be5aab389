// The manual setting wizard driven page by page as a user would, against a
// virtual monitor, with a display table standing in for the X server's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLibraryInfo>
#include <QRadioButton>
#include <QTimer>
#include <QTranslator>
#include <deque>
#include <functional>

#include "monitor/ui/cmanualsettingwizard.h"
#include "tests/support/virtualmonitor.h"
#include "windows/vocab/stringtable.h"
#include "windows/vocab/uwm.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;
using W = CManualSettingWizard;

namespace {

// The wizard clears this bit of the monitor's setting bits while the main menu shows and sets it
// again afterwards.
constexpr std::uint32_t kBit15 = 0x8000;

// The caller's values, preset so that a change is visible.
struct Area {
    std::int32_t pos[2] = {-1920, 12};
    std::int32_t width = 1280;
    std::int32_t height = 1024;
    std::uint16_t colors = 24;
};

// Steps run one per turn of the event loop while the wizard is open.
class Driver {
public:
    // RunWizard blocks until the wizard closes, so the steps are queued before it is called and
    // the timer started here fires inside its event loop. The driver holds only a reference:
    // declare it after the wizard, so that it is destroyed first.
    explicit Driver(W& wizard) : m_wizard(wizard)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    // Returns the driver so that steps can be chained. Steps may capture the test's locals by
    // reference, since they run while RunWizard is still on the test's stack.
    Driver& Then(std::function<void(W&)> step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // False when the wizard closed before every step was taken, which is how a test notices that
    // it ended early.
    bool Finished() const { return m_steps.empty(); }

private:
    void Tick()
    {
        // A tick before the wizard is shown, or after it has closed, takes nothing from the queue.
        // The first step therefore waits for the window, and steps left over at the end stay
        // countable for Finished.
        if (!m_wizard.isVisible() || m_steps.empty()) {
            return;
        }
        // The step leaves the queue before it runs. It may close the wizard or process events
        // itself, and the queue must by then already begin with the following step.
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step(m_wizard);
    }
    W& m_wizard;
    QTimer m_timer;
    std::deque<std::function<void(W&)>> m_steps;
};

QString PageText(W& w)
{
    // The page's text is in the label whose object name is "-1". A page without one gives an empty
    // string, so the comparison with a table text fails instead of crashing.
    auto* label = w.currentPage()->findChild<QLabel*>(QStringLiteral("-1"));
    return label ? label->text() : QString();
}

bool Shows(W& w, QWizard::WizardButton b)
{
    // Both are needed: a greyed button is still visible. A button of a hidden window does not
    // count as visible, so this is meaningful only while the wizard is open.
    return w.button(b)->isVisible() && w.button(b)->isEnabled();
}

QRadioButton* Radio(W& w, int id)
{
    // Looks on the selection page whichever page is current, by the id kept as the object name.
    // 1095 leads to the menu page, 1096 to the release page. The result is null for an unknown id,
    // and the callers use it unchecked.
    return w.page(W::kSelectPage)->findChild<QRadioButton*>(QString::number(id));
}

// A display table: one display, found whenever asked.
W::DisplayLookup FoundAt(int left, int top, int width, int height, int depth, int* calls = nullptr)
{
    // The values are captured by copy but the counter by its address, so the counter must outlive
    // the lookup. The rectangle asked about is ignored.
    return [=](QrkRect, MonitorInfo* info) {
        if (calls) {
            ++*calls;
        }
        info->left = left;
        info->top = top;
        info->width = width;
        info->height = height;
        info->colorDepth = static_cast<std::uint16_t>(depth);
        return QRK_FOUND;
    };
}

W::DisplayLookup NoDisplay()
{
    // Leaves info unwritten, so the zeros expected after a failed search come from the wizard and
    // not from here.
    return [](QrkRect, MonitorInfo*) { return QRK_E_NONE; };
}

class Wizard : public ::testing::Test {
protected:
    // The language is shared by the whole process. Setting it before each test keeps a Japanese
    // test that stopped early from changing the texts the next one expects.
    void SetUp() override { hwstrings::SetLanguage(hwstrings::Language::English); }
};

}  // namespace

TEST_F(Wizard, NewAreaShowsTheMenuOnPageOneAndRestoresBit15)
{
    // Bit 2 is set beside bit 15 to show that the whole value comes back: 0x8004, where writing
    // bit 15 alone would leave 0x8000.
    const Monitor m = PlugAndAddress("QV-B05", {"setting-bits=0x8004"});
    W wizard;
    wizard.SetDisplayLookup(FoundAt(1920, 0, 2560, 1440, 32));
    Area a;
    Driver d(wizard);
    d.Then([](W& w) {
         EXPECT_EQ(w.windowTitle(), "Manual Settings");
         EXPECT_EQ(w.currentId(), W::kSelectPage);
         EXPECT_EQ(PageText(w), hwstrings::LoadString(191));
         // The new area is the preset choice, so Next without a click goes to the menu page.
         EXPECT_TRUE(Radio(w, 1095)->isChecked());
         EXPECT_TRUE(Radio(w, 1096)->isEnabled());
         EXPECT_TRUE(Shows(w, QWizard::NextButton));
         EXPECT_FALSE(Shows(w, QWizard::BackButton));
         w.next();
     })
        .Then([&](W& w) {
            EXPECT_EQ(w.currentId(), W::kMovePage);
            EXPECT_EQ(PageText(w), hwstrings::LoadString(192));
            EXPECT_TRUE(Shows(w, QWizard::BackButton));
            const vmon::VmonState s = m.State();
            EXPECT_EQ(s.osdShown, vmon::kOsdMainMenu);
            EXPECT_EQ(s.settingBits & kBit15, 0u) << "cleared while the menu shows";
            w.next();
        })
        .Then([&](W& w) {
            EXPECT_EQ(w.currentId(), W::kSettingFinishPage);
            EXPECT_EQ(PageText(w), hwstrings::LoadString(193));
            // Going on from the menu page has closed the menu, restored the bits and asked the
            // lookup for the display.
            const vmon::VmonState s = m.State();
            EXPECT_EQ(s.osdShown, vmon::kOsdNone);
            EXPECT_EQ(s.settingBits, 0x8004u) << "bit 15 back as it was";
            EXPECT_EQ(a.width, 1280) << "nothing handed over before Finish";
            EXPECT_TRUE(Shows(w, QWizard::FinishButton));
            EXPECT_TRUE(Shows(w, QWizard::BackButton));
            // The real button is clicked, so the result ID_WIZFINISH is tested along the path a
            // user takes.
            w.button(QWizard::FinishButton)->click();
        });
    // The last argument says that an area is already known; it is what enables radio 1096. The
    // call returns only after the final step has closed the wizard.
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN123456", a.pos, &a.width, &a.height, &a.colors, true),
              ID_WIZFINISH);
    EXPECT_TRUE(d.Finished());
    EXPECT_EQ(a.pos[0], 1920);
    EXPECT_EQ(a.pos[1], 0);
    EXPECT_EQ(a.width, 2560);
    EXPECT_EQ(a.height, 1440);
    EXPECT_EQ(a.colors, 32);
}

TEST_F(Wizard, BackFromPageTwoShowsTheMenuAgainAndNextLooksAgain)
{
    const Monitor m = PlugAndAddress("QV-B05", {"setting-bits=0x8000"});
    W wizard;
    // Counts the searches. Each move forward from the menu page makes one, so passing it twice
    // must give 2 and not reuse the first result.
    int calls = 0;
    wizard.SetDisplayLookup(FoundAt(0, 0, 1920, 1080, 24, &calls));
    Area a;
    Driver d(wizard);
    d.Then([](W& w) { w.next(); })
        .Then([](W& w) { w.next(); })
        .Then([&](W& w) {
            EXPECT_EQ(w.currentId(), W::kSettingFinishPage);
            // Going back enters the menu page anew: the menu opens and bit 15 is cleared a second
            // time, and the next move forward must undo both again.
            w.back();
        })
        .Then([&](W& w) {
            EXPECT_EQ(w.currentId(), W::kMovePage);
            EXPECT_EQ(m.State().osdShown, vmon::kOsdMainMenu);
            EXPECT_EQ(m.State().settingBits & kBit15, 0u);
            w.next();
        })
        .Then([&](W& w) {
            EXPECT_EQ(calls, 2);
            EXPECT_EQ(m.State().settingBits, kBit15);
            w.reject();
        });
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true),
              IDCANCEL);
    EXPECT_EQ(a.width, 1280) << "Cancel after a found display changes nothing";
    EXPECT_EQ(a.pos[0], -1920);
}

TEST_F(Wizard, InformationScreenMonitorsNeverHaveBit15Touched)
{
    const Monitor m = PlugAndAddress("QV-B05", {"information-screen=1", "setting-bits=0x8000"});
    W wizard;
    wizard.SetDisplayLookup(FoundAt(0, 0, 1920, 1080, 24));
    Area a;
    // Taken after the monitor is plugged in, so that only the wizard's own writes are counted.
    const auto writesBefore = m.Writes();
    Driver d(wizard);
    d.Then([](W& w) { w.next(); }).Then([&](W& w) {
        // Such a monitor gets text 206 in place of 192 and an information screen in place of the
        // main menu.
        EXPECT_EQ(PageText(w), hwstrings::LoadString(206));
        EXPECT_EQ(m.State().osdShown, vmon::kOsdInformation);
        EXPECT_EQ(m.State().settingBits, kBit15);
        w.reject();
    });
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true),
              IDCANCEL);
    EXPECT_EQ(m.State().osdShown, vmon::kOsdNone) << "Cancel closes what page 1 showed";
    EXPECT_EQ(m.State().settingBits, kBit15);
    // close, show, close: three writes of 0xFF00/15 and none of 0xFF00/9
    EXPECT_EQ(m.Writes() - writesBefore, 3u);
}

TEST_F(Wizard, NoDisplayUnderTheWizardLeadsToThePageWithoutAWayBack)
{
    const Monitor m = PlugAndAddress("QV-B05");
    W wizard;
    wizard.SetDisplayLookup(NoDisplay());
    Area a;
    Driver d(wizard);
    d.Then([](W& w) { w.next(); }).Then([](W& w) { w.next(); }).Then([&](W& w) {
        // A failed search has its own last page. The menu is closed by then, just as after a
        // successful one.
        EXPECT_EQ(w.currentId(), W::kFailedFinishPage);
        EXPECT_EQ(PageText(w), hwstrings::LoadString(207));
        EXPECT_FALSE(Shows(w, QWizard::BackButton));
        EXPECT_TRUE(Shows(w, QWizard::FinishButton));
        EXPECT_EQ(m.State().osdShown, vmon::kOsdNone);
        w.button(QWizard::FinishButton)->click();
    });
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true),
              ID_WIZFINISH);
    // The result is ID_WIZFINISH here too, so the zeros are what tells the caller that there is no
    // area: the presets -1920, 12, 1280, 1024 and 24 have all been overwritten.
    EXPECT_EQ(a.pos[0], 0);
    EXPECT_EQ(a.pos[1], 0);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.colors, 0);
}

TEST_F(Wizard, WithdrawingGoesToPageThreeAndBackReturnsToPageZero)
{
    const Monitor m = PlugAndAddress("QV-B05");
    W wizard;
    Area a;
    Driver d(wizard);
    d.Then([](W& w) {
         // Chooses to withdraw the area. No display lookup is installed, because this path passes
         // by the menu page from which the search starts.
         Radio(w, 1096)->click();
         w.next();
     })
        .Then([&](W& w) {
            EXPECT_EQ(w.currentId(), W::kReleaseFinishPage);
            EXPECT_EQ(PageText(w), hwstrings::LoadString(194));
            EXPECT_EQ(m.State().osdShown, vmon::kOsdNone) << "no menu on this path";
            w.back();
        })
        .Then([](W& w) {
            EXPECT_EQ(w.currentId(), W::kSelectPage);
            // The choice survives the way back: without another click, Next leads to the release
            // page again.
            w.next();
        })
        .Then([](W& w) {
            EXPECT_EQ(w.currentId(), W::kReleaseFinishPage);
            w.button(QWizard::FinishButton)->click();
        });
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true),
              ID_WIZFINISH);
    // Withdrawing hands over the same zeros as a failed search, in place of the area that was
    // known.
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.pos[0], 0);
    EXPECT_EQ(a.colors, 0);
}

TEST_F(Wizard, NothingToWithdrawWithoutAKnownArea)
{
    const Monitor m = PlugAndAddress("QV-B05");
    W wizard;
    Area a;
    Driver d(wizard);
    d.Then([](W& w) {
        // With no area known, as the last argument of RunWizard says, withdrawing is greyed and
        // the new area stays the choice.
        EXPECT_FALSE(Radio(w, 1096)->isEnabled());
        EXPECT_TRUE(Radio(w, 1095)->isChecked());
        w.reject();
    });
    EXPECT_EQ(wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, false),
              IDCANCEL);
    EXPECT_TRUE(d.Finished());
}

TEST_F(Wizard, ClosedFromOutsideWhilePageOneShowsTheMenu)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM device;  // 1 = keep the monitor's handle
        // Compared for device 1 and 0 only; for the new handle the monitor's state is not looked
        // at.
        std::uint32_t osdAfter;
    };
    const Case cases[] = {
        {"close request", UWM_CLOSE_WIZARD, 1, vmon::kOsdNone},
        {"monitor gone", UWM_TARGET_CHANGED, 0, vmon::kOsdMainMenu},
        {"new handle", UWM_TARGET_CHANGED, 2, vmon::kOsdMainMenu},
    };
    for (const Case& c : cases) {
        const Monitor m = PlugAndAddress("QV-B05", {"setting-bits=0x8000"});
        W wizard;
        Area a;
        // Set by the step after the message. The driver runs no step on a hidden wizard, so a
        // value of false means that the message had closed it.
        bool stillOpen = false;
        Driver d(wizard);
        d.Then([](W& w) { w.next(); })
            .Then([&](W& w) {
                // A failed ASSERT leaves only this step. The following one still runs and closes
                // the wizard, so RunWizard returns.
                ASSERT_EQ(w.currentId(), W::kMovePage);
                // The handle is known only once the monitor is plugged in, so 1 in the table is
                // exchanged for it here; 0 and 2 are sent as they stand.
                const WPARAM device = c.device == 1 ? static_cast<WPARAM>(m.handle) : c.device;
                SendMessage(w.GetSafeHwnd(), c.message, device, 0);
            })
            .Then([&](W& w) {
                // Only a handle of 0 or the close request ends the wizard.
                stillOpen = w.isVisible();
                EXPECT_EQ(w.Device(), c.device == 2 ? 2 : c.device == 1 ? m.handle : 0);
                // Ends the case that survived the message; without it RunWizard would go on
                // waiting.
                w.reject();
            });
        const int result =
            wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true);
        EXPECT_EQ(result, IDCANCEL) << c.name;
        // True for the new handle alone: the close request fails the first half of the condition,
        // handle 0 the second.
        EXPECT_EQ(stillOpen, c.message == UWM_TARGET_CHANGED && c.device == 2) << c.name;
        if (c.device == 1) {
            // The menu is closed and bit 15 set again before the wizard goes.
            EXPECT_EQ(m.State().osdShown, c.osdAfter) << c.name;
            EXPECT_EQ(m.State().settingBits, kBit15) << c.name;
        } else if (c.device == 0) {
            // A monitor that is gone is not written to.
            EXPECT_EQ(m.State().osdShown, c.osdAfter) << c.name;
        }
        // However the wizard was ended from outside, the caller's values stay as preset.
        EXPECT_EQ(a.width, 1280) << c.name;
    }
}

TEST_F(Wizard, ANullPointerEndsAtOnce)
{
    W wizard;
    Area a;
    // No driver is running, so a call that did open the wizard would wait for a user and hang the
    // test. Each call leaves out a different pointer.
    EXPECT_EQ(wizard.RunWizard(1, "SN", nullptr, &a.width, &a.height, &a.colors, true), IDCANCEL);
    EXPECT_EQ(wizard.RunWizard(1, "SN", a.pos, nullptr, &a.height, &a.colors, true), IDCANCEL);
    EXPECT_EQ(wizard.RunWizard(1, "SN", a.pos, &a.width, nullptr, &a.colors, true), IDCANCEL);
    EXPECT_FALSE(wizard.isVisible());
}

TEST_F(Wizard, JapaneseTexts)
{
    // Set before the wizard is built, so that its constructor and its pages use the same language.
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    W wizard;
    Area a;
    QString title;
    QString radio;
    Driver d(wizard);
    d.Then([&](W& w) {
        // Copied while the wizard is open and compared after it has closed.
        title = w.windowTitle();
        radio = Radio(w, 1096)->text();
        w.reject();
    });
    // Handle 0 is enough, as the test never leaves the selection page and so needs no menu.
    wizard.RunWizard(0, "SN", a.pos, &a.width, &a.height, &a.colors, true);
    EXPECT_EQ(title, QString::fromUtf8("手動設定"));
    EXPECT_EQ(radio, QString::fromUtf8("画面キャプチャ機能を利用しない"));
    hwstrings::SetLanguage(hwstrings::Language::English);
}

// The font a Japanese desktop gives every window: one made for Japanese.
QString JapaneseDesktopFont()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : families) {
        // Prefers a proportional sans family: of "A Serif", "A Sans Mono" and "A Sans" it takes
        // the third. With no such family the first one serves, and with none at all the result is
        // empty, which the test below refuses.
        if (family.contains(QStringLiteral("Sans")) && !family.contains(QStringLiteral("Mono"))) {
            return family;
        }
    }
    return families.isEmpty() ? QString() : families.front();
}

// The user drags the wizard on page 1, so it must not change its size when
// a page opens: each page's text wraps inside its static area, in both
// languages and on a desktop whose font is a Japanese one (whose declared
// average character width is that of its ideographs), with Qt's own Japanese
// button texts as the program installs them.
TEST_F(Wizard, KeepsItsSizeFromPageToPageAndWrapsTheTexts)
{
    const QString japaneseFont = JapaneseDesktopFont();
    ASSERT_FALSE(japaneseFont.isEmpty()) << "no Japanese font (scripts/install-deps installs one)";
    // The application font belongs to the whole process; it is kept here and put back after each
    // case.
    const QFont desktopFont = QApplication::font();
    struct Case {
        hwstrings::Language language;
        bool japaneseDesktop;
    };
    const Case cases[] = {
        {hwstrings::Language::English, false},
        {hwstrings::Language::English, true},
        {hwstrings::Language::Japanese, true},
    };
    for (const Case& c : cases) {
        const bool japanese = c.language == hwstrings::Language::Japanese;
        SCOPED_TRACE(std::string(japanese ? "Japanese" : "English") +
                     (c.japaneseDesktop ? " on a Japanese desktop" : ""));
        hwstrings::SetLanguage(c.language);
        if (c.japaneseDesktop) {
            QFont font(japaneseFont);
            // The point size stays that of the desktop, so the family is the only thing that
            // differs.
            font.setPointSizeF(desktopFont.pointSizeF());
            QApplication::setFont(font);
        }
        // When the translation file cannot be loaded, the case still runs, with Qt's built-in
        // button texts.
        QTranslator qtTexts;
        if (japanese && qtTexts.load(QStringLiteral("qtbase_ja"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(&qtTexts);
        }
        const Monitor m = PlugAndAddress("QV-B05", {"information-screen=0"});
        W wizard;
        wizard.SetDisplayLookup(FoundAt(0, 0, 1920, 1080, 24));
        Area a;
        std::vector<std::pair<int, QSize>> seen;
        const auto look = [&](W& w) {
            // Layout changes arrive as posted events. They are handled first, so that the size
            // recorded is the settled one.
            QCoreApplication::processEvents();
            seen.emplace_back(w.currentId(), w.size());
            auto* label = w.currentPage()->findChild<QLabel*>(QStringLiteral("-1"));
            ASSERT_NE(label, nullptr);
            // heightForWidth is the height the wrapped text needs at the label's present width: a
            // text that needs 60 pixels in a label 48 high would be cut off and fails.
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << "page " << w.currentId() << ": the text does not fit its area";
            EXPECT_LE(label->geometry().right(), w.currentPage()->width())
                << "page " << w.currentId();
        };
        Driver d(wizard);
        d.Then([&](W& w) {
             look(w);
             w.next();
         })
            .Then([&](W& w) {
                look(w);
                w.next();
            })
            .Then([&](W& w) {
                look(w);
                // The way back is measured too, since a page opened a second time could also
                // resize the wizard.
                w.back();
            })
            .Then([&](W& w) {
                look(w);
                w.reject();
            });
        wizard.RunWizard(m.handle, "SN", a.pos, &a.width, &a.height, &a.colors, true);
        // The translator and font are put back before the ASSERT below, which leaves the test at
        // once when it fails. The translator must also be removed before it goes out of scope.
        QCoreApplication::removeTranslator(&qtTexts);
        QApplication::setFont(desktopFont);
        // One entry for each look. Fewer mean that the wizard closed early, and front() needs at
        // least one.
        ASSERT_EQ(seen.size(), 4u);
        for (const auto& [page, size] : seen) {
            // Each page is held against the first, so slow growth over several pages is caught as
            // well.
            EXPECT_EQ(size.width(), seen.front().second.width()) << "page " << page;
            EXPECT_EQ(size.height(), seen.front().second.height()) << "page " << page;
        }
    }
    hwstrings::SetLanguage(hwstrings::Language::English);
}
