// The parameter dialogs driven as an expert would, against a virtual monitor:
// what they show, what they change in the working set, what reaches the
// monitor at once and what is stored only after OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRgb>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>

#include "engine/apply/standardloader.h"
#include "engine/fixedpoint.h"
#include "engine/standardderivation.h"
#include "monitor/core/modeltable.h"
#include "settings/csettingstandard.h"
#include "settings/csettingunder.h"
#include "tests/support/virtualmonitor.h"
#include "windows/cdlgchkrgb2rgb.h"
#include "windows/cdlgpanelcolor.h"
#include "windows/cdlgsimulationsetting.h"
#include "windows/parameteredit.h"
#include "windows/vocab/stringtable.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::EncodedConversion;
using hwtest::HeldConversion;
using hwtest::PlugAndAddress;
using D = CDlgSimulationSetting;

namespace {

// The load goes through a store with its own lifetime, so the returned set is free of it and each
// test may change it. EXPECT_EQ only records a failed load; the set is returned in either case.
CParameter Loaded(const Monitor& m, SimulationType type)
{
    CSettingStandard store;
    CParameter p;
    EXPECT_EQ(LoadStandard(store, type, p, false, TargetMonitor{m.handle, m.row}),
              LoadResult::Loaded);
    return p;
}

// A control's object name is its id in decimal, so id 1014 is looked up as "1014" among all
// descendants of the dialog. A missing control and one of another widget type both give null, and
// the failure is recorded here with the id.
template <typename W>
W* Get(const QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// A missing field gives an empty string, so the caller's comparison fails and the test goes on
// instead of dereferencing null.
QString TextOf(const QWidget& dialog, int id)
{
    QLineEdit* e = Get<QLineEdit>(dialog, id);
    return e ? e->text() : QString();
}

// Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so the signal is
// emitted by hand after the index has changed. Without it, code connected to activated() would not
// run.
void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Runs action once the next modal dialog has opened (a nested exec()).
void WhenModal(const std::function<void(QWidget*)>& action)
{
    // The call that opens the dialog blocks until the dialog closes, so the action must be
    // scheduled before that call. The timer then fires inside the nested event loop and polls
    // every 20 ms until a modal widget exists.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so that a later tick cannot run it a second time
            // should the action process events. deleteLater() is needed because the timer is still
            // emitting its own signal, and the lambda that holds the action belongs to that
            // connection.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

// ASSERT_NE leaves this helper but not the calling test. click() goes the way of a real press, so
// a disabled button does nothing.
void Click(QWidget& dialog, int id)
{
    QPushButton* b = Get<QPushButton>(dialog, id);
    ASSERT_NE(b, nullptr);
    b->click();
}

class ParameterDialogs : public ::testing::Test {
protected:
    // The language is shared by the whole process. Setting it before each test keeps the expected
    // English texts valid even if an earlier test failed before it switched back.
    void SetUp() override { hwstrings::SetLanguage(hwstrings::Language::English); }
};

// These two lists and Vertices() share one order, R, G, B of point 1 and then of point 2. Index 4,
// for example, is the green of point 2 in all three, and the tests rely on that when they compare
// by index.
constexpr int kVertexSliders[6] = {D::IDC_POINT1R, D::IDC_POINT1G, D::IDC_POINT1B,
                                   D::IDC_POINT2R, D::IDC_POINT2G, D::IDC_POINT2B};
constexpr int kVertexPercent[6] = {D::IDC_POINT1R_TEXT, D::IDC_POINT1G_TEXT, D::IDC_POINT1B_TEXT,
                                   D::IDC_POINT2R_TEXT, D::IDC_POINT2G_TEXT, D::IDC_POINT2B_TEXT};

// Returned by value, so a result taken before a change can be compared with one taken after it.
std::array<int, 6> Vertices(const CParameter& p)
{
    return {p.m_point1R, p.m_point1G, p.m_point1B, p.m_point2R, p.m_point2G, p.m_point2B};
}

}  // namespace

TEST_F(ParameterDialogs, ShowsEveryStageWithItsFormat)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeD);
    // Planted before the dialog is built, because the clean-up of tiny elements is expected from
    // opening the dialog, with no edit in between.
    p.m_xyzToLms(0, 1) = 3e-10;
    p.m_gamma = 2.2;
    D dialog(&p, TypeD, {m.handle, m.row});

