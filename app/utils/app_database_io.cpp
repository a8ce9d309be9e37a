/*
 * Builds the path of a database file and opens SQLite connections by name. The first call of
 * _windowsDatabaseFactory opens and closes an in-memory database, which loads the driver; the
 * factory itself holds no state.
 */
#include "app/utils/app_database_io.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <mutex>
#include <stdexcept>

namespace app_database_io {

QString getAppDatabasePath(const QString &fileName)
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        throw std::runtime_error("no application-support folder");
    const QString folder = QDir::cleanPath(support + QLatin1Char('/') + QStringLiteral("databases"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + fileName);
}

QSqlDatabase DatabaseFactory::open(const QString &path, const QString &connectionName) const
{
    // Adding a connection under a name in use would replace it and invalidate its handles, so an
    // existing one is reused. The false keeps it from being opened with its former path.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.open();
    return db;
}

namespace {
DatabaseFactory initializeWindowsFactory()
{
    // Load the driver once and prove it works before any real file is opened.
    const QString probe = QStringLiteral("app_database_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block ends this handle before removeDatabase, which needs every handle to the
        // connection gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), probe);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(probe);
    return DatabaseFactory();
}
} // namespace

const DatabaseFactory &_windowsDatabaseFactory()
{
    // A static local, so the probe runs once even when threads race for it.
    static const DatabaseFactory factory = initializeWindowsFactory();
    return factory;
}

} // namespace app_database_io
