#pragma once

#include <QString>

#include <cstdint>

#include "app/utils/json_util.h"

// The kinds of work a report can be about, each with the number the service knows it by.
enum class ReportWorkType : std::int64_t { yh = 1, tz = 2, quanzi = 3, jbzb = 4 };

// A work report as the service takes it; the reason's fields are filled in once the reporter picks one.
struct ReportModel {
    QString concreteProblem;
    QString content;
    QString createTime;
    QString description;
    QString gid;
    QString id = QStringLiteral("0");
    QString img;
    QString toUserId;
    QString type;
    QString userId;
    QString violationType;
    QString workId;
    std::int64_t workType = 0;

    // A report by the signed-in user ("0" when none) about `toUserId` and the work `workId`.
    static ReportModel createWithCurrentUser(const QString &toUserId, ReportWorkType workType,
                                             const QString &workId = QString());
    // Every key in the service's order.
    Json toJson() const;

    bool operator==(const ReportModel &) const = default;
};