    EXPECT_EQ(dialog.windowTitle(), "Parameter Settings");
    EXPECT_EQ(TextOf(dialog, D::IDC_RGB_TO_XYZ_FIRST),
              QString::asprintf("%.6f", p.m_rgbToXyzCalc(0, 0)));
    // Matrix fields are numbered row by row. The XYZ to LMS matrix starts at 1013, so 1014 is
    // element (0, 1); five decimals would hide 3e-10 anyway, which is why the stored value is
    // checked as well.
    EXPECT_EQ(TextOf(dialog, 1014), "0.00000") << "3e-10 is rounding dust";
    EXPECT_EQ(p.m_xyzToLms(0, 1), 0.0) << "and is stored as exactly 0";
    // The L'M'S' fields start at 1022, so element (2, 2) is 1022 + 3 * 2 + 2 = 1030.
    EXPECT_EQ(TextOf(dialog, 1030), QString::asprintf("%.5f", p.m_lmsToLms(2, 2)));
    EXPECT_EQ(TextOf(dialog, D::IDC_GAMMA), "2.20");
    EXPECT_FALSE(Get<QLineEdit>(dialog, D::IDC_GAMMA)->isEnabled());
    EXPECT_EQ(TextOf(dialog, D::IDC_COMPRESS_SCALE), QString::asprintf("%.6f", p.m_compressScale));
    EXPECT_EQ(Get<QLineEdit>(dialog, D::IDC_COMPRESS_OFFSET)->maxLength(), 8);
    EXPECT_EQ(TextOf(dialog, D::IDC_DEGREE_TEXT), QString::number(p.m_degree));
    auto* combo = Get<QComboBox>(dialog, D::IDC_TRANSFORMATION);
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(2), "Tritanope(tentative)");
    // The index in the list is the value of the transformation itself, so the order of the entries
    // must follow the enumeration.
    EXPECT_EQ(combo->currentIndex(), Deuteranope);
    for (int i = 0; i < 6; ++i) {
        auto* slider = Get<QSlider>(dialog, kVertexSliders[i]);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(slider->value(), Vertices(p)[static_cast<size_t>(i)]);
        EXPECT_TRUE(slider->isEnabled());
    }
}

