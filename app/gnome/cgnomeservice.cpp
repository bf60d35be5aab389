/*
 * Runs the D-Bus conversation between the program and one attached shell extension. Calls arrive
 * at an adaptor, which passes them with their message to the service; the service checks the
 * sender against the peer stored by Attach, hands the request to IGnomeProgram and publishes
 * changed properties through Refresh. In the other direction it signals matrices with a serial and
 * asks the peer for monitor pictures. Start must succeed before signals leave, and m_peer, set by
 * Attach and cleared by Detached or Stop, decides whose later calls are accepted.
 */
#include "app/gnome/cgnomeservice.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QImage>
#include <QVariantMap>

#include <unistd.h>

#include <cerrno>

#include "platform/hwlog.h"

// The order of the fields is the wire format: it must stay equal to the reader below and to the
// (ssbb) in the adaptor's introspection text.
QDBusArgument& operator<<(QDBusArgument& argument, const GnomeMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.label << item.enabled << item.checked;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GnomeMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.label >> item.enabled >> item.checked;
    argument.endStructure();
    return argument;
}

// The matrix travels as an array of doubles after the connector, which gives (sad); changing
// either side alone would break Attach's answer.
QDBusArgument& operator<<(QDBusArgument& argument, const GnomeMatrix& m)
{
    argument.beginStructure();
    argument << m.connector << m.matrix;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GnomeMatrix& m)
{
    argument.beginStructure();
    argument >> m.connector >> m.matrix;
    argument.endStructure();
    return argument;
}

namespace {

// Sent when a second peer tries to attach, or when a caller other than the attached one uses a
// restricted method.
constexpr char kErrorNotAttached[] = "org.hueweave.Hueweave1.Error.NotAttached";
constexpr char kErrorInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kErrorNotAvailable[] = "org.hueweave.Hueweave1.Error.NotAvailable";

void RegisterTypes()
{
    // The static's initializer runs once however many services are built. The list types need
    // their own registration, because Menu and Attach carry lists and not single structures.
    static const bool registered = [] {
        qDBusRegisterMetaType<GnomeMenuItem>();
        qDBusRegisterMetaType<QList<GnomeMenuItem>>();
        qDBusRegisterMetaType<GnomeMatrix>();
        qDBusRegisterMetaType<QList<GnomeMatrix>>();
        return true;
    }();
    (void)registered;
}

}  // namespace

// The interface as the bus shows it. Written out here because Qt's own
// introspection cannot name the structures; a test holds it against the XML
// file the extension reads.
class CGnomeAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.hueweave.Hueweave1")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.hueweave.Hueweave1\">\n"
                "    <property name=\"State\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Tooltip\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Menu\" type=\"a(ssbb)\" access=\"read\"/>\n"
                "    <method name=\"Attach\">\n"
                "      <arg name=\"extension_version\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"matrices\" type=\"a(sad)\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Detach\"/>\n"
                "    <method name=\"HotKey\">\n"
                "      <arg name=\"which\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Activate\">\n"
                "      <arg name=\"action\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"EffectApplied\">\n"
                "      <arg name=\"connector\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"serial\" type=\"u\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <signal name=\"MatrixChanged\">\n"
                "      <arg name=\"connector\" type=\"s\"/>\n"
                "      <arg name=\"matrix\" type=\"ad\"/>\n"
                "      <arg name=\"serial\" type=\"u\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(QString State READ State)
    Q_PROPERTY(QString Tooltip READ Tooltip)
    Q_PROPERTY(QList<GnomeMenuItem> Menu READ Menu)
public:
    CGnomeAdaptor(CGnomeService& service, QObject* host)
        : QDBusAbstractAdaptor(host), m_service(service)
    {
        setAutoRelaySignals(false);
    }

    QString State() const { return m_service.State(); }
    QString Tooltip() const { return m_service.Tooltip(); }
    QList<GnomeMenuItem> Menu() const { return m_service.Menu(); }

