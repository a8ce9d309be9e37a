#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// The notes service's own-posts list: the posts each user published, in the order they were seeded. One
// instance per DevService, made on first use.
//
//   GET  io-note/api/post/getMyList {showType, userId, keyword?, postType?}
//        data: the user's posts (a JSON list); with postType, only posts of that type (a post without a
//        "postType" key counts as any type); with keyword, only posts whose "content" holds it
//   POST devservice/posts {userId, posts: [post, ...]}   replaces the user's posts; data {"seeded": n}
class PostEndpoints : public QObject {
    Q_OBJECT
public:
    static PostEndpoints &of(DevService &dev);

    // Answers the two paths above; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // Replaces the posts of `userId`.
    void setPosts(const QString &userId, const QList<Json> &posts) { m_posts[userId] = posts; }
    QList<Json> posts(const QString &userId) const { return m_posts.value(userId); }

private:
    explicit PostEndpoints(DevService &dev);

    DevService &m_dev;
    QHash<QString, QList<Json>> m_posts;
};
