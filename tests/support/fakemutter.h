#pragma once
// A stand-in for GNOME's display configuration (org.gnome.Mutter.DisplayConfig)
// on a private session bus. List this header among a test's sources so that
// its adaptor is run through moc.
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "app/gnome/gnomemonitors.h"

// A monitor as a logical monitor lists it: connector, vendor, product, serial.
struct FakeMonitorSpec {
    QString connector;
    QString vendor;
    QString product;
    QString serial;
};
Q_DECLARE_METATYPE(FakeMonitorSpec)

inline QDBusArgument& operator<<(QDBusArgument& a, const FakeMonitorSpec& m)
{
    a.beginStructure();
    a << m.connector << m.vendor << m.product << m.serial;
    a.endStructure();
    return a;
}
// Only sent, never read.
inline const QDBusArgument& operator>>(const QDBusArgument& a, FakeMonitorSpec&)
{
    return a;
}

// The logical monitors of GetCurrentState's answer: where on the desktop
// each monitor (or mirrored group) sits.
struct FakeLogical {
    int x = 0;
    int y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<FakeMonitorSpec> monitors;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakeLogical)

inline QDBusArgument& operator<<(QDBusArgument& a, const FakeLogical& l)
{
    a.beginStructure();
    a << l.x << l.y << l.scale << l.transform << l.primary << l.monitors << l.properties;
    a.endStructure();
    return a;
}
// Only sent, never read.
inline const QDBusArgument& operator>>(const QDBusArgument& a, FakeLogical&)
{
    return a;
}

// GNOME's display configuration on a test's bus: the monitors it is given.
class FakeDisplayConfig : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.DisplayConfig")
public:
    explicit FakeDisplayConfig(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QList<MutterMonitor> monitors;
    QList<FakeLogical> logical = {FakeLogical{}};
public Q_SLOTS:
    uint GetCurrentState(QList<MutterMonitor>& outMonitors, QList<FakeLogical>& outLogical,
                         QVariantMap& properties)
    {
        outMonitors = monitors;
        outLogical = logical;
        properties = {};
        return 7;
    }
};

inline void RegisterFakeMutterTypes()
{
    RegisterMutterTypes();
    qDBusRegisterMetaType<FakeMonitorSpec>();
    qDBusRegisterMetaType<QList<FakeMonitorSpec>>();
    qDBusRegisterMetaType<FakeLogical>();
    qDBusRegisterMetaType<QList<FakeLogical>>();
}

inline MutterMonitor FakeMonitor(const char* connector, const char* serial)
{
    MutterMonitor m;
    m.connector = QString::fromUtf8(connector);
    m.vendor = QStringLiteral("QVX");
    m.product = QStringLiteral("Panel");
    m.serial = QString::fromUtf8(serial);
    m.modes = {MutterMode{QStringLiteral("1280x720@60"), 1280, 720, 60.0, 1.0, {1.0}, {}}};
    return m;
}
