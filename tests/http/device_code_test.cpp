/*
 * Checks that the desktop device code is created once, written to the preferences and found again
 * later. Each test starts with an SpUtil store on a file in a new temporary directory, and resets
 * the store to reopen that file or to move it elsewhere. The code comes from the asynchronous
 * DesktopDeviceCode::get and is compared with the stored value.
 */
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "app/desktop/desktop_device_code.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "tests/support/foundations_task_runner.h"

namespace device_code_test {

class DeviceCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a usable directory.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("prefs.ini"));
        SpUtil::resetForTest(m_path, std::make_unique<InMemorySecureStore>());
    }
    // Reads through a QSettings of its own instead of SpUtil; a missing entry gives an empty
    // string.
    QString storedOnDisk() const
    {
        QSettings disk(m_path, QSettings::IniFormat);
        return disk.value(QLatin1String(DesktopDeviceCode::kPreferenceKey)).toString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(DeviceCode, ConcurrentFirstCallsShareOneStoredVersion4Uuid)
{
    auto a = std::make_shared<foundations_test::TaskOutcome<QString>>();
    auto b = std::make_shared<foundations_test::TaskOutcome<QString>>();
    // Both calls are started before either is waited for, so the second does not depend on the
    // first having been seen to finish.
    auto ra = foundations_test::captureTask(DesktopDeviceCode::get(), a);
    auto rb = foundations_test::captureTask(DesktopDeviceCode::get(), b);
    ASSERT_TRUE(test_wait::until([&] { return a->done && b->done; }, 5000));
    ASSERT_FALSE(a->error);
    ASSERT_FALSE(b->error);
    EXPECT_EQ(*a->value, *b->value);
    // 32 hex digits and four hyphens make 36 characters; the form with braces would have 38.
    EXPECT_EQ(a->value->size(), 36);
    const QUuid uuid(*a->value);
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(storedOnDisk(), *a->value);

    // A later launch reads the same code.
    SpUtil::resetForTest(m_path, std::make_unique<InMemorySecureStore>());
    EXPECT_EQ(foundations_test::run(DesktopDeviceCode::get()), *a->value);
}

TEST_F(DeviceCode, StoredEmptyTextCountsAsNoCode)
{
    SpUtil::store().setValue(QLatin1String(DesktopDeviceCode::kPreferenceKey), QString());
    const QString code = foundations_test::run(DesktopDeviceCode::get());
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(storedOnDisk(), code);
}

TEST_F(DeviceCode, FailsWhenTheCodeCannotBeStoredAndRetriesLater)
{
    // The preferences file lies under a path that is a regular file: nothing can be written there.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpUtil::resetForTest(m_dir.filePath(QStringLiteral("blocker/prefs.ini")),
                         std::make_unique<InMemorySecureStore>());
    try {
        foundations_test::run(DesktopDeviceCode::get());
        // Records the failure and returns, so a call that wrongly succeeds cannot pass unnoticed.
        FAIL() << "expected the device code to fail";
    } catch (const DeviceCodeError &e) {
        EXPECT_STREQ(e.what(), "Could not persist desktop device code");
    }
    // A code left in the store after the failed write would look like a stored one to the next
    // call.
    EXPECT_TRUE(SpUtil::store().value(QLatin1String(DesktopDeviceCode::kPreferenceKey)).toString().isEmpty());

    // The failed load is not kept: the next call starts over and succeeds once storage works.
    SpUtil::resetForTest(m_path, std::make_unique<InMemorySecureStore>());
    EXPECT_FALSE(foundations_test::run(DesktopDeviceCode::get()).isEmpty());
}

} // namespace device_code_test
