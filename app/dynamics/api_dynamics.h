#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/utils/json_util.h"

struct HttpFormFile;

// The one client of the notes service: posts, comments, likes, collects, follows, topics, circles (browse
// side), the post-linked group, media upload and the work report. Every operation sends its parameters
// plain (never in the "newData" envelope) and answers the pipeline's response unchanged: none of them
// throws, tests the status or reads the data. Values marked "as handed over" go out with the kind the
// caller gives them (an integer or a text). Three routes change to their signed-out paths when nobody is
// signed in (UserInfoVm::isSignedIn).
class ApiDynamics {
public:
    static ApiDynamics &instance();

    // The named inputs of getDynamicsList. Inputs left null still go out, as null; topicId only when set.
    struct FeedQuery {
        Json keyword;
        Json type;
        Json hotOrd;
        Json timeOrd;
        Json userId;
        Json isFollow; // "-1" also asks for "search" 2
        Json location;
        Json circleId;
        Json circleLevel;
        Json circleTopicId;
        Json topicId;
        Json postType; // 2 when empty
        // The loading overlay; shown unless this is false.
        std::optional<bool> isRefresh;
    };

    // What publish sends; the publish view-model composes the values. `id` is set only for an edit.
    struct PublishInput {
        Json type; // 0 text, 1 pictures, 2 video
        Json title;
        Json content;
        Json categoryId;
        QStringList fileUrls; // sent joined with ","
        Json location;
        Json locationStr;
        Json showType;
        Json showUserIds;
        Json excludeUserIds;
        Json topicId;
        Json size; // the JSON text of the tallest media item's ImgSize
        Json productId;
        Json productName;
        Json productImg;
        Json groupId;
        Json groupName;
        Json circleId;
        Json circleTopicId;
        Json postType;
        std::optional<std::int64_t> id;
    };

    // The unread interaction counters, quietly.
    QCoro::Task<BaseResponse> getInteractionMsgCount();
    QCoro::Task<BaseResponse> getCircleDetail(std::int64_t circleId);
    // 20 posts a page.
    QCoro::Task<BaseResponse> apiPostGetCirclePageList(int pageNo, Json circleId, Json searchType);
    QCoro::Task<BaseResponse> circleSignIn(Json circleId);
    // Toggles following the circle.
    QCoro::Task<BaseResponse> followCircle(Json circleId);
    QCoro::Task<BaseResponse> getUserHomePage(QString userId);
    QCoro::Task<BaseResponse> getCircleSortListMyFollow();
    QCoro::Task<BaseResponse> getCircleRecommendList();
    QCoro::Task<BaseResponse> getDynamicsList(int pageNo, int pageSize, FeedQuery query = {});
    QCoro::Task<BaseResponse> getMyAtMeList(int pageNo, QString userId);
    QCoro::Task<BaseResponse> getMyCommentPageList(int pageNo, QString userId);
    QCoro::Task<BaseResponse> getMyLikeList(int pageNo, QString userId);
    QCoro::Task<BaseResponse> getDynamicsDetail(std::int64_t id);
    QCoro::Task<BaseResponse> getFansList(int pageNo, int pageSize, QString userId,
                                          std::optional<QString> userName = std::nullopt);
    QCoro::Task<BaseResponse> getFollowList(int pageNo, int pageSize, QString userId,
                                            std::optional<QString> userName = std::nullopt);
    // Toggles following the user.
    QCoro::Task<BaseResponse> userFollow(QString targetUserId);
    QCoro::Task<BaseResponse> getFansGroupList(QString userId);
    QCoro::Task<BaseResponse> getCollectList(int pageNo, QString userId, QString keyword = QString());
    // The posts of `userId` as one plain list, no paging; `keyword` and `postType` only when set.
    QCoro::Task<BaseResponse> getMyDynamicsList(int showType, QString userId, QString keyword = QString(),
                                                QString postType = QString());
    QCoro::Task<BaseResponse> deleteDynamics(std::int64_t id);
    // kind 1 the topics, any other kind the circle topics; each key only when set.
    QCoro::Task<BaseResponse> getTopicList(int kind, QString keyword = QString(), Json level = nullptr,
                                           Json parentId = nullptr);
    // "level" always; the others only when set.
    QCoro::Task<BaseResponse> getCircleSortList(std::int64_t level, QString keyword = QString(),
                                                Json parentId = nullptr);
    // Toggles the like (id as handed over).
    QCoro::Task<BaseResponse> dynamicsLike(Json id);
    // parentId and targetReplyUid are texts of integers and go out as those integers, only when set; a text
    // that is not an integer goes out unchanged. images only when set.
    QCoro::Task<BaseResponse> comment(std::int64_t postId, QString content, QString images = QString(),
                                      QString parentId = QString(), QString targetReplyUid = QString());
    // Each file as a part "files", with the field "model" "dynamics".
    QCoro::Task<BaseResponse> uploadChatFile(std::vector<HttpFormFile> files);
    // Toggles the collect (id as handed over).
    QCoro::Task<BaseResponse> dynamicsCollect(Json id);
    // A page of top-level comments, or with parentId the replies of that comment; quietly.
    QCoro::Task<BaseResponse> getCommentList(std::int64_t postId, int pageNo, Json parentId = nullptr);
    // Toggles the comment's like (id as handed over).
    QCoro::Task<BaseResponse> commentLike(Json commentId);
    QCoro::Task<BaseResponse> deleteComment(std::int64_t id);
    // A new post, or with an id an edit of that post.
    QCoro::Task<BaseResponse> publish(PublishInput input);
    // The report's JSON object as given.
    QCoro::Task<BaseResponse> addReport(Json report);
    // Records a view, quietly; status 61001 or 61002 means the post is gone.
    QCoro::Task<BaseResponse> addBrowse(std::int64_t postId);
    // A view or watch record answered that its post or episode is gone (removed 61001, unknown 61002).
    static bool reportsGone(const BaseResponse &response)
    {
        return response.status == 61001 || response.status == 61002;
    }
    QCoro::Task<BaseResponse> getGroupInfo(QString groupId);
    QCoro::Task<BaseResponse> getCategoryList();

private:
    ApiDynamics() = default;
};
