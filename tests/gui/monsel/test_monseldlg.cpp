// The monitor selection dialog's rules, driven through its messages and its
// widgets with virtual monitors plugged in and out.
//
// The virtual-monitor fixture comes before any Qt header: Qt's keyword
// macros would rewrite the monitor's fields of the same names.
#include "tests/support/virtualmonitor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "libmonlock/libmonlock.h"
#include "monitor/ui/ccustomdrawlist.h"
#include "monitor/ui/cmonseldlg.h"
#include "settings/cregistry.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/processresets.h"
#include "windows/vocab/stringtable.h"
#include "windows/vocab/uwm.h"

namespace {

using hwtest::CMessageRecorder;
using hwtest::VirtualMonitor;
using hwtest::WaitFor;

class MonSel : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwtest::FreshMonitorBus();
        hwstrings::SetLanguage(hwstrings::Language::English);
        ASSERT_EQ(QMLInit(), 0);
    }
    void TearDown() override
    {
        m_dialog.reset();
        QMLRelease();
    }

    VirtualMonitor& Plug(const std::string& profile, const std::string& serial)
    {
        m_monitors.push_back(VirtualMonitor::Plug(profile, serial));
        return m_monitors.back();
    }

    CMonSelDlg& Open()
    {
        m_dialog = std::make_unique<CMonSelDlg>(m_controller.GetSafeHwnd());
        m_dialog->RescanAndSaveTarget();
        return *m_dialog;
    }

    std::vector<hwtest::SeenMessage> Seen(UINT message) const
    {
        std::vector<hwtest::SeenMessage> out;
        std::copy_if(m_controller.m_seen.begin(), m_controller.m_seen.end(),
                     std::back_inserter(out), [&](const auto& m) { return m.message == message; });
        return out;
    }
    bool Await(UINT message, size_t count = 1)
    {
        return WaitFor([&] { return Seen(message).size() >= count; });
    }
    // Lets posted messages arrive.
    static void Settle() { hwtest::Settle(std::chrono::milliseconds(100)); }

    QString Cell(int row, int column) const
    {
        return m_dialog->List()->topLevelItem(row)->text(column);
    }

    CMessageRecorder m_controller;
    std::vector<VirtualMonitor> m_monitors;
    std::unique_ptr<CMonSelDlg> m_dialog;
};

TEST_F(MonSel, FirstStartWithMonitorsButNoTargetPrompts)
{
    Plug("QV-B05", "SNA");
    Plug("QV-A01", "SNB");
    CMonSelDlg& dialog = Open();
    EXPECT_EQ(dialog.MonitorCount(), 2);
    EXPECT_FALSE(dialog.IsShown()) << "created hidden";

    // The rescan told the controller at once (sent) that there is no target.
    const auto changed = Seen(UWM_TARGET_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, 0u);
    EXPECT_EQ(changed[0].lParam, -1);
    ASSERT_TRUE(Await(UWM_PROMPT_SELECTION));
    EXPECT_EQ(Seen(UWM_PROMPT_SELECTION)[0].wParam, 0u);
    EXPECT_EQ(CRegistry().GetTargetSerial(), "") << "nothing stored before the user answers";

    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(Cell(0, 1), "QV-B05");
    EXPECT_EQ(Cell(0, 2), "SNA");
    EXPECT_EQ(Cell(1, 1), "QV-A01 ") << "the name as the monitor reports it";
    EXPECT_EQ(Cell(1, 3), "Not available") << "no display to show it on here";
    EXPECT_EQ(dialog.List()->BoldRow(), -1);
}

struct AnswerCase {
    const char* name;
    int command;
};

class FirstAnswer : public MonSel, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FirstAnswer, WithoutASelectionMakesRowZeroTheTarget)
{
    const VirtualMonitor& first = Plug("QV-B05", "SNA");
    Plug("QV-A01", "SNB");
    CMonSelDlg& dialog = Open();
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    ASSERT_TRUE(dialog.IsShown());
    ASSERT_TRUE(dialog.List()->selectedItems().isEmpty()) << "no target, so no row selected";
    ASSERT_TRUE(Await(UWM_SELECTION_SHOWN));
    m_controller.m_seen.clear();

