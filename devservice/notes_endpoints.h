#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"
#include "devservice/private_file.h"

// The notes service: posts and their comments, likes, collects and comment likes kept per user, the feed
// pages, the own-posts list and the author's delete. One instance per DevService, made on first use. Every
// reply is plain ({"status", "data", "msg"} as they are, nothing enciphered). The caller is the user named
// by the "uid" header whose "satoken" is one of that user's tokens.
//
//   GET  io-note/api/post/detail {id}                   data: the post as the caller sees it
//   GET  io-note/api/post/getPageList {pageNo, pageSize, userId?, keyword?, type?, postType?, circleId?,
//   isFollow?, circleLevel?, topicId?, circleTopicId?, hotOrd?, timeOrd?}
//        data {count, pageNo, pageSize, extend, lists}; refused without a caller. keyword keeps posts whose
//        "title" or "content" holds it, type posts of that "type" ("2" video posts), postType posts of that
//        type, circleId those of that circle ("-1": any), circleLevel "2" posts of any circle, isFollow "-1"
//        those of the circles the caller follows (CircleEndpoints), topicId / circleTopicId those of that
//        topic; a post without a type key counts as any. hotOrd "1" orders by likes, else timeOrd "1" by
//        "createTime", newest first (ties keep the seeded order)
//   GET  io-note/api/post/noLogin/getPageList            the same page, no caller needed
//   GET  io-note/api/post/getMyList {showType, userId, keyword?, postType?}
//        data: the user's posts (a JSON list); with postType / showType only posts of that type or
//        visibility (a post without the key counts as any); with keyword only posts whose "title" or
//        "content" holds it
//   GET  io-note/api/post/collcet/List {pageNo, pageSize, userId, keyword?}
//        data: a page of the posts `userId` collected, as the caller sees them
//   GET  io-note/api/post/getCommentPageList {pageNo, pageSize, postId, parentId?}
//        data {"lists": ...}: the top-level comments, newest first, each with its first replies embedded
//        under "replies" (3 unless setEmbeddedReplies says otherwise) and "hasMoreReplies" the number of
//        the others, and "total" (the comments and replies stored now); with parentId the replies of that
//        comment that were not embedded, newest first
//   POST io-note/api/post/comment {postId, content, images?, parentId?, targetReplyUid?}
//        stores a comment of the caller (a reply with a parentId of a top-level comment of the post) and
//        answers it: new id, the caller's nickname and avatar from the profile, the target's nickname as
//        "targetReplyNickname", createTime now, no likes; an empty content or an unknown parent is refused
//   POST io-note/api/post/delComment {id}               the commenter or the post's author (a top-level
//        comment takes its replies with it); anyone else is refused
//   POST io-note/api/post/like {id}, collcet {id}, comment/like {commentId}
//        toggles the caller's like or collect; no state in the reply
//   POST io-note/api/post/subscribe {targetUserId}       toggles the caller's follow of that user (never
//        oneself); no state in the reply
//   GET  io-note/api/post/getMySubscribePageList, getFollowerPageList {pageNo, pageSize, userId, userName}
//        the users `userId` follows / who follow them, in the order followed, those whose nickname contains
//        userName when it is set; each row's isSub ("1"/"0") tells whether the caller follows that user
//   POST io-note/api/post/remove {id}                   the author or a manager of its circle; others are
//   refused GET  io-note/api/post/browse/add {postId}           61001 for a removed post, 61002 for an
//   unknown one POST io-note/api/post/publish {type, title, content, categoryId, fileUrls, ...}
//        stores a new post of the caller: a new id, userId, userNickName from the caller's profile,
//        createTime now, totals 0, auditStatus 0, "fileUrls" as a list, "categoryStr" the category's name;
//        data {"id"}; only the fields an author writes are taken (postFields), within their bounds, and
//        at most kPostsPerAuthor posts per author (10001 past any of them)
//   POST io-note/api/post/edit {id, ...}                 the same fields replace those of the caller's own
//        post (what the service keeps of it stays); another's post or an unknown id is refused (10001)
//   GET  io-note/api/category/getCategoryList            data: the categories [{"id", "name"}, ...]
//   GET  io-note/api/post/getUserInfo {userId}           data: the person's counters as the caller sees
//        them: subCount (users they follow), funsCount (their followers), likeCount and getLikesCount
//        (likes on their posts), postCount, getCollectCount, backgroudImage "", isSub (1 when the caller
//        follows them); a user without an account is refused (10001)
//   GET  io-note/api/post/collcet/List {pageNo, pageSize, userId, keyword?}
//        data {count, pageNo, pageSize, extend, lists}: the posts userId collected (those whose "content"
//        holds keyword when it is set), as the caller sees them, in the order they were published
//   GET  io-im/api/zkim/group/category/queryFunsGroupsByUserId {userId}
//        data: the groups userId owns (a list of group records, GroupEndpoints'), in the order made
//   Every other notes route of the client answers success with an empty list, page or object, and so does
//   the work report (io-user/api/report/addReport: an object). The post-linked group
//   (io-im/api/zkim/group/category/queryGroupInfo) is GroupEndpoints'.
//
// A post as the caller sees it is the stored object with "id", "userId", "likeTotal", "isLike",
// "collectTotal" and "isCollect" set by the service (the stored totals, when integers, plus the toggles).
// Feed pages and the detail add "isFollowerAuthor" (1 when the caller follows the author); the detail also
// "commentTotal" (the comments and replies stored now).
// A post seeded with "collectTotal": null goes out without that key, as a record the service failed to
// fill (what readers must refuse).
//
// Interaction notices of the caller (refused without one, or for another userId):
//   GET  io-note/api/post/getLikesRecordPageList {pageNo, pageSize, userId}   likes of the caller's posts
//        (likeType 1) and comments (likeType 2)
//   GET  io-note/api/post/getReceiveCommentPageList {...}                     comments on the caller's posts
//   GET  io-note/api/post/getPointMePageList {...}                            comments that mention the
//   caller (in a comment, or in a post's text when it is published)
//        data: the page of notices, newest first (postId, commentId, commentContent, commentImage, postType,
//        postTitle, postImage, postContent, userId, userNickName, userAvatar, createTime, gender,
//        parentCommentVo, timeDiffStr, likeType); reading page 1 of a kind marks that kind read. Each new
//        notice sends typeu 65 from the service identity to its owner's sessions; an unlike takes its
//        notice back. unreadCounts() gives what getUnreadMessageNumber answers.
//
// Control routes:
//   POST devservice/posts {userId, posts: [post, ...]}       replaces the user's posts (ids given where
//        missing); data {"seeded": n}
//   POST devservice/comments {postId, comments: [comment, ...]}  replaces the post's comments; data
//        {"seeded": n}
//   POST devservice/categories {categories: [{"id", "name"}, ...]}  replaces the categories (by default
//        美食 1, 旅行 2, 穿搭 3); data {"seeded": n}
//   GET  devservice/follows {userId}                         data: the users `userId` follows, sorted
//
// With a data file (useDataFile) the posts, the removed ids, the comments, the likes, collects, comment
// likes and follows, the categories and the interaction notices (with what each user has read) outlive the
// process: the file is written after each change.
class NotesEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRefusedStatus = 10001;
    static constexpr std::int64_t kRemovedStatus = 61001;
    static constexpr std::int64_t kUnknownStatus = 61002;
    // What one author may keep: posts, the bytes of each text field of a post, the files of a post.
    static constexpr qsizetype kPostsPerAuthor = 1000;
    static constexpr std::size_t kPostFieldBytes = 16 * 1024;
    static constexpr std::size_t kPostFiles = 50;

    static NotesEndpoints &of(DevService &dev);

    // Answers the routes above; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // Replaces the posts of `userId`; a post without an integer "id" gets the next free one.
    void setPosts(const QString &userId, const QList<Json> &posts);
    // Puts posts of `userId` by their integer "id": a stored post with that id is replaced (it moves to
    // `userId`), any other is added; the user's other posts stay.
    void putPosts(const QString &userId, const QList<Json> &posts);
    // The stored posts of `userId` with their ids (removed ones left out), in the order they were seeded.
    QList<Json> posts(const QString &userId) const;
    bool hasPost(std::int64_t id) const;
    bool isRemoved(std::int64_t id) const { return m_removed.contains(id); }
    // Replaces the comments of post `postId`; a comment without an integer "id" gets the next free one.
    void setComments(std::int64_t postId, const QList<Json> &comments);
    // Replaces the categories getCategoryList answers.
    void setCategories(const Json &categories);
    const Json &categories() const { return m_categories; }

    // Keeps the store in `file`: reads it when it exists, writes it now and after every change. False (with
    // `error`) when the file cannot be read or written.
    bool useDataFile(const QString &file, QString *error = nullptr);

    bool likes(std::int64_t postId, const QString &uid) const { return m_likes.value(postId).contains(uid); }
    bool collects(std::int64_t postId, const QString &uid) const
    {
        return m_collects.value(postId).contains(uid);
    }
    // Whether `uid` follows `target`.
    bool follows(const QString &uid, const QString &target) const
    {
        return m_follows.value(uid).contains(target);
    }
    bool likesComment(std::int64_t commentId, const QString &uid) const
    {
        return m_commentLikes.value(commentId).contains(uid);
    }
    // The comments and replies of post `postId` as stored, in the order they came.
    QList<Json> storedComments(std::int64_t postId) const { return m_comments.value(postId); }
    // The caller's unread notices by kind: {"comment", "point", "likes"} as decimal texts.
    Json unreadCounts(const QString &uid) const;

    // How many replies a top-level comment of a page carries with it (3 at the start).
    void setEmbeddedReplies(int count) { m_embeddedReplies = std::max(0, count); }

    // The posts of circle `circleId` (removed ones left out) as `viewer` sees them, in the order they were
    // seeded; the circle's own post list sorts them.
    QList<Json> circlePosts(std::int64_t circleId, const QString &viewer) const;

