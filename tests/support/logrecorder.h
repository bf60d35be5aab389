#pragma once
// The messages of the program's own log (its "hueweave.*" categories) while
// the object lives, each as "category: text" the way Qt's default handler
// prints it; other messages go where they went before. One at a time.

#include <QLoggingCategory>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace hwtest {

class LogRecorder {
public:
    LogRecorder() : m_previous(qInstallMessageHandler(&Record)) { s_current = this; }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The warnings so far, forgotten here.
    std::vector<std::string> Take()
    {
        m_all.clear();
        return std::exchange(m_warnings, {});
    }
    // Every line so far with its level before it ("W " or "D "), forgotten here.
    std::vector<std::string> TakeAll()
    {
        m_warnings.clear();
        return std::exchange(m_all, {});
    }

private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const std::string category = context.category ? context.category : "";
        if (s_current && category.rfind("hueweave.", 0) == 0) {
            const std::string line = category + ": " + text.toStdString();
            if (type == QtWarningMsg) {
                s_current->m_warnings.push_back(line);
            }
            s_current->m_all.push_back((type == QtWarningMsg ? "W " : "D ") + line);
            return;
        }
        if (s_current && s_current->m_previous) {
            s_current->m_previous(type, context, text);
        }
    }

    inline static LogRecorder* s_current = nullptr;
    QtMessageHandler m_previous;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_all;
};

}  // namespace hwtest
