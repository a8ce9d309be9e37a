/*
 * Moves a chat record between JSON and its typed fields, and answers whether two records are one
 * message and whether the current user sent it. Reading and writing use the same key names, so a
 * field added to one side must be added to the other or it is lost on the way through storage.
 * Absent fields are written as null and read back as absent.
 */
#include "app/views/chat/entity/chat_record.h"

#include <atomic>
#include <type_traits>

#include "app/provider/user_info_vm.h"
#include "app/views/chat/entity/chat_json_read.h"

// Held by the hundred thousand in one conversation and moved when lists grow.
static_assert(!std::is_polymorphic_v<ChatRecord>);
// A std::vector copies its elements when it grows if their move might throw, so a field without a
// noexcept move must fail the build here.
static_assert(std::is_nothrow_move_constructible_v<ChatRecord> &&
              std::is_nothrow_move_assignable_v<ChatRecord>);

// The first field of the wrong kind throws and ends the read, so the caller never gets a
// half-filled record.
ChatRecord ChatRecord::fromJson(const Json &json)
{
    // Qualified: the record has a field named text.
    using chat_json::flag;
    using chat_json::integer;
    const Json &o = chat_json::requireObject(json, "chat record");
    ChatRecord r;
    r.bubble = integer(o, "bubble");
    r.chatType = integer(o, "chatType");
    r.date = integer(o, "date");
    r.destUid = chat_json::text(o, "destUid");
    r.fingerPrintOfProtocal = chat_json::text(o, "fingerPrintOfProtocal");
    r.id = integer(o, "id");
    r.msgType = integer(o, "msgType");
    r.readState = integer(o, "readState");
    r.sendStatus = integer(o, "sendStatus");
    r.senderDisplayName = chat_json::text(o, "senderDisplayName");
    r.senderId = chat_json::text(o, "senderId");
    r.showTopTime = flag(o, "showTopTime");
    r.text = chat_json::text(o, "text");
    r.time = chat_json::text(o, "time");
    r.whiser = integer(o, "whiser");
    // Selection belongs to one chat screen's session: a read record starts unselected, whatever was stored.
    r.check = false;
    r.fingerPrintOfParent = chat_json::text(o, "fingerPrintOfParent");
    r.gId = chat_json::text(o, "gId");
    r.localVideoPath = chat_json::text(o, "localVideoPath");
    r.localVideoCoverPath = chat_json::text(o, "localVideoCoverPath");
    r.localImagePath = chat_json::text(o, "localImagePath");
    r.uploadProgress = integer(o, "uploadProgress");
    return r;
}

// Catches only ChatJsonError: the reason goes to `error` when that is not null, and the result is
// nullopt. Other exceptions pass through.
std::optional<ChatRecord> ChatRecord::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<ChatRecord>(json, error);
}

Json ChatRecord::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["bubble"] = orNull(bubble);
    j["chatType"] = orNull(chatType);
    j["date"] = orNull(date);
    j["destUid"] = orNull(destUid);
    j["fingerPrintOfProtocal"] = orNull(fingerPrintOfProtocal);
    j["id"] = orNull(id);
    j["msgType"] = orNull(msgType);
    j["readState"] = orNull(readState);
    j["sendStatus"] = orNull(sendStatus);
    j["senderDisplayName"] = orNull(senderDisplayName);
    j["senderId"] = orNull(senderId);
    j["showTopTime"] = orNull(showTopTime);
    j["text"] = orNull(text);
    j["time"] = orNull(time);
    j["whiser"] = orNull(whiser);
    // Written for the shape of the record only; a stored true still reads back as false.
    j["check"] = check;
    j["fingerPrintOfParent"] = orNull(fingerPrintOfParent);
    j["gId"] = orNull(gId);
    j["localVideoPath"] = orNull(localVideoPath);
    j["localVideoCoverPath"] = orNull(localVideoCoverPath);
    j["localImagePath"] = orNull(localImagePath);
    j["uploadProgress"] = orNull(uploadProgress);
    return j;
}

// A record without a fingerprint, or with an empty one, equals nothing, not even itself. Two such
// records are therefore not merged as one message. The other side needs no test for empty, as it
// must equal a text that isn't.
bool ChatRecord::isSameMessage(const ChatRecord &other) const
{
    return fingerPrintOfProtocal && !fingerPrintOfProtocal->isEmpty() && other.fingerPrintOfProtocal &&
           *fingerPrintOfProtocal == *other.fingerPrintOfProtocal;
}

bool ChatRecord::isSelf() const
{
    if (!senderId)
        return false;
    const std::optional<QString> &own = UserInfoVm::instance().currentUser().user_uid;
    // Without the test for empty, an empty own uid would claim records whose senderId is empty
    // too.
    return own && !own->isEmpty() && *own == *senderId;
}

// Keys start at 1 and are shared by all callers in the process, from any thread. Relaxed order is
// enough because the counter only has to give distinct numbers and guards no other data.
ChatRecord::ItemKey ChatRecord::newItemKey()
{
    static std::atomic<ItemKey> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
