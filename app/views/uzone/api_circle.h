#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/http/base_response.h"

// The client of circle administration and circle creation. It holds no state: every operation is one
// plain row (no envelope) with the error toast and the loading overlay on, and answers the pipeline's
// BaseResponse as it came. Circle, post and ban user ids and the role type travel as numbers, group ids as
// texts.
class ApiCircle {
public:
    static constexpr std::int64_t kManagedPageSize = 20;
    static constexpr int kCurrentPosts = 1;
    static constexpr int kRemovedPosts = 0;
    static constexpr int kAppoint = 1;
    static constexpr int kDismiss = 2;

    static ApiCircle &instance();

    // A page of 20 of the circle's current (kCurrentPosts) or removed (kRemovedPosts) posts; an empty
    // keyword (or "null") is left out.
    QCoro::Task<BaseResponse> getCirclePostList(std::int64_t circleId, std::int64_t pageNo, int searchType,
                                                const QString &keyword) const;
    // Moves a post between the circle's current and removed posts.
    QCoro::Task<BaseResponse> removeCirclePost(std::int64_t circleId, std::int64_t postId) const;
    // Pins or unpins a post.
    QCoro::Task<BaseResponse> setCirclePostTop(std::int64_t circleId, std::int64_t postId) const;
    QCoro::Task<BaseResponse> getCircleGroup(std::int64_t circleId) const;
    QCoro::Task<BaseResponse> unbindCircleGroup(std::int64_t circleId, const QString &groupId) const;
    QCoro::Task<BaseResponse> bindCircleGroup(std::int64_t circleId, const QStringList &groupIds) const;
    QCoro::Task<BaseResponse> updateCircleIntroduce(std::int64_t id, const QString &text) const;
    QCoro::Task<BaseResponse> updateCircleprofile(std::int64_t id, const QString &text) const;
    QCoro::Task<BaseResponse> updateCircledescription(std::int64_t id, const QString &text) const;
    QCoro::Task<BaseResponse> updateCircleNotice(std::int64_t id, const QString &text) const;
    // A page of members; an empty nickname (or "null") is left out.
    QCoro::Task<BaseResponse> getCircleUserList(std::int64_t circleId, std::int64_t pageNo,
                                                std::int64_t pageSize, const QString &nickname) const;
    // Bans the member, or lifts the ban.
    QCoro::Task<BaseResponse> banCircleUser(std::int64_t circleId, std::int64_t userId) const;
    // Appoints (kAppoint) or dismisses (kDismiss) the sub-leaders `userIds`, sent as one text joined by ",".
    QCoro::Task<BaseResponse> addOrRemoveCircleLeader(std::int64_t circleId, int type,
                                                      const QList<std::int64_t> &userIds) const;
    QCoro::Task<BaseResponse> getCircleLeaderList(std::int64_t circleId) const;
    QCoro::Task<BaseResponse> updateCircleAvatar(std::int64_t circleId, const QString &avatar) const;
    // Applies for a new circle, or with `id` resubmits one under review.
    QCoro::Task<BaseResponse> createCircle(const QString &name, const QString &img, std::int64_t parentId,
                                           std::optional<std::int64_t> id = std::nullopt) const;
    // The signed-in user's management record of the circle.
    QCoro::Task<BaseResponse> getCircleMasterInfo(std::int64_t circleId) const;

private:
    ApiCircle() = default;
};
