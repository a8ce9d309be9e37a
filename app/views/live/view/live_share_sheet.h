#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/contact/widget/friend_share_sheet.h"

namespace live {

class LiveController;

// Sends the room's record, as the visit holds it, to friend `uid` as a live card (chat type 17). Nothing is
// sent before the record arrives or without an id; "操作成功" only when the connection took the card (a
// card it did not take is marked failed and toasted by the send path). Answers whether it was sent.
QCoro::Task<bool> liveRoomShare(QPointer<LiveController> controller, QString uid, QString nickname);

// The share sheet of a live room: a tap on a friend shares the room with them and closes the sheet.
class DialogShareLiveView : public FriendShareSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;
    static constexpr std::int64_t kLiveCardType = 17;

    explicit DialogShareLiveView(LiveController *controller, QWidget *parent = nullptr);

signals:
    // The share started by a tap ended: whether the card was sent.
    void shareFinished(bool sent);

protected:
    void friendTapped(int index) override;

private:
    QPointer<LiveController> m_controller;
};

} // namespace live
