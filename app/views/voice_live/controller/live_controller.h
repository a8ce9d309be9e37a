#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/utils/shared_outcome.h"
#include "app/views/meeting/room_presence.h"
#include "app/views/voice_live/entity/audience_detail_entity.h"
#include "app/views/voice_live/entity/gift_msg_entity.h"
#include "app/views/voice_live/entity/live_chat_entity.h"
#include "app/views/voice_live/entity/mic_information.h"
#include "app/views/voice_live/entity/room_info_entity.h"
#include "app/views/voice_live/entity/voice_category_entity.h"
#include "engine/services/media_room.h"

class QWidget;
class SvgaPlayerWidget;

namespace voice_live {

struct RoomSettingsChange;

// The meeting room that runs: its record, seats, chat lines and audience, its media room with the owner's
// and the seated users' microphones, the one-second tick with the end-of-meeting countdown and the speaking
// marks, leaving and ending. Process-wide and UI thread only; it outlives its screen, so a minimised meeting
// keeps running and reopening the screen shows it without reconnecting. `disconnect` tears it down and
// discards it; the next room gets a new controller.
//
// Every step that goes on after a wait first checks that this controller is still the running one;
// otherwise it stops without touching anything, so a late reply never reaches a torn-down room.
class LiveController : public QObject {
    Q_OBJECT
public:
    // The periods and delays of a room, on ui_clock; tests shorten nothing but drive the clock by hand.
    static inline std::chrono::milliseconds tickPeriod{1000};
    static inline std::chrono::milliseconds readyDelay{1000};
    static inline std::chrono::milliseconds recordRetryDelay{500};
    static inline std::chrono::milliseconds audioStartDelay{300};
    // Speaking marks go this long after the last speakers report.
    static inline std::chrono::milliseconds speakingHold{2000};
    // After the end time, how often the owner asks again to close a meeting the service refused to close.
    static inline std::chrono::milliseconds closeRetryPeriod{10000};
    // The countdown shows from this many seconds before the end.
    static constexpr qint64 kCountdownSeconds = 300;
    static constexpr int kPlaceholderSeats = 8;

    // The running controller; null when none runs.
    static LiveController *instance();
    // The running controller, made when none runs. A controller that has begun to close is never the
    // running one: a meeting opened while another still shuts down gets a new controller.
    static LiveController &obtain();
    // Whether a controller that has begun to close has not yet finished its teardown.
    static bool anyRetiring();

    // The options of every meeting's media room: audio only.
    static MediaRoom::RoomOptions roomOptions();
    // "mm:ss" of whole seconds.
    static QString countdownTextFor(qint64 seconds);
    // An end time as the record gives it (ISO-8601, a space allowed between date and time, local time when
    // it names no zone); none when it does not read.
    static std::optional<QDateTime> parseEndTime(const QString &text);
    // A participant's name as its token carries it, "<nickname>_<sex>": split at the last "_" (a nickname
    // may hold one); the sex is empty without any.
    static std::pair<QString, QString> splitParticipantName(const QString &name);
    // Who is audience, for `me` (id, display name, sex) in a room owned by `ownerId` with these seats and
    // remote participants (in the room's order): `me` first unless owner or seated, then every participant
    // who is neither the owner nor seated.
    struct Me {
        QString id;
        QString nickname;
        QString sex;
    };
    static std::vector<AudienceDetailEntity> audienceOf(const Me &me, const QString &ownerId,
                                                        const std::vector<MicInformation> &seats,
                                                        const QList<MediaRoom::Participant> &participants);

    // The room screen opened: a new room is started with these arguments, a running one is only shown again.
    // Toasts go over the screen while one is attached.
    void attachScreen(QWidget *screen, bool isOwner, const QString &roomNo, const QString &roomCode);
    // The room screen closed (null: whichever is attached): the room is torn down unless the meeting runs
    // minimised. A screen that is destroyed while attached counts as closed.
    void detachScreen(QWidget *screen);
    QWidget *screen() const;

