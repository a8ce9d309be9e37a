#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class AudioPlaybackService;

// The messages of the open conversation (process-wide). The messaging core fills the message list and
// its loading; until then no conversation is ever open.
class ChatVM : public QObject {
    Q_OBJECT
public:
    static ChatVM &instance();

    // The audio players of voice messages, by message fingerprint; a null value is a message whose player
    // is gone. The app root stops them all when it goes to the background.
    QHash<QString, QPointer<AudioPlaybackService>> voicePlayers;

    // Stops every voice player still alive.
    void stopVoicePlayers();

    // Reloads the conversation opened last from its newest message; nothing when it holds no messages.
    void reAddMessage();

    bool hasOpenConversationMessages() const { return false; }

signals:
    void changed();

private:
    ChatVM() = default;
};
