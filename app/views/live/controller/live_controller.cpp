/*
 * Runs one visit to a live room from settings request to teardown. connect() fetches the settings,
 * creates the media room, asks for the room record while connecting, then joins. From then on the
 * room's signals and data packets feed handleData(), which updates the chat, moderation flags,
 * gift queue and like count and emits changed() for the page. Outgoing actions go to the service
 * first and, once accepted, some are announced to the room as data messages. Coroutines hold a
 * QPointer to the controller and test it after a wait before touching members; disconnect() sets
 * m_disconnected, which stops work still in flight.
 */
#include "app/views/live/controller/live_controller.h"

#include <QDebug>
#include <QStringDecoder>
#include <QWidget>

#include <algorithm>
#include <limits>

#include "app/components/confirm_dialog.h"
#include "app/components/svga/svga_loader.h"
#include "app/components/svga/svga_player_widget.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/utils/memory_return.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/text_toast.h"
#include "app/utils/ui_clock.h"
#include "app/views/live/api_live.h"
#include "app/views/live/controller/pip_controller.h"
#include "app/views/live/end_live_view.h"
#include "app/views/live/entity/live_msg_body_root.h"
#include "app/views/meeting/media_room_factory.h"
#include "app/views/meeting/room_presence.h"
#include "engine/services/media_room.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace live {

namespace {

// The room's debug lines go to the developer's console only: they carry names and what the room reports.
void liveLog(const QString &line)
{
    // noquote() prints the text as it is; qDebug() would otherwise put a QString in quotes and
    // escape some of its characters.
    qDebug().noquote() << line;
}

// A plain function without captures, so connect() can hand its address to the overlay permission
// request and tearDown() can call it directly. Without a registered controller it does nothing.
void runPipInit()
{
    if (PipController *pip = PipController::registered())
        startDetached(pip->pipInit(), "PipController.pipInit");
}

// Gives an empty result for text that is not JSON or whose top level is not an object, so callers
// need only one test for a bad message.
template <class Record> std::optional<Record> liveRecordIn(const QString &text)
{
    const std::optional<Json> json = json_util::parse(text);
    if (!json || !json->is_object())
        return std::nullopt;
    // The reason for a failed read is dropped here; handleData() ignores an unreadable message
    // without logging it.
    QString error;
    return Record::fromJson(*json, &error);
}

// Whether a type-1 content names `me`: its comma-separated ids, each with the removal mark "---" taken off,
// compared whole (so "17" never names user 7).
bool namesMe(const QString &content, const QString &me)
{
    // Without this test a user with no id would match an empty item: "7,,8" splits into "7", ""
    // and "8".
    if (me.isEmpty())
        return false;
    for (QString id : content.split(QLatin1Char(','))) {
        id.remove(QStringLiteral("---"));
        if (id.trimmed() == me)
            return true;
    }
    return false;
}

} // namespace

LiveController::LiveController(QObject *parent) : QObject(parent) {}

// Defined here, where MediaRoom and RoomPresence are complete types; the header only declares
// them, and unique_ptr needs the full type to delete what it owns.
LiveController::~LiveController() = default;

// Read from the user record at each call, not kept for the visit. It can be empty, so the
// comparisons that grant or take something test for that first.
QString LiveController::myId() const
{
    return UserInfoVm::instance().currentUser().uid();
}

QString LiveController::myNickname() const
{
    return UserInfoVm::instance().currentUser().nickname.value_or(QString());
}

// The signal goes out even when the page widget is gone and nothing could be drawn.
void LiveController::toast(const QString &text)
{
    if (m_context)
        TextToast::show(m_context.data(), text);
    emit toastShown(text);
}

// Null before connect(), after teardown, and once the widget itself has been destroyed, since the
// controller does not own it.
SvgaPlayerWidget *LiveController::svgaAnimationController() const
{
    return m_player.data();
}

void LiveController::setGiftPlaying(bool playing)
{
    if (m_isGiftPlaying == playing)
        return;
    m_isGiftPlaying = playing;
    emit changed();
}

