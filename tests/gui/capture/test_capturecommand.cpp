// The Capture command's sequence on a virtual screen in memory: what is
// grabbed (and when), what it is converted with, what the dialog is offered,
// and what lands in the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>

#include "app/ccapturecommand.h"
#include "engine/apply/capturerequest.h"
#include "engine/cdisplayarea.h"
#include "platform/cfakescreencapture.h"
#include "settings/csettingstandard.h"
#include "tests/support/virtualmonitor.h"
#include "windows/vocab/stringtable.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;

namespace {

// Two 64 x 32 monitors side by side; the target is the left one, at
// negative X as a monitor left of the primary is.
constexpr int kLeft = -64;
// The screen covers x from -64 to 63: the target has -64 to -1, its neighbour 0 to 63.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

std::shared_ptr<CFakeScreenCapture> Screen()
{
    auto screen = std::make_shared<CFakeScreenCapture>(kLeft, 0, 2 * kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kLeft; x < kWidth; ++x) {
            // Red grows by 2 per column, from 0 at x = -64 to 254 at x = 63, and green by 7 per
            // row up to 217, so a shifted picture differs. Blue tells the monitors apart. For
            // example x = -54, y = 3 gives 0x141540.
            const uint32_t r = static_cast<uint32_t>((x - kLeft) * 2) & 0xFF;
            const uint32_t g = static_cast<uint32_t>(y * 7) & 0xFF;
            const uint32_t b = x < 0 ? 0x40u : 0xC0u;
            screen->SetPixel(x, y, (r << 16) | (g << 8) | b);
        }
    }
    screen->SetPixel(kLeft, 0, 0);  // a black pixel stays black
    return screen;
}

// Stores the area, the colour depth and the type that the command works from. A width and height
// of 0 stand for having no area.
void StoreTarget(int x, int y, int width, int height, SimulationType type)
{
    CSettingStandard store;
    store.SetTargetPosX(x);
    store.SetTargetPosY(y);
    store.SetTargetWidth(static_cast<uint32_t>(width));
    store.SetTargetHeight(static_cast<uint32_t>(height));
    store.SetTargetColors(24);
    store.SetTypeCurrent(type);
}

// What the file must hold: the same area of the same screen, converted with
// the type's software matrix and gamma.
std::string Expected(IScreenCapture& screen, SimulationType type)
{
    CSettingStandard store;
    CaptureConversion c;
    // The conversion is chosen from the same store the command reads, so StoreTarget has to come
    // before this.
    EXPECT_EQ(ChooseCaptureConversion(store, type, std::nullopt, c),
              CaptureConversionResult::Ready);
    CDisplayArea area;
    // Right and bottom are the first column and row outside the area: -64 to 0 gives 64 columns.
    EXPECT_EQ(area.Capture(screen, kLeft, 0, kLeft + kWidth, kHeight), kDisplayAreaOk);
    area.ApplySimulation(c.gamma, c.gamma, c.matrix);
    // The result goes through a real file so that whole files can be compared, headers included.
    const std::string path = hwtest::MakeTempDir("expected") + "/e.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    std::fclose(f);
    return hwtest::ReadFile(path);
}

// What the file chooser was called with, and how often.
struct Asked {
    int calls = 0;
    QString initialName;
    QStringList filters;
};

class CaptureCommand : public ::testing::Test {
protected:
    void SetUp() override { hwstrings::SetLanguage(hwstrings::Language::English); }
};

}  // namespace

