#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "app/components/placeholder_page.h"

class ScreenWakeLock;
class SvgaPlayerWidget;

namespace live {
class LiveController;
}

// A visit to a video live room, entered with the room's access token. The page owns the visit's controller:
// it connects it when the page opens and disconnects it when the page closes, whichever way; the display
// stays awake meanwhile. The room's own screen comes in a later version; until then the page is titled
// and shows the room's gift animations over it.
class LiveRoomPage : public PlaceholderPage {
    Q_OBJECT
public:
    LiveRoomPage(QString token, QString liveRoomNo, QString liveRoomCode, bool hasShop,
                 QWidget *parent = nullptr);
    ~LiveRoomPage() override;

    static QString wakeLockReason();

    QString token() const { return m_token; }
    QString liveRoomNo() const { return m_liveRoomNo; }
    QString liveRoomCode() const { return m_liveRoomCode; }
    bool hasShop() const { return m_hasShop; }
    live::LiveController *controller() const;
    SvgaPlayerWidget *svgaPlayer() const { return m_player; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The animation at the head of the gift queue ended: the next one plays, or the layer goes.
    void onGiftComplete();

    QString m_token;
    QString m_liveRoomNo;
    QString m_liveRoomCode;
    bool m_hasShop;
    // Not a child: its disconnect runs on after the page is gone, and it deletes itself when done.
    QPointer<live::LiveController> m_controller;
    std::unique_ptr<ScreenWakeLock> m_wakeLock;
    SvgaPlayerWidget *m_player = nullptr;
};
