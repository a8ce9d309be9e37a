#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

// The circles: seeded in memory, listed, and followed per caller. Replies are plain like the notes
// service's; the caller is the user of the "uid" header whose "satoken" is one of that user's tokens.
//
//   GET  io-note/api/circle/index, io-note/api/circle/noLogin/index
//        data: the approved circles (no "auditStatus", or 1), in seeding order, each with "subscribes" its
//        seeded count plus the callers following it now
//   GET  io-note/api/circle/subscribe/list   data: the caller's followed circles, each as seeded (its
//        "auditStatus" included) with the same "subscribes"; refused without a caller
//   POST io-note/api/circle/subscribe {circleId}   toggles the caller's follow; an unknown circle or no
//        caller is refused; no state in the reply
//
// Control route:
//   POST devservice/circles {circles: [{"id", "name", ...}, ...]}   replaces the circles (integer ids);
//        data {"seeded": n}
class CircleEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRefusedStatus = 10001;

    static CircleEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // What the seeding route does, for in-process tests: replaces the circles (each an object with an integer
    // "id"); follows of circles no longer there are dropped.
    void setCircles(const QList<Json> &circles);
    // Toggles `uid`'s follow of a seeded circle; false for an unknown one.
    bool toggleFollow(std::int64_t circleId, const QString &uid);
    // The circles `uid` follows.
    QSet<std::int64_t> followedBy(const QString &uid) const;

private:
    explicit CircleEndpoints(DevService &dev);

    QString caller(const DevService::Request &request) const;
    Json view(const Json &circle) const;
    DevService::Reply seed(const DevService::Request &request);

    DevService &m_dev;
    QList<Json> m_circles;
    QHash<std::int64_t, QSet<QString>> m_followers;
};
