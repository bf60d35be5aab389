/*
 * Formats monitor names for the log and reports lasting faults without repeating the warning.
 * Categories start at warning level, so a fault's start and end show by default while its other
 * rounds go out as debug lines. File traces reach the settings category once RouteFileTraces has
 * run.
 */
#include "platform/hwlog.h"

#include <cstdio>

#include "platform/filetrace.h"

// Debug lines are off until a rule switches them on.
Q_LOGGING_CATEGORY(lcApply, "hueweave.apply", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPoll, "hueweave.poll", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotKeys, "hueweave.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitor, "hueweave.monitor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "hueweave.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "hueweave.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProgram, "hueweave.program", QtWarningMsg)

namespace hwlog {

namespace {

QString Quoted(const std::string& text)
{
    // Quotes, backslashes and bytes outside printable ASCII turn into hex, so a newline prints as
    // \x0A and cannot split the log line.
    QString out = QStringLiteral("\"");
    for (const char* p = text.c_str(); *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += QLatin1String(hex);
        }
    }
    return out + QLatin1Char('"');
}

void SettingsTrace(const std::string& line)
{
    qCWarning(lcSettings).noquote() << QString::fromStdString(line);
}

}  // namespace

QString MonitorName(const std::string& model, const std::string& serial)
{
    // One arg call fills both places, so a %2 inside the model text stays as it is.
    return QStringLiteral("monitor %1 (serial %2)").arg(Quoted(model), Quoted(serial));
}

// With 0 rounds the count would never equal the limit and no start would be warned about, hence
// the minimum of 1.
CRepeatedFault::CRepeatedFault(Category category, QString started, QString ended, int rounds)
    : m_category(category),
      m_started(std::move(started)),
      m_ended(std::move(ended)),
      m_rounds(rounds < 1 ? 1 : rounds)
{
}

void CRepeatedFault::Report(bool present, const QString& subject)
{
    const QLoggingCategory& category = m_category();
    if (!present) {
        if (Present()) {
            qCWarning(category).noquote() << m_ended.arg(subject);
        }
        m_count = 0;
        return;
    }
    // Counted up to one past the start, so that the start is said once.
    if (m_count <= m_rounds) {
        ++m_count;
    }
    // With 3 rounds, the first two calls log at debug level, the third warns and later ones are
    // debug again.
    if (m_count == m_rounds) {
        qCWarning(category).noquote() << m_started.arg(subject);
    } else {
        qCDebug(category).noquote() << m_started.arg(subject);
    }
}

void RouteFileTraces()
{
    SetFileTraceSink(&SettingsTrace);
}

}  // namespace hwlog