private:
    explicit NotesEndpoints(DevService &dev);

    struct StoredPost {
        std::int64_t id = 0;
        QString author;
        Json post;
    };

    QString caller(const DevService::Request &request) const;
    const StoredPost *find(std::int64_t id) const;
    Json view(const StoredPost &stored, const QString &viewer) const;
    DevService::Reply page(const Json &params, const QString &viewer) const;
    // The posts `userId` collected, as a page.
    DevService::Reply collected(const Json &params, const QString &viewer) const;
    DevService::Reply comments(const Json &params, const QString &viewer) const;
    // The comment routes that change something (comment, delComment); none for other paths.
    std::optional<DevService::Reply> commentRoute(const QString &path, const Json &params,
                                                  const QString &uid);
    Json commentView(const Json &stored, const QString &viewer) const;
    QList<Json> newestFirst(std::int64_t postId, std::int64_t parentId) const;
    Json detailView(const StoredPost &stored, const QString &viewer) const;
    DevService::Reply addComment(const Json &params, const QString &uid);
    DevService::Reply removeComment(const Json &params, const QString &uid);
    DevService::Reply toggle(QHash<std::int64_t, QSet<QString>> &set, std::int64_t id, const QString &uid);
    DevService::Reply remove(std::int64_t id, const QString &uid);
    DevService::Reply seed(const DevService::Request &request);
    // The person counters of `userId` as `viewer` sees them.
    DevService::Reply people(const Json &params, const QString &viewer, bool fans) const;
    DevService::Reply homeCounters(const QString &userId, const QString &viewer) const;
    // The groups `userId` owns, as an outsider sees them.
    DevService::Reply fanGroups(const QString &userId) const;
    std::optional<DevService::Reply> quietRoute(const QString &path) const;
    DevService::Reply publish(const Json &params, const QString &uid);
    DevService::Reply edit(const Json &params, const QString &uid);
    // The fields an author writes of a post, from the publish or edit parameters; none when one is not a
    // text or number, a text is longer than kPostFieldBytes, or there are more than kPostFiles files.
    std::optional<Json> postFields(const Json &params) const;
    Json storeJson() const;
    struct Interaction {
        std::int64_t seq = 0;
        QString owner;
        QString kind; // "likes", "comment" or "point"
        QString actor;
        std::int64_t commentId = 0;
        Json record;
    };
    // A notice for `owner` about `post` (and `comment` when not null) by `actor`; none to oneself.
    void noteInteraction(const QString &owner, const QString &kind, const QString &actor,
                         const StoredPost &post, const Json &comment, std::optional<std::int64_t> likeType);
    // After a like toggle: a new like is noted, a like taken back drops its notice.
    void likeToggled(bool post, std::int64_t id, const QString &uid);
    // After a new post: a notice for each user its text mentions (its author aside).
    void posted(const StoredPost &post);
    // After a new comment: a notice for the post's author and one for each user it mentions.
    void commented(std::int64_t postId, const Json &comment, const QString &uid);
    std::optional<DevService::Reply> interactionRoute(const QString &path, const Json &params,
                                                      const QString &uid);
    bool loadStore(const Json &store);
    // The notices and how far each owner has read them, as the data file keeps them.
    Json interactionsJson() const;
    bool loadInteractions(const Json &store);
    void flush();

    DevService &m_dev;
    QList<StoredPost> m_posts;
    QSet<std::int64_t> m_removed;
    QHash<std::int64_t, QList<Json>> m_comments;
    QHash<std::int64_t, QSet<QString>> m_likes;
    QHash<std::int64_t, QSet<QString>> m_collects;
    QHash<std::int64_t, QSet<QString>> m_commentLikes;
    QHash<QString, QSet<QString>> m_follows; // follower -> followed users
    Json m_categories;
    int m_embeddedReplies = 3;
    std::int64_t m_nextId = 1;
    QList<Interaction> m_interactions;
    QHash<QString, QHash<QString, std::int64_t>> m_readUpTo; // owner -> kind -> last seq read
    std::int64_t m_nextInteraction = 1;
    JsonStoreFile m_dataFile;
};
