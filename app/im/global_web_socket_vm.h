#pragma once

#include <QObject>

#include "app/utils/ordered_hooks.h"

// Whether the IM connection is logged in. Other features read the flag and listen to changed().
class GlobalWebSocketVm : public QObject {
    Q_OBJECT
public:
    static GlobalWebSocketVm &instance();

    // What may have changed while the link was down (conversations, the open chat, groups, friends, the
    // friend-request count), reloaded each time the flag is set to true. The app root installs them in the
    // order they run; none of them is awaited here.
    static OrderedHooks<void()> &linkUpReloads();

    bool isConnected() const { return m_isConnected; }
    // Stores the flag; when it is true, runs linkUpReloads() in order. Notifies every time, also when the
    // flag did not change.
    void setIsConnected(bool flag);

signals:
    void changed();

private:
    GlobalWebSocketVm() = default;
    bool m_isConnected = false;

    static const bool s_resetRegistered;
};
