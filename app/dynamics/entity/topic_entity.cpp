/*
 * Converts one topic or circle record from JSON to typed fields and back. Reading runs inside
 * notes_json::tryRead, which turns a key of the wrong kind into an empty result with an error
 * text, so a caller gets a whole record or none. Keys whose kind varies are kept as raw JSON or as
 * text and become display text only when the card asks for it.
 */
#include "app/dynamics/entity/topic_entity.h"

#include "app/dynamics/entity/notes_json.h"

namespace {

TopicEntity notesReadTopic(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "a topic");
    using chat_json::integer;
    using chat_json::text;
    TopicEntity t;
    // A card may carry "42" or 42 here; both become the integer 42, and toJson then writes it as a
    // number.
    t.id = chat_json::integerOrDecimalText(o, "id");
    t.name = text(o, "name");
    t.description = notes_json::any(o, "description");
    t.parentId = notes_json::any(o, "parentId");
    t.browses = integer(o, "browses");
    t.img = notes_json::any(o, "img");
    t.createTime = text(o, "createTime");
    t.updateTime = text(o, "updateTime");
    t.postCount = integer(o, "postCount");
    // Absence is not kept for the two pictures: a null image is read as "" and written back as "",
    // unlike the optional texts, which return to null.
    t.image = text(o, "image").value_or(QString());
    t.icon = text(o, "icon").value_or(QString());
    t.subscribes = integer(o, "subscribes");
    t.isSubscribe = chat_json::flag(o, "isSubscribe");
    t.circleName = text(o, "circleName");
    t.notice = text(o, "notice");
    t.circleLevel = integer(o, "circleLevel");
    t.profile = text(o, "profile");
    t.introduce = text(o, "introduce");
    // A number sent here is held as text, so 3 becomes "3" and toJson writes a string, not a
    // number.
    t.todayActive = chat_json::textForm(o, "todayActive");
    t.circlePlace = chat_json::textForm(o, "circlePlace");
    t.showInfo = text(o, "showInfo");
    t.isCanApply = integer(o, "isCanApply");
    t.avatar = text(o, "avatar");
    t.isSign = chat_json::flag(o, "isSign").value_or(false);
    t.level = integer(o, "level");
    t.circleMasterId = chat_json::textForm(o, "circleMasterId");
    t.status = integer(o, "status");
    return t;
}

} // namespace

std::optional<TopicEntity> TopicEntity::fromJson(const Json &json, QString *error)
{
    return notes_json::tryRead([&] { return notesReadTopic(json); }, error);
}

Json TopicEntity::toJson() const
{
    using notes_json::orNull;
    Json j = Json::object();
    j["id"] = orNull(id);
    j["name"] = orNull(name);
    j["description"] = description;
    j["parentId"] = parentId;
    j["browses"] = orNull(browses);
    j["img"] = img;
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["postCount"] = orNull(postCount);
    j["image"] = image;
    j["icon"] = icon;
    j["subscribes"] = orNull(subscribes);
    j["isSubscribe"] = orNull(isSubscribe);
    j["isSign"] = isSign;
    j["circleName"] = orNull(circleName);
    j["notice"] = orNull(notice);
    j["circleLevel"] = orNull(circleLevel);
    j["level"] = orNull(level);
    j["profile"] = orNull(profile);
    j["introduce"] = orNull(introduce);
    j["todayActive"] = todayActive;
    j["circlePlace"] = circlePlace;
    j["showInfo"] = orNull(showInfo);
    j["isCanApply"] = orNull(isCanApply);
    j["avatar"] = orNull(avatar);
    j["status"] = orNull(status);
    return j;
}

// The string case must come first, because a JSON dump would put quotes around the text. The
// number 12 gives "12" and true gives "true"; null, arrays and objects give an empty text.
QString TopicEntity::shownText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_number() || value.is_boolean())
        return json_util::dump(value);
    return QString();
}