TEST_F(ParameterDialogs, NumbersKeepTheirDecimalPointInACommaLocale)
{
    // The locale is built into a temporary directory, so the test does not depend on which locales
    // the machine has installed.
    const std::string dir = hwtest::MakeTempDir("locale");
    const auto built =
        hwtest::Run("localedef", {"-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"});
    // Must come before setlocale(), which looks in this directory for the compiled locale.
    setenv("LOCPATH", dir.c_str(), 1);
    // localedef ends with 1 when it gave warnings but still wrote its output, so only higher codes
    // count as a failure.
    if (built.exitCode > 1 || !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "no German locale: " << built.err;
    }
    // There are two sources of a decimal comma: the C library's locale, set above, and Qt's
    // default locale. Both are switched so that neither can slip into formatting or parsing
    // unnoticed.
    QLocale::setDefault(QLocale(QLocale::German));
    CParameter p;
    p.m_rgbToRgb = CMatrix::Identity(3);
    p.m_rgbToRgb(0, 1) = -0.25;
    CDlgChkRgb2Rgb check(&p);
    EXPECT_EQ(TextOf(check, 1047), "1.00000");
    // Ids in this dialog come from kElementIds, listed row by row; 1051 is the entry for element
    // (0, 1).
    EXPECT_EQ(TextOf(check, 1051), "-0.25000");

    p.m_chromaRed = CMatrix(1, 2);
    p.m_chromaRed(0, 0) = 0.64;
    CDlgPanelColor panel(&p, {});
    EXPECT_EQ(TextOf(panel, CDlgPanelColor::IDC_RED_X), "0.6400");
    Get<QLineEdit>(panel, CDlgPanelColor::IDC_RED_Y)->setText("0.3312");
    // accept() is what reads the texts back into the set. Parsed with a comma locale, "0.3312"
    // could stop at the point and give 0.
    panel.accept();
    EXPECT_EQ(p.m_chromaRed(0, 1), 0.3312) << "read back with the point, not the comma";
    // Both locales are process-wide, so they are put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

TEST_F(ParameterDialogs, ChoosingATransformationSetsTheVerticesAndWritesAtOnce)
{
    struct Case {
        int index;
        std::array<int, 6> vertices;
    };
    // The first three numbers are R, G, B of point 1, the last three those of point 2, in percent.
    // Protanope and Deuteranope share their vertices, so for these two the matrix check further
    // down has to tell the projections apart.
    const Case cases[] = {
        {Tritanope, {100, 0, 0, 0, 100, 100}},
        {Protanope, {0, 10, 100, 100, 100, 100}},
        {Deuteranope, {0, 10, 100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        const Monitor m = PlugAndAddress("QV-B05");
        CParameter p = Loaded(m, TypeP);
        // The start is Custom with 33 and 44, values that occur in none of the expected sets. A
        // vertex that the choice failed to reset would therefore show.
        p.m_transformation = Custom;
        p.m_point1R = 33;
        p.m_point2B = 44;
        D dialog(&p, TypeP, {m.handle, m.row});
        EXPECT_FALSE(Get<QSlider>(dialog, D::IDC_POINT1R)->isEnabled()) << "Custom at start";
        const auto writesBefore = m.Writes();

        Choose(Get<QComboBox>(dialog, D::IDC_TRANSFORMATION), c.index);

        EXPECT_EQ(p.m_transformation, c.index);
        EXPECT_EQ(Vertices(p), c.vertices) << c.index;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Get<QSlider>(dialog, kVertexSliders[i])->value(),
                      c.vertices[static_cast<size_t>(i)]);
            EXPECT_EQ(TextOf(dialog, kVertexPercent[i]),
                      QString::number(c.vertices[static_cast<size_t>(i)]));
            EXPECT_TRUE(Get<QSlider>(dialog, kVertexSliders[i])->isEnabled());
            EXPECT_TRUE(Get<QLineEdit>(dialog, kVertexPercent[i])->isEnabled());
        }
        // The matrix of exactly this set, derived from scratch, is on the monitor.
        CParameter expected = p;
        // The copy already has the new vertices; its projection is derived first and the final
        // matrix after it. Any stale intermediate result in the dialog's own set would make the
        // two differ.
        expected.CalcLmsToLms();
        expected.CalcCompression();
        // Both sides are in the monitor's fixed-point form, so they can be compared exactly,
        // without a tolerance for rounding.
        EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(expected.m_rgbToRgb, m.row))
            << c.index;
        // The matrix alone would not prove a write if the monitor had held the same one before, so
        // the counter is checked too.
        EXPECT_GT(m.Writes(), writesBefore);
        EXPECT_EQ(m.State().colourMode, GetModelRow(m.row)->colourMode);
    }
}

TEST_F(ParameterDialogs, TypingIntoAProjectionFieldSwitchesToCustomAndWrites)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeP);
    D dialog(&p, TypeP, {m.handle, m.row});
    // The dialog is shown so that the field can take the focus and receive key events like a real
    // one.
    dialog.show();
    const FixedMatrix16 before = HeldConversion(m.State());
    QLineEdit* field = Get<QLineEdit>(dialog, 1023);  // row 0, column 1
    field->setFocus();
    field->selectAll();
    // Each key is an edit of its own: the field passes through "-", "-0" and "-0." before "-0.5",
    // and the set has to cope with every one of these.
    QTest::keyClicks(field, "-0.5");

    EXPECT_EQ(Get<QComboBox>(dialog, D::IDC_TRANSFORMATION)->currentText(), "Custom");
    EXPECT_EQ(p.m_transformation, Custom);
    EXPECT_EQ(p.m_lmsToLms(0, 1), -0.5);
    // A Custom matrix is taken as typed and not derived from vertices or degree, so those controls
    // are disabled.
    for (int id : {D::IDC_POINT1R, D::IDC_POINT2B, D::IDC_DEGREE}) {
        EXPECT_FALSE(Get<QSlider>(dialog, id)->isEnabled()) << id;
    }
    EXPECT_FALSE(Get<QLineEdit>(dialog, D::IDC_DEGREE_TEXT)->isEnabled());
    EXPECT_NE(HeldConversion(m.State()), before);
    EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(p.m_rgbToRgb, m.row))
        << "the edited matrix itself is tried";
    EXPECT_EQ(field->text(), "-0.5") << "not reformatted while the user types";

    // Leaving the field shows it with five decimals like the others.
    Q_EMIT field->editingFinished();
    EXPECT_EQ(field->text(), "-0.50000");

    // Back to a named type: the sliders return, the vertices are reset.
    Choose(Get<QComboBox>(dialog, D::IDC_TRANSFORMATION), Protanope);
    EXPECT_TRUE(Get<QSlider>(dialog, D::IDC_POINT1R)->isEnabled());
    EXPECT_EQ(Vertices(p), (std::array<int, 6>{0, 10, 100, 100, 100, 100}));
}