    QCoro::Task<void> initRoom();
    // Connects the media room with the access token and wires its events.
    QCoro::Task<void> init(QString token);
    // Reloads the room record; `callback` runs once the new record and seats are in place.
    QCoro::Task<void> initRoomInfo(std::function<void()> callback = {});
    void getIsOnMic();
    // Marks the seat of that media-room identity as speaking.
    void updateSpeakingStatus(const QString &identity);
    // Leave, or end, the meeting and close the room.
    QCoro::Task<void> leaveRoom();
    QCoro::Task<void> endLive();
    // Tears the room down and discards this controller. Idempotent: a second call waits for the first.
    QCoro::Task<void> disconnect();

    // ---- Audio ----
    QCoro::Task<void> _setMicrophoneWithAEC(bool on);
    // The microphone button.
    QCoro::Task<void> closeMic();
    // Applies speakerOn to all remote audio (the screen flips speakerOn first).
    void muteAudioOutput();
    void _startAllRemoteAudioTracks();
    void _unsubscribeParticipantAudio(const QString &identity);

    // ---- Data messages ----
    // Publishes {msgType, content, my id, my display name} to everyone in the room, lossy and without topic.
    // Nothing without a room or before joining; a failure is only logged.
    QCoro::Task<void> sendNoticeMessage(QString content, std::int64_t msgType);
    // The signed-in user's entrance: the vehicle effect, the entrance line, the message.
    void sendEnterRoomMessage();
    // A data packet of the room as the media room hands it over. The sender is the identity the media
    // server vouches for (none: the server itself), never what the message says of itself.
    void handleData(const MediaRoom::DataPacket &packet);
    // The gift flights and the full-screen effects; the effect player takes effects from the queue.
    void playGiftAnimation(const GiftMsgEntity &gift);
    // Queues the gift's effect (`isAddList`) and, with the screen's player idle, plays the head of the queue.
    void playGiftSvga(const GiftMsgEntity &gift, bool isAddList = true);
    const std::vector<GiftMsgEntity> &giftQueue() const { return m_giftQueue; }
    // The room's admins as the service last listed them.
    const QSet<QString> &adminIds() const { return m_admins; }

    // ---- Chat ----
    // Why the signed-in user may not write on the room's public screen now, empty when they may: public
    // chat off holds back plain participants (owners and admins write on), then a ban holds back anyone.
    QString chatRefusal() const;
    // The input pill (emoji false) or the emoji picture (true): a refusal is toasted; otherwise the input
    // sheet is asked for in that mode. Answers whether it was.
    bool openChatInput(bool emoji);
    bool showEmoji() const { return m_showEmoji; }
    // A toast over the room's screen (reported through toastShown).
    void showToast(const QString &text) { toast(text); }
    void setShowEmoji(bool show);
    // The input sheet's text, kept while the sheet is closed.
    const QString &chatDraft() const { return m_chatDraft; }
    void setChatDraft(const QString &text) { m_chatDraft = text; }
    // Publishes a text line once the service has let it through; the line is appended when the publish
    // completes (locally at once without a room).
    QCoro::Task<void> sendChatMessage(QString text);
    // Publishes a picture line (the uploaded picture's URL).
    QCoro::Task<void> sendChatImageMessage(QString url);
    // ---- Seats and admins ----
    // Every change is asked of the service first and told to the room only once it agreed.
    // `isUpSeat` 1 take, 2 leave, 3 move; `isMine` for the user's own seat; `proactive` 2 accepts an
    // invitation.
    QCoro::Task<void> setSeat(QString userId, std::int64_t isUpSeat, QString micId, bool isMine = false,
                              std::int64_t proactive = 1);
    // `type` 1 lock, 2 unlock.
    QCoro::Task<void> lockSeat(std::int64_t type, QString micId);
    // `type` 1 mute, 2 unmute the holder of `micId`.
    QCoro::Task<void> lockMic(QString userId, std::int64_t type, QString micId);
    // Offers `micId` to `userId`; the invitee asks the service when accepting.
    QCoro::Task<void> inviteUser(QString userId, QString micId);
    // Appoints (`adminUserIds`, comma-separated) or removes (`noAdminUserIds`) admins; `action` runs once
    // the service agreed.
    QCoro::Task<void> setAdmin(std::function<void()> action, QString adminUserIds = QString(),
                               QString noAdminUserIds = QString());
    // The seat with that micId, first match; null when none.
    const MicInformation *seatOf(const QString &micId) const;
    bool isManagerMe() const { return m_isOwner || m_isAdmin; }
    QString myUserId() const { return myId(); }

