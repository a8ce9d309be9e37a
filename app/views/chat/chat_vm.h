#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class AudioPlaybackService;

// The messages of the open conversation (process-wide). The messaging core fills the message list and
// its loading; until then only the open conversation's id and chat type are kept.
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

    // The conversation on screen: its id (empty when none) and chat type (0 one-to-one, 2 group). Stored
    // without a notice; leaving a chat sets an empty id and chat type 2.
    QString targetId() const { return m_targetId; }
    int targetChatType() const { return m_targetChatType; }
    void setTargetId(const QString &id, int chatType);

    // Forgets the loaded messages of conversation `id` (and its history window); notifies when asked.
    void clearMessageList(const QString &id, bool notify);
    // Loads one page of the open conversation around (1), before (2) or after (3) `fingerprint`; true when a
    // page was accepted.
    QCoro::Task<bool> getMessageList(QString fingerprint, int queryStatus);
    // Removes a revoked message from conversation `id` and rewrites the quotes of it.
    QCoro::Task<void> revokeMessage(QString id, QString fingerprint);

signals:
    void changed();

private:
    ChatVM() = default;

    QString m_targetId;
    int m_targetChatType = 0;
};