TEST_F(ParameterDialogs, TextThatIsNotANumberCountsAsZero)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeP);
    D dialog(&p, TypeP, {m.handle, m.row});
    const auto writes = m.Writes();
    QLineEdit* xyz = Get<QLineEdit>(dialog, 1013);
    xyz->selectAll();
    QTest::keyClicks(xyz, "abc");
    EXPECT_EQ(p.m_xyzToLms(0, 0), 0.0);
    EXPECT_EQ(xyz->text(), "abc") << "an XYZ to LMS field keeps what was typed";
    EXPECT_EQ(m.Writes(), writes) << "no trial for an XYZ to LMS edit";
    xyz->selectAll();
    // The blank in front is skipped and parsing ends at the x, so 0.25 remains. The text before
    // it, "abc", has no leading number and gives 0.
    QTest::keyClicks(xyz, " 0.25x");
    EXPECT_EQ(p.m_xyzToLms(0, 0), 0.25) << "the leading number counts";
}

TEST_F(ParameterDialogs, SlidersMoveTheVerticesAndTheDegreeAndTryThem)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeD);
    D dialog(&p, TypeD, {m.handle, m.row});
    // A slider emits valueChanged() from setValue() only if the value differs from the present
    // one, so the number must not be what the loaded set already has.
    Get<QSlider>(dialog, D::IDC_DEGREE)->setValue(40);
    EXPECT_EQ(p.m_degree, 40);
    EXPECT_EQ(TextOf(dialog, D::IDC_DEGREE_TEXT), "40");
    CParameter expected = p;
    expected.CalcLmsToLms();
    expected.CalcCompression();
    EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(expected.m_rgbToRgb, m.row));
    EXPECT_EQ(TextOf(dialog, 1022), QString::asprintf("%.5f", p.m_lmsToLms(0, 0)));

    Get<QSlider>(dialog, D::IDC_POINT2G)->setValue(70);
    EXPECT_EQ(p.m_point2G, 70);
    EXPECT_EQ(TextOf(dialog, D::IDC_POINT2G_TEXT), "70");
    // Here the set's own matrix is the reference; the step above has already compared the slider
    // path with a fresh derivation.
    EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(p.m_rgbToRgb, m.row));
}

TEST_F(ParameterDialogs, JuddVosAndDefaultsRederiveWithoutWriting)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeP);
    D dialog(&p, TypeP, {m.handle, m.row});
    const auto writes = m.Writes();
    const QString before = TextOf(dialog, D::IDC_RGB_TO_XYZ_FIRST);
    // The loaded flag may be either value, so the test remembers it and expects the opposite.
    const uint8_t juddVos = p.m_juddVos;
    Get<QCheckBox>(dialog, D::IDC_JUDD_VOS)->click();
    EXPECT_EQ(p.m_juddVos, juddVos ? 0 : 1);
    EXPECT_NE(TextOf(dialog, D::IDC_RGB_TO_XYZ_FIRST), before);

    Get<QLineEdit>(dialog, 1013)->setText("9");
    // setText() does not emit textEdited(), the signal for edits by the user, so it is sent by
    // hand to bring the 9 into the set before the defaults replace it.
    Q_EMIT Get<QLineEdit>(dialog, 1013)->textEdited("9");
    Click(dialog, D::IDC_SET_DEFAULT);
    EXPECT_EQ(p.m_xyzToLms(0, 0), 0.15514);
    EXPECT_EQ(TextOf(dialog, 1013), "0.15514");
    // Covers the check box, the edit and the defaults together: all three change the set and its
    // fields, while the monitor keeps what it had.
    EXPECT_EQ(m.Writes(), writes);

    Click(dialog, D::IDC_TEST);
    EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(p.m_rgbToRgb, m.row))
        << "Test tries the set as it stands";
}

