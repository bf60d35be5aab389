// The program's log: a fault met on every polling cycle leaves two warnings
// however long it lasts, the settings files' trace lands in its category, and
// a device's identity cannot start a line of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/filetrace.h"
#include "platform/hwlog.h"
#include "tests/support/logrecorder.h"

using hwtest::LogRecorder;

TEST(RepeatedFault, ALastingFaultIsSaidWhenItStartsAndWhenItEndsAndOnlyThen)
{
    QLoggingCategory::setFilterRules(QStringLiteral("hueweave.*.debug=true"));
    const QString subject = QStringLiteral("M");
    const struct {
        int rounds;
        std::vector<bool> cycles;
        std::vector<std::string> said;
    } cases[] = {
        {1,
         {false, true, true, true, false, false},
         {"W hueweave.poll: M broke", "D hueweave.poll: M broke", "D hueweave.poll: M broke",
          "W hueweave.poll: M works"}},
        // Normal for a moment: one round says nothing but a debug line.
        {2,
         {false, true, false, true, true, true, false},
         {"D hueweave.poll: M broke", "D hueweave.poll: M broke", "W hueweave.poll: M broke",
          "D hueweave.poll: M broke", "W hueweave.poll: M works"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rounds);
        hwlog::CRepeatedFault fault(lcPoll, QStringLiteral("%1 broke"), QStringLiteral("%1 works"),
                                    c.rounds);
        LogRecorder log;
        for (const bool present : c.cycles) {
            fault.Report(present, subject);
        }
        EXPECT_EQ(log.TakeAll(), c.said);
    }
    // By default only the warnings are on.
    QLoggingCategory::setFilterRules(QString());
    hwlog::CRepeatedFault fault(lcPoll, QStringLiteral("%1 broke"), QStringLiteral("%1 works"));
    LogRecorder log;
    for (const bool present : {true, true, true, false}) {
        fault.Report(present, subject);
    }
    EXPECT_EQ(log.TakeAll(),
              (std::vector<std::string>{"W hueweave.poll: M broke", "W hueweave.poll: M works"}));
}

TEST(ProgramLog, SettingsTracesGoToTheirCategoryOnceRouted)
{
    LogRecorder log;
    hwlog::RouteFileTraces();
    FileTrace("registry file x is damaged");
    SetFileTraceSink(nullptr);
    testing::internal::CaptureStderr();
    FileTrace("registry file y is damaged");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hueweave: registry file y is damaged\n");
    EXPECT_EQ(log.TakeAll(),
              std::vector<std::string>{"W hueweave.settings: registry file x is damaged"});
}

TEST(ProgramLog, AMonitorIsNamedWithEveryByteOfItsIdentityPrintable)
{
    EXPECT_EQ(hwlog::MonitorName("QV-B05", "MON0").toStdString(),
              "monitor \"QV-B05\" (serial \"MON0\")");
    EXPECT_EQ(hwlog::MonitorName(std::string("QV\nX\"\\\xE9", 7), std::string("S1\0pad", 6))
                  .toStdString(),
              "monitor \"QV\\x0AX\\x22\\x5C\\xE9\" (serial \"S1\")");
}