    SendMessage(dialog.GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(GetParam().command), 0);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(CRegistry().GetTargetSerial(), "SNA");
    ASSERT_TRUE(Await(UWM_SELECTION_SHOWN));
    const auto changed = Seen(UWM_TARGET_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(changed[0].wParam), dialog.Entries()[0].hDevice);
    EXPECT_EQ(changed[0].lParam, dialog.Entries()[0].nModelIndex);
    EXPECT_EQ(Seen(UWM_SELECTION_SHOWN)[0].wParam, 0u);
    EXPECT_EQ(Cell(0, 0), "Selected");
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_EQ(dialog.List()->BoldRow(), 0);
    EXPECT_TRUE(dialog.List()->topLevelItem(0)->font(1).bold());
    EXPECT_FALSE(dialog.List()->topLevelItem(1)->font(1).bold());
    (void)first;

    // The polling thread now watches the new target for the controller.
    ASSERT_TRUE(Await(UWM_MONITOR_READY));
    EXPECT_TRUE(Await(UWM_MODE_CHANGED));
}

INSTANTIATE_TEST_SUITE_P(OkOrCancel, FirstAnswer,
                         ::testing::Values(AnswerCase{"Ok", IDOK}, AnswerCase{"Cancel", IDCANCEL}),
                         [](const ::testing::TestParamInfo<AnswerCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(MonSel, CancelWithAStoredTargetChangesNothing)
{
    CRegistry().SetTargetSerial("SNB");
    Plug("QV-B05", "SNA");
    Plug("QV-A01", "SNB");
    CMonSelDlg& dialog = Open();
    EXPECT_EQ(dialog.CurrentDevice(), dialog.Entries()[1].hDevice);
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    ASSERT_TRUE(Await(UWM_SELECTION_SHOWN));
    EXPECT_EQ(Seen(UWM_SELECTION_SHOWN)[0].wParam, kSelectionShown);
    ASSERT_EQ(dialog.List()->selectedItems().size(), 1);
    EXPECT_EQ(dialog.List()->indexOfTopLevelItem(dialog.List()->selectedItems()[0]), 1)
        << "showing selects the target's row";

    // The user picks row 0 but cancels.
    dialog.List()->topLevelItem(1)->setSelected(false);
    dialog.List()->topLevelItem(0)->setSelected(true);
    m_controller.m_seen.clear();
    PostMessage(dialog.GetSafeHwnd(), UWM_CLOSE_SELECTION, 0, 0);
    ASSERT_TRUE(Await(UWM_SELECTION_SHOWN));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(Seen(UWM_TARGET_CHANGED).empty());
    EXPECT_EQ(CRegistry().GetTargetSerial(), "SNB");
    EXPECT_EQ(dialog.CurrentDevice(), dialog.Entries()[1].hDevice);

    // OK with row 0 selected switches.
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    dialog.List()->clearSelection();
    dialog.List()->topLevelItem(0)->setSelected(true);
    m_controller.m_seen.clear();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_TRUE(Await(UWM_TARGET_CHANGED));
    EXPECT_EQ(static_cast<std::int32_t>(Seen(UWM_TARGET_CHANGED)[0].wParam),
              dialog.Entries()[0].hDevice);
    EXPECT_EQ(CRegistry().GetTargetSerial(), "SNA");
}

TEST_F(MonSel, TwoMonitorsWithOneSerialTheFirstIsTheTarget)
{
    CRegistry().SetTargetSerial("TWIN");
    Plug("QV-B05", "TWIN");
    Plug("QV-C06", "TWIN");
    CMonSelDlg& dialog = Open();
    ASSERT_EQ(dialog.MonitorCount(), 2);
    EXPECT_EQ(dialog.CurrentDevice(), dialog.Entries()[0].hDevice);
    EXPECT_NE(dialog.Entries()[0].hDevice, dialog.Entries()[1].hDevice);
    const auto changed = Seen(UWM_TARGET_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(changed[0].wParam), dialog.Entries()[0].hDevice);
    EXPECT_EQ(Cell(0, 0), "Selected");
    EXPECT_EQ(Cell(1, 0), "");
    Settle();
    EXPECT_TRUE(Seen(UWM_PROMPT_SELECTION).empty()) << "a target is stored";
    // The stored target is written back whole.
    EXPECT_EQ(CRegistry().GetTargetSerial(), "TWIN");
    std::string product;
    CRegistry().ReadString("Product", product, std::nullopt, CRegistry::kTargetKey);
    EXPECT_EQ(product, "QV-B05");
}

int RowNamed(std::string_view name)
{
    for (int r = 0; r < kModelRowCount; ++r) {
        if (GetModelRow(r)->name == name) {
            return r;
        }
    }
    return -1;
}

TEST_F(MonSel, ModelRowsByNameAndByTags)
{
    Plug("QV-C06", "N6");     // row 8 by its name
    Plug("QV-B05", "N5");     // by its name
    Plug("multistep", "NM");  // tags say multistep: row 8
    Plug("notags", "NZ");     // tags do not mark it usable: not listed
    Plug("external", "NX");   // tags say usable: row 0
    CMonSelDlg& dialog = Open();
    std::vector<std::pair<std::string, int>> rows;
    for (const MonitorEntry& e : dialog.Entries()) {
        rows.emplace_back(e.strSerial, e.nModelIndex);
    }
    const std::vector<std::pair<std::string, int>> expected{
        {"N6", 8}, {"N5", RowNamed("QV-B05")}, {"NM", 8}, {"NX", 0}};
    EXPECT_EQ(rows, expected);
}

TEST_F(MonSel, AMonitorWhoseColoursAreAssumedSaysSo)
{
    // What a display-pipeline output without usable EDID colours reports:
    // sRGB's, which no EDID gives exactly.
    const std::vector<std::string> srgb{"chroma-red=0.64,0.33", "chroma-green=0.3,0.6",
                                        "chroma-blue=0.15,0.06", "chroma-white=0.3127,0.329"};
    m_monitors.push_back(VirtualMonitor::Plug("multistep", "NA1", srgb));
    Plug("multistep", "OWN");
    // A monitor of another class with the colours of sRGB measured at the
    // factory is not a display-pipeline output.
    m_monitors.push_back(VirtualMonitor::Plug("QV-B05", "B05", srgb));
    for (const auto language : {hwstrings::Language::English, hwstrings::Language::Japanese}) {
        hwstrings::SetLanguage(language);
        Open();
        ASSERT_EQ(m_dialog->MonitorCount(), 3);
        const QString status = hwstrings::LoadString(204);
        EXPECT_EQ(Cell(0, 3), hwstrings::LoadString(230).arg(status));
        EXPECT_EQ(Cell(0, 1), QString::fromStdString(m_dialog->Entries()[0].strModel));
        EXPECT_EQ(Cell(1, 3), status);
        EXPECT_EQ(Cell(2, 3), status);
    }
    EXPECT_EQ(hwstrings::LoadString(230, hwstrings::Language::English).arg("Available"),
              "Available (sRGB assumed)");
}

TEST_F(MonSel, UnpluggingTheTargetTellsTheControllerThereIsNone)
{
    CRegistry().SetTargetSerial("SNA");
    VirtualMonitor& target = Plug("QV-B05", "SNA");
    CMonSelDlg& dialog = Open();
    ASSERT_NE(dialog.CurrentDevice(), 0);
    ASSERT_EQ(Seen(UWM_TARGET_CHANGED).size(), 1u);

    target.Unplug();
    ASSERT_TRUE(Await(UWM_TARGET_CHANGED, 2));
    const auto gone = Seen(UWM_TARGET_CHANGED)[1];
    EXPECT_EQ(gone.wParam, 0u);
    EXPECT_EQ(gone.lParam, -1);
    EXPECT_EQ(dialog.MonitorCount(), 0);
    EXPECT_TRUE(Await(UWM_SELECTION_SHOWN)) << "the last monitor gone closes the dialog";
    EXPECT_EQ(Seen(UWM_SELECTION_SHOWN)[0].wParam, 0u);

    // Plugged in again, the stored serial makes it the target again.
    Plug("QV-B05", "SNA");
    ASSERT_TRUE(Await(UWM_TARGET_CHANGED, 3));
    EXPECT_EQ(static_cast<std::int32_t>(Seen(UWM_TARGET_CHANGED)[2].wParam),
              dialog.CurrentDevice());
    EXPECT_NE(dialog.CurrentDevice(), 0);
}

TEST_F(MonSel, TheHeaderNeitherSortsNorResizes)
{
    Plug("QV-B05", "SNB");
    Plug("QV-A01", "SNA");
    CMonSelDlg& dialog = Open();
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    CCustomDrawList* list = dialog.List();
    QHeaderView* header = list->header();
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_FALSE(header->sectionsClickable());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Fixed) << c;
    }
    const int width1 = header->sectionSize(1);
    for (int c = 0; c < 4; ++c) {
        const QPoint centre(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    EXPECT_EQ(Cell(0, 2), "SNB") << "discovery order stays";
    EXPECT_EQ(Cell(1, 2), "SNA");
    EXPECT_EQ(header->sectionSize(1), width1);
    // Column widths follow the list's width: a sixth, a fifth, a fifth.
    EXPECT_EQ(header->sectionSize(0), list->width() / 6);
    EXPECT_EQ(header->sectionSize(2), list->width() / 5);
}

TEST_F(MonSel, TheListHasGridLinesBetweenRowsAndColumns)
{
    Plug("QV-B05", "SNA");
    Plug("QV-A01", "SNB");
    CMonSelDlg& dialog = Open();
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    CCustomDrawList* list = dialog.List();
    list->clearSelection();
    QStyleOptionViewItem option;
    option.initFrom(list);
    const QColor grid = QColor::fromRgba(
        static_cast<QRgb>(list->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, list)));
    const QImage image = list->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](int x, int y) {
        return image.pixelColor(QPoint(int(x * ratio), int(y * ratio))).rgb();
    };
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    const QHeaderView* header = list->header();
    const int columnEnd = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int inColumn1 = header->sectionViewportPosition(1) + 3;
    ASSERT_LT(second.bottom() + second.height() + 2, list->viewport()->height())
        << "the list has room for an empty row";
    struct Case {
        const char* where;
        int x, y;
        bool line;
    };
    const Case cases[] = {
        {"between rows 0 and 1", inColumn1, first.bottom(), true},
        {"under row 1", inColumn1, second.bottom(), true},
        {"under the first empty row", inColumn1, second.bottom() + second.height(), true},
        {"after column 0, in row 0", columnEnd, first.top() + 2, true},
        {"after column 0, below the rows", columnEnd, second.bottom() + 4, true},
        {"inside row 0", inColumn1, first.top() + 1, false},
        {"inside the empty row", inColumn1, second.bottom() + 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.x, c.y) == grid.rgb(), c.line) << c.where;
    }
}

