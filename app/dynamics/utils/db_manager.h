#pragma once

#include <QSqlDatabase>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// The signed-in user's own database: the post drafts the editors save and the keyword history of the
// dynamics search. One file per user ("nubra_<uid>.db" in the app's database folder), kept across sign-out,
// so the same user signing in again finds their drafts and history. UI thread only.
class DBManager {
public:
    static constexpr const char *kFilePrefix = "nubra";
    static constexpr int kVersion = 2;

    static DBManager &instance();

    // The open database of the signed-in user. The first call opens it (init); calls that overlap it share
    // that one opening. After the signed-in user changed, the next call closes the old file and opens the
    // current user's. Throws when there is no usable user id or the file cannot be opened; the next call
    // tries again.
    QCoro::Task<QSqlDatabase> database();
    // The full path of the signed-in user's file. Throws for a user id that is empty or not a plain
    // file-name part (the id comes from the service and must not choose another folder).
    QCoro::Task<QString> getDatabasePath();
    // Opens the signed-in user's file at version 2, creating the tables in a new file.
    QCoro::Task<QSqlDatabase> init();
    // Creates "search_history" when it does not exist; an existing table and its rows stay as they are.
    QCoro::Task<void> createSearchHistoryTable();

    // The creation step of a new file: "draft_notes", then "search_history". Throws the driver's error.
    static void _createTables(QSqlDatabase &db, int version);

    // Letters, digits, "_" and "-", 1 to 64 of them.
    static bool isPlainFileNamePart(const QString &part);

    // How many times a file was opened in this process (tests of the shared first opening).
    int openings() const;
    // Closes the open file, if any (process reset).
    void close();

    DBManager(const DBManager &) = delete;
    DBManager &operator=(const DBManager &) = delete;
    ~DBManager();

private:
    DBManager();
    struct State;
    std::unique_ptr<State> d;
};
