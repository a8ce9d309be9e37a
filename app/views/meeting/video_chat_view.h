#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/views/meeting/call_entity.h"

class FNavBar;
class Navigator;
class QLabel;

// The screen of a one-to-one call, for the caller and the callee alike. For now it shows who the call is
// with and where the call stands (the status line); the media, the controls and the floating window come
// later. Creating it starts its call in the call view-model. Leaving the screen (back, or its navigator
// removing it) ends the call it shows, and a call that ends elsewhere (the peer's refusal) takes the screen
// away.
class VideoChatView : public QWidget {
    Q_OBJECT
public:
    // `call` none reopens the running call.
    explicit VideoChatView(std::optional<CallEntity> call, bool isCaller, QWidget *parent = nullptr);
    ~VideoChatView() override;

    // Ends the call as the screen leaves `navigator`'s stack (popped, removed) rather than when the page is
    // deleted after its closing transition. Without it the call ends with the page.
    void followNavigator(Navigator *navigator);

    // The user ends the call (hang-up, cancel, refuse); once per screen, and only while its call runs.
    QCoro::Task<void> finishCall();

    const std::optional<CallEntity> &call() const { return m_call; }
    bool isCaller() const { return m_isCaller; }
    // The other party's name as the call record gives it ("" when it has none).
    QString peerName() const;
    // "等待对方接受邀请..." for the caller; the invitation text of the call's mode for the callee.
    QString statusText() const;

    FNavBar *navBar() const { return m_navBar; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *statusLabel() const { return m_status; }

private:
    // Whether the view-model's running call is the one this screen shows.
    bool showsRunningCall() const;
    void leave();
    void leaveAfterCallEnded();

    std::optional<CallEntity> m_call;
    bool m_isCaller = false;
    // The screen has left or its call has ended: nothing more to end.
    bool m_ended = false;
    bool m_finished = false;
    FNavBar *m_navBar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_status = nullptr;
};
