/*
 * Exercises the per-user SQLite file behind drafts and search history, from its first opening
 * through inserts, replacements and refusals. The tests set the current user's id, drive the
 * manager and mapper coroutines to completion, then mostly check the result by reading the file
 * over a separate connection, so they see what was stored and not what the mappers report. Signing
 * in comes first, because the id decides which file is opened. Several tests reuse id 1001 and
 * expect row ids from 1, so each needs to start with no file left for that user. The last test
 * needs no database and checks only how a draft becomes columns.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/dynamics/entity/draft_notes.h"
#include "app/dynamics/mapper/draft_notes_mapper.h"
#include "app/dynamics/mapper/search_history_mapper.h"
#include "app/dynamics/utils/db_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/utils/app_database_io.h"
#include "tests/support/foundations_task_runner.h"

namespace drafts_db_test {

namespace {

// Blocks until the coroutine finishes and hands back its result. An exception thrown inside the
// task comes out of this call, which the EXPECT_THROW checks and the try block below depend on.
template <class T> T run(QCoro::Task<T> task)
{
    return foundations_test::run(std::move(task), 5000);
}

// A Task<void> matches the template as well, but overload resolution prefers this plain function.
void run(QCoro::Task<void> task)
{
    foundations_test::run(std::move(task), 5000);
}

// Changes only the id in the current user's record and asks no service, so any string can be set,
// even one the database must refuse.
void signInAs(const QString &uid)
{
    UserInfoVm::instance().patchCurrentUser([&](AuthedInfo &record) { record.user_uid = uid; });
}

QString databaseFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/databases"));
}

// Id 1001 gives nubra_1001.db inside the databases folder. The tests build the path themselves so
// that a changed naming scheme shows up as a failure.
QString fileOf(const QString &uid)
{
    return databaseFolder() + QStringLiteral("/nubra_") + uid + QStringLiteral(".db");
}

// A draft as the editor saves a note with the required columns filled.
DraftNotes noteDraft(const QString &title)
{
    DraftNotes draft;
    draft.title = title;
    draft.content = QStringLiteral("正文");
    draft.type = 1;
    draft.filesPath = QStringLiteral("/tmp/a.jpg,/tmp/b.jpg");
    // Set but blank, unlike address, which is left unset. The stored row shows the difference: an
    // empty string for coverPath and NULL for address.
    draft.coverPath = QString();
    draft.authority = 1;
    draft.createTime = 1'700'000'000'000;
    draft.articleType = 1;
    draft.categoryName = QStringLiteral("美食");
    draft.categoryId = QStringLiteral("7");
    draft.longitude = 116.4;
    draft.latitude = 39.9;
    return draft;
}

// Reads one statement's rows from the file itself, through a connection of its own.
std::vector<QVariantList> query(const QString &path, const QString &statement)
{
    std::vector<QVariantList> rows;
    // One fixed name is enough because each call removes the connection before it returns.
    const QString name = QStringLiteral("drafts_db_test_reader");
    {
        // The connection and query objects live in this inner block because Qt wants no handle
        // left when removeDatabase() runs; otherwise it warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void.
        // SQLite creates a missing file on opening, so a wrong path tends to show up as a missing
        // table in the next check.
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // A failed statement is recorded and leaves the result empty; callers that then use at(0)
        // get std::out_of_range instead of reading past the end.
        EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows.push_back(row);
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// "name type notnull default pk" of every column, in order.
QStringList columnsOf(const QString &path, const QString &table)
{
    QStringList out;
    // table_info gives cid, name, type, notnull, default and pk, so row[0] is only the position
    // and is skipped. A column declared DEFAULT NULL reports the text NULL, while one with no
    // default reports a real null, written here as "-". A required text column thus reads
    // "filesPath TEXT 1 - 0".
    for (const QVariantList &row : query(path, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(row[1].toString(), row[2].toString(), row[3].toString(),
                        row[4].isNull() ? QStringLiteral("-") : row[4].toString(), row[5].toString());
    return out;
}

qint64 count(const QString &path, const QString &table)
{
    // COUNT(*) yields one row even for an empty table, so at(0) fails only if the statement did.
    // The table name is put into the text because SQL cannot bind identifiers.
    return query(path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).at(0).at(0).toLongLong();
}

} // namespace

TEST(DraftsDatabase, AFreshUserGetsBothTablesAtVersionTwoOwnerOnly)
{
    signInAs(QStringLiteral("1001"));
    // The first call for a user creates the file and its tables, so it must come before the checks
    // on the path.
    run(DBManager::instance().database());
    const QString path = fileOf(QStringLiteral("1001"));
    ASSERT_TRUE(QFile::exists(path));
    // The manager reports the path with the platform's separators, while fileOf() uses forward
    // slashes.
    EXPECT_EQ(run(DBManager::instance().getDatabasePath()), QDir::toNativeSeparators(path));
    EXPECT_EQ(query(path, QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt(), 2);
    EXPECT_EQ(columnsOf(path, QStringLiteral("draft_notes")),
              (QStringList{
                  "id INTEGER 0 - 1",
                  "title TEXT 0 NULL 0",
                  "content TEXT 0 NULL 0",
                  "type INTEGER 0 0 0",
                  "filesPath TEXT 1 - 0",
                  "coverPath TEXT 0 NULL 0",
                  "authority INTEGER 0 0 0",
                  "address TEXT 0 NULL 0",
                  "articleType INTEGER 0 0 0",
                  "createTime TIMESTAMP 0 datetime('now', 'localtime') 0",
                  "categoryName TEXT 1 - 0",
                  "categoryId TEXT 1 - 0",
                  "longitude REAL 0 0 0",
                  "latitude REAL 0 0 0",
                  "selectName TEXT 0 NULL 0",
                  "selectUserId TEXT 0 NULL 0",
                  "selectGroupId TEXT 0 NULL 0",
                  "selectGroupName TEXT 0 NULL 0",
                  "selectGoodsId TEXT 0 NULL 0",
                  "selectGoodsName TEXT 0 NULL 0",
                  "selectGoodsImg TEXT 0 NULL 0",
              }));
    EXPECT_EQ(columnsOf(path, QStringLiteral("search_history")),
              (QStringList{"id INTEGER 0 - 1", "content TEXT 0 - 0", "updateTime INTEGER 0 - 0"}));
    // Masks out the owner's bits and expects nothing to remain: neither group nor others may read
    // or write.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // A draft written makes the journal beside the file; it takes the same mode.
    run(DraftNotesMapper::insert(noteDraft(QStringLiteral("t"))));
    for (const QString &companion : {path + "-journal", path + "-wal"}) {
        // Which companion exists depends on the journal mode, and a rollback journal is normally
        // gone after the commit, so a missing one is no failure.
        if (QFile::exists(companion))
            EXPECT_FALSE(QFileInfo(companion).permissions() & QFileDevice::ReadOther)
                << companion.toStdString();
    }
}

TEST(DraftsDatabase, AVersionOneFileKeepsItsDraftsAndGainsTheHistoryWhenTheSearchStarts)
{
    signInAs(QStringLiteral("1001"));
    const QString path = app_database_io::getAppDatabasePath(QStringLiteral("nubra_1001.db"));
    {
        // Builds the older file by hand before the manager touches it, with a few columns and no
        // history table.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1_maker"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE draft_notes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "title TEXT, filesPath TEXT NOT NULL, categoryName TEXT NOT NULL, "
                                          "categoryId TEXT NOT NULL)")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO draft_notes (title, filesPath, categoryName, categoryId) "
                                  "VALUES ('old', '', 'c', '1')")));
        // A new SQLite file reads 0 here, so without this line the manager would not meet a
        // version 1 file.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1_maker"));

    // Opening raises the version to 2 but must leave the existing rows alone.
    run(DBManager::instance().database());
    EXPECT_EQ(query(path, QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt(), 2);
    // No upgrade step: the history table comes only with the search page.
    EXPECT_TRUE(
        query(path, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'search_history'")).empty());
    run(DBManager::instance().createSearchHistoryTable());
    run(SearchHistoryMapper::insertOrReplace(QStringLiteral("火锅")));
    run(DBManager::instance().createSearchHistoryTable()); // again: the rows stay
    EXPECT_EQ(count(path, QStringLiteral("search_history")), 1);
    EXPECT_EQ(query(path, QStringLiteral("SELECT title FROM draft_notes")).at(0).at(0).toString(), "old");
}

TEST(DraftsDatabase, DraftsGetRowIdsInOrderAndAMissingRequiredColumnAddsNothing)
{
    signInAs(QStringLiteral("1001"));
    // insert() returns the new row's id, so these values also show that the three drafts went into
    // one table in order.
    EXPECT_EQ(run(DraftNotesMapper::insert(noteDraft(QStringLiteral("一")))), 1);
    DraftNotes emptyFiles = noteDraft(QStringLiteral("二"));
    emptyFiles.filesPath = QString(); // empty is not NULL
    EXPECT_EQ(run(DraftNotesMapper::insert(emptyFiles)), 2);
    EXPECT_EQ(run(DraftNotesMapper::insert(noteDraft(QStringLiteral("三")))), 3);

    // Pointers to members let one loop clear each required field in turn while the other two stay
    // filled, so each refusal has a single cause.
    for (auto unset : {&DraftNotes::filesPath, &DraftNotes::categoryName, &DraftNotes::categoryId}) {
        DraftNotes broken = noteDraft(QStringLiteral("坏"));
        broken.*unset = std::nullopt;
        try {
            run(DraftNotesMapper::insert(broken));
            // Records the failure without leaving the loop, so the remaining columns are still
            // tried.
            ADD_FAILURE() << "a draft with a NULL required column was accepted";
        } catch (const std::runtime_error &e) {
            // SQLite words this error as "NOT NULL constraint failed", so finding that text shows
            // the constraint refused the row and not some other error.
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("NOT NULL")), -1) << e.what();
        }
    }
    const QString path = fileOf(QStringLiteral("1001"));
    // Still the three good drafts: no refused insert left a row behind.
    EXPECT_EQ(count(path, QStringLiteral("draft_notes")), 3);
    const auto stored =
        query(path, QStringLiteral("SELECT createTime, longitude, coverPath, address FROM draft_notes "
                                   "WHERE id = 1"));
    EXPECT_EQ(stored.at(0).at(0).toLongLong(),
              1'700'000'000'000); // the record's time, not the column default
    EXPECT_DOUBLE_EQ(stored.at(0).at(1).toDouble(), 116.4);
    EXPECT_FALSE(stored.at(0).at(2).isNull()); // empty cover written as empty
    EXPECT_TRUE(stored.at(0).at(3).isNull());  // no address written as NULL
}

TEST(DraftsDatabase, KeywordHistoryKeepsOneRowPerKeywordNewestFirst)
{
    signInAs(QStringLiteral("1001"));
    run(DBManager::instance().createSearchHistoryTable());
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The clock is fixed before each insert because updateTime comes from it; real time could give
    // two quick inserts the same millisecond and leave their order open.
    app_clock::fix(t0);
    run(SearchHistoryMapper::insertOrReplace(QStringLiteral("猫")));
    app_clock::fix(t0.addSecs(1));
    run(SearchHistoryMapper::insertOrReplace(QStringLiteral("狗")));
    app_clock::fix(t0.addSecs(2));
    run(SearchHistoryMapper::insertOrReplace(QStringLiteral("猫")));

    auto rows = run(SearchHistoryMapper::all());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].content, QStringLiteral("猫"));
    EXPECT_EQ(rows[0].updateTime, t0.addSecs(2).toMSecsSinceEpoch());
    // The ids run 1 and 2 for the first two keywords; repeating the first deletes row 1 and adds
    // row 3, so 3 > 2.
    EXPECT_GT(rows[0].id, rows[1].id); // replaced: a new row
    EXPECT_EQ(rows[1].content, QStringLiteral("狗"));

    run(SearchHistoryMapper::remove(QStringLiteral("猫")));
    rows = run(SearchHistoryMapper::all());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].content, QStringLiteral("狗"));
    run(SearchHistoryMapper::clear());
    EXPECT_TRUE(run(SearchHistoryMapper::all()).empty());
}

TEST(DraftsDatabase, OverlappingFirstCallsShareOneOpeningAndEachUserHasTheirOwnFile)
{
    signInAs(QStringLiteral("1001"));
    // The manager is shared by the whole process, so only the difference in its counter says
    // anything about this test.
    const int before = DBManager::instance().openings();
    {
        QCoro::Task<QSqlDatabase> first = DBManager::instance().database();
        // Asked for before the first task has been waited on, so the two calls overlap. Waiting
        // for the first beforehand would test only reuse of an open connection.
        QCoro::Task<QSqlDatabase> second = DBManager::instance().database();
        // Both copies go out of scope with this block, so no handle to the connection is held when
        // the user changes below.
        const QSqlDatabase a = run(std::move(first));
        const QSqlDatabase b = run(std::move(second));
        EXPECT_EQ(DBManager::instance().openings() - before, 1);
        EXPECT_EQ(a.connectionName(), b.connectionName());
        EXPECT_TRUE(a.isOpen());
    }
    for (const char *title : {"一", "二", "三"})
        run(DraftNotesMapper::insert(noteDraft(QString::fromUtf8(title))));

    // Signed out and in as another user: the next draft goes into that user's file.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &record) { record = AuthedInfo(); });
    // With no id there is no file to choose, so the call throws instead of opening one without a
    // user.
    EXPECT_THROW(run(DBManager::instance().database()), std::runtime_error);
    signInAs(QStringLiteral("1002"));
    EXPECT_EQ(run(DraftNotesMapper::insert(noteDraft(QStringLiteral("别人的")))), 1);
    EXPECT_EQ(count(fileOf(QStringLiteral("1002")), QStringLiteral("draft_notes")), 1);

    signInAs(QStringLiteral("1001"));
    // Id 4 follows the 1 to 3 written before the switch, so the first user's file was reopened and
    // not started anew.
    EXPECT_EQ(run(DraftNotesMapper::insert(noteDraft(QStringLiteral("四")))), 4);
    EXPECT_EQ(count(fileOf(QStringLiteral("1001")), QStringLiteral("draft_notes")), 4);
}

TEST(DraftsDatabase, TypedTextIsStoredAsTypedAndUnsafeUserIdsOpenNothing)
{
    signInAs(QStringLiteral("1001"));
    // The quote would end an SQL literal early if the text were pasted into a statement. Reading
    // it back unchanged, with the table still holding one row, shows it was handled as data.
    const QString hostile = QStringLiteral("x'); DROP TABLE draft_notes; --");
    run(DBManager::instance().createSearchHistoryTable());
    run(SearchHistoryMapper::insertOrReplace(hostile));
    run(DraftNotesMapper::insert(noteDraft(hostile)));
    EXPECT_EQ(run(SearchHistoryMapper::all()).at(0).content, hostile);
    const QString path = fileOf(QStringLiteral("1001"));
    EXPECT_EQ(query(path, QStringLiteral("SELECT title FROM draft_notes")).at(0).at(0).toString(), hostile);
    EXPECT_EQ(count(path, QStringLiteral("draft_notes")), 1);

    // Taken after user 1001's file exists, so any later difference comes from the refused ids. The
    // parent folder is listed too, to notice anything created outside the databases folder.
    const QStringList before = QDir(databaseFolder()).entryList(QDir::Files);
    const QString parent = QFileInfo(databaseFolder()).path();
    const QStringList parentBefore = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Covers a parent path, an empty id, a slash, a space and length: the 65 digits differ from an
    // accepted id such as 1001 only in being longer.
    for (const QString &uid : {QStringLiteral("../x"), QString(), QStringLiteral("a/b"),
                               QStringLiteral("a b"), QString(65, QLatin1Char('1'))}) {
        signInAs(uid);
        EXPECT_THROW(run(DBManager::instance().database()), std::runtime_error) << uid.toStdString();
        EXPECT_THROW(run(DraftNotesMapper::insert(noteDraft(QStringLiteral("t")))), std::runtime_error);
    }
    EXPECT_EQ(QDir(databaseFolder()).entryList(QDir::Files), before);
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
}

TEST(DraftsDatabase, ColumnMapHoldsEveryFieldButIdInTheTablesOrder)
{
    // A text-only circle post as the publish page saves it.
    DraftNotes draft;
    // Set on purpose: the id must stay out of the map even when the draft has one, which leaves 20
    // of the table's 21 columns.
    draft.id = 9;
    draft.title = QString();
    draft.content = QStringLiteral("只有文字");
    draft.type = 0;
    draft.filesPath = QString();
    draft.coverPath = QString();
    draft.authority = 1;
    draft.createTime = 5;
    draft.articleType = 2;
    draft.categoryName = QStringLiteral("圈子");
    draft.categoryId = QStringLiteral("c1");
    const auto map = draft.toMap();
    QStringList names;
    for (const auto &column : map)
        names << column.first;
    EXPECT_EQ(names,
              (QStringList{
                  "title",         "content",         "type",          "filesPath",       "coverPath",
                  "authority",     "address",         "createTime",    "articleType",     "categoryName",
                  "categoryId",    "longitude",       "latitude",      "selectName",      "selectUserId",
                  "selectGroupId", "selectGroupName", "selectGoodsId", "selectGoodsName", "selectGoodsImg"}));
    // An unknown name yields an invalid QVariant, which also counts as null and converts to 0. The
    // null and zero checks below therefore mean something only because the names were compared
    // first.
    auto value = [&](const char *name) {
        for (const auto &column : map)
            if (column.first == QLatin1String(name))
                return column.second;
        return QVariant();
    };
    // Empty, not NULL: the driver writes a null string as NULL, which the table refuses for filesPath.
    EXPECT_EQ(value("filesPath").toString(), QString());
    // Needed beside the comparison above it, because Qt treats a null and an empty QString as
    // equal.
    EXPECT_FALSE(value("filesPath").toString().isNull());
    EXPECT_EQ(value("coverPath").toString(), QString());
    EXPECT_EQ(value("articleType").toInt(), 2);
    EXPECT_EQ(value("type").toInt(), 0);
    EXPECT_TRUE(value("address").isNull());
    EXPECT_TRUE(value("selectGoodsImg").isNull());
}

} // namespace drafts_db_test
