#include "app/views/chat/message_help.h"

#include <optional>

#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/read_state_entity.h"

namespace {

std::optional<std::int64_t> typeOf(const Json &type)
{
    if (type.is_number_integer())
        return type.get<std::int64_t>();
    if (type.is_number_unsigned()) {
        const auto u = type.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    // Any other value counts by its text form, which must be a decimal integer.
    const QString form = type.is_string() ? QString::fromStdString(type.get_ref<const std::string &>())
                                          : json_util::dump(type);
    bool ok = false;
    const qint64 parsed = form.toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
}

} // namespace

bool MessageHelp::canSendContent(std::int64_t type, const QString &content)
{
    return !_containsLocation(Json(type), Json(content), 0);
}

bool MessageHelp::canSendContent(const Json &type, const Json &content)
{
    return !_containsLocation(type, content, 0);
}

bool MessageHelp::_containsLocation(const Json &type, const Json &content, int depth)
{
    const std::optional<std::int64_t> t = typeOf(type);
    if (!t)
        return false;
    if (*t == MessageType::location)
        return true;
    if (*t != MessageType::reply && *t != MessageType::mergedForward)
        return false;
    if (depth >= kMaxLocationCheckDepth)
        return true;
    if (!content.is_string())
        return false;
    const std::optional<Json> decoded =
        json_util::parse(QByteArray::fromStdString(content.get_ref<const std::string &>()));
    if (!decoded || !decoded->is_object())
        return false;
    const Json &body = *decoded;
    const auto field = [&body](const char *key) -> const Json & {
        static const Json kNull;
        const auto it = body.find(key);
        return it == body.end() ? kNull : *it;
    };
    if (*t == MessageType::reply)
        return _containsLocation(field("replyType"), field("reply"), depth + 1);
    const Json &records = field("message");
    if (!records.is_array())
        return false;
    for (const Json &record : records) {
        if (!record.is_object())
            continue;
        const auto type = record.find("msgType");
        const auto text = record.find("text");
        if (_containsLocation(type == record.end() ? Json() : *type, text == record.end() ? Json() : *text,
                              depth + 1))
            return true;
    }
    return false;
}

bool MessageHelp::sendReadMessage(const QString &toUid, const QString &groupId)
{
    const QString own = UserInfoVm::instance().currentUser().uid();
    ReadStateEntity body;
    body.groupId = groupId;
    body.fromUid = UserInfoVm::instance().currentUser().user_uid;
    body.toUid = toUid;
    const std::shared_ptr<WebSocketManager> connection = WebSocketManager::current();
    if (!connection)
        return false;
    return connection->sendMessage(QStringLiteral("0"), own.isEmpty() ? QStringLiteral("0") : own,
                                   Utils::uuid(), kReadReceiptTypeu, json_util::dump(body.toJson()));
}