public Q_SLOTS:
    // QtDBus fills a trailing QDBusMessage parameter with the incoming call and leaves it out of
    // the bus signature. The service needs it to learn the sender and to answer with an error.
    QList<GnomeMatrix> Attach(const QString& extension_version, const QDBusMessage& call)
    {
        return m_service.Attach(extension_version, call);
    }
    void Detach(const QDBusMessage& call) { m_service.Detach(call); }
    void HotKey(const QString& which, const QDBusMessage& call) { m_service.HotKey(which, call); }
    void Activate(const QString& action, const QDBusMessage& call)
    {
        m_service.Activate(action, call);
    }
    void EffectApplied(const QString& connector, uint serial, const QDBusMessage& call)
    {
        m_service.EffectApplied(connector, serial, call);
    }

Q_SIGNALS:
    // Declares the signal's shape for the interface; SendMatrix builds and sends the message
    // itself.
    void MatrixChanged(const QString& connector, const QList<double>& matrix, uint serial);

private:
    CGnomeService& m_service;
};

int GnomeHotKeyType(const QString& which)
{
    // The position is the result, so the order matters: "protan" gives 0 and "original" gives 3.
    static const char* const kNames[] = {"protan", "deutan", "tritan", "original"};
    for (int type = 0; type < 4; ++type) {
        if (which == QLatin1String(kNames[type])) {
            return type;
        }
    }
    return -1;
}

CGnomeService::CGnomeService(IGnomeProgram& program, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_program(program), m_bus(std::move(bus))
{
    RegisterTypes();
    // A default that the owner may replace, since isLocked is a public member; Detach asks
    // whichever function is set at that moment.
    isLocked = [this] { return AskLocked(); };
    m_peerWatch.setConnection(m_bus);
    // Only the end of a name is of interest: Attach adds the peer's name, and its loss leads to
    // OnPeerGone.
    m_peerWatch.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_peerWatch, &QDBusServiceWatcher::serviceUnregistered, this,
            &CGnomeService::OnPeerGone);
}

CGnomeService::~CGnomeService()
{
    // Stop returns at once when the service never started or was stopped before, so an explicit
    // Stop earlier does no harm.
    Stop();
}

// Brings the service up in steps and undoes the earlier ones when a later one fails, so a failed
// Start can be tried again. Calling it while started changes nothing and returns true.
bool CGnomeService::Start(QString* error)
{
    if (m_started) {
        return true;
    }
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(m_bus.lastError().message());
        return false;
    }
    // The cached values are filled before the object is exported, so the first property read by a
    // client already gets the program's answer.
    m_state = m_program.GnomeState();
    m_tooltip = m_program.GnomeTooltip();
    m_menu = m_program.GnomeMenu();
    // The adaptor lives on a child of its own, so this object's own
    // signals and slots are not on the bus.
    auto* host = new QObject(this);
    m_adaptor = new CGnomeAdaptor(*this, host);
    // The object is registered before the name is claimed: whoever sees the name appear finds the
    // object in place.
    if (!m_bus.registerObject(QString::fromLatin1(kGnomeObjectPath), host,
                              QDBusConnection::ExportAdaptors)) {
        *error = QStringLiteral("the object %1 is taken on the session bus")
                     .arg(QLatin1String(kGnomeObjectPath));
        // The adaptor is a child of host and is deleted with it, so only the pointer is left to
        // reset.
        delete host;
        m_adaptor = nullptr;
        return false;
    }
    // The extension's matrices depend on the owner: a second program may
    // not replace the first one.
    if (!m_bus.registerService(QString::fromLatin1(kGnomeServiceName))) {
        *error = QStringLiteral("the name %1 is owned by another program: %2")
                     .arg(QLatin1String(kGnomeServiceName), m_bus.lastError().message());
        m_bus.unregisterObject(QString::fromLatin1(kGnomeObjectPath));
        delete host;
        m_adaptor = nullptr;
        return false;
    }
    // GNOME announces changes of its screen saver here; the last value is kept for AskLocked.
    m_bus.connect(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
                  QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                  SLOT(OnScreenSaverActiveChanged(bool)));
    m_started = true;
    return true;
}

