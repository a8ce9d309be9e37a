#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

#include "devservice/dev_service.h"

// The topics of notes (kind 1) and of circle posts (kind 2). One instance per DevService, made on first use.
// Replies are plain; no caller needed.
//
//   GET  io-note/api/topic/getTopicList {parentId?, name?, level?}     the topics of notes
//   GET  io-note/api/circle/topic/list {parentId?, name?, level?}      the topics of circle posts
//        data: the kind's topics in the order seeded, those of that parentId, that level and whose "name"
//        holds the name (each filter only when given; none of them lists level 1); a topic without "level"
//        is level 1 when it has no "parentId", else 2
//
// Control route:
//   POST devservice/topics {kind, topics: [{id, parentId, level, name, img, description, postCount}, ...]}
//        replaces the kind's topics (kept as sent); data {"seeded": n}
class TopicEndpoints : public QObject {
    Q_OBJECT
public:
    static TopicEndpoints &of(DevService &dev);

    // Answers the routes above; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setTopics(int kind, QList<Json> topics) { m_topics[kind == 1 ? 1 : 2] = std::move(topics); }

private:
    explicit TopicEndpoints(DevService &dev);

    QHash<int, QList<Json>> m_topics;
};
