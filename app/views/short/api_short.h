#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "app/http/base_response.h"

// The client of the short-drama service. It holds no state; the signed-in user's record is read when a
// request is built. Every operation is one row: the params in the order the service reads them. None
// throws, retries or reads the reply: every outcome is the pipeline's BaseResponse as it came. The list
// replies carry plain JSON (ShortEpisodeListEntity, ShortHomeListEntity); the comment reply is ciphertext.
class ApiShort {
public:
    ApiShort() = delete;

    static constexpr std::int64_t kEpisodePageSize = 500;
    static constexpr std::int64_t kCollectPageSize = 10;
    static constexpr std::int64_t kCommentPageSize = 10;
    static constexpr std::int64_t kLikeEpisode = 1;
    static constexpr std::int64_t kLikeComment = 2;

    // Every episode of the drama, silently.
    static QCoro::Task<BaseResponse> getShortPlayList(std::int64_t shortId);
    // A page of dramas: the signed-in list for a user with a phone, else the public one. A null keyword or
    // exclusion is left out; an empty keyword is sent.
    static QCoro::Task<BaseResponse> getShortList(std::int64_t pageNo, std::int64_t pageSize,
                                                  QString keyword = QString(),
                                                  QString excludeShortId = QString());
    // A page of 10 of the signed-in user's collected dramas; an empty keyword (or "null") is left out.
    static QCoro::Task<BaseResponse> shortPlayCollectList(std::int64_t pageNo, QString keyword = QString());
    // Notes that the user reached this episode; answers 61001 or 61002 when the episode is gone. Silent.
    static QCoro::Task<BaseResponse> addShortPlayWatchRecord(QString shortId, QString episodesId);
    // Collects the drama, or takes it back.
    static QCoro::Task<BaseResponse> collectShortPlay(QString shortId);
    // Likes (or unlikes) the episode (kLikeEpisode) or one of its comments (kLikeComment with `commentId`).
    static QCoro::Task<BaseResponse> shortPlayEpisodeLike(QString shortId, QString episodesId,
                                                          std::int64_t likeType,
                                                          std::optional<std::int64_t> commentId = {});
    // A page of 10 comments of the episode, or of the replies under `parentId`. Silent.
    static QCoro::Task<BaseResponse> shortPlayEpisodeComment(std::int64_t pageNo, QString shortId,
                                                             QString episodesId,
                                                             QString parentId = QString());
    // Posts a comment; `parentId` and `targetReplyUid` are decimal texts or empty. When either is neither,
    // nothing is sent and the answer is the pipeline's unknown-error failure (-101).
    static QCoro::Task<BaseResponse> comment(QString shortId, QString episodesId, QString content,
                                             QString images, QString parentId, QString targetReplyUid);
    static QCoro::Task<BaseResponse> deleteComment(std::int64_t id);
};