    // ---- Moderation and room settings ----
    // Removes `userId` from the room; once the service agreed, the room is told (the user leaves on it).
    QCoro::Task<void> kickUser(QString userId);
    // `type` 1 ten minutes, 2 one hour, 3 two hours, 4 without end, 0 lifts the ban. Answers whether the
    // service agreed; only then is the room told.
    QCoro::Task<bool> banUser(QString userId, std::int64_t type);
    // Changes the room's settings at the service; once it agreed the record is reloaded and the room told:
    // a notice is announced as a notice line, anything else asks everyone to reload. Never fails to its
    // caller.
    QCoro::Task<void> roomSetting(RoomSettingsChange change);
    // Sets a switch of the room record at once, before the service is asked (the next reload corrects it).
    void setRoomSwitchLocally(bool screenSpeech, std::int64_t value);

    // Rebuilds the audience: the people in the media room who are neither the owner nor seated.
    void getRoomUser2();
    QCoro::Task<void> initCategoryList();

    // ---- State ----
    bool isOwner() const { return m_isOwner; }
    bool isAdmin() const { return m_isAdmin; }
    bool isBanned() const { return m_isBanned; }
    bool micOn() const { return m_micOn; }
    bool speakerOn() const { return m_speakerOn; }
    void setSpeakerOn(bool on);
    bool roomReady() const { return m_roomReady; }
    const std::optional<MicInformation> &myMic() const { return m_myMic; }
    const std::vector<LiveChatEntity> &chatList() const { return m_chatList; }
    MediaRoom *room() const { return m_room.get(); }
    bool isReconnecting() const { return m_isReconnecting; }
    bool isDisconnecting() const { return m_isDisconnecting; }
    const QString &roomNo() const { return m_roomNo; }
    const QString &roomCode() const { return m_roomCode; }
    // The room's number and code as its record gives them, else as the room was opened with.
    QString currentRoomNo() const;
    QString currentRoomCode() const;
    const std::optional<RoomInfoEntity> &roomInfo() const { return m_roomInfo; }
    const std::vector<VoiceCategoryEntity> &categoryList() const { return m_categoryList; }
    // Set and cleared by minimising and restoring the meeting.
    bool isMinimized() const { return m_isMinimized; }
    void setMinimized(bool minimized);
    const std::vector<MicInformation> &micList() const { return m_micList; }
    const std::vector<AudienceDetailEntity> &audienceList() const { return m_audienceList; }
    const QDateTime &lastSpeakingAt() const { return m_lastSpeakingAt; }
    bool isOwnerSpeaking() const { return m_isOwnerSpeaking; }
    const QString &countdownText() const { return m_countdownText; }
    QPointF floatingOffset() const { return m_floatingOffset; }
    void setFloatingOffset(QPointF offset);
    // The floating window of the minimised meeting, shown by whoever minimises it; the teardown removes it.
    QWidget *floatingEntry() const;
    void setFloatingEntry(QWidget *entry);

