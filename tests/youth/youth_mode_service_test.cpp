/*
 * Checks the youth mode service by driving its process-wide instance through manual clocks and a
 * preferences file that belongs to the running test. State gets into the service by two paths:
 * enable(), or keys written straight to the store and then loaded by initialize(). Time passes
 * when a test advances the UI clock, which makes the service's 30-second commits run. Results are
 * read twice where it matters, from the service's counters and from the stored keys, because the
 * two can differ while a commit is pending or has failed. The instance outlives a test, so the
 * fixture resets it afterwards.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/app_clock.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/my/set/youth_mode_service.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"
#include "tests/support/diagnostics_log.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace youth_mode_service_test {

using namespace std::chrono_literals;

namespace {

// The midnight test relies on this date too: its literal key 2024-03-08 is the day after.
const QDate kDay(2024, 3, 7);

// The preferences in a file of the test's own, both clocks manual and fixed at `start`.
class YouthModeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
        // The path is kept in a member because the restart and failing-store tests open the same
        // file again later.
        SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(kDay, QTime(10, 0)));
    }
    // Both the service instance and the round-trip hook are static, so without this a running mode
    // or a delayed store would carry over into the next test.
    void TearDown() override
    {
        YouthModeService::instance().resetForTest();
        YouthModeService::storeRoundTripForTest = {};
    }

    static YouthModeService &service() { return YouthModeService::instance(); }
    static QSettings &store() { return SpUtil::store(); }

    // The state a guardian left: the mode on with PIN 1234 and `seconds` used on `day`.
    void storeState(bool on, qint64 seconds, const QDate &day = kDay)
    {
        // These writes go past the service, which does not see them until the next load. Call
        // loadAt() or initialize() afterwards.
        store().setValue(QStringLiteral("youthModeEnabled"), on);
        store().setValue(QStringLiteral("youthModePinHash"),
                         YouthModeService::_hashPin(QStringLiteral("1234")));
        // The key is built from the date, so the empty time does not matter here.
        store().setValue(QStringLiteral("youthModeUsageDate"),
                         YouthModeService::_dateKey(QDateTime(day, {})));
        store().setValue(QStringLiteral("youthModeUsageSeconds"), seconds);
    }

    void loadAt(const QDateTime &now)
    {
        // The clock has to be set before the load, so that what the load works out from the
        // current time refers to `now`.
        app_clock::fix(now);
        foundations_test::run(service().initialize());
    }

    // A snapshot of the whole store. Comparing two of them shows an added, a removed and a changed
    // key alike, which checks on single keys would miss.
    QMap<QString, QVariant> storedKeys()
    {
        QMap<QString, QVariant> keys;
        for (const QString &key : store().allKeys())
            keys.insert(key, store().value(key));
        return keys;
    }

    // A missing key also reads as 0, so a result of 0 alone does not prove that something was
    // written.
    qint64 storedSeconds() { return store().value(QStringLiteral("youthModeUsageSeconds")).toLongLong(); }

    // Deletes the folder with the preferences file when the fixture object of the test is
    // destroyed.
    QTemporaryDir dir;
    QString prefsPath;
};

} // namespace

// Used minutes round up while the limit compares seconds: 7199 s shows as 120 minutes with 0
// remaining, yet the limit is reached at 7200 s. Likewise 61 s counts as 2 minutes and leaves 118.
// Remaining minutes stop at 0, as 7500 s shows. The rest period includes 22:00:00 and ends just
// before 06:00:00.
TEST_F(YouthModeServiceTest, LimitMinutesAndRestPeriodFollowTheFixedClock)
{
    struct Case {
        const char *what;
        bool on;
        QTime at;
        qint64 seconds;
        int usedMinutes;
        int remainingMinutes;
        bool limited;
        bool rest;
        // Rows that are not locked still expect the rest text, since lockReason() falls back to
        // it. The text therefore means something only together with isTimeLocked().
        QString reason;
    };
    const QString rest = S::current()->youth_rest_period(QStringLiteral("22"), QStringLiteral("06"));
    const QString limit = S::current()->youth_daily_limit_reached(120);
    const Case cases[] = {
        {"one second short of the limit", true, QTime(15, 0), 7199, 120, 0, false, false, rest},
        {"the limit", true, QTime(15, 0), 7200, 120, 0, true, false, limit},
        {"61 s", true, QTime(15, 0), 61, 2, 118, false, false, rest},
        {"nothing used", true, QTime(15, 0), 0, 0, 120, false, false, rest},
        {"over the limit", true, QTime(15, 0), 7500, 125, 0, true, false, limit},
        {"21:59:59", true, QTime(21, 59, 59), 0, 0, 120, false, false, rest},
        {"22:00:00", true, QTime(22, 0), 0, 0, 120, false, true, rest},
        {"05:59:59", true, QTime(5, 59, 59), 0, 0, 120, false, true, rest},
        {"06:00:00", true, QTime(6, 0), 0, 0, 120, false, false, rest},
        {"limit and rest at once: the limit is named", true, QTime(23, 0), 7200, 120, 0, true, true, limit},
        {"off at night over the limit", false, QTime(23, 0), 7500, 125, 0, false, false, rest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes before the stored state and the load, so the row is judged by what it
        // stored and not by values left in memory from the preceding row.
        service().resetForTest();
        storeState(c.on, c.seconds);
        loadAt(QDateTime(kDay, c.at));
        EXPECT_EQ(service().usedSeconds(), c.seconds);
        EXPECT_EQ(service().usedMinutes(), c.usedMinutes);
        EXPECT_EQ(service().remainingMinutes(), c.remainingMinutes);
        EXPECT_EQ(service().hasReachedDailyLimit(), c.limited);
        EXPECT_EQ(service().isRestPeriod(), c.rest);
        // With the mode off, both parts are false even at 23:00 with 7500 s used, although the
        // seconds and minutes are still reported.
        EXPECT_EQ(service().isTimeLocked(), c.limited || c.rest);
        if (c.on)
            EXPECT_EQ(service().lockReason(), c.reason);
    }
}

// The key is what gets stored as the usage date, so its form is part of the saved data. Year 987
// tells the form apart from a four-digit year pattern, which would give 0987-06-05.
TEST_F(YouthModeServiceTest, DateKeysPadMonthAndDayButNotTheYear)
{
    const struct {
        QDate date;
        const char *key;
    } cases[] = {
        {QDate(2024, 3, 7), "2024-03-07"},
        {QDate(2025, 1, 1), "2025-01-01"},
        {QDate(2025, 12, 31), "2025-12-31"},
        {QDate(987, 6, 5), "987-06-05"},
    };
    for (const auto &c : cases) {
        // The last and the first second of a date must give the same key, so the time of day has
        // no influence.
        EXPECT_EQ(YouthModeService::_dateKey(QDateTime(c.date, QTime(23, 59, 59))),
                  QString::fromLatin1(c.key));
        EXPECT_EQ(YouthModeService::_dateKey(QDateTime(c.date, QTime(0, 0))), QString::fromLatin1(c.key));
    }
}

TEST_F(YouthModeServiceTest, ThePinIsStoredAsTheSaltedHashAndOnlyItOpensTheMode)
{
    // The fixed digest further down holds for the default prefix, so the test stops here if the
    // environment sets this variable.
    ASSERT_FALSE(qEnvironmentVariableIsSet("TELVI_YOUTH_PIN_PREFIX"));
    EXPECT_EQ(Settings::youthPinPrefix(), QStringLiteral("telka-minor-lock-r4:"));
    // Before a PIN is set the stored hash is empty. The empty string and the text of a digest are
    // tried as well, so that neither passes as a match.
    foundations_test::run(service().initialize());
    for (const char *pin :
         {"", "0000", "1234", "abcd", "0a9f3d87b3487b523647cac052c1f8e30a1977df83541c4e7228c535c93d43c0"})
        EXPECT_FALSE(service().verifyPin(QString::fromLatin1(pin))) << "no PIN set yet: " << pin;

    // Connected before enable(), so the count of 3 at the end covers the whole test: one signal
    // from enabling, then two from the successful disable().
    QSignalSpy changes(&service(), &YouthModeService::changed);
    foundations_test::run(service().enable(QStringLiteral("1234")));
    const QByteArray expected =
        QCryptographicHash::hash((Settings::youthPinPrefix() + QStringLiteral("1234")).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex();
    // Hashes stored by earlier versions must keep verifying: the value is fixed, not just self-consistent.
    EXPECT_EQ(expected, QByteArray("0a9f3d87b3487b523647cac052c1f8e30a1977df83541c4e7228c535c93d43c0"));
    EXPECT_EQ(store().value(QStringLiteral("youthModePinHash")).toString(), QString::fromLatin1(expected));
    EXPECT_TRUE(store().value(QStringLiteral("youthModeEnabled")).toBool());
    EXPECT_TRUE(service().enabled());
    EXPECT_TRUE(service().isTracking());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(service().verifyPin(QStringLiteral("1234")));
    // The entry with a trailing space shows that the input is not trimmed before hashing.
    for (const char *pin : {"", "123", "12345", "4321", "1234 "})
        EXPECT_FALSE(service().verifyPin(QString::fromLatin1(pin))) << pin;

    // A wrong PIN changes and writes nothing.
    foundations_test::run(service().initialize());
    // Taken after the second load, so that anything the load itself might write is not blamed on
    // the refused disable().
    const auto before = storedKeys();
    EXPECT_FALSE(foundations_test::run(service().disable(QStringLiteral("4321"))));
    EXPECT_EQ(storedKeys(), before);
    EXPECT_TRUE(service().enabled());
    EXPECT_TRUE(service().isTracking());
    EXPECT_EQ(changes.count(), 1);

    EXPECT_TRUE(foundations_test::run(service().disable(QStringLiteral("1234"))));
    EXPECT_FALSE(service().enabled());
    EXPECT_FALSE(service().isTracking());
    // Switching off clears the mark, unlike going to the background, which keeps it so that the
    // time away can be counted.
    EXPECT_FALSE(service().startMark().has_value());
    EXPECT_FALSE(store().value(QStringLiteral("youthModeEnabled")).toBool());
    EXPECT_EQ(store().value(QStringLiteral("youthModePinHash")).toString(), QString::fromLatin1(expected))
        << "the hash stays";
    // The PIN can still be verified while the mode is off, because verification depends on the
    // hash that stays and not on the switch.
    EXPECT_TRUE(service().verifyPin(QStringLiteral("1234")));
    EXPECT_EQ(changes.count(), 3) << "a commit and the switch";
}

TEST_F(YouthModeServiceTest, APinOfAnotherFormIsRefusedBeforeAnythingChanges)
{
    foundations_test::run(service().initialize());
    // The baseline follows the load for the same reason as above: a difference later can come only
    // from the refused calls.
    const auto before = storedKeys();
    QSignalSpy changes(&service(), &YouthModeService::changed);
    // Arabic-Indic and full-width digits are digits to \d in some engines; the PIN is ASCII only.
    for (const QString &pin :
         {QStringLiteral("123"), QStringLiteral("12345"), QStringLiteral("12a4"), QString(),
          QStringLiteral(" 1234"), QStringLiteral("١٢٣٤"), QStringLiteral("１２３４")}) {
        SCOPED_TRACE(pin.toStdString());
        // Caught by hand instead of with EXPECT_THROW because the message is checked too. An
        // exception of another type is not caught here and fails the test.
        try {
            foundations_test::run(service().enable(pin));
            ADD_FAILURE() << "accepted";
        } catch (const YouthModePinError &e) {
            EXPECT_STREQ(e.what(), "监护密码必须为 4 位数字");
        }
        EXPECT_FALSE(service().enabled());
        EXPECT_TRUE(service().pinHash().isEmpty());
        EXPECT_EQ(storedKeys(), before);
    }
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(YouthModeServiceTest, TimeAwayIsCountedByTheFirstCommitAfterTheResume)
{
    foundations_test::run(service().enable(QStringLiteral("1234")));
    ui_clock::advance(30s);
    // The first 30-second period has run out, so its commit has moved the elapsed time into the
    // committed seconds and the store.
    EXPECT_EQ(service().committedSeconds(), 30);
    EXPECT_EQ(storedSeconds(), 30);

    service().handleLifecycleState(AppLifecycleState::hidden);
    EXPECT_FALSE(service().isTracking());
    ASSERT_TRUE(service().startMark().has_value()) << "the mark stays while away";
    ui_clock::advance(10min);
    EXPECT_EQ(service().committedSeconds(), 30) << "nothing is committed while away";
    // usedSeconds() adds the time since the mark to the committed seconds: 30 + 600 = 630.
    EXPECT_EQ(service().usedSeconds(), 630) << "but the time away shows";

    service().handleLifecycleState(AppLifecycleState::resumed);
    EXPECT_TRUE(service().isTracking());
    ui_clock::advance(30s);
    // The resume leaves the mark at 10:00:30, so the first commit after it adds 600 s away and 30
    // s in front: 30 + 630 = 660.
    EXPECT_EQ(service().committedSeconds(), 660);
    EXPECT_EQ(storedSeconds(), 660);
    EXPECT_EQ(ui_clock::pendingCount(), 1) << "one armed period, not one per resume";
}

TEST_F(YouthModeServiceTest, MidnightStartsANewDay)
{
    struct Case {
        const char *what;
        bool awayOverMidnight;
        qint64 secondsAfter; // committed for the new day by the first commit in it
    };
    const Case cases[] = {
        // The interval since the last commit before midnight belongs to no day.
        {"a commit after midnight drops the interval", false, 0},
        // The resume resets the day, then the whole interval since the mark counts into it.
        {"a resume after midnight counts the time since the mark", true, 1230},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service().resetForTest();
        // Stored for the day on which the load happens, so the 3000 s are carried on and not
        // started afresh.
        storeState(true, 3000);
        loadAt(QDateTime(kDay, QTime(23, 50)));
        ASSERT_EQ(service().committedSeconds(), 3000);
        if (c.awayOverMidnight) {
            service().handleLifecycleState(AppLifecycleState::paused);
            ui_clock::advance(20min); // 00:10 of the next day
            service().handleLifecycleState(AppLifecycleState::resumed);
            EXPECT_EQ(service().usageDateKey(), QStringLiteral("2024-03-08"));
            // The resume itself sets the counter to 0 and moves the date, without waiting for a
            // commit. The mark stays at 23:50, so the commit 30 s later adds 1200 + 30 = 1230.
            EXPECT_EQ(service().committedSeconds(), 0);
            ui_clock::advance(30s);
        } else {
            ui_clock::advance(9min + 30s); // 23:59:30, the last commit of the day
            // 9 min 30 s is 570 s, and 3000 + 570 = 3570.
            EXPECT_EQ(service().committedSeconds(), 3570);
            ui_clock::advance(30s); // 00:00:00
            EXPECT_EQ(service().usageDateKey(), QStringLiteral("2024-03-08"));
        }
        EXPECT_EQ(service().committedSeconds(), c.secondsAfter);
        EXPECT_EQ(store().value(QStringLiteral("youthModeUsageDate")).toString(),
                  QStringLiteral("2024-03-08"));
        EXPECT_EQ(storedSeconds(), c.secondsAfter);
        // One ordinary period later both cases must grow by exactly 30, which shows that the mark
        // was moved on and the dropped or added interval does not come back.
        ui_clock::advance(30s);
        EXPECT_EQ(service().committedSeconds(), c.secondsAfter + 30);
    }
}

TEST_F(YouthModeServiceTest, OffAndOnAgainTheSameDayContinuesTheSeconds)
{
    foundations_test::run(service().enable(QStringLiteral("1234")));
    ui_clock::advance(90s);
    ASSERT_TRUE(foundations_test::run(service().disable(QStringLiteral("1234"))));
    // Seconds are kept when the mode goes off, so switching it off and on does not give a fresh
    // daily allowance.
    EXPECT_EQ(service().committedSeconds(), 90);
    ui_clock::advance(10min);
    EXPECT_EQ(service().usedSeconds(), 90) << "nothing counts while off";
    // Switching off must also disarm the periodic commit, or it would keep running with the mode
    // off.
    EXPECT_EQ(ui_clock::pendingCount(), 0);
    // Enabling with another PIN replaces the stored hash, so the old PIN stops matching while the
    // day's seconds go on from 90.
    foundations_test::run(service().enable(QStringLiteral("5678")));
    EXPECT_EQ(service().usedSeconds(), 90);
    ui_clock::advance(30s);
    EXPECT_EQ(service().committedSeconds(), 120);
    EXPECT_TRUE(service().verifyPin(QStringLiteral("5678")));
    EXPECT_FALSE(service().verifyPin(QStringLiteral("1234")));
}

TEST_F(YouthModeServiceTest, ALifecycleCommitMeetingATimerCommitCountsTheTimeOnce)
{
    foundations_test::run(service().enable(QStringLiteral("1234")));
    // The hook makes a store round trip last 5 s of manual time, which leaves a window for a
    // second commit to arrive. It is set after enable(), so the enabling writes are not slowed.
    YouthModeService::storeRoundTripForTest = [] { return ui_clock::sleep(5s); };
    QSignalSpy changes(&service(), &YouthModeService::changed);
    ui_clock::advance(30s); // 10:00:30: the timer's commit is between its writes
    EXPECT_EQ(changes.count(), 0);
    // Read while the timer's commit is waiting. If the lifecycle commit moved the mark or added
    // the interval again, the 30 s would be counted twice or a stretch would be lost.
    const auto mark = service().startMark();
    service().handleLifecycleState(AppLifecycleState::inactive);
    EXPECT_EQ(service().startMark(), mark) << "the meeting commit does not move the mark";
    EXPECT_FALSE(service().isTracking());
    // Lets the waiting round trip finish, so the signal of the single commit can arrive.
    ui_clock::advance(5s);
    EXPECT_EQ(changes.count(), 1) << "one commit ran";
    EXPECT_EQ(service().committedSeconds(), 30);

    ui_clock::advance(60s); // away until 10:01:35
    service().handleLifecycleState(AppLifecycleState::resumed);
    ui_clock::advance(35s); // the commit at 10:02:05 ends at 10:02:10
    // 30 s were committed at 10:00:30 and the next commit runs at 10:02:05, which is 95 s later:
    // 30 + 95 = 125.
    EXPECT_EQ(service().committedSeconds(), 125) << "every second since 10:00:00 once";
    EXPECT_EQ(storedSeconds(), 125);
}

TEST_F(YouthModeServiceTest, ARestartBringsTheStateBackWithoutTheTimeItWasNotRunning)
{
    foundations_test::run(service().enable(QStringLiteral("1234")));
    ui_clock::advance(90s);
    const QString hash = service().pinHash();

    process_state::resetAll(); // the process ends; the preferences file stays
    EXPECT_FALSE(service().isInitialized());
    // The steps of SetUp are repeated with the same path. The secure store is a new, empty one, so
    // the state can come back only from the preferences file.
    SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
    ui_clock::setManual(true);
    loadAt(QDateTime(kDay, QTime(11, 0)));
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(service().pinHash(), hash);
    EXPECT_EQ(service().committedSeconds(), 90);
    // The mark is not restored from before the restart: a load starts counting at its own time,
    // 11:00, otherwise the gap since 10:01:30 would show up here.
    EXPECT_EQ(service().usedSeconds(), 90) << "the hour the program was not running";
    EXPECT_TRUE(service().isTracking());
    ui_clock::advance(30s);
    EXPECT_EQ(service().committedSeconds(), 120);
}

TEST_F(YouthModeServiceTest, AFailingStoreFailsTheLoadAndTheNextCallLoadsAgain)
{
    storeState(true, 600);
    // QSettings may hold writes in memory, so they are flushed to the file before the store is
    // pointed elsewhere.
    store().sync();
    const QString unreadable = dir.filePath(QStringLiteral("a-folder.ini"));
    // A folder in the place of the ini file cannot be read or written as settings, which makes the
    // store fail without touching file permissions.
    ASSERT_TRUE(QDir().mkpath(unreadable));
    SpUtil::resetForTest(unreadable, std::make_unique<InMemorySecureStore>());
    EXPECT_THROW(foundations_test::run(service().initialize()), SpUtilStoreError);
    EXPECT_FALSE(service().isInitialized());
    EXPECT_FALSE(service().isTracking());

    // Back to the good file without resetting the service, so the second initialize() has to
    // recover by itself from the failed load.
    SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
    foundations_test::run(service().initialize());
    EXPECT_TRUE(service().isInitialized());
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(service().committedSeconds(), 600);
}

TEST_F(YouthModeServiceTest, AFailingCommitIsReportedAndTheNextOneWritesAgain)
{
    // Installed first, because the failing commit is started by the timer and has no caller to
    // receive its error. The handlers are what lets the test observe it.
    DesktopDiagnostics::instance().installErrorHandlers();
    foundations_test::run(service().enable(QStringLiteral("1234")));
    QSignalSpy changes(&service(), &YouthModeService::changed);
    const QString unreadable = dir.filePath(QStringLiteral("a-folder.ini"));
    ASSERT_TRUE(QDir().mkpath(unreadable));
    SpUtil::resetForTest(unreadable, std::make_unique<InMemorySecureStore>());
    // The counter may already hold errors from earlier, so the test checks the difference and not
    // the absolute number.
    const int errorsBefore = diagnostics_log::uncaughtErrors();
    ui_clock::advance(30s);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(service().committedSeconds(), 30) << "the counters keep their new values";
    EXPECT_EQ(diagnostics_log::uncaughtErrors(), errorsBefore + 1) << "the failure reached the error report";
    EXPECT_TRUE(service().isTracking()) << "counting goes on";

    SpUtil::resetForTest(prefsPath, std::make_unique<InMemorySecureStore>());
    ui_clock::advance(30s);
    EXPECT_EQ(changes.count(), 1);
    // The failed commit kept its 30 s in memory, and the next one writes the total, not just its
    // own share: 30 + 30 = 60. Nothing is lost by a single failed write.
    EXPECT_EQ(storedSeconds(), 60);
}

} // namespace youth_mode_service_test
