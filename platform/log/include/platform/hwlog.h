#pragma once
// The program's log. Every line goes through one of Qt's logging categories
// below: warnings (a write that failed, a refused lock, a load that stopped,
// a conflicting application, a monitor that misbehaves) are on by default
// and go to the standard error, which the session's journal keeps for a
// program started with the session; the details are debug lines, switched
// on with QT_LOGGING_RULES="hueweave.*.debug=true". Nothing here is shown
// to the user in a window.

#include <QLoggingCategory>
#include <QString>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcApply)     // "hueweave.apply": type requests, loads, writes
Q_DECLARE_LOGGING_CATEGORY(lcPoll)      // "hueweave.poll": the polling thread
Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)   // "hueweave.hotkeys": key grabs and key presses
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)   // "hueweave.monitor": discovery, identity, the target
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // "hueweave.settings": the registry and parameter files
Q_DECLARE_LOGGING_CATEGORY(lcCapture)   // "hueweave.capture": screen captures
Q_DECLARE_LOGGING_CATEGORY(lcProgram)   // "hueweave.program": start-up and the desktop around it

namespace hwlog {

using Category = const QLoggingCategory& (*)();

// A monitor as the selection dialog lists it, by model name and serial:
// monitor "QV-B05" (serial "MON0"). Both come from the device, so each is
// taken up to its first NUL and every byte that is not printable ASCII is
// written as \xNN: no answer of a device can start a line of its own.
QString MonitorName(const std::string& model, const std::string& serial);

// A fault that a loop meets again on every round (the polling thread once a
// second): a warning when it starts and one when it ends, each repeat in
// between only a debug line, so that a fault that lasts leaves two lines.
// One that is normal for a moment (a short lock another application holds
// for an exchange) starts only when it lasts `rounds` rounds in a row.
class CRepeatedFault {
public:
    // started and ended are the two warnings; %1 in them is the subject
    // given to Report (the monitor).
    CRepeatedFault(Category category, QString started, QString ended, int rounds = 1);

    // One round's finding.
    void Report(bool present, const QString& subject);
    // Forgets the fault without a word (a new target starts afresh).
    void Forget() { m_count = 0; }
    // Said as started and not yet as ended.
    bool Present() const { return m_count >= m_rounds; }

private:
    Category m_category;
    QString m_started;
    QString m_ended;
    int m_rounds;
    int m_count = 0;  // rounds in a row it was found
};

// Points the settings files' trace (the Qt-free registry and parameter-file
// code, which writes to the standard error by itself) at "hueweave.settings".
void RouteFileTraces();

}  // namespace hwlog
