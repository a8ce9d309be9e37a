/*
 * Carries out what a tap on a message row leads to outside the row: pages, viewers, calls, the
 * clipboard and toasts. Actions that get a card's body first turn it into its entity through
 * readEntity, and a body that can't be read ends the tap silently; the pay sheet is an exception
 * and takes the raw text. Asynchronous work started from a void method goes to startDetached with
 * a short label, so the tap handler returns without a result. The object keeps no data of its own:
 * the user and the open conversation are read from UserInfoVm and ChatVM at the moment of the
 * call.
 */
#include "app/views/chat/rows/chat_row_actions.h"

#include "app/desktop/desktop_location.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/entity/chat_card_body.h"
#include "app/views/chat/entity/location_msg_entity.h"
#include "app/views/chat/entity/order_msg_entity.h"
#include "app/views/chat/widget/rich_text_util.h"
#include "app/views/shop/desktop_shop_preview.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "app/components/image_viewer.h"
#include "app/components/placeholder_page.h"
#include "app/provider/user_info_vm.h"
#include "app/router/fade_route.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/file_preview_router.h"
#include "app/views/chat/multi_forward_detail.h"
#include "app/views/chat/red/red_packet_tap.h"
#include "app/views/chat/rows/pay_detail_sheet.h"
#include "app/views/chat/system_web_view.h"
#include "app/views/chat/video_player_widget.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/live/api_live.h"
#include "app/views/live/live_entry.h"
#include "app/views/meeting/call_utils.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/short/play/short_play_view.h"
#include "l10n/s.h"

