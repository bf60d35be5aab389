#pragma once
// GNOME's monitors for the program: who they are (GNOME's display
// configuration on the session bus), their EDID where the system exposes it,
// their state files (the multistep model libpanelctl serves), and what each
// one's model shows, for the extension.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <string>
#include <vector>

#include "app/gnome/gnomeprogram.h"

namespace ctm {
struct GnomeMonitor;
}

// The parts of org.gnome.Mutter.DisplayConfig.GetCurrentState's answer the
// program reads, whole so that the answer can be read at all.
struct MutterMode {
    QString id;
    int width = 0;
    int height = 0;
    double refresh = 0;
    double preferredScale = 0;
    QList<double> scales;
    QVariantMap properties;
};
struct MutterMonitor {
    QString connector;
    QString vendor;
    QString product;
    QString serial;
    QList<MutterMode> modes;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(MutterMode)
Q_DECLARE_METATYPE(MutterMonitor)
QDBusArgument& operator<<(QDBusArgument& a, const MutterMode& m);
const QDBusArgument& operator>>(const QDBusArgument& a, MutterMode& m);
QDBusArgument& operator<<(QDBusArgument& a, const MutterMonitor& m);
const QDBusArgument& operator>>(const QDBusArgument& a, MutterMonitor& m);
void RegisterMutterTypes();

// The monitors GNOME shows now; false with the reason when it does not say.
bool ReadGnomeMonitors(const QDBusConnection& bus, std::vector<ctm::GnomeMonitor>& out,
                       QString* error);

// The connector of the monitor whose area starts at (x, y) of the desktop, as
// GNOME's logical monitors place them (the first of mirrored ones); empty
// with the reason when none starts there.
QString GnomeConnectorAt(const QDBusConnection& bus, int x, int y, QString* error);

// The EDID of the connector's DRM entry below drmRoot (/sys/class/drm):
// the entry "card<N>-<connector>" is found by listing the folder, never by
// building a path from the name GNOME gave. Empty when there is none.
std::vector<std::uint8_t> ConnectorEdid(const std::string& drmRoot, const std::string& connector);

class CGnomeMonitors {
public:
    explicit CGnomeMonitors(std::string drmRoot = "/sys/class/drm") : m_drmRoot(std::move(drmRoot))
    {
    }
    // GNOME's monitors now as state files; false with the reason.
    bool Sync(const QDBusConnection& bus, QString* error);
    // The same from a list (Sync's second half).
    bool Sync(std::vector<ctm::GnomeMonitor> monitors, QString* error);
    // Each monitor's shown matrix in linear light, by connector.
    QList<GnomeMatrix> ShownMatrices() const;
    std::vector<std::string> StatePaths() const;

private:
    std::string m_drmRoot;
    struct File {
        std::string path;
        QString connector;
    };
    std::vector<File> m_files;
};
