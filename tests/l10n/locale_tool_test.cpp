// The app locale and the stored choice of language.
#include "l10n_test_support.h"

#include "app/generated/app_localization_delegate.h"
#include "app/utils/detached_task.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace locale_tool_test {

namespace {

// Each test gets its own fixture object and with it its own folder, so a language stored by one
// test is not on disk for the next.
class LocaleToolTest : public L10nLookup {
protected:
    void SetUp() override
    {
        L10nLookup::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The preferences file does not exist yet in the new folder, so each test begins with no
        // language stored unless it saves one itself.
        SpUtil::resetForTest(m_dir.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
    }

    // What a new start does: a fresh LocaleTool, the first load, then the stored language.
    static S *restart(LocaleTool &tool)
    {
        AppLocalizationDelegate delegate;
        // This load uses the locale the tool was constructed with. If the stored language then
        // changes it, the last ensureLoaded loads again: with "zh_TW" stored, zh_CN comes first
        // and zh_TW second.
        delegate.ensureLoaded(tool.locale());
        QCoro::Task<void> task = tool.applyStoredLanguage();
        // The next line reads the tool's locale without waiting, so the task must have finished by
        // now or the old locale would be loaded.
        EXPECT_TRUE(task.isReady()); // the preferences answer from memory at once
        return delegate.ensureLoaded(tool.locale());
    }

    static ToolkitLocale zhCN() { return locale("zh", QStringLiteral("CN")); }
    static ToolkitLocale zhTW() { return locale("zh", QStringLiteral("TW")); }
    static ToolkitLocale enUS() { return locale("en", QStringLiteral("US")); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LocaleToolTest, FreshStartIsSimplifiedChinese)
{
    LocaleTool tool;
    EXPECT_EQ(tool.locale(), zhCN());
    S *s = restart(tool);
    EXPECT_EQ(tool.locale(), zhCN());
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("zh_CN"));
    EXPECT_EQ(s->set_name(), QStringLiteral("设置"));
}

TEST_F(LocaleToolTest, StoredTraditionalChineseStartsInTraditionalChinese)
{
    // The save has to come before restart, which reads the stored value; nothing here waits for it
    // to finish.
    startDetached(SpUtil::saveLanguageType(QStringLiteral("zh_TW")), "test");
    LocaleTool tool;
    S *s = restart(tool);
    EXPECT_EQ(tool.locale(), zhTW());
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("zh_TW"));
    EXPECT_EQ(s->set_name(), QStringLiteral("設定"));
}

TEST_F(LocaleToolTest, StoredEnglishIsUnderstood)
{
    // The stored code has no country, yet the locale it selects is en_US, so the name of the
    // current locale differs from the stored string.
    startDetached(SpUtil::saveLanguageType(QStringLiteral("en")), "test");
    LocaleTool tool;
    S *s = restart(tool);
    EXPECT_EQ(tool.locale(), enUS());
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("en_US"));
    EXPECT_EQ(s->cancel(), QStringLiteral("Cancel"));
}

TEST_F(LocaleToolTest, SetLocaleMapsCodesAndAlwaysNotifiesOnce)
{
    struct Case {
        const char *code;
        ToolkitLocale expected;
    };
    // The rows share one tool, so their order matters: "en" sets en_US, and the three codes after
    // it must leave that standing. That "zh_tw" is among them shows that codes are matched with
    // their case.
    const Case cases[] = {
        {"zh_TW", zhTW()}, {"zh", zhCN()},
        {"en", enUS()},    {"fr", enUS()}, // unsupported: unchanged from the previous row
        {"zh_tw", enUS()}, {"", enUS()},
    };
    LocaleTool tool;
    QSignalSpy spy(&tool, &LocaleTool::changed);
    for (const Case &c : cases) {
        // Clearing makes the count belong to this row alone. One signal is expected even when the
        // locale stays as it was, as for "fr".
        spy.clear();
        tool.setLocale(QString::fromLatin1(c.code));
        EXPECT_EQ(spy.count(), 1) << c.code;
        EXPECT_EQ(tool.locale(), c.expected) << c.code;
    }
}

TEST_F(LocaleToolTest, SetLanguageOnlyStoresTheChoice)
{
    LocaleTool tool;
    QSignalSpy spy(&tool, &LocaleTool::changed);
    // Storing and switching are separate steps: this call leaves the locale at zh_CN and sends no
    // signal, and the value is read back directly under its key in the store.
    tool.setLanguage(QStringLiteral("zh_TW"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tool.locale(), zhCN());
    EXPECT_EQ(SpUtil::store().value(QStringLiteral("language")).toString(), QStringLiteral("zh_TW"));
}

TEST_F(LocaleToolTest, SwitchingSurvivesARestart)
{
    {
        LocaleTool tool;
        restart(tool);
        // The language page: store, then switch.
        tool.setLanguage(QStringLiteral("zh_TW"));
        tool.setLocale(QStringLiteral("zh_TW"));
        AppLocalizationDelegate delegate;
        EXPECT_EQ(delegate.ensureLoaded(tool.locale())->set_name(), QStringLiteral("設定"));
    }
    // Drops the lookup state as the end of a process would, while the preferences stay. The second
    // tool starts at zh_CN again, so only the stored code can bring it to zh_TW.
    Intl::resetForTesting();
    LocaleTool again;
    EXPECT_EQ(again.locale(), zhCN());
    S *s = restart(again);
    EXPECT_EQ(again.locale(), zhTW());
    EXPECT_EQ(s->set_name(), QStringLiteral("設定"));
}

TEST_F(LocaleToolTest, AnUnsupportedStoredCodeChangesNothing)
{
    startDetached(SpUtil::saveLanguageType(QStringLiteral("fr")), "test");
    LocaleTool tool;
    QSignalSpy spy(&tool, &LocaleTool::changed);
    S *s = restart(tool);
    // The stored "fr" still causes one notification, as setLocale does for a code it does not
    // support, though the locale remains zh_CN.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(tool.locale(), zhCN());
    EXPECT_EQ(Intl::currentLocale(), QStringLiteral("zh_CN"));
    EXPECT_EQ(s->cancel(), QStringLiteral("取消"));
}

} // namespace locale_tool_test
