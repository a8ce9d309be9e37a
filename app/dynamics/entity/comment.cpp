/*
 * Reads a service's comment object into a Comment and writes one back as JSON. Reading goes
 * through one recursive function that throws on data it cannot accept, while fromJson gives its
 * callers an empty optional instead. The two directions are not inverse: toJson names the user
 * fields differently and leaves out the replies and the display time.
 */
#include "app/dynamics/entity/comment.h"

#include "app/dynamics/entity/notes_json.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/date_show_util.h"

namespace {

Comment notesReadComment(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "a comment");
    using chat_json::integer;
    using chat_json::text;
    Comment c;
    c.id = integer(o, "id");
    c.content = text(o, "content");
    c.province = text(o, "province");
    c.userId = text(o, "userId");
    c.nickName = text(o, "nickName");
    c.userAvatarFileName = text(o, "userAvatarFileName");
    c.parentId = notes_json::integerOfTextForm(notes_json::any(o, "parentId"));
    c.targetReplyUid = text(o, "targetReplyUid");
    c.targetReplyNickname = text(o, "targetReplyNickname");
    // Absent images become an empty string and the absent numbers below become 0, while the
    // optional text fields above keep the difference between absent and empty.
    c.images = text(o, "images").value_or(QString());
    c.likes = integer(o, "likes").value_or(0);
    c.hasMoreReplies = integer(o, "hasMoreReplies").value_or(0);
    c.isTop = chat_json::flag(o, "isTop");
    c.isLike = integer(o, "isLike").value_or(0);
    const std::optional<QString> created = text(o, "createTime");
    const std::optional<qint64> moment = comment_util::dateStringToTimestamp(created);
    // There is no fallback for the time. A bad one in a nested reply rejects the outer comment
    // too, since nothing on the way up catches the error.
    if (!moment)
        throw ChatJsonError(QStringLiteral("\"createTime\" is missing or not a date-time"));
    c.createTime = *created;
    // Worked out once while reading; it does not follow the clock afterwards.
    c.displayTime = DateShowUtil::showDateWithTime(*moment);
    const auto replies = o.find("replies");
    // Absent or null leaves the optional unset and an empty list gives an empty vector; any other
    // type is an error.
    if (replies != o.end() && !replies->is_null()) {
        if (!replies->is_array())
            throw ChatJsonError(QStringLiteral("\"replies\" is not a list"));
        std::vector<Comment> read;
        read.reserve(replies->size());
        for (const Json &reply : *replies)
            read.push_back(notesReadComment(reply));
        c.replies = std::move(read);
    }
    return c;
}

} // namespace

// Takes the fields as given: displayTime is not derived from createTime here, so the caller
// supplies both.
Comment::Comment(Fields f)
    : id(f.id), content(std::move(f.content)), province(std::move(f.province)), userId(std::move(f.userId)),
      nickName(std::move(f.nickName)), userAvatarFileName(std::move(f.userAvatarFileName)),
      parentId(f.parentId), targetReplyUid(std::move(f.targetReplyUid)),
      targetReplyNickname(std::move(f.targetReplyNickname)), images(f.images.value_or(QString())),
      likes(f.likes), hasMoreReplies(notes_json::integerOfTextForm(f.hasMoreReplies)), isTop(f.isTop),
      isLike(f.isLike), createTime(std::move(f.createTime)), displayTime(std::move(f.displayTime)),
      replies(std::move(f.replies))
{
}

std::optional<Comment> Comment::fromJson(const Json &json, QString *error)
{
    return notes_json::tryRead([&] { return notesReadComment(json); }, error);
}

Json Comment::toJson() const
{
    using notes_json::orNull;
    Json j = Json::object();
    j["id"] = orNull(id);
    j["content"] = orNull(content);
    j["province"] = orNull(province);
    // Written as commentUserId but read as userId above; the name, the avatar and the target's
    // nickname differ in the same way, so this output cannot simply be fed to fromJson.
    j["commentUserId"] = orNull(userId);
    j["commentUserName"] = orNull(nickName);
    j["commentUserAvatar"] = orNull(userAvatarFileName);
    j["parentId"] = parentId;
    j["targetReplyUid"] = orNull(targetReplyUid);
    j["replyUserName"] = orNull(targetReplyNickname);
    j["images"] = images;
    j["likes"] = likes;
    j["hasMoreReplies"] = hasMoreReplies;
    j["isTop"] = orNull(isTop);
    j["isLike"] = isLike;
    j["createTime"] = createTime;
    return j;
}
