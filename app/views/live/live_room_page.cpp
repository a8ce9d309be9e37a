/*
 * Runs one visit to a live room: it creates the controller, stacks the room's screen and the gift
 * animation layer, and starts the connection. The controller's changed signal shows or hides the
 * layer, and the end of an animation is reported back to the controller. A user's attempt to go
 * back is refused by the navigator and turned into leaveRoom, while destroying the page starts the
 * controller's disconnect, which may outlast the page.
 */
#include "app/views/live/live_room_page.h"

#include "app/components/svga/svga_player_widget.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/screen_wake_lock.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_room_sheets.h"
#include "l10n/s.h"

LiveRoomPage::LiveRoomPage(QString token, QString liveRoomNo, QString liveRoomCode, bool hasShop,
                           QWidget *parent)
    : QWidget(parent), m_token(std::move(token)), m_liveRoomNo(std::move(liveRoomNo)),
      m_liveRoomCode(std::move(liveRoomCode)), m_hasShop(hasShop), m_controller(new live::LiveController),
      m_wakeLock(std::make_unique<ScreenWakeLock>())
{
    setObjectName(QStringLiteral("LiveRoomPage"));
    m_wakeLock->enable(wakeLockReason());
    m_screen = new live::LiveRoomScreen(m_controller, m_hasShop, this);
    // The audience, share and gift sheets of the screen's controls.
    live::attachRoomSheets(m_screen, m_controller);
    m_player = new SvgaPlayerWidget(this);
    // The layer covers the whole page, so clicks have to pass through it to reach the room's
    // controls.
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_player->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    m_player->hide();
    connect(m_player, &SvgaPlayerWidget::completed, this, &LiveRoomPage::onGiftComplete);
    connect(m_controller, &live::LiveController::changed, this, [this] {
        if (m_controller)
            m_player->setVisible(m_controller->isGiftPlaying());
    });
    // Started last, because the controller is given the player and its changes should find the
    // signal handlers in place.
    startDetached(m_controller->connect(this, m_token, m_liveRoomNo, m_liveRoomCode, m_player),
                  "live::LiveController.connect");
}

LiveRoomPage::~LiveRoomPage()
{
    m_wakeLock->disable();
    if (live::LiveController *c = m_controller.data()) {
        // The handler uses members of the page that are destroyed before QObject drops its
        // connections, so it is cut off before the disconnect can emit anything.
        QObject::disconnect(c, nullptr, this, nullptr);
        startDetached(
            [](QPointer<live::LiveController> controller) -> QCoro::Task<void> {
                auto ending = controller->disconnect();
                co_await std::move(ending);
                if (controller)
                    controller->deleteLater();
            }(c),
            "live::LiveController.disconnect");
    }
}

QString LiveRoomPage::wakeLockReason()
{
    return S::current()->live_watching();
}

live::LiveController *LiveRoomPage::controller() const
{
    return m_controller.data();
}

void LiveRoomPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_screen->setGeometry(rect());
    m_player->setGeometry(rect());
    // Keeps the animation above the room's screen, which fills the same rectangle.
    m_player->raise();
}

void LiveRoomPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown repeatedly; the flag keeps one refused pop from calling leaveRoom
    // several times. It is set only once a navigator is found, so an earlier show without one is
    // tried again.
    if (m_followingNavigator)
        return;
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    m_followingNavigator = true;
    Navigator::setUserPopAllowed(this, false);
    connect(navigator, &Navigator::userPopRefused, this, [this](QWidget *page) {
        // The navigator's signal names the page concerned, and refusals for other pages must not
        // end this visit.
        if (page == this && m_controller)
            startDetached(m_controller->leaveRoom(), "live::LiveController.leaveRoom");
    });
}

void LiveRoomPage::onGiftComplete()
{
    if (live::LiveController *c = m_controller.data())
        c->onGiftEffectCompleted();
}