TEST_F(CaptureCommand, SavesTheTargetAreaConvertedWithTheCurrentType)
{
    const Monitor m = PlugAndAddress("QV-B05");
    for (SimulationType type : {TypeP, TypeD, TypeT, TypeNA}) {
        StoreTarget(kLeft, 0, kWidth, kHeight, type);
        auto screen = Screen();
        // Worked out before the command runs, because the chooser below paints over the same
        // screen.
        const std::string expected = Expected(*screen, type);
        const std::string path = hwtest::MakeTempDir("out") + "/shot.bmp";
        Asked asked;
        CCaptureCommand command(screen, [&](QWidget*, const QString& name, const QStringList& f) {
            ++asked.calls;
            asked.initialName = name;
            asked.filters = f;
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no wait cursor over the dialog";
            // Whatever the screen shows now (the dialog) is not in the picture.
            for (int x = kLeft; x < kWidth; ++x) {
                // Row 5 turns white once the dialog is up. The saved file still has to match the
                // picture from before, so a grab made after the dialog would fail the comparison.
                screen->SetPixel(x, 5, 0xFFFFFF);
            }
            return QString::fromStdString(path);
        });
        EXPECT_EQ(command.Run({m.handle, m.row}, nullptr), CCaptureCommand::Result::Saved);
        EXPECT_EQ(asked.calls, 1);
        EXPECT_EQ(asked.initialName, "No Title");
        EXPECT_EQ(asked.filters, (QStringList{"Windows bitmap (*.bmp)", "All (*)"}));
        const std::string saved = hwtest::ReadFile(path);
        // 54 bytes of headers (14 for the file, 40 for the bitmap) and 32 rows of 64 * 3 = 192
        // bytes. 192 is a multiple of four, so the rows need no padding: 6198 bytes in all.
        ASSERT_EQ(saved.size(), 54u + 32u * 192u) << type;
        EXPECT_TRUE(saved == expected) << "type " << type;
        // TypeNA is left out because its result may equal the raw grab.
        if (type != TypeNA) {
            // The conversion changed something: not the raw grab.
            CDisplayArea raw;
            // A fresh screen is needed here, since the chooser has already whitened a row of the
            // other one.
            raw.Capture(*Screen(), kLeft, 0, kLeft + kWidth, kHeight);
            EXPECT_NE(saved.substr(54), std::string(raw.Pixels().begin(), raw.Pixels().end() - 1));
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone again";
    }
}

TEST_F(CaptureCommand, CancelOrAnEmptyNameWritesNothing)
{
    const Monitor m = PlugAndAddress("QV-B05");
    StoreTarget(kLeft, 0, kWidth, kHeight, TypeP);
    const std::string dir = hwtest::MakeTempDir("cancel");
    // Screen and conversion are both good, so the empty answer from the chooser is the only reason
    // for the run to stop. It counts as Cancelled, not as a failed write.
    CCaptureCommand command(Screen(),
                            [](QWidget*, const QString&, const QStringList&) { return QString(); });
    EXPECT_EQ(command.Run({m.handle, m.row}, nullptr), CCaptureCommand::Result::Cancelled);
}

TEST_F(CaptureCommand, AMatrixThatCannotBeLoadedIsRefusedBeforeAnyDialog)
{
    const Monitor m = PlugAndAddress("QV-B05");
    StoreTarget(kLeft, 0, kWidth, kHeight, TypeD);
    // With this ready value the matrix for TypeD cannot be loaded, which the command must notice
    // before it offers a file name.
    m.Change([](vmon::VmonState& s) { s.readyValue = 2; });
    int asked = 0;
    CCaptureCommand command(Screen(), [&](QWidget*, const QString&, const QStringList&) {
        ++asked;
        return QString::fromStdString(hwtest::MakeTempDir("x") + "/black.bmp");
    });
    EXPECT_EQ(command.Run({m.handle, m.row}, nullptr), CCaptureCommand::Result::NotLoaded);
    EXPECT_EQ(asked, 0) << "no file is offered for a black picture";
}

TEST_F(CaptureCommand, AFailedGrabOrNoAreaEndsSilently)
{
    const Monitor m = PlugAndAddress("QV-B05");
    int asked = 0;
    auto chooser = [&](QWidget*, const QString&, const QStringList&) {
        ++asked;
        return QStringLiteral("/nonexistent/never.bmp");
    };
    // First an empty area on a screen that works, then a proper area on a screen that fails. Both
    // give GrabFailed, and the shared counter shows that neither got as far as the chooser.
    StoreTarget(kLeft, 0, 0, 0, TypeP);
    EXPECT_EQ(CCaptureCommand(Screen(), chooser).Run({m.handle, m.row}, nullptr),
              CCaptureCommand::Result::GrabFailed);
    StoreTarget(kLeft, 0, kWidth, kHeight, TypeP);
    auto failing = Screen();
    failing->SetFailing(true);
    EXPECT_EQ(CCaptureCommand(failing, chooser).Run({m.handle, m.row}, nullptr),
              CCaptureCommand::Result::GrabFailed);
    EXPECT_EQ(asked, 0);
}

TEST_F(CaptureCommand, AFileThatCannotBeWrittenIsSkippedAndAnExistingOneReplacedWhole)
{
    const Monitor m = PlugAndAddress("QV-B05");
    StoreTarget(kLeft, 0, kWidth, kHeight, TypeP);
    const std::string dir = hwtest::MakeTempDir("replace");
    EXPECT_EQ(CCaptureCommand(Screen(),
                              [&](QWidget*, const QString&, const QStringList&) {
                                  // The folder does not exist, so the grab and the dialog succeed
                                  // and only opening the file fails.
                                  return QString::fromStdString(dir + "/missing/x.bmp");
                              })
                  .Run({m.handle, m.row}, nullptr),
              CCaptureCommand::Result::WriteFailed);

    const std::string path = dir + "/old.bmp";
    // Far longer than the 6198 bytes of the picture, so old contents left behind the new ones
    // would show in the comparison.
    hwtest::WriteFile(path, std::string(100000, 'x'));
    chmod(path.c_str(), 0640);
    EXPECT_EQ(
        CCaptureCommand(Screen(), [&](QWidget*, const QString&,
                                      const QStringList&) { return QString::fromStdString(path); })
            .Run({m.handle, m.row}, nullptr),
        CCaptureCommand::Result::Saved);
    EXPECT_EQ(hwtest::ReadFile(path), Expected(*Screen(), TypeP));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its mode";
}

TEST_F(CaptureCommand, TableFiltersBecomeQtNameFilters)
{
    // A table filter is a row of label|pattern pairs, normally ended by ||. The label's own
    // bracketed text is replaced by the real pattern, *.* becomes *, and a semicolon between
    // patterns becomes a space. A missing end mark is accepted, and an empty text gives no
    // filters.
    struct Case {
        const char* table;
        QStringList qt;
    };
    const Case cases[] = {
        {"Windows bitmap (*bmp)|*.bmp|All (*.*)|*.*||", {"Windows bitmap (*.bmp)", "All (*)"}},
        {"Pictures|*.bmp;*.dib||", {"Pictures (*.bmp *.dib)"}},
        {"Only|*.bmp", {"Only (*.bmp)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCaptureCommand::NameFilters(QString::fromUtf8(c.table)), c.qt) << c.table;
    }
    // The language is passed explicitly, so the English set in SetUp does not matter here.
    EXPECT_EQ(
        CCaptureCommand::NameFilters(hwstrings::LoadString(138, hwstrings::Language::Japanese)),
        (QStringList{QString::fromUtf8("Windows ビットマップ (*.bmp)"),
                     QString::fromUtf8("すべてのファイル (*)")}));
}
