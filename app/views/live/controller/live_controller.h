#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/views/live/entity/gift_msg_entity.h"
#include "app/views/live/entity/live_chat_entity.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/live/entity/live_set_entity.h"

class MediaRoom;
class QWidget;
class RoomPresence;
class SvgaPlayerWidget;
template <class T> class SharedOutcome;

namespace live {

// One visit of the signed-in user to a video live room, owned by its room page: the room's settings and
// record, the media room joined as a viewer (nothing published but data), the streamer's video, the chat,
// likes, gifts and moderation carried as data messages, the time spent, leaving and ending. Not shared:
// every room page makes its own and disconnects it when it closes. UI thread only.
class LiveController : public QObject {
    Q_OBJECT
public:
    // The tick of liveDuration, on ui_clock.
    static inline std::chrono::milliseconds tickPeriod{1000};
    // A likes notice counts only a burst's worth (0 to this many); more, a negative or an unreadable number
    // counts nothing.
    static constexpr std::int64_t kMaxLikesPerNotice = 1000;
    // What one viewer's notices add up to in a visit (an hour of quick taps); the count never overflows.
    static constexpr std::int64_t kMaxLikesPerSender = 100000;

    explicit LiveController(QObject *parent = nullptr);
    ~LiveController() override;

    // Starts the visit: settings, the media room, the join once the room's record has answered (or failed);
    // then the floating-window permission. A failed connection is logged and torn down; the page stays,
    // empty.
    QCoro::Task<void> connect(QWidget *context, QString token, QString liveRoomNo, QString liveRoomCode,
                              SvgaPlayerWidget *player);
    // Ends the visit; idempotent (a second call waits for the first).
    QCoro::Task<void> disconnect();

    // Leaves with the service and closes the page. Without an answer the page closes anyway; after a refusal
    // it stays, and the next leave closes it locally.
    QCoro::Task<void> leaveRoom();
    // The streamer's end of the live, after a confirmation.
    QCoro::Task<void> endLive();
    QCoro::Task<void> switchCamera();
    QCoro::Task<QList<QString>> getVideoDevices();
    QCoro::Task<void> getLiveRoomInfo();
    QCoro::Task<void> initSetting();
    QCoro::Task<void> sendEnterRoomMessage();
    QCoro::Task<void> sendNoticeMessage(QString content, std::int64_t msgType);
    QCoro::Task<void> kickUser(QString userId);
    QCoro::Task<void> banUser(QString userId, std::int64_t banSpeechType);
    QCoro::Task<void> liveRoomAttention();
    QCoro::Task<void> liveRoomLike(std::int64_t count);
    // Starts the head of the gift queue when effects are on and none is running; `gift` is already queued.
    void playGiftSvga(const GiftMsgEntity &gift);
    // The player finished the head of the queue: it leaves, and the next one plays.
    void onGiftEffectCompleted();
    // Writes a chat line as typed: published to the room when joined, then shown here; a failed publish
    // shows nothing.
    QCoro::Task<void> sendChatMessage(QString text);
    void setShowEmoji(bool show);
    void setChatDraft(QString draft);
    void showToast(const QString &text) { toast(text); }
    // The settings sheet's switch: the room keeps the choice for this visit only.
    void openOrCloseGiftEffect(bool blocked, const std::function<void(bool)> &callback)
    {
        if (callback)
            callback(blocked);
    }
    void setGiftEffectBlocked(bool blocked);