    // ---- Gift effects and flights ----
    // One flight on screen: the gift's picture from the sender's seat to one receiver's, in screen
    // coordinates. Every flight moves on the one flight clock (giftAnimation()).
    struct GiftAnimationData {
        GiftMsgEntity gift;
        QPointF startPosition;
        QPointF endPosition;
    };
    // How long a run of the flight clock takes, and how often it steps (on ui_clock).
    static inline std::chrono::milliseconds giftFlightDuration{2000};
    static inline std::chrono::milliseconds giftFlightTick{16};
    // The screen's effect player (null when the screen goes). Effects play only on a player; the queue waits
    // for one and plays from its head once one is set.
    void setSvgaPlayer(SvgaPlayerWidget *player);
    SvgaPlayerWidget *svgaPlayer() const;
    bool isGiftPlaying() const { return m_isGiftPlaying; }
    // The player reported the end of the effect at the head of the queue.
    void onGiftEffectCompleted();
    // Where the screen's owner avatar is, in the screen's coordinates; none while it is not laid out.
    using HostPositionLookup = std::function<std::optional<QPointF>()>;
    void setHostPositionLookup(HostPositionLookup lookup) { m_hostPositionLookup = std::move(lookup); }
    void addGiftAnimation(const GiftMsgEntity &gift, int startIndex, int endIndex);
    const std::vector<GiftAnimationData> &giftAnimations() const { return m_giftAnimations; }
    // The flight clock, 0 to 1 over a run, and the flights' progress (the clock through an ease-in-out).
    double giftFlightClock() const;
    double giftAnimation() const;
    // The curves of the flights: ease in, ease out and ease in-out as cubic Béziers from (0, 0) to (1, 1)
    // through (0.42, 0) and (1, 1), (0, 0) and (0.58, 1), (0.42, 0) and (0.58, 1).
    static double easeIn(double t);
    static double easeOut(double t);
    static double easeInOut(double t);
    // The centre of seat `index` (0 to 7) on a screen of the given size; -1 (or any negative) is the owner.
    QPointF _getUserPosition(int index) const;
    QPointF _getHostPosition() const;

signals:
    void changed();
    // A toast was shown (over the screen, else over the whole window).
    void toastShown(const QString &text);
    // The chat list should show its newest line.
    void scrollToBottom();
    // The input sheet should open (the mode is showEmoji()).
    void showBottomInput();
    // The teardown is over; this controller is discarded.
    void disposed();
    // A manager offers the user seat `micId`.
    void seatInvitation(const QString &inviterNickName, const QString &micId);
    // A gift flight to show, and a full-screen effect queued.
    void giftAnimationRequested(const voice_live::GiftMsgEntity &gift);
    void giftEffectRequested(const voice_live::GiftMsgEntity &gift);
    // The flights moved (every step of the flight clock) or ended.
    void giftFlightsChanged();

private:
    LiveController();

    // Still the running controller, not being torn down.
    bool live() const;
    void toast(const QString &text);
    QString myId() const;
    QString ownerId() const;
    QCoro::Task<void> initSteps();
    void listen(MediaRoom *room);
    void onParticipantConnected(const MediaRoom::Participant &participant);
    void onParticipantDisconnected(const MediaRoom::Participant &participant);
    void onTrackSubscribed(const QString &identity, const MediaRoom::Publication &publication);
    void onActiveSpeakers(const QList<MediaRoom::Speaker> &speakers);
    void handleEnvelope(const QString &text, const std::optional<QString> &sender);
    // The owner, an admin, or the server.
    bool isManager(const std::optional<QString> &sender) const;
    void moderate(std::int64_t type, const QString &content, const QString &nickName,
                  const std::optional<QString> &sender);
    QCoro::Task<void> moderateOnceAdminsKnown(std::int64_t type, QString content, QString nickName,
                                              QString sender);
    void applyModeration(std::int64_t type, const QString &content, const QString &nickName);
    void receiveSeatChange(std::int64_t type, const QString &content);
    void applyOwnSeat(std::int64_t type);
    void appendLine(LiveChatEntity line);
    QCoro::Task<void> publishChatLine(std::int64_t msgType, QString content);
    QCoro::Task<void> refreshAdmins();
    QCoro::Task<void> reloadForAdmins();
    void becomeReady();
    QCoro::Task<void> checkOwnerClosed();
    void armTick();
    void tick();
    void meetingTimeOver();
    // Leaves (or ends) with the service, then closes the room. `closeWhateverAnswer`: also when the service
    // refuses.
    QCoro::Task<void> leaveOrEnd(bool end, bool closeWhateverAnswer, bool quiet = false);
    // Closes the room locally: the screen goes (and with it the room), or the room alone when minimised or
    // shown nowhere.
    QCoro::Task<void> closeRoom();
    // Gives up the running place (see obtain()).
    void retire();
    QCoro::Task<void> tearDown();
    static void runPipInit();