TEST_F(ParameterDialogs, PanelColorFromTheMonitorAndCancelKeepsTheOldValue)
{
    const Monitor m = PlugAndAddress("QV-B05");
    // One word holds both coordinates in units of 1/10000, x in the low 16 bits and y in the high
    // ones: 6400 is 0.64 and 3300 is 0.33.
    m.Change([](vmon::VmonState& s) { s.chroma[0] = 6400u | (3300u << 16); });
    CParameter p = Loaded(m, TypeP);
    // Different from the monitor's red, so the text shows which of the two sources it came from.
    p.m_chromaRed(0, 0) = 0.61;
    p.m_chromaRed(0, 1) = 0.32;
    {
        CDlgPanelColor dialog(&p, {m.handle, m.row});
        EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_RED_X), "0.6100");
        Click(dialog, CDlgPanelColor::IDC_GET_FROM_MONITOR);
        EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_RED_X), "0.6400");
        EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_RED_Y), "0.3300");
        EXPECT_EQ(p.m_chromaRed(0, 0), 0.61) << "not taken before OK";
        dialog.reject();
    }
    EXPECT_EQ(p.m_chromaRed(0, 0), 0.61);
    EXPECT_EQ(p.m_chromaRed(0, 1), 0.32);
    {
        CDlgPanelColor dialog(&p, {m.handle, m.row});
        Click(dialog, CDlgPanelColor::IDC_GET_FROM_MONITOR);
        // Control 1 is the OK button.
        Click(dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(p.m_chromaRed(0, 0), 0.64);
    EXPECT_EQ(p.m_chromaRed(0, 1), 0.33);
}

TEST_F(ParameterDialogs, APrimaryTheMonitorDoesNotAnswerKeepsItsText)
{
    const Monitor m = PlugAndAddress("QV-B05");
    m.Change([](vmon::VmonState& s) {
        s.chroma[0] = 6400u | (3300u << 16);
        s.chroma[1] = 3000u | (6000u << 16);
    });
    CParameter p = Loaded(m, TypeP);
    // Set after loading, so the load itself is not disturbed. Green then has to keep 0.29 and 0.61
    // instead of the monitor's 0.3 and 0.6, while red is still taken: one failed read does not
    // stop the others.
    m.FailFeature(0xFF00, 174, vmon::kFaultGet);
    p.m_chromaGreen(0, 0) = 0.29;
    p.m_chromaGreen(0, 1) = 0.61;
    CDlgPanelColor dialog(&p, {m.handle, m.row});
    Click(dialog, CDlgPanelColor::IDC_GET_FROM_MONITOR);
    EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_RED_X), "0.6400");
    EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_GREEN_X), "0.2900");
    EXPECT_EQ(TextOf(dialog, CDlgPanelColor::IDC_GREEN_Y), "0.6100");
}

TEST_F(ParameterDialogs, PanelColorOpenedFromTheSettingsRederives)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeP);
    D dialog(&p, TypeP, {m.handle, m.row});
    const double before = p.m_rgbToXyzCalc(0, 0);
    // Registered before the click, since the click does not return until the panel has closed.
    WhenModal([](QWidget* w) {
        auto* panel = qobject_cast<CDlgPanelColor*>(w);
        ASSERT_NE(panel, nullptr);
        Get<QLineEdit>(*panel, CDlgPanelColor::IDC_RED_X)->setText("0.7000");
        panel->accept();
    });
    Click(dialog, D::IDC_PANEL_COLOR);
    EXPECT_EQ(p.m_chromaRed(0, 0), 0.7);
    EXPECT_NE(p.m_rgbToXyzCalc(0, 0), before);
    EXPECT_EQ(TextOf(dialog, D::IDC_RGB_TO_XYZ_FIRST),
              QString::asprintf("%.6f", p.m_rgbToXyzCalc(0, 0)));
}

