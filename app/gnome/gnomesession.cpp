#include "app/gnome/gnomesession.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariantMap>

hwsession::SessionKind DetectSessionKind(const QDBusConnection& bus)
{
    hwsession::SessionFacts facts = hwsession::SessionFactsFromEnvironment();
    if (bus.isConnected() && bus.interface()) {
        facts.shellOnBus = bus.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell"));
    }
    return hwsession::ClassifySession(facts);
}

namespace {

// The shell's ExtensionState numbers (js/misc/extensionUtils.js).
enum : int {
    kActive = 1,
    kDownloading = 5,
    kInitialized = 6,
    kActivating = 8,
};

}  // namespace

ExtensionPresence QueryExtension(const QDBusConnection& bus, QString* detail, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
        call << QString::fromLatin1(kGnomeExtensionUuid);
        const QDBusReply<QVariantMap> reply = bus.call(call, QDBus::BlockWithGui, 5000);
        if (!reply.isValid()) {
            *detail = reply.error().message();
            return ExtensionPresence::NoShell;
        }
        const QVariantMap info = reply.value();
        if (info.isEmpty()) {
            *detail = QStringLiteral("not installed");
            return ExtensionPresence::Missing;
        }
        const int state = static_cast<int>(info.value(QStringLiteral("state")).toDouble());
        if (state == kActive) {
            return ExtensionPresence::Enabled;
        }
        const bool starting =
            state == kDownloading || state == kInitialized || state == kActivating;
        if (!starting || deadline.hasExpired()) {
            *detail = QStringLiteral("state %1").arg(state);
            const QString error = info.value(QStringLiteral("error")).toString();
            if (!error.isEmpty()) {
                *detail += QStringLiteral(": ") + error.left(200);
            }
            return ExtensionPresence::Disabled;
        }
        QThread::msleep(100);
    }
}
