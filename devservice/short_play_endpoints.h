#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

// The short-drama service: seeded dramas and their episodes, collects and likes kept per user, the watch
// records. One instance per DevService, made on first use. Every reply is plain ({"status", "data", "msg"}
// as they are, nothing enciphered). The caller is the user named by the "uid" header whose "satoken" is
// one of that user's tokens.
//
//   GET  io-note/api/shortplay/episodes/list {pageNo, pageSize, shortId}
//        data {count, pageNo, pageSize, extend, lists}: every episode of the drama in the order seeded (the
//        removed ones left out), the four counts as decimal texts (likeTotal with the users' likes), isLike
//        and isCollect as the caller sees them
//   GET  io-note/api/shortplay/list {pageNo, pageSize, keyword?, excludeShortId?}   refused without a caller
//   GET  io-note/api/shortplay/un/list                  the same page, no caller needed; both pages of the
//        seeded dramas whose name holds the keyword (excludeShortId is not applied)
//   GET  io-note/api/shortplay/collcet/List {pageNo, pageSize, userId, keyword?}    the caller's collected
//        dramas, as a page
//   POST io-note/api/shortplay/save/watch/record {shortId, episodesId}   kept for the caller; 61001 for a
//        removed episode, 61002 for an unknown one
//   POST io-note/api/shortplay/collcet {shortId}, likes {shortId, episodesId, likeType, commentId?}
//        toggle the caller's collect of the drama, like of the episode (likeType 1) or of the comment
//        (likeType 2); no state in the reply
//   GET  io-note/api/shortplay/comment/page {pageNo, pageSize, shortId, episodesId, parentId?}
//        data {"lists": ...}: the episode's top-level comments, newest first, each with its first replies
//        embedded under "replies" (kEmbeddedReplies) and "hasMoreReplies" the number of the others, and
//        "total" (the comments and replies stored now); with parentId the replies of that comment that were
//        not embedded, newest first
//   POST io-note/api/shortplay/comment {shortId, episodesId, content, images?, parentId?, targetReplyUid?}
//        (enciphered) stores a comment of the caller (a reply with the parentId of a top-level comment of the
//        episode); data: the ciphertext of the new comment (id, parentId, userId, nickName, content, images,
//        targetReplyUid, targetReplyNickname, createTime); an empty content or an unknown parent is refused
//   POST io-note/api/shortplay/delComment {id} (enciphered)   the commenter or the episode's owner ("userId"
//        of the episode); a top-level comment takes its replies with it; anyone else is refused
//
// Control routes:
//   POST devservice/shortplay {dramas: [drama, ...], episodes: [episode, ...]}   replaces all; every drama
//        has an integer "id", every episode names its drama by "shortId" (ids and "episodesId" given where
//        missing); data {"seeded": n}
//   POST devservice/shortplay/remove {shortId, episodesId}   removes that episode
//   GET  devservice/shortplay/watch {userId}                 data: the user's watch records, oldest first
//   POST devservice/shortplay/comments {shortId, episodesId, comments: [comment, ...]}   replaces the
//   episode's
//        comments (a reply names its top-level comment by "parentId"; ids given where missing)
class ShortPlayEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRefusedStatus = 10001;
    static constexpr std::int64_t kRemovedStatus = 61001;
    static constexpr std::int64_t kUnknownStatus = 61002;
    static constexpr int kEmbeddedReplies = 3;

    static ShortPlayEndpoints &of(DevService &dev);

    // Answers the routes above; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // The watch records of `userId`: {"shortId", "episodesId"} in the order they came.
    QList<Json> watchRecords(const QString &userId) const { return m_watched.value(userId); }
    // The stored comments and replies of the episode, in the order they came.
    QList<Json> comments(const QString &shortId, const QString &episodesId) const;

private:
    explicit ShortPlayEndpoints(DevService &dev);

    struct Episode {
        QString shortId;
        QString episodesId;
        Json record;
        bool removed = false;
    };

    QString caller(const DevService::Request &request) const;
    DevService::Reply seed(const Json &params);
    DevService::Reply dramaPage(const Json &params, const QList<Json> &dramas) const;
    DevService::Reply episodes(const Json &params, const QString &viewer) const;
    DevService::Reply watch(const Json &params, const QString &uid);
    Episode *findEpisode(const QString &shortId, const QString &episodesId);
    static DevService::Reply toggle(QSet<QString> &set, const QString &uid);
    // The comment routes and their control route; none for other paths.
    std::optional<DevService::Reply> commentRoute(const QString &route, const Json &params,
                                                  const QString &uid);
    DevService::Reply seedComments(const Json &params);
    DevService::Reply commentPage(const Json &params) const;
    DevService::Reply addComment(const Json &params, const QString &uid);
    DevService::Reply removeComment(const Json &params, const QString &uid);

    DevService &m_dev;
    QList<Json> m_dramas;
    QList<Episode> m_episodes;
    QHash<QString, QSet<QString>> m_collects;     // drama id -> users
    QHash<QString, QSet<QString>> m_episodeLikes; // drama id/episode id -> users
    QHash<QString, QSet<QString>> m_commentLikes; // comment id -> users
    QHash<QString, QList<Json>> m_watched;        // user -> watch records
    QHash<QString, QList<Json>> m_comments;       // drama id/episode id -> comments and replies
    std::int64_t m_nextCommentId = 1;
};
