#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

// The keyword history of the dynamics search, in the signed-in user's "search_history". Every statement
// runs on the handle of DBManager and fails with the driver's error.
namespace SearchHistoryMapper {

struct Row {
    std::int64_t id = 0;
    QString content;
    std::int64_t updateTime = 0; // epoch milliseconds
};

// Keeps `content` with the current time; a keyword already kept is replaced (new id, new time).
QCoro::Task<void> insertOrReplace(QString content);
// Every row, the most recently used first.
QCoro::Task<std::vector<Row>> all();
// Deletes the rows of one keyword.
QCoro::Task<void> remove(QString content);
// Deletes every row.
QCoro::Task<void> clear();

} // namespace SearchHistoryMapper
