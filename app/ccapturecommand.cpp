/*
 * Runs one capture from the grab to the saved bitmap. Run grabs the stored area into a
 * CDisplayArea, picks the conversion, asks for a path and hands all three to ConvertAndSave. A
 * step that fails ends the run with its own Result, so the user is asked for a name only when
 * there is a picture and a matrix to convert it with. The screen and the path chooser come in
 * through the constructor and can be replaced there.
 */
#include "app/ccapturecommand.h"

#include <unistd.h>
#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>

#include "engine/cdisplayarea.h"
#include "platform/atomicfile.h"
#include "platform/cx11screencapture.h"
#include "platform/hwlog.h"
#include "settings/csettingstandard.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

// Keeps the wait cursor exactly as long as the work under it.
class CWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // supplies it on every way out of the scope.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

CCaptureCommand::CCaptureCommand(std::shared_ptr<IScreenCapture> screen, PathChooser chooser)
    : m_screen(screen ? std::move(screen) : std::make_shared<CX11ScreenCapture>()),
      m_chooser(chooser ? std::move(chooser) : PathChooser(&CCaptureCommand::AskSavePath))
{
}

CCaptureCommand::~CCaptureCommand() = default;

CCaptureCommand::Result CCaptureCommand::Run(const TargetMonitor& target, QWidget* parent)
{
    const QString filter = hwstrings::LoadString(hwstrings::IDS_CAPTURE_FILE_FILTER);
    const QString initialName = hwstrings::LoadString(hwstrings::IDS_CAPTURE_FILE_NAME);

    // Grabbed first, so that no dialog of ours is in the picture.
    CDisplayArea area;
    CSettingStandard store;
    const CaptureAreaResult grabbed = CaptureScreenArea(*m_screen, StoredTargetArea(store), area);
    if (grabbed != CaptureAreaResult::Grabbed) {
        qCWarning(lcCapture, "%s", DescribeCaptureAreaResult(grabbed));
        return Result::GrabFailed;
    }
    CaptureConversion conversion;
    const CaptureConversionResult chosen =
        ChooseCaptureConversion(store, std::nullopt, std::nullopt, conversion, target);
    if (chosen != CaptureConversionResult::Ready) {
        // A matrix that was never loaded would save a black picture: nothing
        // is offered instead.
        qCWarning(lcCapture, "%s", DescribeCaptureConversionResult(chosen));
        return Result::NotLoaded;
    }

    const QString path = m_chooser(parent, initialName, NameFilters(filter));
    // An empty path is how the chooser declines; nothing has been converted or written by then.
    if (path.isEmpty()) {
        return Result::Cancelled;
    }
    std::string error;
    bool saved = false;
    {
        CWaitCursor wait;
        saved = ConvertAndSave(area, conversion, path.toStdString(), error);
    }
    if (!saved) {
        // Said nowhere but here: a file that cannot be created is skipped.
        qCWarning(lcCapture, "%s", error.c_str());
        return Result::WriteFailed;
    }
    return Result::Saved;
}

QString CCaptureCommand::AskSavePath(QWidget* parent, const QString& initialName,
                                     const QStringList& nameFilters)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CaptureSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.selectFile(initialName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Set before show, because changing the window flags hides a widget that is already visible.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// "Bitmap (*.bmp)|*.bmp|All|*.*||" becomes "Bitmap (*.bmp)" and "All (*)": the pattern in the text
// is cut off and the one from the next part put in its place.
QStringList CCaptureCommand::NameFilters(const QString& tableFilter)
{
    QStringList filters;
    const QStringList parts = tableFilter.split(QLatin1Char('|'));
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const QString patterns = parts[i + 1];
        if (text.isEmpty() && patterns.isEmpty()) {
            break;  // the "||" that ends the list
        }
        // The patterns go into the one pair of brackets Qt reads them from.
        text.remove(trailingPatterns);
        QStringList qtPatterns;
        for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Read literally, *.* would leave out names without a dot.
            qtPatterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        }
        filters << QStringLiteral("%1 (%2)").arg(text.trimmed(), qtPatterns.join(QLatin1Char(' ')));
    }
    return filters;
}

bool CCaptureCommand::ConvertAndSave(CDisplayArea& area, const CaptureConversion& conversion,
                                     const std::string& path, std::string& error)
{
    // Must come before the write, since the writer below saves the area as it stands.
    area.ApplySimulation(conversion.gamma, conversion.gamma, conversion.matrix);
    return hwfile::WriteOutputFile(
        path,
        [&area](int fd) {
            // fclose also closes the descriptor under the stream, so the stream gets a duplicate
            // and the fd passed in stays open for WriteOutputFile.
            const int own = dup(fd);
            std::FILE* file = own >= 0 ? fdopen(own, "wb") : nullptr;
            if (file == nullptr) {
                // After a failed fdopen the duplicate is still open and has no stream to close it.
                if (own >= 0) {
                    close(own);
                }
                return false;
            }
            const bool saved = area.SaveBitmap(file) == kDisplayAreaOk && std::fflush(file) == 0;
            // fclose stands first so that it runs even when saving failed; late write errors can
            // surface there, so its failure counts as a failed save.
            return std::fclose(file) == 0 && saved;
        },
        error);
}