void CGnomeService::Stop()
{
    if (!m_started) {
        return;
    }
    // Cleared first, so from here on Refresh and SendMatrix put nothing on the bus.
    m_started = false;
    m_bus.disconnect(QStringLiteral("org.gnome.ScreenSaver"),
                     QStringLiteral("/org/gnome/ScreenSaver"),
                     QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                     SLOT(OnScreenSaverActiveChanged(bool)));
    // Giving up the name is what makes the extension drop every effect.
    m_bus.unregisterService(QString::fromLatin1(kGnomeServiceName));
    m_bus.unregisterObject(QString::fromLatin1(kGnomeObjectPath));
    if (m_adaptor) {
        // Deletes the host object, which takes the adaptor with it; deleting the adaptor alone
        // would leave the host behind until the service itself ends.
        delete m_adaptor->parent();
        m_adaptor = nullptr;
    }
    if (!m_peer.isEmpty()) {
        m_peerWatch.removeWatchedService(m_peer);
        m_peer.clear();
    }
}

// Compares the program's present answers with the cached ones and sends a single PropertiesChanged
// holding just the differences. If the tooltip alone changed, the map has one entry, "Tooltip".
// The property getters read the same cache, so a client's read agrees with the last signal.
void CGnomeService::Refresh()
{
    QVariantMap changed;
    const QString state = m_program.GnomeState();
    if (state != m_state) {
        m_state = state;
        changed.insert(QStringLiteral("State"), state);
    }
    const QString tooltip = m_program.GnomeTooltip();
    if (tooltip != m_tooltip) {
        m_tooltip = tooltip;
        changed.insert(QStringLiteral("Tooltip"), tooltip);
    }
    const QList<GnomeMenuItem> menu = m_program.GnomeMenu();
    if (menu != m_menu) {
        m_menu = menu;
        changed.insert(QStringLiteral("Menu"), QVariant::fromValue(menu));
    }
    // The cache is already renewed here even when the service is not started; only the signal is
    // held back.
    if (changed.isEmpty() || !m_started) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kGnomeObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their value being sent; it is empty
    // because each changed value is in the map.
    signal << QString::fromLatin1(kGnomeInterface) << changed << QStringList();
    m_bus.send(signal);
}

quint32 CGnomeService::SendMatrix(const QString& connector, const QList<double>& matrix)
{
    // 0 is "no report wanted" to the extension.
    if (++m_serial == 0) {
        m_serial = 1;
    }
    // Without a started service no signal goes out, but the caller still gets a fresh serial, for
    // which no report will come.
    if (m_started) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kGnomeObjectPath),
                                                         QString::fromLatin1(kGnomeInterface),
                                                         QStringLiteral("MatrixChanged"));
        signal << connector << QVariant::fromValue(matrix) << m_serial;
        m_bus.send(signal);
    }
    return m_serial;
}

// Accepts the first caller as the peer and returns the matrices it starts with. The same peer may
// call again: it passes both tests, is not watched twice and receives the current matrices anew.
QList<GnomeMatrix> CGnomeService::Attach(const QString& version, const QDBusMessage& call)
{
    const QString peer = call.service();
    if (!m_peer.isEmpty() && m_peer != peer) {
        // A second shell cannot be; a client claiming to be the extension
        // while it is attached is not it.
        Refuse(call, QString::fromLatin1(kErrorNotAttached),
               QStringLiteral("another extension is attached"));
        // This empty list does not reach the caller, because Refuse has already marked the reply
        // as delayed and sent an error in its place.
        return {};
    }
    if (m_peer.isEmpty()) {
        m_peer = peer;
        m_peerWatch.addWatchedService(peer);
    }
    qCInfo(lcProgram, "the GNOME Shell extension %s is attached", qUtf8Printable(version));
    // The peer is stored by now, so IsAttached is true during this call and in the slots of
    // attachedChanged. The matrices are read last and thus include whatever those steps changed.
    m_program.GnomeAttached();
    Refresh();
    Q_EMIT attachedChanged(true);
    return m_program.GnomeMatrices();
}

