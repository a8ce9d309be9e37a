#pragma once

#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

// The kinds of reported work. The numbers are the ones the report service files them under (sent as
// `workType`, and as text as `violationType`).
enum class ReportWorkType : std::int64_t {
    yh = 1,     // a user's dynamics page
    tz = 2,     // a post
    quanzi = 3, // a circle
    jbzb = 4,   // a live room
};

// A work report (a person page, a post, a circle, a live room) as the report service takes it.
struct ReportModel {
    QString concreteProblem;
    QString content;
    QString createTime;
    QString description;
    QString gid;
    QString id;
    QString img;
    QString toUserId;
    QString type;
    QString userId;
    QString violationType;
    QString workId;
    std::int64_t workType = 0;

    // A report by the signed-in user (userId "0" when nobody is) about `toUserId`'s work.
    static ReportModel createWithCurrentUser(const QString &toUserId, ReportWorkType workType,
                                             const QString &workId = QString());

    // The body sent, keys in the service's order.
    Json toJson() const;
};
