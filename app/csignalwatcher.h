#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as its Exit command does: the
// signal handler only writes to a pipe, and the event loop turns that into
// WM_COMMAND Exit for the controller.
#include <QObject>

#include <memory>

#include "platform/messagetypes.h"

class QSocketNotifier;

class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the command goes to target.
    explicit CSignalWatcher(HWND target, UINT exitCommand);
    ~CSignalWatcher() override;  // restores the default handlers

    bool Installed() const { return m_notifier != nullptr; }

private:
    void OnReadable();

    HWND m_target;
    UINT m_exitCommand;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