    bool isAdmin() const { return m_isAdmin; }
    bool bulletScreenOpen() const { return m_bulletScreenOpen; }
    bool giftEffectBlocked() const { return m_giftEffectBlocked; }
    bool isBanned() const { return m_isBanned; }
    SvgaPlayerWidget *svgaAnimationController() const;
    MediaRoom *room() const { return m_room.get(); }
    // The identity whose video the room shows; none before one is found.
    const std::optional<QString> &videoTrack() const { return m_videoTrack; }
    const QString &hostIdentity() const { return m_hostIdentity; }
    const QString &hostName() const { return m_hostName; }
    const std::optional<LiveHomeListDetailEntity> &liveInfo() const { return m_liveInfo; }
    const std::vector<LiveChatEntity> &chatList() const { return m_chatList; }
    const QString &liveRoomNo() const { return m_liveRoomNo; }
    const QString &liveRoomCode() const { return m_liveRoomCode; }
    const std::optional<LiveSetEntity> &liveSet() const { return m_liveSet; }
    QWidget *context() const { return m_context.data(); }
    std::chrono::seconds liveDuration() const { return m_liveDuration; }
    bool timerRunning() const { return m_timer != nullptr; }
    bool isGiftPlaying() const { return m_isGiftPlaying; }
    void setGiftPlaying(bool playing);
    std::vector<GiftMsgEntity> &giftQueue() { return m_giftQueue; }
    bool showEmoji() const { return m_showEmoji; }
    const QString &chatDraft() const { return m_chatDraft; }
    bool holdsPresence() const { return m_presence != nullptr; }

    // A data packet of the room; the sender is who the media server says sent it (none: the server).
    void handleData(const QByteArray &payload, const std::optional<QString> &sender);

signals:
    void changed();
    // The chat list should show its newest line.
    void scrollToBottom();
    // A toast was shown over the page.
    void toastShown(const QString &text);
    // The page was closed by the controller (left, kicked, the live ended).
    void pageClosed();

private:
    QString myId() const;
    QString myNickname() const;
    QCoro::Task<void> join();
    void listen();
    void onParticipantDisconnected(const QString &identity);
    // Whether `sender` may moderate: the streamer, an admin of the settings, or the server.
    bool mayModerate(const std::optional<QString> &sender) const;
    void startTimer();
    void toast(const QString &text);
    void closePage();
    void openEndView(const LiveHomeListDetailEntity &record);
    QCoro::Task<void> tearDown();
    void startHeadEffect();
    QCoro::Task<void> playHeadEffect(quint64 run, QString url);
    // A likes notice (message 12) from `sender` (none: the server).
    void countLikes(const QString &content, const std::optional<QString> &sender);
    // Adds `count` likes to the room's count, stopping at the largest count.
    void addLikes(std::int64_t count);

    bool m_isAdmin = false;
    bool m_bulletScreenOpen = true;
    bool m_giftEffectBlocked = false;
    bool m_isBanned = false;
    QPointer<SvgaPlayerWidget> m_player;
    std::unique_ptr<MediaRoom> m_room;
    std::unique_ptr<QObject> m_roomListener;
    std::optional<QString> m_videoTrack;
    QString m_hostIdentity;
    QString m_hostName;
    std::optional<LiveHomeListDetailEntity> m_liveInfo;
    std::vector<LiveChatEntity> m_chatList;
    QString m_liveRoomNo;
    QString m_liveRoomCode;
    std::optional<LiveSetEntity> m_liveSet;
    QPointer<QWidget> m_context;
    std::chrono::seconds m_liveDuration{0};
    QObject *m_timer = nullptr;
    bool m_isGiftPlaying = false;
    std::vector<GiftMsgEntity> m_giftQueue;
    // Bumped when the player goes: a load still in flight for an earlier run shows nothing.
    quint64 m_effectRun = 0;
    // The likes each viewer's notices added in this visit.
    QHash<QString, std::int64_t> m_likesBySender;
    bool m_showEmoji = false;
    QString m_chatDraft;

    std::unique_ptr<RoomPresence> m_presence;
    bool m_disconnecting = false;
    bool m_disconnected = false;
    // A leave the service refused: the next back request closes the page locally.
    bool m_leaveRefused = false;
    bool m_leaving = false;
    std::shared_ptr<SharedOutcome<void>> m_teardown;
};

} // namespace live
