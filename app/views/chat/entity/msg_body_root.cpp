/*
 * Builds, reads and writes the body of a chat frame. Both kinds of JSON source go through the one
 * template readBody, so a key added there is read the same way from either. The overloads of
 * bubbleOf cover the single step where the two sources differ in lookup.
 */
#include "app/views/chat/entity/msg_body_root.h"

#include "app/utils/json_flat.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/chat_json_read.h"

MsgBodyRoot MsgBodyRoot::outgoing(const QString &from, const QString &to, const QString &content,
                                  std::int64_t chatType, std::int64_t msgType, const QString &nickName,
                                  const QString &parentFp, std::int64_t bubble)
{
    MsgBodyRoot b;
    b.f = from;
    b.t = to;
    b.m = content;
    // A present but empty text, which is not the same as an absent m2.
    b.m2 = QString();
    b.m3 = QStringLiteral("2");
    b.cy = chatType;
    b.ty = msgType;
    b.nickName = nickName;
    b.parentFp = parentFp;
    b.airbubblesType = bubble;
    return b;
}

namespace {

// Gives null for a missing key. The pointer leads into the object passed in, so it must not
// outlive that object.
const Json *bubbleOf(const Json &o)
{
    const auto bubble = o.find("airbubblesType");
    return bubble == o.end() ? nullptr : &*bubble;
}

const Json *bubbleOf(const json_util::FlatObject &o)
{
    // JSON null reads as absent here, which is what a null bubble comes to below as well.
    return o.member("airbubblesType");
}

template <class Object> MsgBodyRoot readBody(const Object &o)
{
    using namespace chat_json;
    MsgBodyRoot b;
    b.f = text(o, "f");
    b.t = text(o, "t");
    b.m = text(o, "m");
    b.m2 = text(o, "m2");
    b.m3 = textForm(o, "m3");
    b.cy = integerOrDecimalText(o, "cy");
    b.ty = integerOrDecimalText(o, "ty");
    b.nickName = text(o, "nickName");
    b.parentFp = text(o, "parentFp");
    const Json *bubble = bubbleOf(o);
    // Absence and emptiness are settled first, so integer() runs only on a real value: a missing
    // key gives -1, a 3 gives 3. The fallback means this field holds a value after every
    // successful read.
    b.airbubblesType =
        (!bubble || Utils::isEmpty(*bubble)) ? std::optional<std::int64_t>(-1) : integer(o, "airbubblesType");
    return b;
}

} // namespace

MsgBodyRoot MsgBodyRoot::fromJson(const Json &json)
{
    return readBody(chat_json::requireObject(json, "chat body"));
}

MsgBodyRoot MsgBodyRoot::fromJson(const json_util::FlatObject &json)
{
    return readBody(json);
}

std::optional<MsgBodyRoot> MsgBodyRoot::fromJson(const Json &json, QString *error)
{
    // Goes through tryRead, so the caller gets an empty optional in place of the exception.
    return chat_json::tryRead<MsgBodyRoot>(json, error);
}

Json MsgBodyRoot::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["f"] = orNull(f);
    j["t"] = orNull(t);
    j["m"] = orNull(m);
    j["m2"] = orNull(m2);
    j["m3"] = orNull(m3);
    j["cy"] = orNull(cy);
    j["ty"] = orNull(ty);
    j["nickName"] = orNull(nickName);
    j["parentFp"] = orNull(parentFp);
    j["airbubblesType"] = orNull(airbubblesType);
    return j;
}