TEST_F(ParameterDialogs, OkStoresTheSetAndCancelLeavesTheLastTrialOnTheMonitor)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter stored = Loaded(m, TypeT);
    const CParameter original = stored;

    // Cancel after a trial: nothing stored, the monitor keeps the trial.
    WhenModal([](QWidget* w) {
        Choose(Get<QComboBox>(*w, D::IDC_TRANSFORMATION), Protanope);
        Get<QSlider>(*w, D::IDC_DEGREE)->setValue(55);
        // Rejected from inside the nested loop, which lets EditTypeParameters() return false to
        // the test.
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(EditTypeParameters(stored, TypeT, {m.handle, m.row}, nullptr));
    EXPECT_EQ(stored.m_degree, original.m_degree);
    EXPECT_EQ(stored.m_transformation, original.m_transformation);
    CSettingUnder store;
    EXPECT_EQ(hwtest::ReadFile(store.GetParamFolder() + "/paramF.ini").find("DEGREE"),
              std::string::npos);
    // The expected trial is rebuilt from the original set in the order of the user's steps: the
    // choice resets all six vertices, then the degree becomes 55.
    CParameter trial = original;
    trial.m_transformation = Protanope;
    trial.m_point1R = 0, trial.m_point1G = 10, trial.m_point1B = 100;
    trial.m_point2R = 100, trial.m_point2G = 100, trial.m_point2B = 100;
    trial.m_degree = 55;
    trial.CalcLmsToLms();
    trial.CalcCompression();
    EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(trial.m_rgbToRgb, m.row));

    // OK: the copy is taken over and stored in both files.
    WhenModal([](QWidget* w) {
        // This edit starts again from the stored set, so neither the Protanope choice nor the 55
        // of the cancelled one may appear in it.
        Get<QSlider>(*w, D::IDC_DEGREE)->setValue(77);
        Get<QSlider>(*w, D::IDC_POINT1G)->setValue(20);
        qobject_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(EditTypeParameters(stored, TypeT, {m.handle, m.row}, nullptr));
    EXPECT_EQ(stored.m_degree, 77);
    EXPECT_EQ(stored.m_point1G, 20);
    CParameter reloaded;
    // Read into a fresh set, so the values must come from the file and not from memory; 0 means
    // success.
    ASSERT_EQ(LoadDetailed(store, TypeT, reloaded, m.handle), 0u);
    EXPECT_EQ(reloaded.m_degree, 77);
    EXPECT_EQ(reloaded.m_point1G, 20);
    EXPECT_EQ(reloaded.m_transformation, stored.m_transformation);
    int32_t vertex = 0;
    ASSERT_EQ(store.ReadIniInt("type_T", "POINT1G", "params.ini", vertex), 0u);
    EXPECT_EQ(vertex, 20);
}

TEST_F(ParameterDialogs, MatrixDialogShowsTheCleanedResult)
{
    CParameter p;
    p.m_rgbToRgb = CMatrix::Identity(3);
    // A negative remainder is the harder case: with five decimals it would read "-0.00000" if it
    // were not set to exactly 0 first.
    p.m_rgbToRgb(2, 0) = -3e-10;
    p.m_rgbToRgb(1, 2) = 0.123456;
    CDlgChkRgb2Rgb dialog(&p);
    EXPECT_EQ(dialog.windowTitle(), "RGB to R'G'B' Matrix");
    const char* expected[9] = {"1.00000", "0.00000", "0.00000", "0.00000", "1.00000",
                               "0.12346", "0.00000", "0.00000", "1.00000"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(TextOf(dialog, CDlgChkRgb2Rgb::kElementIds[i]), expected[i]) << i;
    }
    EXPECT_EQ(p.m_rgbToRgb(2, 0), 0.0);
}

TEST_F(ParameterDialogs, JapaneseTextsComeFromTheTable)
{
    // Set before the dialog is built, so that its texts are fetched in this language.
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    CParameter p;
    // An empty target stands for no monitor; the dialog must open without one.
    D dialog(&p, TypeP, {});
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("パラメータ設定"));
    EXPECT_EQ(Get<QPushButton>(dialog, D::IDC_TEST)->text(), QString::fromUtf8("テスト"));
    hwstrings::SetLanguage(hwstrings::Language::English);
}

// What the user types into an L'M'S' field: the value counts at once and the
// other eight fields are shown anew at once, but the typed field keeps the
// user's text until it is left (a rewrite to five decimals under the cursor
// would turn the next keys into other numbers: "0.5" then "2" would be
// 0.500002, "1.00000" with its point deleted 100000).
TEST_F(ParameterDialogs, ProjectionFieldsKeepWhatIsTypedUntilLeft)
{
    // A lone "-" is the start of a negative number and counts as 0 until a digit follows. "1e-3"
    // passes through the unfinished "1e" and "1e-" on its way to 0.001.
    const struct {
        const char* keys;
        double value;
    } cases[] = {
        {"0.52", 0.52}, {"12.5", 12.5}, {"-0.25", -0.25}, {"-", 0.0}, {"1e-3", 0.001},
    };
    const Monitor m = PlugAndAddress("QV-B05");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        CParameter p = Loaded(m, TypeP);
        D dialog(&p, TypeP, {m.handle, m.row});
        dialog.show();
        QLineEdit* field = Get<QLineEdit>(dialog, 1026);  // row 1, column 1
        QLineEdit* other = Get<QLineEdit>(dialog, 1022);
        // setText() is not an edit by the user, so the set does not change; the junk can vanish
        // only if the dialog rewrites this field from the set.
        other->setText("junk");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, c.keys);
        EXPECT_EQ(field->text(), c.keys);
        EXPECT_EQ(p.m_lmsToLms(1, 1), c.value);
        EXPECT_EQ(other->text(), QString::asprintf("%.5f", p.m_lmsToLms(0, 0)))
            << "the other fields are shown anew at once";
        EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(p.m_rgbToRgb, m.row));
        Q_EMIT field->editingFinished();
        EXPECT_EQ(field->text(), QString::asprintf("%.5f", c.value)) << "left, it is rewritten";
    }

    // Emptied with Backspace and typed anew: the digit typed is the value.
    CParameter p = Loaded(m, TypeP);
    D dialog(&p, TypeP, {m.handle, m.row});
    dialog.show();
    QLineEdit* field = Get<QLineEdit>(dialog, 1026);
    field->setFocus();
    field->end(false);
    // The length is taken once, before the text shrinks, giving one Backspace per original
    // character. Were the emptied field rewritten to "0.00000", the 3 typed behind it would give
    // 0.000003 instead of 3.
    for (qsizetype i = field->text().size(); i > 0; --i) {
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    QTest::keyClicks(field, "3");
    EXPECT_EQ(p.m_lmsToLms(1, 1), 3.0) << field->text().toStdString();
}

