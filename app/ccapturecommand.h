#pragma once
// The tray's Capture command once its timer has fired: the target's stored
// area grabbed before anything else appears on the screen, the current type's
// software conversion chosen, a file name asked for, the picture converted
// and saved as a bitmap. The controller decides whether the command may run.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "engine/apply/capturerequest.h"
#include "engine/apply/standardloader.h"

class CDisplayArea;
class IScreenCapture;
class QWidget;

class CCaptureCommand {
public:
    enum class Result {
        Saved,
        GrabFailed,  // no area stored, or the screen could not be read
        NotLoaded,   // no matrix to convert with: nothing is offered or saved
        Cancelled,   // the user cancelled the dialog or gave no name
        WriteFailed,
    };

    // Asks for the file to save to; an empty result means no file.
    using PathChooser = std::function<QString(QWidget* parent, const QString& initialName,
                                              const QStringList& nameFilters)>;

    // Without a screen the X server's is grabbed; without a chooser the save
    // dialog asks.
    explicit CCaptureCommand(std::shared_ptr<IScreenCapture> screen = nullptr,
                             PathChooser chooser = nullptr);
    ~CCaptureCommand();

    // The whole sequence for the target monitor (its readiness decides
    // whether params.ini may be read).
    Result Run(const TargetMonitor& target, QWidget* parent);

    // The save dialog: default suffix bmp, the initial name, the filters, a
    // question before an existing file is replaced.
    static QString AskSavePath(QWidget* parent, const QString& initialName,
                               const QStringList& nameFilters);

    // "Text|pattern|Text|pattern||" as the string table holds file filters,
    // in Qt's "Text (patterns)" form; "*.*" means every file.
    static QStringList NameFilters(const QString& tableFilter);

    // Converts the picture and saves it at path through the shared output-file
    // mechanism (a regular file is replaced only once complete).
    static bool ConvertAndSave(CDisplayArea& area, const CaptureConversion& conversion,
                               const std::string& path, std::string& error);

private:
    std::shared_ptr<IScreenCapture> m_screen;
    PathChooser m_chooser;
};