TEST_F(MonSel, ClicksInTheEmptyAreaKeepTheSelection)
{
    Plug("QV-B05", "SNA");
    Plug("QV-A01", "SNB");
    CRegistry().SetTargetSerial("SNA");
    CMonSelDlg& dialog = Open();
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    CCustomDrawList* list = dialog.List();
    QWidget* area = list->viewport();
    const QRect last = list->visualItemRect(list->topLevelItem(1));
    ASSERT_LT(last.bottom() + 10, area->height()) << "the list has room below its rows";

    const QPoint below(last.center().x(), last.bottom() + 8);
    EXPECT_FALSE(list->AcceptsClickAt(below));
    for (const auto button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mouseClick(area, button, Qt::NoModifier, below);
        QTest::mouseDClick(area, button, Qt::NoModifier, below);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->indexOfTopLevelItem(list->selectedItems()[0]), 0);
    }
    // A click on a row still selects it.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, last.center());
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->indexOfTopLevelItem(list->selectedItems()[0]), 1);
    // Swallowed at the top edge of row 0, let through just below it.
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    EXPECT_FALSE(list->AcceptsClickAt(QPoint(5, first.top())));
    EXPECT_TRUE(list->AcceptsClickAt(QPoint(5, first.top() + 1)));
}

TEST_F(MonSel, ManualSettingsNeedsAWizardAndStoresWhatItFinishes)
{
    Plug("QV-B05", "SNA");
    CRegistry().SetTargetSerial("SNA");
    CMonSelDlg& dialog = Open();
    dialog.SetWizardRunner(nullptr);
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    EXPECT_FALSE(dialog.ManualButton()->isEnabled()) << "no wizard to run";

    int runs = 0;
    dialog.SetWizardRunner([&](MonitorEntry& entry, bool areaKnown) {
        ++runs;
        EXPECT_FALSE(areaKnown);
        EXPECT_EQ(entry.strSerial, "SNA");
        entry.nPosX = 1920;
        entry.nPosY = 0;
        entry.nWidth = 1280;
        entry.nHeight = 1024;
        entry.nColors = 24;
        return runs == 1 ? IDCANCEL : ID_WIZFINISH;
    });
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    ASSERT_TRUE(dialog.ManualButton()->isEnabled()) << "an area not found automatically";

    // Anything but Finish changes nothing.
    QTest::mouseClick(dialog.ManualButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dialog.Entries()[0].nWidth, 0);
    EXPECT_EQ(CRegistry().GetManualWidth("SNAQV-B05"), 0);

    SendMessage(dialog.GetSafeHwnd(), WM_COMMAND, CMonSelDlg::IDC_MANUAL_SETTINGS, 0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dialog.Entries()[0].nWidth, 1280);
    CRegistry registry;
    EXPECT_EQ(registry.GetManualPosX("SNAQV-B05"), 1920);
    EXPECT_EQ(registry.GetManualWidth("SNAQV-B05"), 1280);
    EXPECT_EQ(registry.GetManualHeight("SNAQV-B05"), 1024);
    EXPECT_EQ(registry.GetTargetWidth(), 1280u) << "it is the target, so the target follows";
    EXPECT_EQ(registry.GetTargetColors(), 24u);
    EXPECT_EQ(Cell(0, 3), "Available (manually set)");
    ASSERT_EQ(dialog.List()->selectedItems().size(), 1) << "its row selected again";
}

