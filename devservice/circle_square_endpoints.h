#pragma once

#include <QList>
#include <QObject>

#include <optional>

#include "devservice/dev_service.h"

// The circle square's lists: the categories (level 1) and the circles under one of them or by name (level 2).
// The circles are CircleEndpoints' own, approved ones only, each with "subscribes" counted as there and
// "isSubscribe" whether the caller follows it.
//
//   GET  io-note/api/circle/getCirCleList, io-note/api/circle/noLogin/getCirCleList {level, parentId?, name?}
//        level 1: the seeded categories in order; level 2: the circles whose "parentId" equals parentId (an
//        absent or null "parentId" counts as 0) when it is given, and whose name holds `name` when it is
//        given; any other level: an empty list
//
//   POST io-note/api/circle/add {name, img, parentId}   the caller's application for a new circle: a circle
//        of a new id under review ("auditStatus" and "status" 2) with the caller as its applicant and leader
//   POST io-note/api/circle/edit {id, name, img, parentId}   the applicant corrects the application, which
//        goes back under review; anyone else, or an unknown circle, is refused
//   GET  io-note/api/circle/subscribe/list   the caller's followed circles and own applications, each with
//        "status" (1 for a circle approved or seeded without a review state)
//   Applications need a caller, a name and an integer parentId.
//
// Control routes:
//   POST devservice/circles/categories {categories: [{"id"?, "name", ...}, ...]}   replaces the categories;
//        data {"seeded": n}
//   POST devservice/circles/review {id, status}   sets the circle's review state (1 approved, 3 refused, ...)
class CircleSquareEndpoints : public QObject {
    Q_OBJECT
public:
    static CircleSquareEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setCategories(const QList<Json> &categories) { m_categories = categories; }

private:
    explicit CircleSquareEndpoints(DevService &dev);

    DevService::Reply list(const DevService::Request &request) const;
    DevService::Reply apply(const DevService::Request &request, bool edit);
    DevService::Reply mine(const QString &uid) const;
    DevService::Reply review(const DevService::Request &request);
    QString caller(const DevService::Request &request) const;

    DevService &m_dev;
    QList<Json> m_categories;
    std::int64_t m_nextId = 900000;
};
