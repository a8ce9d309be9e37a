#pragma once

#include <QSqlDatabase>
#include <QString>

// Where the app's SQLite files live and the one factory that opens them.
namespace app_database_io {

// "<application-support>/databases/<fileName>"; the folder is created with all missing parents.
// Throws std::runtime_error when the folder cannot be created.
QString getAppDatabasePath(const QString &fileName);

// Opens SQLite files by path. Every connection it makes has its own name so several can be open at once.
class DatabaseFactory {
public:
    // Opens (creating when missing) the database at `path` under `connectionName`; check isOpen().
    QSqlDatabase open(const QString &path, const QString &connectionName) const;
};

// The factory, initialised on first use (the SQLite driver is loaded and probed once).
const DatabaseFactory &_windowsDatabaseFactory();

} // namespace app_database_io