TEST_F(MonSel, ScreenChangesRereadTheAreasAndStoreTheTarget)
{
    Plug("QV-B05", "SNA");
    CRegistry().SetTargetSerial("SNA");
    CMonSelDlg& dialog = Open();
    ASSERT_NE(dialog.CurrentDevice(), 0);
    // Someone else's value in the target's area; a display change writes the
    // target's area back.
    CRegistry().SetTargetWidth(777);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    emit screen->availableGeometryChanged(QRect(0, 0, 800, 600));
    emit screen->geometryChanged(QRect(0, 0, 800, 600));
    EXPECT_TRUE(WaitFor([] { return CRegistry().GetTargetWidth() == 0; }));
}

TEST_F(MonSel, JapaneseTexts)
{
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    Plug("QV-B05", "SNA");
    CRegistry().SetTargetSerial("SNA");
    CMonSelDlg& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("モニター選択"));
    EXPECT_EQ(dialog.ManualButton()->text(), QString::fromUtf8("手動設定(&M)..."));
    EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(dialog.List()->headerItem()->text(1), QString::fromUtf8("モニター名"));
    EXPECT_EQ(Cell(0, 0), QString::fromUtf8("選択中"));
    hwstrings::SetLanguage(hwstrings::Language::English);
}

TEST_F(MonSel, DestroyStopsPollingAndIsIdempotent)
{
    Plug("QV-B05", "SNA");
    CRegistry().SetTargetSerial("SNA");
    CMonSelDlg& dialog = Open();
    ASSERT_TRUE(dialog.PollingThread().IsRunning());
    dialog.Destroy();
    EXPECT_FALSE(dialog.PollingThread().IsRunning());
    dialog.Destroy();
    // No more device changes reach it.
    m_controller.m_seen.clear();
    Plug("QV-A01", "SNB");
    Settle();
    EXPECT_TRUE(Seen(UWM_TARGET_CHANGED).empty());
}

}  // namespace
