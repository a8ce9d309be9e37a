/*
 * Reduces a shared card to the small JSON text its message keeps. settle() parses the record's
 * text, settledBody() picks the entity by message type, ownKeys() passes the body through that
 * entity and back, and clipped() bounds what comes out. A failure at any of these steps leaves the
 * message with an empty text instead of the unread body.
 */
#include "app/views/chat/entity/chat_card_body.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/dynamics/entity/topic_entity.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

namespace chat_card_body {

namespace {

namespace T = MessageType;

// The keys of the three records that hold an address (a picture), not a text.
bool isAddressKey(const std::string &key)
{
    static const std::array<std::string_view, 6> keys = {"liveCoverUrl", "coverUrl", "avatar",
                                                          "image",        "icon",     "img"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

QString clippedText(QString text)
{
    if (text.size() <= kTextChars)
        return text;
    // The size counts UTF-16 units, so the cut can fall inside a pair: with a pair at indexes 199
    // and 200, unit 199 is left alone at the end and goes too, leaving 199 units.
    text.truncate(kTextChars);
    // Never half a surrogate pair.
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

// A record's JSON with every text clipped, long addresses and nested values dropped.
Json clipped(const Json &record)
{
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        const Json &value = it.value();
        if (value.is_string()) {
            const QString text = QString::fromStdString(value.get_ref<const std::string &>());
            // A shortened address would no longer lead to its picture, so it is kept whole or
            // replaced by null: 2048 units stay, 2049 do not. The key itself remains in both
            // cases.
            if (isAddressKey(it.key()))
                out[it.key()] = text.size() <= kAddressChars ? value : Json();
            else
                out[it.key()] = clippedText(text).toStdString();
        } else if (value.is_object() || value.is_array()) {
            out[it.key()] = Json();
        } else {
            // Numbers, booleans and null have a small bounded size and pass unchanged.
            out[it.key()] = value;
        }
    }
    return out;
}

// The record's own keys, from a body that reads as `Entity`; none when it does not.
template <class Entity> std::optional<Json> ownKeys(const Json &body)
{
    QString error;
    const std::optional<Entity> entity = Entity::fromJson(body, &error);
    if (!entity)
        return std::nullopt;
    return entity->toJson();
}

std::optional<Json> settledBody(std::int64_t type, const Json &body)
{
    switch (type) {
    case T::liveRoomCard: {
        std::optional<Json> keys = ownKeys<live::LiveHomeListDetailEntity>(body);
        if (!keys)
            return std::nullopt;
        Json out = clipped(*keys);
        for (const char *id : {"liveRoomCode", "liveRoomNo"}) {
            // On a missing key operator[] adds it with null, so both ids are present in the
            // result. Clipping first does no harm: an id cut to 200 units is still over the limit
            // of 64 and becomes null.
            const Json &value = out[id];
            if (!value.is_string() || !isRoomId(QString::fromStdString(value.get_ref<const std::string &>())))
                out[id] = Json();
        }
        return out;
    }
    case T::shortDramaCard: {
        const std::optional<Json> keys = ownKeys<ShortHomeListDetailEntity>(body);
        return keys ? std::optional<Json>(clipped(*keys)) : std::nullopt;
    }
    case T::circleCard: {
        const std::optional<Json> keys = ownKeys<TopicEntity>(body);
        return keys ? std::optional<Json>(clipped(*keys)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool isCard(const ChatRecord &record)
{
    const std::int64_t type = record.msgType.value_or(-1);
    return type == T::liveRoomCard || type == T::shortDramaCard ||
           type == T::circleCard;
}

void settle(ChatRecord &record)
{
    if (!isCard(record))
        return;
    const std::optional<Json> body = json_util::parse(record.text.value_or(QString()));
    const std::optional<Json> settled =
        body && body->is_object() ? settledBody(*record.msgType, *body) : std::nullopt;
    // The incoming text is overwritten, so whatever the entity did not carry over is gone after
    // this.
    record.text = settled ? json_util::dump(*settled) : QString();
}

bool isRoomId(const QString &text)
{
    if (text.isEmpty() || text.size() > kRoomIdChars)
        return false;
    // The ranges are compared by hand because QChar's own letter and digit tests also accept other
    // scripts. "ab-01_X" passes; "ab 01" fails at the space.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace chat_card_body
