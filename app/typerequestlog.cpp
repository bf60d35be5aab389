#include "app/typerequestlog.h"

#include "engine/simulationtype.h"
#include "platform/hwlog.h"

void LogTypeRequest(const TargetMonitor& target, int type, TypeRequestResult result,
                    TypeRequestOrigin origin)
{
    const QString monitor = hwlog::MonitorName(target.second, target.first);
    QString what;
    if (const SimulationTypeNames* names = NamesOfSimulationType(type)) {
        const QString name = QString::fromLatin1(names->typeCurrent.data(),
                                                 static_cast<qsizetype>(names->typeCurrent.size()));
        what = origin == TypeRequestOrigin::Reapply
                   ? QStringLiteral("putting %1 back on %2").arg(name, monitor)
                   : QStringLiteral("switching %1 to %2").arg(monitor, name);
    } else {
        what = QStringLiteral("switching %1").arg(monitor);
    }
    const QString line =
        QStringLiteral("%1: %2").arg(what, QLatin1String(DescribeTypeRequestResult(result)));
    if (result == TypeRequestResult::Written || result == TypeRequestResult::Unchanged ||
        result == TypeRequestResult::Ignored) {
        qCDebug(lcApply).noquote() << line;
    } else {
        qCWarning(lcApply).noquote() << line;
    }
}
