/*
 * Maps an interaction notice between JSON and its struct. Typed keys go through the strict
 * readers, where the first mismatch abandons the whole notice, while four members are kept as raw
 * JSON and cannot fail. Text is taken out of the raw post content only on request.
 */
#include "app/dynamics/entity/my_comment_entity.h"

#include "app/dynamics/entity/notes_json.h"

std::optional<MyCommentEntity> MyCommentEntity::fromJson(const Json &json, QString *error)
{
    return notes_json::tryRead(
        [&] {
            const Json &o = chat_json::requireObject(json, "an interaction notice");
            using chat_json::integer;
            using chat_json::text;
            MyCommentEntity m;
            m.postId = integer(o, "postId");
            m.commentId = integer(o, "commentId");
            m.commentContent = text(o, "commentContent");
            m.commentImage = notes_json::any(o, "commentImage");
            m.postType = text(o, "postType");
            m.postTitle = text(o, "postTitle");
            m.postImage = text(o, "postImage");
            m.postContent = notes_json::any(o, "postContent");
            // Read strictly as text, so a number here rejects the notice, unlike the post reader,
            // which takes the text form of its userId.
            m.userId = text(o, "userId");
            m.userNickName = text(o, "userNickName");
            m.userAvatar = text(o, "userAvatar");
            m.createTime = notes_json::any(o, "createTime");
            m.gender = text(o, "gender");
            m.parentCommentVo = notes_json::any(o, "parentCommentVo");
            m.timeDiffStr = text(o, "timeDiffStr");
            m.likeType = integer(o, "likeType");
            return m;
        },
        error);
}

Json MyCommentEntity::toJson() const
{
    using notes_json::orNull;
    Json o = Json::object();
    o["postId"] = orNull(postId);
    o["commentId"] = orNull(commentId);
    o["commentContent"] = orNull(commentContent);
    // Raw members are copied out unchanged. One whose key was absent holds a null, so it is
    // written as null just like an absent typed member.
    o["commentImage"] = commentImage;
    o["postType"] = orNull(postType);
    o["postTitle"] = orNull(postTitle);
    o["postImage"] = orNull(postImage);
    o["postContent"] = postContent;
    o["userId"] = orNull(userId);
    o["userNickName"] = orNull(userNickName);
    o["userAvatar"] = orNull(userAvatar);
    o["createTime"] = createTime;
    o["gender"] = orNull(gender);
    o["parentCommentVo"] = parentCommentVo;
    o["timeDiffStr"] = orNull(timeDiffStr);
    o["likeType"] = orNull(likeType);
    return o;
}

QString MyCommentEntity::postContentText() const
{
    // The kind is tested first because get_ref to a string throws on another kind. An empty result
    // can therefore mean an empty text, a null or, say, an object.
    return postContent.is_string() ? QString::fromStdString(postContent.get_ref<const std::string &>())
                                   : QString();
}