namespace {

// Takes a page the caller has just created with new and hands it straight to the navigation;
// `what` is the label the detached task runs under.
void open(QWidget *context, QWidget *page, const char *what)
{
    startDetached(RouterManager::navigateTo(context, page), what);
}

// A body that does not read as its entity opens nothing; the row already showed it as unreadable.
template <class T> std::optional<T> readEntity(const QString &text)
{
    // Parsing and the entity's conversion share one try, so malformed JSON and a field the entity
    // rejects with a std::exception both come out as nullopt. Callers have to test the result
    // before dereferencing it.
    try {
        return T::fromJson(chat_json::parseObject(text, "body"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Built on the first call and kept until the program ends, so a coroutine holding a pointer to it,
// as ChatItemType::playVoice may, can still use it after the tap has returned.
ChatRowActions &ChatRowActions::standard()
{
    static ChatRowActions actions;
    return actions;
}

void ChatRowActions::openImageViewer(QWidget *context, const QString &url)
{
    // The address is a message's: opened only under the rule of every peer's picture.
    startDetached(FadeRoute::push(context, new ImageViewer({OtherUtils::peerPicture(url)}, 0)),
                  "open the image viewer");
}

void ChatRowActions::openProfile(QWidget *context, const QString &uid, int srcFrom,
                                 const std::optional<QString> &gId)
{
    startDetached(FriendInfoRouter::goToFriendInfo(context, uid, srcFrom, gId), "open a profile");
}

void ChatRowActions::openMyInfo(QWidget *context)
{
    // Without a navigator above `context` the tap does nothing.
    if (Navigator *navigator = Navigator::of(context))
        navigator->pushNamedPage(QStringLiteral("/myInfo"));
}

void ChatRowActions::openFile(QWidget *context, const QString &fileUrl)
{
    FilePreviewRouter::goToFilePreview(context, fileUrl);
}

void ChatRowActions::openVideo(QWidget *context, const QString &videoUrl)
{
    open(context, new VideoPlayerWidget(QVariant(videoUrl)), "open the video player");
}

void ChatRowActions::openMap(QWidget *context, const QString &body)
{
    const std::optional<LocationMsgEntity> location = readEntity<LocationMsgEntity>(body);
    if (!location)
        return;
    // The page's result is of no interest here.
    (void)desktop_location::showSharedCoordinates(context, *location);
}

void ChatRowActions::openForward(QWidget *context, const QString &body)
{
    const std::optional<ForwardMsgEntity> forward = readEntity<ForwardMsgEntity>(body);
    if (!forward)
        return;
    // The page gets its own copy of the entity inside the QVariant, since `forward` ends with this
    // method.
    open(context, new MultiForwardDetail(QVariant::fromValue(*forward)), "open a merged forward");
}

// Returns before the gate has answered; the call itself is placed later, by callBackAfterGate. It
// doesn't consult callBlocked, so the caller has to ask that first.
void ChatRowActions::callBack(QWidget *context, const QString &peerId, const QString &peerName, int mode)
{
    startDetached(callBackAfterGate(context, peerId, peerName, mode), "call back from a call record");
}

// The strings are taken by value because the coroutine outlives the references callBack was given;
// as references they could dangle after the first suspension.
QCoro::Task<void> ChatRowActions::callBackAfterGate(QWidget *context, QString peerId, QString peerName,
                                                    int mode)
{
    // A call record is no way around the youth-mode gate the chat's and the profile's call entries pass.
    QPointer<QWidget> guard(context);
    auto asking = YouthModeService::instance().allowFeature(context, S::current()->youth_feature_call());
    const bool allowed = co_await std::move(asking);
    // The widget may be destroyed while the gate waits for its answer. If the user closes the chat
    // meanwhile, `guard` is null and no call starts even when `allowed` is true. After the
    // co_await use only `guard`, not `context`.
    if (allowed && guard)
        CallUtils::goChatView(guard, peerId, peerName, mode);
}

void ChatRowActions::shopPreview(QWidget *context, const QString &body)
{
    const std::optional<OrderMsgEntity> order = readEntity<OrderMsgEntity>(body);
    if (!order)
        return;
    startDetached(showDesktopShopPreview(context, *order), "open the goods preview");
}

void ChatRowActions::copyText(const QString &text)
{
    ClipboardUtil::setData(text);
}

// `body` is a copy held by the coroutine, so the caller's string may go away while the room is
// being entered.
QCoro::Task<void> ChatRowActions::enterLiveRoom(QWidget *context, QString body)
{
    // The card's body is the room's record as it was stored: its shop comes with it. A code or number that
    // is not an id opens nothing.
    std::optional<live::LiveHomeListDetailEntity> record = readEntity<live::LiveHomeListDetailEntity>(body);
    // A record without a code is checked as an empty string, so the optional is never dereferenced
    // while unset.
    if (!record || !chat_card_body::isRoomId(record->liveRoomCode.value_or(QString())))
        co_return;
    // Unlike the code, a number that fails the check doesn't stop the entry: it is blanked and the
    // record still goes on to live_entry::enter.
    if (!chat_card_body::isRoomId(record->liveRoomNo.value_or(QString())))
        record->liveRoomNo = QString();
    // Awaited rather than detached, so the returned task finishes only when the entry does. The
    // record is moved out here and must not be read afterwards.
    co_await live_entry::enter(context, std::move(*record));
}

void ChatRowActions::openDrama(QWidget *context, const QString &body)
{
    const std::optional<ShortHomeListDetailEntity> drama = readEntity<ShortHomeListDetailEntity>(body);
    // The page is created only once the body has been read, so an unreadable one leaves no widget
    // behind.
    if (drama)
        open(context, new ShortPlayView(*drama), "open a short drama");
}

void ChatRowActions::openCircle(QWidget *context, const QString &body)
{
    const std::optional<TopicEntity> topic = readEntity<TopicEntity>(body);
    if (topic)
        open(context, new CircleSortHome(*topic, false, {}, CircleSortHome::Origin::peerCard),
             "open a circle");
}

void ChatRowActions::openLink(const QString &url)
{
    startDetached(RichTextUtil::openLink(url), "open a message link");
}

void ChatRowActions::selectMessage(const QString &fingerprint)
{
    ChatVM::instance().selectMessage(fingerprint);
}

// The widget is ignored here; it stays in the signature for subclasses that override this.
void ChatRowActions::toast(QWidget *, const QString &text)
{
    startDetached(IMToast::showToast(text), "row toast");
}

// One flag is enough: blockedByMe false and blockedByPeer true still gives true. Both describe the
// conversation ChatVM holds now, not the one a record came from.
bool ChatRowActions::callBlocked() const
{
    const ChatVM &vm = ChatVM::instance();
    return vm.blockedByMe() || vm.blockedByPeer();
}

// Gives an empty string when the current user has no id, so callers never see an unset value.
QString ChatRowActions::selfId() const
{
    return UserInfoVm::instance().currentUser().user_uid.value_or(QString());
}

QString ChatRowActions::selfNickname() const
{
    return UserInfoVm::instance().currentUser().nickname.value_or(QString());
}

// The conversation's id and type come from ChatVM, not from the record, so the tap counts for the
// chat open at that moment. The user id is read directly rather than through selfId(), so
// overriding selfId() in a subclass doesn't change it.
void ChatRowActions::tapRedPacket(QWidget *context, const ChatRecord &record)
{
    const QString self = UserInfoVm::instance().currentUser().user_uid.value_or(QString());
    const ChatVM &chats = ChatVM::instance();
    startDetached(red_packet_tap::tap(QPointer<QWidget>(context), record, chats.targetId(),
                                      chats.targetChatType(), self),
                  "open a red packet");
}

void ChatRowActions::openSystemNotice(QWidget *context, std::int64_t id, const QString &title,
                                      std::int64_t time)
{
    open(context, new SystemWebView(id, title, time), "open a system notice");
}

// The body is passed on unparsed, so reading it and coping with a malformed one is left to the
// sheet.
void ChatRowActions::showPayDetail(QWidget *context, const QString &body)
{
    PayDetailSheet::show(context, body);
}
