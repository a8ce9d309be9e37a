#include "app/views/live/live_room_page.h"

LiveRoomPage::LiveRoomPage(QString token, QString liveRoomNo, QString liveRoomCode, bool isShop,
                           bool firstFlag, bool secondFlag, QWidget *parent)
    : PlaceholderPage(QStringLiteral("直播间"), parent), m_token(std::move(token)),
      m_liveRoomNo(std::move(liveRoomNo)), m_liveRoomCode(std::move(liveRoomCode)), m_isShop(isShop),
      m_firstFlag(firstFlag), m_secondFlag(secondFlag)
{
    setObjectName(QStringLiteral("LiveRoomPage"));
}
