/*
 * Checks the colours of the light and dark themes and how the theme manager picks, stores and
 * restores its mode. The fixture points the shared preferences at a file in its own temporary
 * directory, so a test begins with nothing stored. A restart is played by building another manager
 * on the same store, which takes up the stored mode only when restore() runs. The tests of the
 * system mode turn a fake scheme source by hand and read the result back from the manager.
 */
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/approot_test_support.h"

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "engine/services/color_scheme_service.h"

namespace theme_test {

namespace {

class FakeColorScheme : public ColorSchemeService {
public:
    Scheme current = Scheme::Light;
    Scheme scheme() const override { return current; }
    void set(Scheme s)
    {
        // The value changes before the signal goes out, so a slot that asks scheme() in response
        // already gets the new one.
        current = s;
        emit schemeChanged(s);
    }
};

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences are reached through static calls and outlive a single test; without this
        // reset a mode stored by one test would be restored in the next.
        SpUtil::resetForTest(dir.filePath("prefs.ini"), std::make_unique<InMemorySecureStore>());
    }

    ThemeManager makeManager()
    {
        // The manager is built directly in the caller's variable, which matters because a QObject
        // can be neither copied nor moved.
        return ThemeManager(theme_constants::withDesktopDividers(theme_constants::lightTheme()),
                            theme_constants::withDesktopDividers(theme_constants::darkTheme()));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ThemeTest, TheTwoThemesCarryTheAppColours)
{
    const AppTheme &l = theme_constants::lightTheme();
    const AppTheme &d = theme_constants::darkTheme();
    struct Row {
        const char *what;
        QColor light, dark, expectedLight, expectedDark;
    };
    // Each row holds the name, the light and dark values as built, then the light and dark values
    // expected.
    const std::vector<Row> rows = {
        {"canvas", l.canvas, d.canvas, Qt::white, Qt::black},
        {"primary", l.primary, d.primary, Qt::white, Qt::black},
        {"page background", l.scaffoldBackground, d.scaffoldBackground, QColor("#F2F3F5"), Qt::black},
        {"card", l.card, d.card, Qt::white, QColor("#181818")},
        {"app bar", l.appBarBackground, d.appBarBackground, Qt::white, Qt::black},
        {"app bar text", l.appBarForeground, d.appBarForeground, Qt::black, Qt::white},
        {"bottom navigation", l.bottomNavigationBackground, d.bottomNavigationBackground, Qt::white,
         QColor("#181818")},
        {"popup", l.popupMenuBackground, d.popupMenuBackground, Qt::white, Qt::black},
        {"popup text", l.popupMenuText, d.popupMenuText, Qt::black, Qt::white},
        {"cursor", l.cursor, d.cursor, QColor("#0063FF"), QColor("#0063FF")},
        {"selection", l.textSelection, d.textSelection, QColor("#BBDEFB"), QColor("#BBDEFB")},
    };
    for (const Row &r : rows) {
        // All rows fail on the same source line, so the row's name is what tells them apart.
        EXPECT_EQ(r.light, r.expectedLight) << r.what;
        EXPECT_EQ(r.dark, r.expectedDark) << r.what;
        EXPECT_EQ(r.light.alpha(), 255) << r.what;
    }
    EXPECT_FALSE(l.dark);
    EXPECT_TRUE(d.dark);
    EXPECT_EQ(theme_constants::accentColor, QColor("#0063FF"));
    // The palette the widgets get follows the theme.
    EXPECT_EQ(d.palette().color(QPalette::Window), Qt::black);
    // The window colour is the page background, not the canvas, which is white in the light theme.
    EXPECT_EQ(l.palette().color(QPalette::Window), QColor("#F2F3F5"));
}

TEST_F(ThemeTest, DesktopDividersFollowTheThemesBrightness)
{
    EXPECT_EQ(theme_constants::withDesktopDividers(theme_constants::lightTheme()).divider, QColor("#E3E8EE"));
    EXPECT_EQ(theme_constants::withDesktopDividers(theme_constants::darkTheme()).divider, QColor("#333B47"));
    AppTheme custom = theme_constants::lightTheme();
    // Only the flag is flipped while the light colours stay, so getting #333B47 shows that `dark`
    // decides the divider.
    custom.dark = true;
    custom.card = QColor("#123456");
    const AppTheme out = theme_constants::withDesktopDividers(custom);
    EXPECT_EQ(out.divider, QColor("#333B47"));
    EXPECT_EQ(out.card, QColor("#123456")) << "only the divider changes";
}

TEST_F(ThemeTest, FirstStartStoresLightAndTheChoiceSurvivesARestart)
{
    {
        ThemeManager first = makeManager();
        first.restore();
        EXPECT_EQ(first.mode(), ThemeManager::ThemeMode::light);
        // With nothing stored, restore() also writes the default, so the key exists after the
        // first start.
        EXPECT_EQ(SpUtil::store().value(ThemeManager::preferenceKey).toString(), "light");
        first.setMode(ThemeManager::ThemeMode::dark);
        EXPECT_TRUE(first.isDark());
    }
    // QSettings may hold changes in memory for a while; this pushes "dark" out to the file.
    SpUtil::store().sync();
    // A new process reads the same file.
    QSettings reread(SpUtil::settingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(ThemeManager::preferenceKey).toString(), "dark");

    ThemeManager second = makeManager();
    EXPECT_EQ(second.mode(), ThemeManager::ThemeMode::light) << "starts light";
    // Attached before restore(), so the one signal counted is the step from light to dark.
    QSignalSpy changed(&second, &ThemeManager::changed);
    second.restore();
    EXPECT_EQ(second.mode(), ThemeManager::ThemeMode::dark) << "turns dark once the stored mode is read";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(second.currentTheme().divider, QColor("#333B47"));
}

TEST_F(ThemeTest, AnUnreadableStoredModeFallsBackToLight)
{
    SpUtil::store().setValue(ThemeManager::preferenceKey, "purple");
    ThemeManager manager = makeManager();
    manager.restore();
    EXPECT_EQ(manager.mode(), ThemeManager::ThemeMode::light);
    // The unknown text is overwritten as well, so the next start reads a valid mode.
    EXPECT_EQ(SpUtil::store().value(ThemeManager::preferenceKey).toString(), "light");
}

TEST_F(ThemeTest, SystemModeFollowsTheSystemScheme)
{
    // Declared before the manager and so destroyed after it; the manager's pointer to it stays
    // valid throughout.
    FakeColorScheme scheme;
    ThemeManager manager = makeManager();
    manager.setColorSchemeService(&scheme);
    manager.setMode(ThemeManager::ThemeMode::system);
    EXPECT_FALSE(manager.isDark());

    // Created after the switch to system mode, so only the change of scheme is counted.
    QSignalSpy changed(&manager, &ThemeManager::changed);
    scheme.set(ColorSchemeService::Scheme::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(manager.isDark());
    EXPECT_TRUE(manager.currentTheme().dark);

    manager.setMode(ThemeManager::ThemeMode::light);
    // Drops whatever the switch to light emitted, leaving the count to the scheme change alone.
    changed.clear();
    scheme.set(ColorSchemeService::Scheme::Light);
    EXPECT_EQ(changed.count(), 0) << "a fixed mode ignores the system";

    manager.setColorSchemeService(nullptr);
    manager.setMode(ThemeManager::ThemeMode::system);
    EXPECT_FALSE(manager.isDark()) << "no system source counts as light";
}

TEST_F(ThemeTest, FollowingTheSystemKeepsTheOwnChoiceForWhenItEnds)
{
    FakeColorScheme scheme;
    {
        ThemeManager manager = makeManager();
        manager.setColorSchemeService(&scheme);
        manager.restore();
        manager.setMode(ThemeManager::ThemeMode::dark);
        manager.setMode(ThemeManager::ThemeMode::system);
        EXPECT_FALSE(manager.isDark()) << "the light system";
        EXPECT_EQ(manager.ownMode(), ThemeManager::ThemeMode::dark);
    }
    SpUtil::store().sync();

    // A restart while the system is followed still knows the own choice.
    ThemeManager restarted = makeManager();
    restarted.setColorSchemeService(&scheme);
    restarted.restore();
    // Two facts must survive the restart: that the system is followed, and that dark was chosen
    // before it.
    EXPECT_EQ(restarted.mode(), ThemeManager::ThemeMode::system);
    EXPECT_EQ(restarted.ownMode(), ThemeManager::ThemeMode::dark);
    restarted.setMode(ThemeManager::ThemeMode::light);
    // Going light and then back to system replaces the remembered dark; system itself is not
    // remembered as an own choice.
    restarted.setMode(ThemeManager::ThemeMode::system);
    EXPECT_EQ(restarted.ownMode(), ThemeManager::ThemeMode::light) << "the latest own choice counts";
}

} // namespace theme_test