void CGnomeService::Detach(const QDBusMessage& call)
{
    if (!FromPeer(call, "Detach")) {
        return;
    }
    // The lock question is settled before the peer is forgotten. It may wait for the shell for up
    // to 2 seconds with the default function; an empty function counts as not locked.
    Detached(isLocked && isLocked());
}

// The common end of an orderly Detach and of a peer that vanished. The callers make sure that a
// peer is set.
void CGnomeService::Detached(bool atLockScreen)
{
    // The watch goes before the name is cleared, since m_peer is what tells the watcher which name
    // to drop. With the name cleared, IsAttached is already false when the program is told.
    m_peerWatch.removeWatchedService(m_peer);
    m_peer.clear();
    qCInfo(lcProgram, "the GNOME Shell extension is detached%s",
           atLockScreen ? " for the lock screen" : "");
    m_program.GnomeDetached(atLockScreen);
    Refresh();
    Q_EMIT attachedChanged(false);
}

void CGnomeService::HotKey(const QString& which, const QDBusMessage& call)
{
    // Keys and menu items come from the shell's extension, the peer that
    // attached; any other client of the session bus is refused.
    if (!FromPeer(call, "HotKey")) {
        return;
    }
    const int type = GnomeHotKeyType(which);
    if (type < 0) {
        // The name comes from the caller, so at most 40 characters of it are repeated in the error
        // text.
        Refuse(call, QString::fromLatin1(kErrorInvalidArgs),
               QStringLiteral("no hot key is named \"%1\"").arg(which.left(40)));
        return;
    }
    m_program.GnomeHotKey(type);
    // A hot key can change the state, the tooltip or the menu's check marks, so they are compared
    // and published at once.
    Refresh();
}

void CGnomeService::Activate(const QString& action, const QDBusMessage& call)
{
    if (!FromPeer(call, "Activate")) {
        return;
    }
    // The program itself judges whether the item exists and can be chosen now; its false becomes
    // the NotAvailable error, and nothing is refreshed.
    if (!m_program.GnomeActivate(action)) {
        Refuse(call, QString::fromLatin1(kErrorNotAvailable),
               QStringLiteral("the menu has no item \"%1\" that can be chosen now")
                   .arg(action.left(40)));
        return;
    }
    Refresh();
}

void CGnomeService::EffectApplied(const QString& connector, uint serial, const QDBusMessage& call)
{
    if (!FromPeer(call, "EffectApplied")) {
        return;
    }
    // The serial is passed on without a check; a listener matches it with the value SendMatrix
    // returned to tell a report on the newest matrix from one on an older matrix.
    Q_EMIT effectApplied(connector, serial);
}

namespace {

// No monitor's PNG comes near this; a larger file is not read into memory.
constexpr qint64 kMaxPictureBytes = qint64{1} << 30;

// The whole file from its start, whatever the descriptor's offset; false
// when it cannot be read or is larger than any picture.
bool ReadWholeFile(int fd, QByteArray& out)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        // The bytes gathered so far serve as the offset. If each read fills the buffer, a file of
        // 100000 bytes arrives as 65536, then 34464, and the third read returns 0, which ends it.
        const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
        // A signal interrupted the read before it got data; the same offset is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        // Checked before appending, so out never grows beyond 1073741824 bytes. After a false
        // return it may hold part of the file and must not be used.
        if (out.size() + n > kMaxPictureBytes) {
            return false;
        }
        out.append(buffer, static_cast<qsizetype>(n));
    }
}

}  // namespace

