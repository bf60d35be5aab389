#pragma once
// A session bus of the test's own: a dbus-daemon started for the fixture and
// killed by its PID with it, and connections to it under names of the test.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>

#include <memory>
#include <string>

#include "tests/support/hwchild.h"

class PrivateBus {
public:
    PrivateBus() : m_daemon("dbus-daemon", {"--session", "--nofork", "--print-address=1"})
    {
        std::string line;
        if (m_daemon.Started() && m_daemon.ReadLine(line)) {
            m_address = QString::fromStdString(line);
        }
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    bool Up() const { return !m_address.isEmpty(); }
    QString Address() const { return m_address; }

    // A new connection of its own (a peer of its own on the bus).
    QDBusConnection Connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    void Disconnect(const QString& name)
    {
        m_names.removeAll(name);
        QDBusConnection::disconnectFromBus(name);
    }

private:
    hwtest::Child m_daemon;
    QString m_address;
    QStringList m_names;
};