namespace {

// The colour most pixels of a field have: its background.
QRgb Background(QWidget* w)
{
    const QImage image = w->grab().toImage();
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The alpha bits are forced to opaque so that the result compares equal to
            // QColor::rgb(), which has them set.
            ++count[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [colour, n] : count) {
        if (n > most) {
            best = colour, most = n;
        }
    }
    return best;
}

}  // namespace

// Read-only fields are drawn on the dialog's face, editable ones on white,
// so that a user sees at once which values can be typed.
TEST_F(ParameterDialogs, ReadOnlyFieldsLookReadOnly)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CParameter p = Loaded(m, TypeP);
    D settings(&p, TypeP, {m.handle, m.row});
    CDlgChkRgb2Rgb check(&p);
    int readOnly = 0;
    int editable = 0;
    for (QDialog* dialog : {static_cast<QDialog*>(&settings), static_cast<QDialog*>(&check)}) {
        dialog->show();
        const QRgb face = dialog->palette().color(QPalette::Window).rgb();
        const QRgb white = dialog->palette().color(QPalette::Base).rgb();
        // With equal colours the checks below could not tell the two kinds of field apart, so the
        // test stops here.
        ASSERT_NE(face, white);
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
            if (!e->isEnabled()) {
                continue;  // greyed by the style already
            }
            SCOPED_TRACE(e->objectName().toStdString());
            if (e->isReadOnly()) {
                ++readOnly;
                EXPECT_EQ(Background(e), face);
            } else {
                ++editable;
                EXPECT_EQ(Background(e), white);
            }
        }
    }
    // 1004-1012, the seven percent fields, both coefficients, nine results;
    // 1013-1030.
    EXPECT_EQ(readOnly, 9 + 7 + 2 + 9);
    EXPECT_EQ(editable, 18);
}

