#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/message/session_entity.h"

class ChatSettingSwitch;
class QWidget;

// The conversation part of a settings page (one-to-one or group): the do-not-disturb and pin switches and
// the clearing of the history, for the conversation with `id`, whether the chat screen has it open or not.
//
// The switches show the new value at once and then what the conversation list holds once it has answered,
// so a change the service refused springs back. The mute switch stays off and disabled until the stored
// preference has been read.
class ChatConversationSettings : public QObject {
    Q_OBJECT
public:
    // `standIn` is the record used while the conversation list has none for `id` (its id must be `id`).
    ChatConversationSettings(QString id, SessionEntity standIn, QWidget *page);
    ~ChatConversationSettings() override;

    const QString &id() const { return m_id; }
    const SessionEntity &conversation() const { return m_conversation; }
    bool muted() const { return m_muted; }
    bool muteRead() const { return m_muteRead; }

    // The two switches this object drives (made by the page, clicks connected here).
    void bind(ChatSettingSwitch *mute, ChatSettingSwitch *top);
    // Starts the first read of the mute preference.
    void start();
    // Puts the switches where the state says.
    void show() const;

    // "清空聊天记录": asks, then clears the conversation's history on the service and here.
    void cleanMsg();

signals:
    // The state changed; the page shows it again.
    void changed();

private:
    void followSessionVm();
    QCoro::Task<void> rereadMuted();
    void onMuteClicked(bool on);
    void onTopClicked(bool on);

    QString m_id;
    // The conversation is the id with this chat type (the stand-in's).
    int m_chatType = 0;
    QPointer<QWidget> m_page;
    SessionEntity m_conversation;
    bool m_muted = false;
    bool m_muteRead = false;
    // Bumped by every read of the preference, so an older read never overwrites a newer one.
    quint64 m_muteReads = 0;
    QPointer<ChatSettingSwitch> m_muteSwitch;
    QPointer<ChatSettingSwitch> m_topSwitch;
};
