#pragma once

#include <QString>

class ChoiceSheet;
class QWidget;
class VideoChatView;

// Starting a one-to-one call with another user, from a chat, a profile or a call record.
class CallUtils {
public:
    CallUtils() = delete;

    // Asks on the context's navigator whether to call the peer by video or by voice; the choice places the
    // call. The sheet shown, or null when there is no navigator to show it on.
    static ChoiceSheet *showSelect(QWidget *context, const QString &peerId, const QString &peerName);

    // Places a call to the peer (mode 2 video, anything else voice) and opens the caller's screen on the
    // navigator that holds `context`. A call that may not start is refused with a toast saying why, and
    // nothing changes; the screen opened, or null.
    static VideoChatView *goChatView(QWidget *context, const QString &peerId, const QString &peerName,
                                     int mode);

    // A new channel id: a random (version 4) UUID, 36 lower-case characters with hyphens. The channel
    // names the call's media room, whose token the service hands out by that name, so it must not be
    // guessable.
    static QString newChannelId();
};
