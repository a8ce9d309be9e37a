#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/message/session_entity.h"

class ChatConversationSettings;
class ChatSettingSwitch;
class FNavBar;
class HttpHeaderNetWorkImage;
class QLabel;
class QPushButton;

// The settings page of a one-to-one conversation ("聊天信息"), opened with the peer's id: the peer's avatar
// and name, the history search, do-not-disturb and pinning, the two-way revoke, clearing the history and a
// report of the peer.
//
// Everything it changes concerns the page's peer, never the conversation the message store has open (the
// desktop shows this page beside another chat). The switches show the new value at once and then what the
// conversation list holds once it has answered, so a change the service refused springs back.
class ChatPeopleInfo : public QWidget {
    Q_OBJECT
public:
    explicit ChatPeopleInfo(QString peerId, QWidget *parent = nullptr);
    ~ChatPeopleInfo() override;

    const QString &peerId() const { return m_peerId; }
    const SessionEntity &conversation() const;
    bool muted() const;
    // True once the do-not-disturb preference has been read (the switch is off and idle until then).
    bool muteRead() const;

    FNavBar *navBar() const { return m_navBar; }
    HttpHeaderNetWorkImage *avatar() const { return m_avatar; }
    QLabel *nameLabel() const { return m_name; }
    QPushButton *searchRow() const { return m_searchRow; }
    ChatSettingSwitch *muteSwitch() const { return m_muteSwitch; }
    ChatSettingSwitch *topSwitch() const { return m_topSwitch; }
    QPushButton *revokeRow() const { return m_revokeRow; }
    QPushButton *clearRow() const { return m_clearRow; }
    QPushButton *reportRow() const { return m_reportRow; }

    // "清空聊天记录": asks, then clears the peer's history on the service and here.
    void cleanMsg();
    // "双向撤回": for a friend, asks, then runs _delReCall.
    void onBidirectionalRevokeTap();
    // The two-way revoke of the history with `peerId`.
    QCoro::Task<void> _delReCall(QString peerId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initState();
    void rebuild();
    QString displayName() const;
    void openSearch();
    void openReport();

    QString m_peerId;
    ChatConversationSettings *m_settings = nullptr;

    FNavBar *m_navBar = nullptr;
    HttpHeaderNetWorkImage *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QPushButton *m_searchRow = nullptr;
    ChatSettingSwitch *m_muteSwitch = nullptr;
    ChatSettingSwitch *m_topSwitch = nullptr;
    QPushButton *m_revokeRow = nullptr;
    QPushButton *m_clearRow = nullptr;
    QPushButton *m_reportRow = nullptr;
};
