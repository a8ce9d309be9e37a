#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The live room screen, entered with the room's access token. It stands in until its subsystem is built
// and keeps what it was opened with.
class LiveRoomPage : public PlaceholderPage {
    Q_OBJECT
public:
    LiveRoomPage(QString token, QString liveRoomNo, QString liveRoomCode, bool isShop, bool firstFlag,
                 bool secondFlag, QWidget *parent = nullptr);

    QString token() const { return m_token; }
    QString liveRoomNo() const { return m_liveRoomNo; }
    QString liveRoomCode() const { return m_liveRoomCode; }
    bool isShop() const { return m_isShop; }
    bool firstFlag() const { return m_firstFlag; }
    bool secondFlag() const { return m_secondFlag; }

private:
    QString m_token;
    QString m_liveRoomNo;
    QString m_liveRoomCode;
    bool m_isShop;
    bool m_firstFlag;
    bool m_secondFlag;
};
