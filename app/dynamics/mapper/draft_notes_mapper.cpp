/*
 * Stores a draft as one new row by building an INSERT from whatever columns the draft lists. The
 * database handle is awaited first, so a failed opening also reaches the caller as an exception.
 */
#include "app/dynamics/mapper/draft_notes_mapper.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <stdexcept>

#include "app/dynamics/entity/draft_notes.h"
#include "app/dynamics/utils/db_manager.h"

namespace DraftNotesMapper {

QCoro::Task<std::int64_t> insert(DraftNotes draft)
{
    QSqlDatabase db = co_await DBManager::instance().database();
    // Names, placeholders and bound values all follow the order of this list; two columns give
    // "(?, ?)" with values at positions 0 and 1.
    const std::vector<DraftNotes::Column> columns = draft.toMap();
    QStringList names;
    QStringList marks;
    for (const DraftNotes::Column &column : columns) {
        names << column.first;
        marks << QStringLiteral("?");
    }
    QSqlQuery query(db);
    // Only the fixed column names are part of the text; every value is bound.
    if (!query.prepare(QStringLiteral("INSERT INTO draft_notes (%1) VALUES (%2)")
                           .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        throw std::runtime_error(query.lastError().text().toStdString());
    for (int i = 0; i < int(columns.size()); ++i)
        query.bindValue(i, columns[std::size_t(i)].second);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    // The id belongs to the last insert on this connection, so it is read straight from the query
    // that made it.
    co_return query.lastInsertId().toLongLong();
}

} // namespace DraftNotesMapper
