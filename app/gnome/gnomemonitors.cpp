/*
 * Asks Mutter over D-Bus which monitors exist and where they lie, and keeps a state file for each
 * monitor that gets one. Sync reads the monitor list, adds each EDID from the DRM folder and
 * passes the result to libpanelctl, remembering the returned paths with their connectors in
 * m_files. ShownMatrices and StatePaths work from that list, so they reflect the last Sync and are
 * empty before it.
 */
#include "app/gnome/gnomemonitors.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "libpanelctl/model/cctmstatefile.h"
#include "libpanelctl/model/gnomeoutputs.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"

// Written in the order of the wire structure (siiddada{sv}); the reader below must take the fields
// in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const MutterMode& m)
{
    a.beginStructure();
    a << m.id << m.width << m.height << m.refresh << m.preferredScale << m.scales << m.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MutterMode& m)
{
    a.beginStructure();
    a >> m.id >> m.width >> m.height >> m.refresh >> m.preferredScale >> m.scales >> m.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MutterMonitor& m)
{
    // The two nested structures are intended: connector, vendor, product and serial form an inner
    // (ssss) that comes before the modes.
    a.beginStructure();
    a.beginStructure();
    a << m.connector << m.vendor << m.product << m.serial;
    a.endStructure();
    a << m.modes << m.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, MutterMonitor& m)
{
    a.beginStructure();
    a.beginStructure();
    a >> m.connector >> m.vendor >> m.product >> m.serial;
    a.endStructure();
    a >> m.modes >> m.properties;
    a.endStructure();
    return a;
}

void RegisterMutterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<MutterMode>();
        qDBusRegisterMetaType<QList<MutterMode>>();
        qDBusRegisterMetaType<MutterMonitor>();
        qDBusRegisterMetaType<QList<MutterMonitor>>();
        return true;
    }();
    (void)registered;
}

namespace {

QDBusMessage CurrentState(const QDBusConnection& bus)
{
    // The types are registered before the first call, so each reader of the state can rely on it.
    RegisterMutterTypes();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.DisplayConfig"),
        QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
        QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("GetCurrentState"));
    // Waits at most 5 seconds, with the event loop running meanwhile.
    return bus.call(call, QDBus::BlockWithGui, 5000);
}

}  // namespace

bool ReadGnomeMonitors(const QDBusConnection& bus, std::vector<ctm::GnomeMonitor>& out,
                       QString* error)
{
    const QDBusMessage reply = CurrentState(bus);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = reply.errorMessage();
        return false;
    }
    // The form is checked before anything is unpacked, since the stream operators trust the types
    // they find. Only the beginning is compared, so further arguments after the monitors do not
    // matter here.
    if (reply.arguments().size() < 2 ||
        !reply.signature().startsWith(QLatin1String("ua((ssss)a(siiddada{sv})a{sv})"))) {
        *error = QStringLiteral("an answer of another form: %1").arg(reply.signature().left(80));
        return false;
    }
    QList<MutterMonitor> monitors;
    reply.arguments().at(1).value<QDBusArgument>() >> monitors;
    // Cleared only once the answer has proved readable; on failure the caller's list stays as it
    // was. The EDID is left for Sync to fill in.
    out.clear();
    for (const MutterMonitor& m : monitors) {
        ctm::GnomeMonitor g;
        g.connector = m.connector.toStdString();
        g.vendor = m.vendor.toStdString();
        g.product = m.product.toStdString();
        g.serial = m.serial.toStdString();
        out.push_back(std::move(g));
    }
    return true;
}

// Compares corners and not areas: with monitors at 0,0 and 1920,0, the point 1920,0 finds the
// second one, while 100,0 finds none.
QString GnomeConnectorAt(const QDBusConnection& bus, int x, int y, QString* error)
{
    const QDBusMessage reply = CurrentState(bus);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = reply.errorMessage();
        return {};
    }
    if (reply.arguments().size() < 3 ||
        !reply.signature().startsWith(
            QLatin1String("ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})"))) {
        *error = QStringLiteral("an answer of another form: %1").arg(reply.signature().left(80));
        return {};
    }
    const QDBusArgument logical = reply.arguments().at(2).value<QDBusArgument>();
    QString found;
    logical.beginArray();
    while (!logical.atEnd()) {
        int lx = 0;
        int ly = 0;
        double scale = 0;
        uint transform = 0;
        bool primary = false;
        QStringList connectors;
        QVariantMap properties;
        logical.beginStructure();
        // The reads follow (iiduba(ssss)a{sv}) field by field; values that are not used must still
        // be read to reach the ones behind them.
        logical >> lx >> ly >> scale >> transform >> primary;
        logical.beginArray();
        while (!logical.atEnd()) {
            QString connector;
            QString vendor;
            QString product;
            QString serial;
            logical.beginStructure();
            logical >> connector >> vendor >> product >> serial;
            logical.endStructure();
            connectors << connector;
        }
        logical.endArray();
        logical >> properties;
        logical.endStructure();
        // The first match is kept and the loop goes on, so that the array is read to its end
        // before endArray.
        if (found.isEmpty() && lx == x && ly == y && !connectors.isEmpty()) {
            found = connectors.constFirst();
        }
    }
    logical.endArray();
    if (found.isEmpty()) {
        *error = QStringLiteral("no GNOME monitor starts at %1,%2").arg(x).arg(y);
    }
    return found;
}

