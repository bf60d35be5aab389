#pragma once
// The program's service on the session bus for its GNOME Shell extension:
// bus name org.hueweave.Hueweave1, object /org/hueweave/Hueweave1, the
// interface of dist/gnome-shell/org.hueweave.Hueweave1.xml. The extension
// shows what the program decides (state, tooltip, the tray menu) and
// forwards what the user does (hot keys, menu items); the program sends each
// monitor's matrix. Only the peer that attached may say it applied an
// effect or detach: another client of the session bus cannot make the
// program believe the screen is normal.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>

#include <functional>
#include <memory>

#include "app/gnome/gnomeprogram.h"

class QDBusArgument;
class QImage;
// The structures as the bus carries them: (ssbb) and (sad).
QDBusArgument& operator<<(QDBusArgument& argument, const GnomeMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, GnomeMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const GnomeMatrix& m);
const QDBusArgument& operator>>(const QDBusArgument& argument, GnomeMatrix& m);

inline constexpr char kGnomeServiceName[] = "org.hueweave.Hueweave1";
inline constexpr char kGnomeObjectPath[] = "/org/hueweave/Hueweave1";
inline constexpr char kGnomeInterface[] = "org.hueweave.Hueweave1";
// What the attached extension exports on its own connection for the program.
inline constexpr char kGnomeShellObjectPath[] = "/org/hueweave/Hueweave1/Shell";
inline constexpr char kGnomeShellInterface[] = "org.hueweave.Hueweave1.Shell";

// The hot key's name as the extension sends it, and the simulation type
// (0-3) it stands for; -1 for a name that is none of the four.
int GnomeHotKeyType(const QString& which);

class CGnomeService : public QObject {
    Q_OBJECT
public:
    CGnomeService(IGnomeProgram& program, QDBusConnection bus, QObject* parent = nullptr);
    ~CGnomeService() override;

    // Exports the object and owns the bus name; false with the reason.
    bool Start(QString* error);
    void Stop();

    // Reads the state, tooltip and menu again and tells the extension what
    // changed.
    void Refresh();
    // Sends a monitor's matrix; returns the serial the extension echoes in
    // EffectApplied.
    quint32 SendMatrix(const QString& connector, const QList<double>& matrix);

    bool IsAttached() const { return !m_peer.isEmpty(); }

    // The monitor at connector as the shell shows it without the extension's
    // effect: the PNG the attached extension returns, decoded. Only that
    // peer is asked, never whoever else exports the same object. A null
    // image with the reason when there is no peer, it answers with an
    // error, or the picture cannot be read.
    QImage CaptureMonitor(const QString& connector, QString* error);

    // Whether the session is locked now; the default asks GNOME (its
    // screen saver's last word and the shell's session mode).
    std::function<bool()> isLocked;

    // The bus side, called by the adaptor with the call's message.
    QList<GnomeMatrix> Attach(const QString& version, const QDBusMessage& call);
    void Detach(const QDBusMessage& call);
    void HotKey(const QString& which, const QDBusMessage& call);
    void Activate(const QString& action, const QDBusMessage& call);
    void EffectApplied(const QString& connector, uint serial, const QDBusMessage& call);
    QString State() const { return m_state; }
    QString Tooltip() const { return m_tooltip; }
    QList<GnomeMenuItem> Menu() const { return m_menu; }

Q_SIGNALS:
    // The extension painted the first frame with the matrix of this serial.
    void effectApplied(const QString& connector, quint32 serial);
    void attachedChanged(bool attached);

private Q_SLOTS:
    void OnScreenSaverActiveChanged(bool active);
    void OnPeerGone(const QString& name);

private:
    bool FromPeer(const QDBusMessage& call, const char* method);
    void Refuse(const QDBusMessage& call, const QString& name, const QString& text);
    void Detached(bool atLockScreen);
    bool AskLocked();

    IGnomeProgram& m_program;
    QDBusConnection m_bus;
    QObject* m_adaptor = nullptr;
    QDBusServiceWatcher m_peerWatch;
    QString m_peer;  // the unique name of the attached extension's connection
    QString m_state;
    QString m_tooltip;
    QList<GnomeMenuItem> m_menu;
    quint32 m_serial = 0;
    bool m_started = false;
    bool m_screenSaverActive = false;
};
