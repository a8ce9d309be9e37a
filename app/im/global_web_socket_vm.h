#pragma once

#include <QObject>

// Whether the IM connection is logged in. Other features read the flag and listen to changed().
class GlobalWebSocketVm : public QObject {
    Q_OBJECT
public:
    static GlobalWebSocketVm &instance();

    bool isConnected() const { return m_isConnected; }
    // Stores the flag; when it is true, reloads what may have changed while the link was down
    // (conversations, the open chat, groups, friends, the friend-request count). Notifies every
    // time, also when the flag did not change.
    void setIsConnected(bool flag);

signals:
    void changed();

private:
    GlobalWebSocketVm() = default;
    bool m_isConnected = false;
};