std::vector<std::uint8_t> ConnectorEdid(const std::string& drmRoot, const std::string& connector)
{
    std::vector<std::uint8_t> edid;
    // The folder is closed on every return by the unique_ptr, which does not call closedir for a
    // null pointer.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(drmRoot.c_str()), closedir);
    if (!dir || connector.empty()) {
        return edid;
    }
    std::string entry;
    while (const dirent* d = readdir(dir.get())) {
        const std::string name = d->d_name;
        // "card0-DP-1": the card's number, a dash, the connector.
        if (name.compare(0, 4, "card") != 0) {
            continue;
        }
        std::size_t i = 4;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
            ++i;
        }
        // For "card0-DP-1" the digits end at i = 5, where the dash stands, and the rest is "DP-1".
        // The test i > 4 demands at least one digit, and comparing the whole rest keeps "DP-1"
        // from matching "DP-11".
        if (i > 4 && i < name.size() && name[i] == '-' && name.substr(i + 1) == connector) {
            entry = name;
            break;
        }
    }
    if (entry.empty()) {
        return edid;
    }
    const int fd = open((drmRoot + "/" + entry + "/edid").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return edid;
    }
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // The size is tested before appending, so at most 32768 + 4096 = 36864 bytes are
        // collected. End of file and a read error both end the loop, and what was read so far is
        // returned.
        if (n <= 0 || edid.size() > 32768) {
            break;
        }
        edid.insert(edid.end(), buffer, buffer + n);
    }
    close(fd);
    return edid;
}

bool CGnomeMonitors::Sync(const QDBusConnection& bus, QString* error)
{
    std::vector<ctm::GnomeMonitor> monitors;
    // When GNOME does not answer, m_files keeps the result of the last Sync.
    if (!ReadGnomeMonitors(bus, monitors, error)) {
        return false;
    }
    return Sync(std::move(monitors), error);
}

bool CGnomeMonitors::Sync(std::vector<ctm::GnomeMonitor> monitors, QString* error)
{
    for (ctm::GnomeMonitor& m : monitors) {
        m.edid = ConnectorEdid(m_drmRoot, m.connector);
    }
    const std::vector<ctm::CtmOutput> outputs = ctm::GnomeOutputs(monitors);
    std::string why;
    const std::vector<std::string> paths =
        ctm::SyncGnomeStateFiles(ctm::GnomeServer(), outputs, why);
    m_files.clear();
    // Paths and monitors are matched by index, so both must keep the same order. An empty path
    // means that monitor has no state file and is left out.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].empty()) {
            m_files.push_back({paths[i], QString::fromStdString(monitors[i].connector)});
        }
    }
    // An error does not undo the list: the files that were obtained stay in m_files even when
    // false is returned.
    if (!why.empty()) {
        *error = QString::fromStdString(why);
    }
    return why.empty();
}

QList<GnomeMatrix> CGnomeMonitors::ShownMatrices() const
{
    QList<GnomeMatrix> out;
    for (const File& f : m_files) {
        const auto file = ctm::CCtmStateFile::Open(f.path);
        auto state = std::make_unique<ctm::CtmState>();
        // A file that cannot be opened or gives no good snapshot is skipped, so the result may
        // hold fewer entries than m_files; the connector tells which monitor each matrix belongs
        // to.
        if (!file || file->Snapshot(*state) != vmon::kStatusOk) {
            continue;
        }
        double m[9];
        vmon::ShownMatrix(state->model, m);
        out.append({f.connector, QList<double>(m, m + 9)});
    }
    return out;
}

std::vector<std::string> CGnomeMonitors::StatePaths() const
{
    // Returns copies in the order of m_files, so the caller's list stays valid when a later Sync
    // rebuilds it.
    std::vector<std::string> out;
    for (const File& f : m_files) {
        out.push_back(f.path);
    }
    return out;
}