QCoro::Task<void> LiveController::connect(QWidget *context, QString token, QString liveRoomNo,
                                          QString liveRoomCode, SvgaPlayerWidget *player)
{
    // The page may delete this controller while a request is pending. The QPointer lives in the
    // coroutine's frame, so it can still be tested then, which a member could not.
    const QPointer<LiveController> self(this);
    m_context = context;
    m_player = player;
    m_liveRoomNo = std::move(liveRoomNo);
    m_liveRoomCode = std::move(liveRoomCode);
    m_liveDuration = std::chrono::seconds(0);
    m_presence = std::make_unique<RoomPresence>();

    auto asking = ApiLive::getLiveRoomSetting(m_liveRoomNo, m_liveRoomCode);
    const BaseResponse settings = co_await std::move(asking);
    // Both tests are needed after each wait: the object may be gone, or it may still exist while
    // disconnect() has already taken the room away.
    if (!self || m_disconnected)
        co_return;
    // Refused: the request pipeline said why; the page stays without a room.
    if (settings.isSuccess()) {
        const ApiResult<LiveSetEntity> read = settings.read<LiveSetEntity>(ReadMode::tolerant, Decrypt::yes);
        if (read.value)
            m_liveSet = *read.value;
        // Settings that were answered but cannot be read leave m_liveSet empty and the user not
        // banned; the connection is still attempted.
        m_isBanned = m_liveSet && m_liveSet->banSpeech == QLatin1String("1");
        MediaRoom::RoomOptions options;
        options.autoSubscribe = true;
        m_room = media_room_factory::create(options);
        startDetached(initSetting(), "live::LiveController.initSetting");
        // The record is asked for now and arrives while the connection is made; the join waits for its
        // answer, so the room's description opens the chat whichever comes back first.
        auto recording = getLiveRoomInfo();
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the teardown is awaited after the block.
        std::exception_ptr failure;
        try {
            auto connecting = m_room->connect(Settings::mediaServerEndpoint(), token);
            co_await std::move(connecting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_disconnected)
            co_return;
        // Returning here also skips the overlay permission request at the end, which is made after
        // a join and when the settings were refused.
        if (failure) {
            liveLog(QStringLiteral("直播间连接失败: ") + media_room_factory::errorType(failure));
            auto ending = disconnect();
            co_await std::move(ending);
            co_return;
        }
        // getLiveRoomInfo() also finishes when the request fails, so a missing record delays the
        // join only until that answer and does not block it. m_liveInfo is then still empty.
        co_await std::move(recording);
        if (!self || m_disconnected)
            co_return;
        co_await join();
        if (!self || m_disconnected)
            co_return;
    }
    startDetached(PermissionApplyUtils::overlay(&runPipInit), "PermissionApplyUtils.overlay");
}

QCoro::Task<void> LiveController::join()
{
    // Tracks subscribed while the connection was being made were announced before these listeners
    // existed, so the loop below looks them up; later ones arrive through trackSubscribed. If
    // several participants have a subscribed video, the last one found becomes both picture and
    // host.
    listen();
    for (const MediaRoom::Participant &participant : m_room->remoteParticipants()) {
        for (const MediaRoom::Publication &publication : m_room->publications(participant.identity)) {
            if (publication.kind == MediaRoom::TrackKind::video && publication.subscribed) {
                m_videoTrack = participant.identity;
                m_hostIdentity = participant.identity;
                m_hostName = participant.name;
            }
        }
    }
    // The room's description opens the chat as a line of type 11. It is added on this side only
    // and not published, and it is left out when the record did not arrive.
    if (m_liveInfo) {
        LiveChatEntity line;
        line.name = myNickname();
        line.content = m_liveInfo->liveDescription.value_or(QString());
        line.userId = myId();
        line.msgType = 11;
        m_chatList.push_back(std::move(line));
    }
    // Not awaited, so a slow publish does not hold back the timer. The user's own entry line
    // appears later, when the publish succeeds.
    startDetached(sendEnterRoomMessage(), "live::LiveController.sendEnterRoomMessage");
    emit changed();
    startTimer();
    co_return;
}

void LiveController::listen()
{
    // This object is the context of the connections below. Destroying it cuts them all at once,
    // which tearDown() relies on because the lambdas capture the controller.
    m_roomListener = std::make_unique<QObject>();
    QObject *listener = m_roomListener.get();
    MediaRoom *room = m_room.get();
    QObject::connect(room, &MediaRoom::trackSubscribed, listener,
                     [this](const QString &identity, const MediaRoom::Publication &publication) {
                         if (publication.kind != MediaRoom::TrackKind::video)
                             return;
                         // The picture follows the newest subscribed video, while the host is
                         // filled in only if still empty. If A is already host and B's video
                         // arrives, m_videoTrack becomes B and the host stays A.
                         m_videoTrack = identity;
                         // A streamer whose picture comes after the join is the host from then on.
                         if (m_hostIdentity.isEmpty() && m_room) {
                             for (const MediaRoom::Participant &p : m_room->remoteParticipants()) {
                                 if (p.identity == identity) {
                                     m_hostIdentity = identity;
                                     m_hostName = p.name;
                                 }
                             }
                         }
                         emit changed();
                     });
    // Only logged: no page is closed and no teardown starts from here. The end of the live is
    // recognised by the streamer leaving, in onParticipantDisconnected().
    QObject::connect(room, &MediaRoom::disconnected, listener, [](MediaRoom::DisconnectReason reason) {
        liveLog(QStringLiteral("主播断开连接: ") + MediaRoom::reasonName(reason));
    });
    QObject::connect(room, &MediaRoom::participantConnected, listener,
                     [this](const MediaRoom::Participant &) {
                         // No changed() is emitted for the new count; it becomes visible with the
                         // next emission, such as the timer's tick.
                         if (m_liveInfo)
                             m_liveInfo->liveUserCount = m_liveInfo->liveUserCount.value_or(0) + 1;
                     });
    QObject::connect(room, &MediaRoom::participantDisconnected, listener,
                     [this](const MediaRoom::Participant &participant) {
                         onParticipantDisconnected(participant.identity);
                     });
    QObject::connect(room, &MediaRoom::dataReceived, listener, [this](const MediaRoom::DataPacket &packet) {
        handleData(packet.payload, packet.senderIdentity);
    });
}

void LiveController::onParticipantDisconnected(const QString &identity)
{
    // The streamer's id comes from the record, so without one a departing streamer cannot be told
    // from a viewer and the end page does not open.
    if (!m_liveInfo)
        return;
    m_liveInfo->liveUserCount = m_liveInfo->liveUserCount.value_or(0) - 1;
    // The streamer left: the live is over for everyone in it.
    if (identity == m_liveInfo->liveUserId)
        openEndView(*m_liveInfo);
}

// The sender is the identity given by the media server, not the userId written in the envelope,
// which its author could fill in freely. Until the record and settings are there, only messages
// without a sender pass.
bool LiveController::mayModerate(const std::optional<QString> &sender) const
{
    if (!sender)
        return true;
    if (m_liveInfo && *sender == m_liveInfo->liveUserId)
        return true;
    if (m_liveSet) {
        for (const AdminEntity &admin : m_liveSet->roomAdmin) {
            if (admin.userId == *sender)
                return true;
        }
    }
    return false;
}

void LiveController::handleData(const QByteArray &payload, const std::optional<QString> &sender)
{
    // Stateless makes a character cut off at the end of the payload count as an error instead of
    // being held for a next call, so a packet that is not complete UTF-8 is dropped whole.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(payload);
    if (decoder.hasError())
        return;
    const std::optional<LiveMsgBodyRoot> envelope = liveRecordIn<LiveMsgBodyRoot>(text);
    if (!envelope)
        return;
    // A missing type becomes -1, which falls to the default branch and changes no state. Branches
    // that return leave without changed(); those that break reach the emit at the end.
    const std::int64_t type = envelope->msgType.value_or(-1);
    const std::optional<QString> &content = envelope->content;
    const QString body = content.value_or(QString());
    const QString me = myId();
    switch (type) {
    case 0:
    case 10: {
        std::optional<LiveChatEntity> line = liveRecordIn<LiveChatEntity>(body);
        if (!line)
            return;
        // Only the media server's word counts for who wrote a line.
        if (sender && line->userId.value_or(QString()) != *sender)
            return;
        // The envelope's type replaces the one inside the line, so a line added here is marked 0
        // for chat or 10 for an entry, whatever its own JSON says.
        line->msgType = type;
        m_chatList.push_back(std::move(*line));
        emit scrollToBottom();
        break;
    }
    case 1:
        // Two conditions: the sender may moderate, and this user is among the ids. For user 7,
        // content "7" grants the admin flag and "---7" takes it away.
        if (!mayModerate(sender) || !namesMe(body, me))
            return;
        m_isAdmin = !body.contains(QStringLiteral("---"));
        break;
    case 2:
        if (!mayModerate(sender))
            return;
        // Exactly "1" opens the bullet screen; other content, including none, closes it.
        m_bulletScreenOpen = body == QLatin1String("1");
        break;
    case 4: {
        const std::optional<GiftMsgEntity> gift = liveRecordIn<GiftMsgEntity>(body);
        // With effects off nothing piles up to be replayed later; past the queue's bound a gift plays no
        // effect (anyone in the room may send one).
        if (!gift || m_giftEffectBlocked || m_giftQueue.size() >= std::size_t(SvgaLoader::kMaxQueuedEffects))
            return;
        // Queued before playGiftSvga() is called, because that starts whatever is at the head. The
        // entry stays there while its effect loads and plays, so it counts towards the bound.
        m_giftQueue.push_back(*gift);
        playGiftSvga(*gift);
        break;
    }
    case 5:
        // A kick goes through the same leaveRoom() as the user's own leave, so a refusal by the
        // service keeps the page open here too. The empty-id test keeps a message without content
        // from kicking a user without an id.
        if (mayModerate(sender) && !me.isEmpty() && body == me) {
            toast(S::current()->live_kick_tip());
            startDetached(leaveRoom(), "live::LiveController.leaveRoom");
        }
        break;
    case 6:
    case 7:
        // Type 6 bans and 7 lifts the ban; these are the two types banUser() sends.
        if (mayModerate(sender) && !me.isEmpty() && body == me)
            m_isBanned = type == 6;
        break;
    case 8:
        if (mayModerate(sender) && m_liveSet)
            m_liveSet->securityCamera = body == QLatin1String("1") ? 1 : 0;
        break;
    case 12:
        countLikes(body, sender);
        break;
    default:
        break;
    }
    emit changed();
}

void LiveController::countLikes(const QString &content, const std::optional<QString> &sender)
{
    // Missing content counts 0; anything but a burst's count of likes counts nothing.
    bool ok = content.isEmpty();
    // toLongLong() clears ok for text that is not a number or does not fit, so such content is
    // rejected by the test below along with negative counts and those above 1000.
    const std::int64_t count = content.isEmpty() ? 0 : content.toLongLong(&ok);
    if (!ok || count < 0 || count > kMaxLikesPerNotice || !m_liveInfo)
        return;
    // Each viewer's likes count up to a bound per visit; the service's own notices are not capped.
    std::int64_t counted = count;
    if (sender) {
        // The first notice from a sender creates the entry at 0. With 99,700 already given, a
        // notice of 500 counts 300 and brings the total to 100,000; that sender's next notices
        // count 0. As only the counted part is added, the difference cannot go negative.
        std::int64_t &given = m_likesBySender[*sender];
        counted = std::min(count, kMaxLikesPerSender - given);
        given += counted;
    }
    addLikes(counted);
}

// The caller must have checked that m_liveInfo is set. The space left below the largest integer is
// worked out first, so the sum cannot overflow; a negative count adds 0. A count 5 below the
// maximum given 10 likes rises by 5 and stops there.
void LiveController::addLikes(std::int64_t count)
{
    const std::int64_t now = m_liveInfo->likeCount.value_or(0);
    const std::int64_t room = std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(now, 0);
    m_liveInfo->likeCount = now + std::min(std::max<std::int64_t>(count, 0), room);
}

void LiveController::playGiftSvga(const GiftMsgEntity &gift)
{
    // Always the head: a gift that arrives while another plays waits its turn behind it.
    Q_UNUSED(gift)
    startHeadEffect();
}

// Drops the head, which is the effect that just ended or failed to load, then tries the next.
// startHeadEffect() emits changed() itself when it starts one, so the signal is sent here only
// when nothing follows.
void LiveController::onGiftEffectCompleted()
{
    if (!m_giftQueue.empty())
        m_giftQueue.erase(m_giftQueue.begin());
    m_isGiftPlaying = false;
    startHeadEffect();
    if (!m_isGiftPlaying)
        emit changed();
}

void LiveController::startHeadEffect()
{
    if (m_giftEffectBlocked || m_isGiftPlaying || m_giftQueue.empty() || !m_player || m_disconnected)
        return;
    // Playing from the start of the load, so a second notice during the fetch does not start another.
    m_isGiftPlaying = true;
    // The run number and the address are passed by value, since the queue and m_effectRun can
    // change while the file is loading.
    emit changed();
    startDetached(playHeadEffect(m_effectRun, m_giftQueue.front().giftGif.value_or(QString())),
                  "live::LiveController.playHeadEffect");
}

QCoro::Task<void> LiveController::playHeadEffect(quint64 run, QString url)
{
    const QPointer<LiveController> self(this);
    const SvgaLoader::Loaded loaded = co_await SvgaLoader::loadOrReason(std::move(url));
    // tearDown() raises m_effectRun, so a load begun before it no longer matches and must not
    // touch the player or the queue.
    if (!self || run != m_effectRun || m_disconnected)
        co_return;
    if (loaded.failure.isEmpty() && m_player) {
        m_player->setMovie(loaded.movie);
        m_player->play();
        // The gift stays at the head while it plays; onGiftEffectCompleted() removes it and clears
        // the playing flag, so without that call the gifts behind it would wait.
        co_return;
    }
    // A file that cannot be had is dropped, so the gifts behind it still play.
    liveLog(QStringLiteral("礼物特效无法播放: ") + loaded.failure);
    onGiftEffectCompleted();
}

// Counts seconds with one-shot timers that re-arm themselves: the lambda receives itself as an
// argument because it cannot name itself while being defined. m_timer is the context of the
// pending shot, so deleting it ends the chain; a second call therefore restarts from 0 instead of
// counting double.
void LiveController::startTimer()
{
    m_liveDuration = std::chrono::seconds(0);
    delete m_timer;
    m_timer = new QObject(this);
    const auto tick = [this](auto &&self) -> void {
        ui_clock::singleShot(tickPeriod, m_timer, [this, self] {
            m_liveDuration += std::chrono::seconds(1);
            emit changed();
            self(self);
        });
    };
    tick(tick);
}

QCoro::Task<void> LiveController::sendEnterRoomMessage()
{
    const QPointer<LiveController> self(this);
    // Without a joined room nothing is published and no entry line is shown, unlike
    // sendChatMessage(), which still shows the line locally.
    if (!m_room || !m_room->localParticipant())
        co_return;
    LiveChatEntity line;
    line.name = myNickname();
    line.content = QString();
    line.userId = myId();
    line.msgType = 10;
    LiveMsgBodyRoot envelope;
    envelope.msgType = 10;
    // The chat line is serialised to text and placed in the envelope's content, so receivers parse
    // twice: first the envelope, then its content. handleData() expects this nesting for types 0
    // and 10.
    envelope.content = json_util::dump(line.toJson());
    envelope.userId = myId();
    envelope.nickName = myNickname();
    try {
        auto publishing =
            m_room->publishData(json_util::dumpUtf8(envelope.toJson()), MediaRoom::DataOptions{});
        co_await std::move(publishing);
    } catch (...) {
        liveLog(QStringLiteral("发送消息失败: ") + media_room_factory::errorType(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Added by hand after the publish succeeds, so a failed one leaves no line in the chat.
    m_chatList.push_back(std::move(line));
    emit changed();
    emit scrollToBottom();
}

QCoro::Task<void> LiveController::sendChatMessage(QString text)
{
    const QPointer<LiveController> self(this);
    LiveChatEntity line;
    line.name = myNickname();
    line.content = text;
    line.userId = myId();
    line.msgType = 0;
    // Without a joined room the publish is skipped and the text appears in this user's own list
    // only.
    if (m_room && m_room->localParticipant()) {
        LiveMsgBodyRoot envelope;
        envelope.msgType = 0;
        envelope.content = json_util::dump(line.toJson());
        envelope.userId = myId();
        envelope.nickName = myNickname();
        try {
            auto publishing =
                m_room->publishData(json_util::dumpUtf8(envelope.toJson()), MediaRoom::DataOptions{});
            co_await std::move(publishing);
        } catch (...) {
            liveLog(QStringLiteral("发送消息失败: ") +
                    media_room_factory::errorType(std::current_exception()));
            co_return;
        }
        if (!self)
            co_return;
    }
    // The text is shown only after the publish has returned, so lines received during the wait
    // stand above it.
    m_chatList.push_back(std::move(line));
    emit changed();
    emit scrollToBottom();
}

void LiveController::setShowEmoji(bool show)
{
    if (m_showEmoji == show)
        return;
    m_showEmoji = show;
    emit changed();
}

// Keeps the head while it is playing, because onGiftEffectCompleted() will remove it. With four
// gifts queued and one playing, one remains; with none playing, the queue is emptied.
void LiveController::setGiftEffectBlocked(bool blocked)
{
    if (m_giftEffectBlocked == blocked)
        return;
    m_giftEffectBlocked = blocked;
    // The running effect plays to its end; the ones waiting behind it are not shown.
    if (blocked && m_giftQueue.size() > (m_isGiftPlaying ? 1u : 0u))
        m_giftQueue.resize(m_isGiftPlaying ? 1u : 0u);
    emit changed();
}

// Stores the text without emitting changed(), unlike the neighbouring setters.
void LiveController::setChatDraft(QString draft)
{
    m_chatDraft = std::move(draft);
}

// Carries the types that handleData() reads on the other side: 5 kick, 6 ban, 7 ban lifted, 12
// likes. A failed publish is logged and not reported, so callers go on as if it had been sent, and
// what the service accepted stands.
QCoro::Task<void> LiveController::sendNoticeMessage(QString content, std::int64_t msgType)
{
    if (!m_room || !m_room->localParticipant())
        co_return;
    LiveMsgBodyRoot envelope;
    envelope.msgType = msgType;
    envelope.content = std::move(content);
    try {
        auto publishing =
            m_room->publishData(json_util::dumpUtf8(envelope.toJson()), MediaRoom::DataOptions{});
        co_await std::move(publishing);
    } catch (...) {
        liveLog(QStringLiteral("发送消息失败: ") + media_room_factory::errorType(std::current_exception()));
    }
}

QCoro::Task<void> LiveController::getLiveRoomInfo()
{
    const QPointer<LiveController> self(this);
    auto asking = ApiLive::getLiveRoomInfo(m_liveRoomCode, m_liveRoomNo);
    const BaseResponse reply = co_await std::move(asking);
    // On a refusal or an unreadable answer the earlier record, if there is one, is kept.
    if (!self || !reply.isSuccess())
        co_return;
    const ApiResult<LiveHomeListDetailEntity> record =
        reply.read<LiveHomeListDetailEntity>(ReadMode::tolerant, Decrypt::yes);
    if (!record.value)
        co_return;
    m_liveInfo = *record.value;
    emit changed();
}

// Contains no wait, so it runs to its end when called and connect() has these flags set before the
// media connection begins. It can only set the admin flag, not clear it; without settings the
// defaults stay, with the bullet screen open.
QCoro::Task<void> LiveController::initSetting()
{
    if (m_liveSet) {
        const QString me = myId();
        for (const AdminEntity &admin : m_liveSet->roomAdmin) {
            if (!me.isEmpty() && admin.userId == me) {
                m_isAdmin = true;
                break;
            }
        }
        m_bulletScreenOpen = m_liveSet->bulletScreen == 1;
    }
    emit changed();
    co_return;
}

QCoro::Task<void> LiveController::kickUser(QString userId)
{
    const QPointer<LiveController> self(this);
    auto asking = ApiLive::kickUser(m_liveRoomCode, m_liveRoomNo, userId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !reply.isSuccess())
        co_return;
    // The kicked user's own client leaves on receiving this notice, whose content is the bare id.
    // It is sent only after the service has accepted the kick.
    co_await sendNoticeMessage(userId, 5);
}

QCoro::Task<void> LiveController::banUser(QString userId, std::int64_t banSpeechType)
{
    const QPointer<LiveController> self(this);
    auto asking = ApiLive::banUser(m_liveRoomCode, banSpeechType, userId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !reply.isSuccess())
        co_return;
    // 0 lifts the ban and is announced as 7; any other value is announced as 6. A one-hour ban (2)
    // thus sends 6, and the length itself is not part of the notice.
    auto telling = sendNoticeMessage(userId, banSpeechType == 0 ? 7 : 6);
    co_await std::move(telling);
    if (self)
        toast(S::current()->contact_group_operate_success());
}

QCoro::Task<void> LiveController::liveRoomAttention()
{
    const QPointer<LiveController> self(this);
    auto asking = ApiLive::liveRoomAttention(m_liveRoomCode, m_liveRoomNo,
                                             m_liveInfo ? m_liveInfo->liveUserId : QString());
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !reply.isSuccess())
        co_return;
    // The service call is a toggle, so the new state is worked out here: 1 becomes 2, and anything
    // else becomes 1.
    if (m_liveInfo)
        m_liveInfo->isFollower = m_liveInfo->isFollower == 1 ? 2 : 1;
    emit changed();
}

QCoro::Task<void> LiveController::liveRoomLike(std::int64_t count)
{
    const QPointer<LiveController> self(this);
    auto asking = ApiLive::liveRoomFavorite(m_liveRoomCode, m_liveRoomNo, count);
    const BaseResponse reply = co_await std::move(asking);
    // A refused report loses those likes.
    if (!self || !reply.isSuccess())
        co_return;
    // The user's own likes are added directly, without the per-sender bound; that bound applies in
    // countLikes() when a notice is received.
    if (m_liveInfo)
        addLikes(count);
    startDetached(sendNoticeMessage(QString::number(count), 12), "live::LiveController.sendNoticeMessage");
    emit changed();
}

// The signal comes first and is sent even when the page widget no longer exists; only the removal
// of the route needs the widget.
void LiveController::closePage()
{
    emit pageClosed();
    if (!m_context)
        return;
    if (Navigator *navigator = Navigator::maybeOf(m_context.data()))
        navigator->removeRoute(m_context.data());
}

void LiveController::openEndView(const LiveHomeListDetailEntity &record)
{
    // The navigator is looked up before the page is closed, because it is found through the page's
    // widget. The QPointer covers the case where closing takes the navigator away too.
    QPointer<Navigator> navigator = m_context ? Navigator::maybeOf(m_context.data()) : nullptr;
    closePage();
    if (navigator)
        startDetached(RouterManager::navigateTo(navigator.data(), new EndLiveView(record)),
                      "open the end view");
}

QCoro::Task<void> LiveController::leaveRoom()
{
    const QPointer<LiveController> self(this);
    // The service refused the last leave: this back request closes the page here.
    if (m_leaveRefused) {
        closePage();
        co_return;
    }
    // A second request while the first is unanswered is ignored. After a refusal m_leaveRefused is
    // set and the page stays; the next call then takes the branch above and closes without asking
    // the service again.
    if (m_leaving)
        co_return;
    m_leaving = true;
    auto asking = ApiLive::leaveLiveRoom(m_liveRoomCode, m_liveRoomNo);
    const BaseResponse reply = co_await std::move(asking);
    if (!self)
        co_return;
    m_leaving = false;
    // No answer at all (offline): the page closes all the same, or the user could never leave.
    if (reply.isSuccess() || reply.error) {
        closePage();
        co_return;
    }
    m_leaveRefused = true;
}

QCoro::Task<void> LiveController::endLive()
{
    const QPointer<LiveController> self(this);
    // endLive() returns once the dialog is open; the stop request runs in the callback, which may
    // outlive the controller and so works through self.
    const QPointer<ConfirmDialog> dialog = ConfirmDialog::open(
        m_context.data(), S::current()->live_end_live_tip(), [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            auto stopping = ApiLive::stopLive(self->m_liveRoomCode, self->m_liveRoomNo,
                                              std::int64_t(self->m_liveDuration.count()));
            const BaseResponse reply = co_await std::move(stopping);
            if (!self)
                co_return true;
            std::optional<LiveHomeListDetailEntity> summary;
            if (reply.isSuccess()) {
                const ApiResult<LiveHomeListDetailEntity> read =
                    reply.read<LiveHomeListDetailEntity>(ReadMode::tolerant, Decrypt::yes);
                if (read.value)
                    summary = *read.value;
            }
            // The page closes whatever the service answered. Only a readable summary leads to the
            // end view.
            if (summary)
                self->openEndView(*summary);
            else
                self->closePage();
            co_return true;
        });
    if (dialog)
        dialog->setTitle(S::current()->dynamics_dialog_prompt());
    co_return;
}

QCoro::Task<QList<QString>> LiveController::getVideoDevices()
{
    // An empty list stands for no room, no camera and a failed query alike; switchCamera() does
    // nothing in each case.
    QList<QString> ids;
    if (!m_room)
        co_return ids;
    try {
        auto listing = m_room->videoInputs();
        const QList<MediaRoom::VideoInput> inputs = co_await std::move(listing);
        for (const MediaRoom::VideoInput &input : inputs)
            ids << input.deviceId;
    } catch (...) {
        liveLog(QStringLiteral("获取视频设备失败: ") +
                media_room_factory::errorType(std::current_exception()));
        ids.clear();
    }
    co_return ids;
}

QCoro::Task<void> LiveController::switchCamera()
{
    const QPointer<LiveController> self(this);
    auto listing = getVideoDevices();
    const QList<QString> devices = co_await std::move(listing);
    if (!self || !m_room || devices.isEmpty())
        co_return;
    const QString current = m_room->currentCameraDeviceId();
    // Switches between the first two devices. With A, B and C, A leads to B, while B and C both
    // lead to A. If A is the only device and in use, value(1) gives an empty string and nothing is
    // switched.
    const QString target = devices.first() == current ? devices.value(1) : devices.first();
    if (target.isEmpty())
        co_return;
    try {
        auto switching = m_room->switchCamera(target);
        co_await std::move(switching);
    } catch (...) {
        liveLog(QStringLiteral("切换摄像头失败: ") + media_room_factory::errorType(std::current_exception()));
    }
}

QCoro::Task<void> LiveController::disconnect()
{
    // The first call starts the teardown and stores its outcome; later calls await the same one.
    // The local copy keeps the shared outcome available to this coroutine independently of the
    // member.
    if (!m_teardown)
        m_teardown = std::make_shared<SharedOutcome<void>>(SharedOutcome<void>::start(tearDown()));
    const SharedOutcome<void> teardown = *m_teardown;
    co_await teardown;
}

QCoro::Task<void> LiveController::tearDown()
{
    // Set before anything is released, so a coroutine resuming during the teardown sees it and
    // returns before using the room.
    m_disconnected = true;
    delete m_timer;
    m_timer = nullptr;
    m_presence.reset();
    runPipInit();
    // Raised before the player is cleared, so an effect still loading cannot start on it
    // afterwards.
    ++m_effectRun;
    if (m_player) {
        m_player->clear();
        m_player = nullptr;
    }
    // Cut before the room is disconnected, so what the room emits while closing, such as
    // participants leaving, does not reach the handlers and open an end page.
    m_roomListener.reset();
    // Without a room (the settings were refused) there is nothing to leave.
    if (std::unique_ptr<MediaRoom> room = std::move(m_room)) {
        // The room has already been moved out of m_room, so room() returns null during this wait
        // and other calls find no room to publish to. A failed disconnect is only logged, and the
        // room is destroyed all the same.
        try {
            auto leaving = room->disconnect();
            co_await std::move(leaving);
        } catch (...) {
            liveLog(QStringLiteral("断开直播间失败: ") +
                    media_room_factory::errorType(std::current_exception()));
        }
        // Destroyed explicitly before the request to return memory, so that what the room held has
        // been freed by then.
        room.reset();
        // The room's media threads free what they held in the allocator's arenas; it goes back now.
        memory_return::soon();
    }
    emit changed();
}

} // namespace live