    QPointF m_floatingOffset{0, 80};
    QPointer<QWidget> m_floatingEntry;
    bool m_isOwner = false;
    bool m_isAdmin = false;
    bool m_isBanned = false;
    bool m_micOn = true;
    bool m_speakerOn = true;
    bool m_roomReady = false;
    std::optional<MicInformation> m_myMic;
    std::vector<LiveChatEntity> m_chatList;
    bool m_showEmoji = false;
    QString m_chatDraft;
    // Settles when the chat line sent last is out (or dropped): the next one waits for it, so lines go
    // out in the order they were sent whichever text check is answered first.
    std::optional<SharedOutcome<void>> m_lastChatSend;
    std::unique_ptr<MediaRoom> m_room;
    std::unique_ptr<QObject> m_roomListener;
    bool m_isReconnecting = false;
    bool m_isDisconnecting = false;
    QString m_roomNo;
    QString m_roomCode;
    std::optional<RoomInfoEntity> m_roomInfo;
    std::vector<VoiceCategoryEntity> m_categoryList;
    bool m_isMinimized = false;
    std::vector<MicInformation> m_micList;
    std::vector<AudienceDetailEntity> m_audienceList;
    QDateTime m_lastSpeakingAt;
    bool m_isOwnerSpeaking = false;
    QString m_countdownText;

    QPointer<QWidget> m_screen;
    // The attached screen as it was, compared (never dereferenced) when it is destroyed.
    QWidget *m_attachedScreen = nullptr;
    std::optional<RoomPresence> m_presence;
    bool m_started = false;
    // Set when the teardown starts: nothing acts on this room any more.
    bool m_torn = false;
    std::optional<SharedOutcome<void>> m_teardown;
    // The tick's and the delays' callbacks are bound to it; dropping it cancels them.
    QObject *m_timers = nullptr;
    bool m_micRefusalShown = false;
    // The end of the meeting was seen by the tick.
    bool m_endSeen = false;
    bool m_closeInFlight = false;
    // A leave asked of the service and not answered yet.
    bool m_leaveInFlight = false;
    // The last close asked was refused.
    bool m_endRefused = false;
    bool m_closing = false;
    std::vector<GiftMsgEntity> m_giftQueue;
    QSet<QString> m_admins;
    // Identities the admin list was fetched again for, once each.
    QSet<QString> m_adminChecks;
    qint64 m_nextCloseAtMs = 0;

    // ---- Gift effects and flights ----
    void startHeadEffect();
    QCoro::Task<void> playHeadEffect(quint64 run, QString url);
    void armGiftFlightStep();
    void stepGiftFlights();
    QPointer<SvgaPlayerWidget> m_svgaPlayer;
    bool m_isGiftPlaying = false;
    bool m_effectLoading = false;
    // Bumped whenever a load in flight must not act any more (the player went, the room was torn down).
    quint64 m_effectRun = 0;
    std::vector<GiftAnimationData> m_giftAnimations;
    std::chrono::milliseconds m_flightElapsed{0};
    // The flight clock's next step is bound to it; dropping it stops the clock.
    QObject *m_flightTicker = nullptr;
    HostPositionLookup m_hostPositionLookup;
};

} // namespace voice_live