namespace {

// The set the controller holds in the detailed mode with a fresh paramF.ini
// (besides what the file is given), loaded from the monitor as it does.
CParameter LoadedDetailed(const Monitor& m, SimulationType type, const std::string& paramF)
{
    CSettingUnder store;
    hwtest::WriteFile(store.GetParamFolder() + "/paramF.ini", paramF);
    CParameter p;
    EXPECT_EQ(LoadDetailed(store, type, p, m.handle), 0u);
    return p;
}

// What the normal derivation (and hueweave-sim matrix) gives for the set's
// chromaticities with this transformation, its default vertices and Degree.
CParameter Derived(const CParameter& set, int transformation, int degree = 100)
{
    StandardInputs in = DefaultStandardInputs(static_cast<SimulationType>(transformation));
    const CMatrix* chroma[4] = {&set.m_chromaRed, &set.m_chromaGreen, &set.m_chromaBlue,
                                &set.m_chromaWhite};
    for (int c = 0; c < 4; ++c) {
        // The flat array holds x and y in turn for red, green, blue and white: blue, index 2,
        // fills places 4 and 5.
        in.chromaticity[2 * c] = (*chroma[c])(0, 0);
        in.chromaticity[2 * c + 1] = (*chroma[c])(0, 1);
    }
    in.degree = degree;
    CParameter p;
    DeriveStandard(in, static_cast<SimulationType>(transformation), p);
    return p;
}

// The two matrices may be reached by different sequences of floating-point operations, so a
// difference of 1e-12 is allowed.
void ExpectNear(const CMatrix& a, const CMatrix& b)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a(r, c), b(r, c), 1e-12) << r << c;
        }
    }
}

}  // namespace

// The detailed mode's own sets in the dialog: every change that names a
// projection derives it, shows it and tries it on the monitor.
TEST_F(ParameterDialogs, DetailedSetsProjectAndTryWhatTheyShow)
{
    const Monitor m = PlugAndAddress("QV-B05");
    std::string custom = "[param2]\nLMS2LMS select=3\n";
    for (int i = 0; i < 9; ++i) {
        // The two digits are row and column, so i = 5 writes LMS2LMS_12. Every element is 0.3,
        // which makes any stored element left over after the choice easy to see.
        custom += "LMS2LMS_" + std::to_string(i / 3) + std::to_string(i % 3) + "=0.3\n";
    }
    const struct {
        const char* name;
        std::string paramF;
        std::function<void(D&)> act;
        int transformation;
        int degree;
    } cases[] = {
        {"Tritanope(tentative) chosen", "",
         [](D& d) { Choose(Get<QComboBox>(d, D::IDC_TRANSFORMATION), Tritanope); }, Tritanope, 100},
        {"Protanope chosen after Custom", custom,
         [](D& d) { Choose(Get<QComboBox>(d, D::IDC_TRANSFORMATION), Protanope); }, Protanope, 100},
        {"LMS2LMS select 0 over a stored matrix",
         "[param2]\nLMS2LMS select=0\nLMS2LMS_11=0.5\nLMS2LMS_00=0.9\n",
         [](D& d) { Click(d, D::IDC_TEST); }, Protanope, 100},
        {"Degree slider moved", "", [](D& d) { Get<QSlider>(d, D::IDC_DEGREE)->setValue(60); },
         Protanope, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CParameter p = LoadedDetailed(m, TypeP, c.paramF);
        D dialog(&p, TypeP, {m.handle, m.row});
        c.act(dialog);
        const CParameter expected = Derived(p, c.transformation, c.degree);
        // If nothing were derived, both sides could be the identity and agree, so that outcome is
        // ruled out first.
        EXPECT_NE(expected.m_rgbToRgb, CMatrix::Identity(3));
        ExpectNear(p.m_lmsToLms, expected.m_lmsToLms);
        ExpectNear(p.m_rgbToRgb, expected.m_rgbToRgb);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(TextOf(dialog, D::IDC_LMS_TO_LMS_FIRST + i),
                      QString::asprintf("%.5f", expected.m_lmsToLms.Data()[i]))
                << i;
        }
        EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(expected.m_rgbToRgb, m.row));
    }
    // The file lies in the settings folder that other tests use as well, so it is removed to keep
    // these values out of their loads.
    std::remove((CSettingUnder().GetParamFolder() + "/paramF.ini").c_str());
}
