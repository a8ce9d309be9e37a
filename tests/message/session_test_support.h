#pragma once

#include <QByteArray>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

#include "app/views/message/session_entity.h"

namespace session_test {

// Points the application-support folder (and so the database folder) below this test's own TMPDIR for the
// test's duration.
class OwnHome {
public:
    OwnHome() : m_savedHome(qgetenv("HOME")), m_savedData(qgetenv("XDG_DATA_HOME"))
    {
        const QString home = QDir::tempPath() + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    }
    ~OwnHome()
    {
        qputenv("HOME", m_savedHome);
        qputenv("XDG_DATA_HOME", m_savedData);
    }
    OwnHome(const OwnHome &) = delete;
    OwnHome &operator=(const OwnHome &) = delete;

private:
    QByteArray m_savedHome;
    QByteArray m_savedData;
};

// Runs `use` with a connection of its own on the SQLite file at `path`.
inline void withDatabase(const QString &path, const std::function<void(QSqlDatabase &)> &use)
{
    const QString name = QStringLiteral("session_test_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

inline SessionEntity conversation(const QString &id, std::optional<std::int64_t> chatType = 0,
                                  std::optional<std::int64_t> msgTime2 = std::nullopt)
{
    SessionEntity s;
    s.id = id;
    s.chatType = chatType;
    s.msgTime2 = msgTime2;
    s.topping = QStringLiteral("0");
    s.nodisturb = 0;
    s.refreshTimeText();
    return s;
}

} // namespace session_test
