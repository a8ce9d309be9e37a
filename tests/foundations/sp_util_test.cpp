/*
 * Checks how SpUtil keeps preferences: plain values go to an INI file, login data goes to a secure
 * store and may never reach that file. SpUtil is global, so the fixture resets it for each test
 * onto a fresh file and an empty in-memory store, keeping a raw pointer through which the test
 * looks at what was stored. Most calls are coroutines that run() drives to their end. A new launch
 * is played by another reset on the same file; whatever the keychain should still hold then has to
 * be written into the new store beforehand. The last parts cover the database folder and the
 * machine's real keychain.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/app_database_io.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/keychain_secure_store.h"
#include "app/utils/sp_util.h"
#include "tests/support/foundations_task_runner.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace sp_util_test {

using foundations_test::run;
using namespace std::chrono_literals;

namespace {

// Both strings are distinctive, so finding either in the bytes of a file means that login data was
// written there in plain text.
const QString kToken = QStringLiteral("tok-SECRET-4711");
const QString kPassword = QStringLiteral("pw-SECRET-0815");

// Writes wait here until the test opens it; they go on from the test's openNow().
struct WriteGate {
    bool open = false;
    // Suspended writers in order of arrival; openNow() resumes them in the same order.
    std::vector<std::coroutine_handle<>> waiting;
    void openNow()
    {
        // Set before anyone is resumed, so a writer that comes to the gate again from inside the
        // loop passes without suspending.
        open = true;
        // The list is emptied before the first resume: the loop walks its own copy, and no handle
        // stays behind to be resumed twice.
        for (std::coroutine_handle<> writer : std::exchange(waiting, {}))
            writer.resume();
    }
};

// Holds only a pointer (docs/coroutines.md).
struct GateAwaiter {
    WriteGate *gate;
    bool await_ready() const noexcept { return gate->open; }
    // Only parks the handle. Control returns to whoever started the write, and the rest of it runs
    // later inside openNow().
    void await_suspend(std::coroutine_handle<> writer) { gate->waiting.push_back(writer); }
    void await_resume() const noexcept {}
};

// A keychain whose writes wait until the test opens the gate, like a slow Secret Service.
class GatedSecureStore : public InMemorySecureStore {
public:
    // Key and value are taken by value, so they live in the coroutine frame for as long as the
    // write is held at the gate.
    QCoro::Task<bool> write(QString key, QString value) override
    {
        GateAwaiter passing{gate.get()};
        co_await passing;
        co_return co_await InMemorySecureStore::write(key, value);
    }
    // Shared, so that a test can keep the gate after giving the store away. The awaiter has just a
    // raw pointer, so an owner must remain while a write is passing, and the store itself must
    // live too, as the write continues in its base class.
    std::shared_ptr<WriteGate> gate = std::make_shared<WriteGate>();
};

// The application-support folder of this test alone: HOME points into the test's own temporary folder
// while it lives (the test-mode standard paths lie under HOME).
class OwnHome {
public:
    // Has to be constructed before a test asks for a standard path, because a path worked out
    // earlier would still lie under the previous HOME.
    OwnHome() : m_saved(qgetenv("HOME"))
    {
        const QString home = QDir::tempPath() + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
    }
    ~OwnHome() { qputenv("HOME", m_saved); }

private:
    QByteArray m_saved;
};

// Fixture with a temporary folder per test, so no settings file is shared. SpUtil itself is shared
// by all tests in the process, which is why SetUp replaces both its file and its store.
class SpUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto s = std::make_unique<InMemorySecureStore>();
        // Taken before the move empties s. The pointer only observes: SpUtil owns the store from
        // the next line on.
        secure = s.get();
        SpUtil::resetForTest(settingsPath(), std::move(s));
        SpUtil::setCurrentUserUidOverrideForTest(QString());
    }
    // The uid override is held outside the fixture, so it is withdrawn here to keep one test's
    // user from reaching the next.
    void TearDown() override { SpUtil::setCurrentUserUidOverrideForTest(std::nullopt); }

    QString settingsPath() const { return dir.filePath(QStringLiteral("prefs.ini")); }

    // Simulates the next launch: a new settings object on the same file and the same keychain
    // contents, with nothing remembered in memory.
    void relaunch(std::unique_ptr<InMemorySecureStore> next)
    {
        // Must follow each exchange of the store, otherwise later checks would look into the one
        // SpUtil has given up.
        secure = next.get();
        SpUtil::resetForTest(settingsPath(), std::move(next));
    }

    QByteArray settingsFileBytes()
    {
        // QSettings can hold changes in memory for a while; sync() writes them out so that the
        // bytes read below cover everything set so far.
        SpUtil::store().sync();
        QFile f(settingsPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    static AuthedInfo loginRecord()
    {
        AuthedInfo info;
        info.user_uid = "10001";
        info.nickname = "Mia";
        info.phone = "13800000000";
        info.token = kToken;
        info.userPsw = kPassword;
        info.check = true;
        return info;
    }

    QTemporaryDir dir;
    InMemorySecureStore *secure = nullptr;
};

} // namespace

TEST_F(SpUtilTest, DefaultsOnAnEmptyStore)
{
    // EXPECT_FALSE covers two kinds of result in this test: an empty optional for the login and
    // the account list, a plain false for the mute and migration flags.
    EXPECT_FALSE(run(SpUtil::getUserLoginInfo()));
    EXPECT_FALSE(run(SpUtil::getSwitchAccount()));
    EXPECT_FALSE(run(SpUtil::getMessageNotify(QStringLiteral("c1"), 0)));
    // The only flag here that is on when nothing is stored, so a getter falling back to false
    // would silence a new user.
    EXPECT_TRUE(run(SpUtil::getGlobalMessageNotify()));
    EXPECT_FALSE(run(SpUtil::getGroupMute(QStringLiteral("g1"))));
    EXPECT_FALSE(run(SpUtil::hasMigratedSessionPreferences(QStringLiteral("u1"))));
    EXPECT_FALSE(run(SpUtil::getDismissedAppAnnouncementVersion()));
    EXPECT_EQ(run(SpUtil::getAirBubbles()), -1);
    EXPECT_FALSE(run(SpUtil::getLocation()));
    EXPECT_FALSE(run(SpUtil::getSwitchCircle()));
    EXPECT_EQ(run(SpUtil::getChangeFontSize()), 0.0);
    EXPECT_EQ(run(SpUtil::getLanguageType()), "zh");
}

// The keys are spelled out as literals because a changed spelling would leave values stored under
// the old one unread. The bubbles key breaks the pattern of the others: "Airbubbles" without a
// user but "u42_airBubbles" with one, so it is not simply a prefix put in front.
TEST_F(SpUtilTest, KeyFormation)
{
    struct Case {
        QString uid;
        QString globalNotify, groupMute, bubbles;
    } cases[] = {
        {"", "messageNotify", "groupMuteg7", "Airbubbles"},
        {"u42", "u42messageNotify", "u42groupMuteg7", "u42_airBubbles"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uid.toStdString());
        SpUtil::setCurrentUserUidOverrideForTest(c.uid);
        EXPECT_EQ(SpUtil::globalMessageNotifyKey(), c.globalNotify);
        EXPECT_EQ(SpUtil::groupMuteKey(QStringLiteral("g7")), c.groupMute);
        EXPECT_EQ(SpUtil::airBubblesKey(), c.bubbles);

        // The setters really write under those keys.
        run(SpUtil::setGlobalMessageNotify(false));
        run(SpUtil::setGroupMute(QStringLiteral("g7"), true));
        run(SpUtil::saveAirBubbles(3));
        EXPECT_EQ(SpUtil::store().value(c.globalNotify).toBool(), false);
        EXPECT_EQ(SpUtil::store().value(c.groupMute).toBool(), true);
        EXPECT_EQ(SpUtil::store().value(c.bubbles).toString(), "3");
    }
    // The number and a colon stand between the name and the id, as in "0:c9". The legacy key has
    // neither, so conversations that differ only in that number share one legacy entry.
    EXPECT_EQ(SpUtil::messageNotifyKey(QStringLiteral("c9"), QStringLiteral("u1"), 0), "u1messageNotify0:c9");
    EXPECT_EQ(SpUtil::legacyMessageNotifyKey(QStringLiteral("c9"), QStringLiteral("u1")),
              "u1messageNotifyc9");
    EXPECT_EQ(SpUtil::sessionPreferencesMigratedKey(QStringLiteral("u1")), "session_preferences_migrated_u1");
}

TEST_F(SpUtilTest, PerUserValuesAreSeparate)
{
    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("alice"));
    run(SpUtil::setGlobalMessageNotify(false));
    run(SpUtil::setGroupMute(QStringLiteral("g1"), true));
    run(SpUtil::saveAirBubbles(9));

    // Only the uid changes, without a relaunch, so keys have to be formed anew at each call. A key
    // or value remembered from alice would show up in the next three checks.
    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("bob"));
    EXPECT_TRUE(run(SpUtil::getGlobalMessageNotify()));
    EXPECT_FALSE(run(SpUtil::getGroupMute(QStringLiteral("g1"))));
    EXPECT_EQ(run(SpUtil::getAirBubbles()), -1);

    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("alice"));
    EXPECT_FALSE(run(SpUtil::getGlobalMessageNotify()));
    EXPECT_TRUE(run(SpUtil::getGroupMute(QStringLiteral("g1"))));
    EXPECT_EQ(run(SpUtil::getAirBubbles()), 9);
}

TEST_F(SpUtilTest, ConversationDoNotDisturbUsesTheGivenOwner)
{
    // The owner is named in the call and differs from the current user, so the key must be built
    // from the argument.
    run(SpUtil::setMessageNotify(QStringLiteral("conv1"), 0, true, QStringLiteral("alice")));
    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("bob"));
    EXPECT_FALSE(run(SpUtil::getMessageNotify(QStringLiteral("conv1"), 0)));
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("conv1"), 0, QStringLiteral("alice"))));
    // With alice as the current user, leaving out the owner has to lead to the same key that
    // naming her wrote.
    SpUtil::setCurrentUserUidOverrideForTest(QStringLiteral("alice"));
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("conv1"), 0)));
}

// Text that does not parse gives -1, the same as a stored "-1", so a caller cannot tell the two
// apart. Nothing is rounded or read in another base: "7.5" is not 7 and "0x10" is not 16.
TEST_F(SpUtilTest, AirBubblesParseDecimalTextOnly)
{
    struct Case {
        QString stored;
        int expected;
    } cases[] = {{"7", 7}, {"-1", -1}, {"abc", -1}, {"7.5", -1}, {"", -1}, {"0x10", -1}, {"123", 123}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Written straight into the settings, since the setter takes a number and could not
        // produce most of these texts.
        SpUtil::store().setValue(SpUtil::airBubblesKey(), c.stored);
        EXPECT_EQ(run(SpUtil::getAirBubbles()), c.expected);
    }
}

TEST_F(SpUtilTest, PlainValuesReadBackAndSurviveARelaunch)
{
    run(SpUtil::saveLanguageType(QStringLiteral("en")));
    run(SpUtil::saveChangeFontSize(2.5));
    run(SpUtil::saveLocation(QStringLiteral("31.2,121.5")));
    run(SpUtil::saveSwitchCircle(QStringLiteral("{\"id\":1}")));
    run(SpUtil::saveDismissedAppAnnouncementVersion(QStringLiteral("v3")));
    run(SpUtil::markSessionPreferencesMigrated(QStringLiteral("u5")));
    // The next settings object reads the file, so the values have to be on disk before the
    // relaunch.
    SpUtil::store().sync();

    // The new secure store is empty, which shows that the values below come back from the settings
    // file alone.
    relaunch(std::make_unique<InMemorySecureStore>());
    EXPECT_EQ(run(SpUtil::getLanguageType()), "en");
    // An exact comparison works because 2.5 has an exact binary form; a value such as 0.1 would
    // also test the text conversion.
    EXPECT_EQ(run(SpUtil::getChangeFontSize()), 2.5);
    EXPECT_EQ(run(SpUtil::getLocation()), "31.2,121.5");
    EXPECT_EQ(run(SpUtil::getSwitchCircle()), "{\"id\":1}");
    EXPECT_EQ(run(SpUtil::getDismissedAppAnnouncementVersion()), "v3");
    EXPECT_TRUE(run(SpUtil::hasMigratedSessionPreferences(QStringLiteral("u5"))));
    EXPECT_FALSE(run(SpUtil::hasMigratedSessionPreferences(QStringLiteral("u6"))));
}

TEST_F(SpUtilTest, LoginRoundTripsThroughTheSecureStoreAndNeverTheSettingsFile)
{
    const AuthedInfo record = loginRecord();
    // Started without waiting: the value must be readable at once.
    auto pending = SpUtil::saveUserLoginInfo(record.toJsonText());
    // The save has been started but not awaited. The read finds the token only if the setter puts
    // the value in memory before it first suspends.
    const auto readAtOnce = run(SpUtil::getUserLoginInfo());
    ASSERT_TRUE(readAtOnce);
    EXPECT_EQ(readAtOnce->token, kToken);
    run(std::move(pending));
    run(SpUtil::flushSecureWrites());
    EXPECT_TRUE(secure->value(SpUtil::kUserLoginInfo).contains(kToken));

    run(SpUtil::saveSwitchAccount(QStringLiteral("[") + record.toJsonText() + QStringLiteral("]")));
    run(SpUtil::saveLanguageType(QStringLiteral("zh_TW"))); // make sure the file is written at all

    const QByteArray onDisk = settingsFileBytes();
    // Shows that the file was written and could be read; with empty bytes the four checks for
    // absence below would pass without meaning anything.
    EXPECT_TRUE(onDisk.contains("zh_TW"));
    EXPECT_FALSE(onDisk.contains(kToken.toUtf8()));
    EXPECT_FALSE(onDisk.contains(kPassword.toUtf8()));
    // The key names are searched for as well: a value could be escaped in the INI file and slip
    // past a search for its bytes, but its key would still give it away.
    EXPECT_FALSE(onDisk.contains("userLoginInfo"));
    EXPECT_FALSE(onDisk.contains("switchAccount"));

    // Next launch: nothing in memory, the keychain still holds the login.
    auto next = std::make_unique<InMemorySecureStore>();
    // Copied while the old store is still in place, because the relaunch replaces it and moves the
    // secure pointer to the new one.
    run(next->write(SpUtil::kUserLoginInfo, secure->value(SpUtil::kUserLoginInfo)));
    run(next->write(SpUtil::kSwitchAccount, secure->value(SpUtil::kSwitchAccount)));
    relaunch(std::move(next));
    const auto restored = run(SpUtil::getUserLoginInfo());
    ASSERT_TRUE(restored);
    // The expected side also goes through toJson() and fromJson(), so both records have had the
    // same conversion and only a loss in storage makes them differ.
    EXPECT_EQ(restored->toJson(), AuthedInfo::fromJson(record.toJson())->toJson());
    const auto accounts = run(SpUtil::getSwitchAccount());
    ASSERT_TRUE(accounts);
    EXPECT_TRUE(accounts->contains(kPassword));
}

TEST_F(SpUtilTest, ReadsDoNotWaitForTheKeychainAndTheWriteFollows)
{
    auto gated = std::make_unique<GatedSecureStore>();
    GatedSecureStore *store = gated.get();
    // Fetched before the store is moved away. The test needs the gate later to let the held write
    // go on.
    const auto gate = gated->gate;
    relaunch(std::move(gated));

    // The task is kept rather than run: with the gate closed it could not finish, and waiting for
    // it here would hold up the test.
    auto saving = SpUtil::saveUserLoginInfo(loginRecord().toJsonText());
    const auto seen = run(SpUtil::getUserLoginInfo());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->user_uid, "10001");
    EXPECT_FALSE(store->contains(SpUtil::kUserLoginInfo)); // the keychain has not answered yet
    EXPECT_FALSE(saving.isReady());                        // and the setter waits for it
    EXPECT_TRUE(SpUtil::hasPendingSecureWrites());

    // Must come before the run() below. It resumes the parked write, without which the setter
    // would never complete.
    gate->openNow();
    run(std::move(saving));
    EXPECT_TRUE(store->value(SpUtil::kUserLoginInfo).contains(kToken));
    EXPECT_FALSE(SpUtil::hasPendingSecureWrites());
}

// The theme and youth-mode settings kept their keys when they moved into SpUtil: files written before read
// back the same.
TEST_F(SpUtilTest, ThemeAndYouthModeSettingsReadTheStoredKeys)
{
    {
        // Closing this scope destroys the settings object, which writes its changes out, so the
        // relaunch finds them in the file.
        QSettings file(settingsPath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        file.setValue(QStringLiteral("youthModeEnabled"), true);
        file.setValue(QStringLiteral("youthModePinHash"), QStringLiteral("abc"));
        file.setValue(QStringLiteral("youthModeUsageDate"), QStringLiteral("2026-01-02"));
        file.setValue(QStringLiteral("youthModeUsageSeconds"), 900);
    }
    relaunch(std::make_unique<InMemorySecureStore>());
    // The theme is read and saved by plain calls without run(), while the youth-mode settings go
    // through coroutines.
    EXPECT_EQ(SpUtil::getThemeMode(), QStringLiteral("dark"));
    EXPECT_TRUE(run(SpUtil::getYouthModeEnabled()));
    EXPECT_EQ(run(SpUtil::getYouthModePinHash()), QStringLiteral("abc"));
    EXPECT_EQ(run(SpUtil::getYouthModeUsageDate()), QStringLiteral("2026-01-02"));
    EXPECT_EQ(run(SpUtil::getYouthModeUsageSeconds()), 900);

    SpUtil::saveThemeMode(QStringLiteral("system"));
    run(SpUtil::saveYouthModeUsageDate(QStringLiteral("2026-01-03")));
    run(SpUtil::saveYouthModeUsageSeconds(12));
    SpUtil::store().sync();
    {
        // Read by a separate settings object with literal keys, so that a key renamed in both
        // getter and setter would still be noticed.
        QSettings reread(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(reread.value(QStringLiteral("theme_mode")).toString(), QStringLiteral("system"));
        EXPECT_EQ(reread.value(QStringLiteral("youthModeUsageDate")).toString(),
                  QStringLiteral("2026-01-03"));
        EXPECT_EQ(reread.value(QStringLiteral("youthModeUsageSeconds")).toLongLong(), 12);
        // Present but not a number, unlike the removed keys: the getter has to give 0 for it too.
        reread.setValue(QStringLiteral("youthModeUsageSeconds"), QStringLiteral("many"));
        reread.remove(QStringLiteral("theme_mode"));
        reread.remove(QStringLiteral("youthModeEnabled"));
        reread.remove(QStringLiteral("youthModePinHash"));
    }
    // Absent or unreadable: the defaults.
    relaunch(std::make_unique<InMemorySecureStore>());
    // An absent theme is reported as nullopt, so "never chosen" stays distinct from any stored
    // mode; the other getters answer with an ordinary default value.
    EXPECT_EQ(SpUtil::getThemeMode(), std::nullopt);
    EXPECT_FALSE(run(SpUtil::getYouthModeEnabled()));
    EXPECT_EQ(run(SpUtil::getYouthModePinHash()), QString());
    EXPECT_EQ(run(SpUtil::getYouthModeUsageSeconds()), 0);
}

TEST_F(SpUtilTest, ClearUserInfoForgetsTheLogin)
{
    run(SpUtil::saveUserLoginInfo(loginRecord().toJsonText()));
    // Not awaited: memory has to forget the login at once, while the removal from the keychain is
    // checked only after the flush.
    SpUtil::clearUserInfo();
    EXPECT_FALSE(run(SpUtil::getUserLoginInfo()));
    run(SpUtil::flushSecureWrites());
    EXPECT_FALSE(secure->contains(SpUtil::kUserLoginInfo));
    EXPECT_EQ(SpUtil::store().value(SpUtil::kUserToken).toString(), "");
    // The token's key stays in the settings after clearing, so its presence alone says nothing
    // about a login.
    EXPECT_TRUE(SpUtil::store().contains(SpUtil::kUserToken));

    relaunch(std::make_unique<InMemorySecureStore>());
    EXPECT_FALSE(run(SpUtil::getUserLoginInfo()));
}

TEST_F(SpUtilTest, StoredLoginThatIsNotARecordFails)
{
    // Three ways to fail: broken JSON, an object that is valid JSON but no login record, and an
    // array at the top level.
    for (const QString &stored :
         {QStringLiteral("{bad json"), QStringLiteral("{\"nickname\":\"a\",\"maxFriend\":5}"),
          QStringLiteral("[1,2]")}) {
        SCOPED_TRACE(stored.toStdString());
        auto store = std::make_unique<InMemorySecureStore>();
        // Put directly into the store before SpUtil gets it, so the text is first met by the
        // getter, and the exception comes out of the task through run().
        run(store->write(SpUtil::kUserLoginInfo, stored));
        relaunch(std::move(store));
        EXPECT_THROW(run(SpUtil::getUserLoginInfo()), SpUtilFormatError);
    }
    // A stored JSON null counts as no login rather than as damaged data, so it must not throw.
    for (const QString &stored : {QString(), QStringLiteral("null")}) {
        auto store = std::make_unique<InMemorySecureStore>();
        run(store->write(SpUtil::kUserLoginInfo, stored));
        relaunch(std::move(store));
        EXPECT_FALSE(run(SpUtil::getUserLoginInfo()));
    }
}

TEST_F(SpUtilTest, QuickSuccessiveWritesEndWithTheLastValue)
{
    // The returned tasks are dropped, so five saves overlap without any of them being waited for.
    for (int i = 0; i < 5; ++i)
        SpUtil::saveSwitchAccount(QStringLiteral("[%1]").arg(i));
    EXPECT_EQ(run(SpUtil::getSwitchAccount()), "[4]");
    run(SpUtil::flushSecureWrites());
    EXPECT_EQ(secure->value(SpUtil::kSwitchAccount), "[4]");
    // Saves may be merged into fewer keychain writes, so only the upper limit is fixed. What
    // matters is the order: a late "[3]" landing after "[4]" would fail the check above.
    EXPECT_LE(secure->writeCount(), 5);
}

TEST_F(SpUtilTest, WithoutKeychainTheLoginLastsOnlyThisRunAndIsReported)
{
    // From here on the store acts like a machine without a keychain. The save must still complete
    // instead of throwing or hanging.
    secure->setAvailable(false);
    run(SpUtil::saveUserLoginInfo(loginRecord().toJsonText()));
    // This run still knows who is signed in.
    const auto now = run(SpUtil::getUserLoginInfo());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->token, kToken);
    EXPECT_FALSE(secure->contains(SpUtil::kUserLoginInfo));

    // Never a plaintext fallback.
    run(SpUtil::saveLanguageType(QStringLiteral("en")));
    const QByteArray onDisk = settingsFileBytes();
    EXPECT_FALSE(onDisk.contains(kToken.toUtf8()));
    EXPECT_FALSE(onDisk.contains(kPassword.toUtf8()));

    // Diagnostics say so (the log is written off the UI thread).
    const QString folder = run(DesktopDiagnostics::instance()._diagnosticsDirectory());
    const QString logPath =
        folder + QStringLiteral("/") + QString::fromLatin1(DesktopDiagnostics::kLogFileName);
    EXPECT_TRUE(test_wait::until(
        [&] {
            // The event may not have reached the log yet at the first try, so each attempt flushes
            // and reads the file afresh, for up to 5000 ms.
            DesktopDiagnostics::instance().flushNow();
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) &&
                   log.readAll().contains(SpUtil::kSecureStoreUnavailableEvent);
        },
        5000));

    // Next launch (keychain still absent): signed out.
    auto next = std::make_unique<InMemorySecureStore>();
    next->setAvailable(false);
    relaunch(std::move(next));
    EXPECT_FALSE(run(SpUtil::getUserLoginInfo()));
}

TEST_F(SpUtilTest, DatabasePathLiesInTheDatabasesFolder)
{
    OwnHome home;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = app_database_io::getAppDatabasePath(QStringLiteral("conversation_cache.db"));
    // The path may come back with native separators, so it is converted before being compared with
    // one built from forward slashes.
    EXPECT_EQ(QDir::fromNativeSeparators(path), support + QStringLiteral("/databases/conversation_cache.db"));
    EXPECT_TRUE(QDir(support + QStringLiteral("/databases")).exists());
    // A second call with the folder present is fine.
    EXPECT_EQ(app_database_io::getAppDatabasePath(QStringLiteral("conversation_cache.db")), path);

    QSqlDatabase db =
        app_database_io::_windowsDatabaseFactory().open(path, QStringLiteral("sp_util_test_db"));
    EXPECT_TRUE(db.isOpen());
    db.close();
    // Drops the last handle to the connection. Qt wants none left when removeDatabase() runs and
    // otherwise warns that the connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("sp_util_test_db"));
    EXPECT_TRUE(QFile::exists(path));
    // Comparing addresses shows that both calls give the same factory object, not two equal ones.
    EXPECT_EQ(&app_database_io::_windowsDatabaseFactory(), &app_database_io::_windowsDatabaseFactory());
}

TEST_F(SpUtilTest, DatabaseFolderThatCannotBeCreatedFails)
{
    OwnHome home;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = support + QStringLiteral("/databases");
    // An earlier test may have left the folder under the same home, and a file cannot be opened
    // for writing where a directory stands.
    QDir(folder).removeRecursively();
    QDir().mkpath(support);
    {
        QFile blocker(folder); // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(app_database_io::getAppDatabasePath(QStringLiteral("x.db")), std::runtime_error);
    // Removed so that a later test using the same home can create the folder again.
    QFile::remove(folder);
}

// The real keychain path: whatever the machine offers, a secret never ends up in a plain file.
TEST(SpUtilKeychain, NoPlaintextFallback)
{
    // The time makes the secret differ from run to run, so an entry left by an earlier run cannot
    // satisfy the read below.
    const QString secret = QStringLiteral("kc-SECRET-%1").arg(QDateTime::currentMSecsSinceEpoch());
    KeychainSecureStore store(QStringLiteral("telvi-desktop-test"));
    // The machine's own keychain may answer slowly, hence the long limit of 30000 passed to run().
    const bool written = run(store.write(QStringLiteral("probe"), secret), 30000);
    const SecureStore::ReadResult read = run(store.read(QStringLiteral("probe")), 30000);
    if (written) {
        EXPECT_EQ(read.status, SecureStore::Status::Found);
        EXPECT_EQ(read.value, secret);
        EXPECT_TRUE(run(store.remove(QStringLiteral("probe")), 30000));
    } else {
        // No keychain to talk to: reported as such, so the preferences can say so in diagnostics.
        EXPECT_EQ(read.status, SecureStore::Status::Unavailable);
    }
    // Nothing under the (temporary) home holds the secret in the clear.
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // The shift binds tighter than the comparison, so files of 1048576 bytes or more are
        // skipped, as are those that cannot be opened. This keeps the search through the home
        // folder short.
        if (f.size() < 1 << 20 && f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << f.fileName().toStdString();
        }
    }
}

TEST_F(SpUtilTest, AGroupAndAUserWithOneIdAreMutedApart)
{
    EXPECT_EQ(SpUtil::messageNotifyKey(QStringLiteral("30001"), QStringLiteral("u1"), 2),
              "u1messageNotify2:30001");
    run(SpUtil::setMessageNotify(QStringLiteral("30001"), 2, true, QStringLiteral("u1")));
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("30001"), 2, QStringLiteral("u1"))));
    // Same id and owner but another number, so the lookup goes to "u1messageNotify0:30001", which
    // was never written.
    EXPECT_FALSE(run(SpUtil::getMessageNotify(QStringLiteral("30001"), 0, QStringLiteral("u1"))));

    // A mute stored by the id alone holds for either conversation until its own value is written; a value
    // written now never reaches the other.
    SpUtil::store().setValue(QStringLiteral("u1messageNotifyg5"), true);
    // No entry "u1messageNotify2:g5" exists yet, so the getter falls back to the legacy key
    // "u1messageNotifyg5" and finds true.
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("g5"), 2, QStringLiteral("u1"))));
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("g5"), 0, QStringLiteral("u1"))));
    run(SpUtil::setMessageNotify(QStringLiteral("g5"), 2, false, QStringLiteral("u1")));
    // The conversation's own entry now exists and wins although it holds false: the fallback
    // depends on the key being absent, not on its value.
    EXPECT_FALSE(run(SpUtil::getMessageNotify(QStringLiteral("g5"), 2, QStringLiteral("u1"))));
    // Still true through the legacy entry, so the setter must leave that entry alone; changing or
    // removing it would unmute this conversation as well.
    EXPECT_TRUE(run(SpUtil::getMessageNotify(QStringLiteral("g5"), 0, QStringLiteral("u1"))));
}

} // namespace sp_util_test
