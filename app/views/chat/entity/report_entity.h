#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One sub-category of a report reason, chosen on the detail page.
struct ReportCategoryEntity {
    QString title;
    bool check = false;

    // {"title", "check"}.
    Json toJson() const;
    static ReportCategoryEntity fromJson(const Json &json);
};

// One report reason: its title, the explanation shown under it while selected (may be empty) and its
// sub-categories (absent for a reason that has none).
struct ReportEntity {
    QString title;
    QString content;
    std::optional<QList<ReportCategoryEntity>> category;
    bool check = false;

    // {"title", "content", "category" (absent when there is none), "check"}.
    Json toJson() const;
    static ReportEntity fromJson(const Json &json);
};

namespace report_reasons {
// The reasons every report chooses from, in list order, the first selected; a fresh list per call.
QList<ReportEntity> build();
// The text to show for a reason, a sub-category or an explanation as the service records it, in the current
// language; a value the list does not hold is shown as it is.
QString shown(const QString &value);
} // namespace report_reasons