QImage CGnomeService::CaptureMonitor(const QString& connector, QString* error)
{
    // An empty peer would leave the call below without a destination, so it stops here.
    if (m_peer.isEmpty()) {
        *error = QStringLiteral("the GNOME Shell extension is not attached");
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_peer, QString::fromLatin1(kGnomeShellObjectPath),
        QString::fromLatin1(kGnomeShellInterface), QStringLiteral("Capture"));
    call << connector;
    // Waits up to 15 seconds while the event loop keeps running, so other slots, even OnPeerGone,
    // can run before this returns. The code below therefore works from the reply and not from
    // m_peer.
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui, 15000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("the extension did not capture %1: %2 %3")
                     .arg(connector, reply.errorName(), reply.errorMessage());
        return {};
    }
    // The signature is tested before the value is taken; an answer of another type yields an
    // invalid descriptor and ends in the same error as a missing one.
    const QDBusUnixFileDescriptor fd =
        reply.signature() == QLatin1String("h")
            ? reply.arguments().value(0).value<QDBusUnixFileDescriptor>()
            : QDBusUnixFileDescriptor();
    if (!fd.isValid()) {
        *error = QStringLiteral("the extension's answer holds no picture (%1)")
                     .arg(reply.signature().left(40));
        return {};
    }
    QByteArray png;
    // The descriptor stays owned by fd, which closes it on leaving the function; it must not be
    // closed here.
    if (!ReadWholeFile(fd.fileDescriptor(), png)) {
        *error = QStringLiteral("the extension's picture cannot be read");
        return {};
    }
    QImage picture = QImage::fromData(png, "PNG");
    if (picture.isNull()) {
        *error = QStringLiteral("the extension's picture is not a PNG (%1 bytes)").arg(png.size());
    }
    return picture;
}

// Guards the methods reserved for the attached extension. On false the caller has already been
// sent an error, so the method only has to return.
bool CGnomeService::FromPeer(const QDBusMessage& call, const char* method)
{
    // The test for an empty peer is needed: without it, a message with no sender name would equal
    // a cleared m_peer.
    if (!m_peer.isEmpty() && call.service() == m_peer) {
        return true;
    }
    qCWarning(lcProgram, "refused %s from %s on the session bus: it is not the attached extension",
              method, qUtf8Printable(call.service()));
    Refuse(call, QString::fromLatin1(kErrorNotAttached),
           QStringLiteral("only the attached extension may call %1").arg(QLatin1String(method)));
    return false;
}

void CGnomeService::Refuse(const QDBusMessage& call, const QString& name, const QString& text)
{
    // Marking the reply as delayed keeps QtDBus from answering with the slot's own return value,
    // so the error is the one reply the caller gets.
    call.setDelayedReply(true);
    m_bus.send(call.createErrorReply(name, text));
}

void CGnomeService::OnScreenSaverActiveChanged(bool active)
{
    // Stays false until the first signal arrives, even if the screen saver was active at Start;
    // AskLocked covers that case by asking for the mode.
    m_screenSaverActive = active;
}

void CGnomeService::OnPeerGone(const QString& name)
{
    // A late notice about an earlier peer must not detach the present one, and after an orderly
    // Detach the name no longer matches.
    if (name == m_peer) {
        // The shell ended without a word; its effects went with it.
        Detached(false);
    }
}

bool CGnomeService::AskLocked()
{
    if (m_screenSaverActive) {
        return true;
    }
    // The shell enters the lock screen's session mode before it disables
    // the extensions, so the mode says it even when the screen saver's
    // signal has not come yet.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.gnome.Shell") << QStringLiteral("Mode");
    // Blocks without running the event loop, for at most 2 seconds. An error or an empty answer
    // counts as not locked.
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // Properties.Get wraps its value in a variant, so it is unwrapped once before it is read as
    // text.
    const QString mode = reply.arguments().first().value<QDBusVariant>().variant().toString();
    return mode == QLatin1String("unlock-dialog");
}

#include "cgnomeservice.moc"
