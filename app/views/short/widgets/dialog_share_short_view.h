#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/contact/widget/friend_share_sheet.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

// The low panel that shares a drama to a friend as a chat card. A tap sends the drama's card to that
// friend; only a card the connection took says "操作成功" and closes the panel, anything else leaves it
// open.
class DialogShareShortView : public FriendShareSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr std::int64_t kDramaCardType = 18;

    explicit DialogShareShortView(ShortHomeListDetailEntity drama, QWidget *parent = nullptr);

    // Sends the card to friend `index`; answers whether the connection took it. A send while one runs does
    // nothing and answers false.
    QCoro::Task<bool> shareTo(int index);

signals:
    // A share attempt ended.
    void shareFinished(bool sent);

protected:
    void friendTapped(int index) override;

private:
    ShortHomeListDetailEntity m_drama;
    bool m_sending = false;
};
