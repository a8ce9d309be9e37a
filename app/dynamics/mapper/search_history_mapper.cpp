/*
 * Keeps the search keywords in SQLite through one helper that prepares, binds and executes each
 * statement. Every operation first awaits the current user's connection, which may open the file,
 * so errors from opening and from SQL both reach the caller as exceptions.
 */
#include "app/dynamics/mapper/search_history_mapper.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <stdexcept>

#include "app/dynamics/utils/db_manager.h"
#include "app/utils/app_clock.h"

namespace SearchHistoryMapper {

namespace {

// Prepares `statement`, binds `values` in order and runs it.
QSqlQuery run(QSqlDatabase &db, const QString &statement, std::initializer_list<QVariant> values)
{
    QSqlQuery query(db);
    if (!query.prepare(statement))
        throw std::runtime_error(query.lastError().text().toStdString());
    int at = 0;
    for (const QVariant &value : values)
        query.bindValue(at++, value);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    // Handed back still active, so a SELECT can be stepped through by the caller.
    return query;
}

} // namespace

QCoro::Task<void> insertOrReplace(QString content)
{
    QSqlDatabase db = co_await DBManager::instance().database();
    // Replacement depends on the UNIQUE constraint on content: the conflict removes the old row
    // before the new one goes in. The comparison is case-sensitive, so "Qt" and "qt" are two
    // keywords.
    run(db, QStringLiteral("INSERT OR REPLACE INTO search_history (content, updateTime) VALUES (?, ?)"),
        {content, QVariant::fromValue<qint64>(app_clock::nowMs())});
}

QCoro::Task<std::vector<Row>> all()
{
    QSqlDatabase db = co_await DBManager::instance().database();
    // The id settles ties: of two keywords stored in the same millisecond, the later insert comes
    // first.
    QSqlQuery query =
        run(db,
            QStringLiteral(
                "SELECT id, content, updateTime FROM search_history ORDER BY updateTime DESC, id DESC"),
            {});
    std::vector<Row> rows;
    // A query starts before its first row, so an empty table ends the loop at once. The value
    // indexes follow the SELECT list.
    while (query.next())
        rows.push_back({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong()});
    co_return rows;
}

QCoro::Task<void> remove(QString content)
{
    QSqlDatabase db = co_await DBManager::instance().database();
    run(db, QStringLiteral("DELETE FROM search_history WHERE content = ?"), {content});
}

QCoro::Task<void> clear()
{
    QSqlDatabase db = co_await DBManager::instance().database();
    // The AUTOINCREMENT counter survives this, so later rows continue with higher ids.
    run(db, QStringLiteral("DELETE FROM search_history"), {});
}

} // namespace SearchHistoryMapper
