// The driver's commands for the live rooms: entering one as a user does from a live card or a chat's live
// card, liking it, and what the room shows.
//
//   {"cmd":"liveRoomEnter","liveRoomCode","liveRoomNo","merId","fromChat","card"}
//                                   the entry a card's tap starts: a list card's, or a chat card's when
//                                   fromChat (its body the room's record made of the other fields) or when
//                                   "card" gives a received card's body -> {"opened", "hasShop"}
//   {"cmd":"liveRoomLikes","count"} reports `count` likes from the room page on top
//   {"cmd":"liveRoomSend","msgType","content"}
//                                   publishes a room message of any type and content, as any viewer could
//   "state" answers "live": null while no live room page is open, else {video (the identity whose picture
//   shows, null for none), host, likes, people, admin, banned, lines (the chat lines' contents), giftQueue
//   (the effects waiting, the one playing included), giftPlaying}; "liveEnded": whether the end-of-live
//   page is open; and "rssKb": the driver's resident memory

#include <QFile>

#include "app/utils/json_util.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/end_live_view.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/live/live_entry.h"
#include "app/views/live/live_room_page.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_live_room_commands {

using namespace driver_commands;

namespace {

Json liveState(DriverContext &c)
{
    LiveRoomPage *page = pageOfClass<LiveRoomPage>(c);
    live::LiveController *controller = page ? page->controller() : nullptr;
    if (!controller)
        return Json();
    const std::optional<live::LiveHomeListDetailEntity> &info = controller->liveInfo();
    Json lines = Json::array();
    for (const live::LiveChatEntity &line : controller->chatList())
        lines.push_back(line.content.value_or(QString()).toStdString());
    return Json{{"video", controller->videoTrack() ? Json(controller->videoTrack()->toStdString()) : Json()},
                {"host", controller->hostIdentity().toStdString()},
                {"likes", info ? info->likeCount.value_or(0) : 0},
                {"people", info ? info->liveUserCount.value_or(0) : 0},
                {"admin", controller->isAdmin()},
                {"banned", controller->isBanned()},
                {"lines", lines},
                {"giftQueue", controller->giftQueue().size()},
                {"giftPlaying", controller->isGiftPlaying()}};
}

// The process's resident memory in KiB, 0 where the system does not say.
std::int64_t residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

DRIVER_COMMAND("liveRoomEnter", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    live::LiveHomeListDetailEntity record;
    record.liveRoomCode = text(command, "liveRoomCode");
    record.liveRoomNo = text(command, "liveRoomNo");
    record.merId = integer(command, "merId", -1);
    if (command.contains("card") || flag(command, "fromChat")) {
        const QString body = command.contains("card") ? text(command, "card") : json_util::dump(record.toJson());
        auto entering = ChatRowActions::standard().enterLiveRoom(&c.pages(), body);
        co_await std::move(entering);
    } else {
        auto entering = live_entry::enter(&c.pages(), record);
        co_await std::move(entering);
    }
    auto *page = qobject_cast<LiveRoomPage *>(c.pages().topPage());
    co_return Json{{"opened", page != nullptr}, {"hasShop", page && page->hasShop()}};
});

DRIVER_COMMAND("liveRoomLikes", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    live::LiveController *controller = top<LiveRoomPage>(c)->controller();
    if (!controller)
        throw std::runtime_error("the live room has no visit");
    auto liking = controller->liveRoomLike(integer(command, "count", 1));
    co_await std::move(liking);
    co_return Json::object();
});

DRIVER_COMMAND("liveRoomSend", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    live::LiveController *controller = top<LiveRoomPage>(c)->controller();
    if (!controller)
        throw std::runtime_error("the live room has no visit");
    auto sending = controller->sendNoticeMessage(text(command, "content"), integer(command, "msgType", 0));
    co_await std::move(sending);
    co_return Json::object();
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) {
    state["rssKb"] = residentKb();
    state["live"] = liveState(c);
    state["liveEnded"] = pageOfClass<live::EndLiveView>(c) != nullptr;
});

} // namespace driver_live_room_commands
