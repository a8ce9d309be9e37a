/*
 * Carries a tap on a red-packet message through to the page it opens. The message text is decoded,
 * marked as tapped in the open list if needed, and turned into the arguments both pages share. The
 * user's own packet in a chat of type 0 goes straight to the detail; otherwise the service is
 * asked for the status, and its answer decides between detail and grab dialog. The two openers can
 * be replaced by the caller.
 */
#include "app/views/chat/red/red_packet_tap.h"

#include "app/api/api_red.h"
#include "app/router/navigator.h"
#include "app/utils/aes_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/red/dialog_grab_red.h"
#include "app/views/chat/red/red_json_text.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/send_red_bean.h"

namespace {

void redTapOpenDetail(QWidget *, const RedPacketArguments &arguments)
{
    if (Navigator *root = Navigator::root())
        root->pushPage(new RedPacketDetailView(arguments));
}

void redTapOpenGrab(QWidget *context, const RedPacketArguments &arguments)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    navigator->showDialogEntry(new DialogGrabRed(arguments));
}

QString redTapFirstNonEmpty(std::initializer_list<std::optional<QString>> candidates)
{
    for (const std::optional<QString> &c : candidates) {
        if (c && !c->isEmpty())
            return *c;
    }
    return QString();
}

} // namespace

// The parameters are taken by value because the coroutine outlives the caller's expression once it
// suspends. The context is a QPointer for the same reason: it turns null if the widget is
// destroyed meanwhile.
QCoro::Task<red_packet_tap::Outcome> red_packet_tap::tap(QPointer<QWidget> context, ChatRecord record,
                                                         QString conversationId, int chatType, QString selfId,
                                                         Openers openers)
{
    if (!openers.detail)
        openers.detail = redTapOpenDetail;
    if (!openers.grab)
        openers.grab = redTapOpenGrab;
    SendRedBean packet = SendRedBean::fromText(record.text.value_or(QString()));
    // isClick is optional, so only an explicit false matches; an absent mark or true leaves the
    // message alone. The text written back holds true, so a second tap on it skips this block.
    if (packet.isClick == false) {
        packet.isClick = true;
        packet.receive = true;
        const QString text = json_util::dump(packet.toJson());
        record.text = text;
        ChatVM::instance().setRecordText(conversationId, chatType,
                                         record.fingerPrintOfProtocal.value_or(QString()), text);
    }
    const QString name = redTapFirstNonEmpty({record.senderDisplayName, packet.srcName, packet.srcUid});
    const bool own = record.isSelf() || (!selfId.isEmpty() && record.senderId.value_or(QString()) == selfId);
    RedPacketArguments arguments{packet.srcUid.value_or(QString()), name, packet.id, packet};
    // An absent chat type counts as 0. This path needs neither an id nor a reply.
    if (record.chatType.value_or(0) == 0 && own) {
        openers.detail(context.data(), arguments);
        co_return Outcome::detail;
    }
    const QString id = packet.id.value_or(QString());
    if (id.isEmpty())
        co_return Outcome::none;
    const BaseResponse response = co_await ApiRed::instance().redEnvelopeQueryRedStatus(id, selfId);
    if (!response.isSuccess())
        co_return Outcome::none;
    const Json data = red_json::replyData(response);
    bool claimed = false;
    if (data.is_object()) {
        // Only a JSON true counts; the text "true" or the number 1 does not.
        auto isTrue = [&data](const char *key) {
            const auto it = data.find(key);
            return it != data.end() && it->is_boolean() && it->get<bool>();
        };
        claimed = isTrue("receive") || isTrue("received");
        if (std::optional<QString> status = red_json::textForm(data, "status"))
            packet.status = std::move(*status);
    }
    // The arguments hold a copy of the packet made before the query, so the new status reaches the
    // page only through this assignment.
    arguments.model = packet;
    // The widget may have gone during the wait, and then nothing is opened.
    if (!context)
        co_return Outcome::none;
    if (claimed) {
        openers.detail(context.data(), arguments);
        co_return Outcome::detail;
    }
    // Only the separate id is cleared for the dialog; the packet in arguments.model still carries
    // its own.
    arguments.id.reset();
    openers.grab(context.data(), arguments);
    co_return Outcome::grab;
}
