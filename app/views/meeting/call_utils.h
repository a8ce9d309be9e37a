#pragma once

#include <QString>

#include <functional>

class QWidget;

// Starting a call with another user.
class CallUtils {
public:
    CallUtils() = delete;

    // Calls the peer (mode 1 voice, 2 video) as caller. The call screens install `starter`; until then
    // the user is told that calls are not available here.
    static void goChatView(QWidget *context, const QString &peerId, const QString &peerName, int mode);

    static inline std::function<void(QWidget *context, const QString &peerId, const QString &peerName,
                                     int mode)>
        starter;

    // Offers the voice-or-video choice for calling the peer. The call screens install `selector`; until
    // then the user is told that calls are not available here.
    static void showSelect(QWidget *context, const QString &peerId, const QString &peerName);

    static inline std::function<void(QWidget *context, const QString &peerId, const QString &peerName)>
        selector;
};
