/*
 * Checks the arithmetic of window placement and the mapping from a desktop's colour preference to
 * a dark or light title bar. The geometry tests are tables that call one function per row. The
 * theme test feeds the output of one step into the next: portal value to scheme, scheme to
 * light-theme flag, flag to dark title bar.
 */
#include "plugins/portal_color_scheme_plugin.h"
#include "runner/platform/theme_decision.h"
#include "runner/platform/window_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace window_geometry_test {

namespace {

TEST(RunnerWindowGeometry, ScaleForDpiTruncatesTowardZero)
{
    struct Case {
        int logical;
        double dpi;
        int expected;
    };
    const Case cases[] = {
        {10, 96, 10},    {1100, 96, 1100},  {720, 96, 720},   // no scaling at 96 per inch
        {10, 144, 15},   {1100, 144, 1650}, {720, 144, 1080}, // 1.5
        {10, 120, 12},   {1100, 120, 1375}, {720, 120, 900},  // 1.25: 12.5 becomes 12
        {7, 168, 12},    {3, 72, 2},        {0, 192, 0},      // 12.25 -> 12, 2.25 -> 2
        {-10, 120, -12},                                      // toward zero, not floor
    };
    // The factor is dpi / 96, so 1100 at 120 gives 1100 * 1.25 = 1375. The negative row tells
    // truncation from floor: -12.5 must give -12, where floor would give -13.
    for (const Case &c : cases)
        EXPECT_EQ(window_geometry::scaleForDpi(c.logical, c.dpi), c.expected)
            << c.logical << " at " << c.dpi << " dpi";
}

TEST(RunnerWindowGeometry, CentreInWorkAreaShrinksAndCentres)
{
    struct Case {
        const char *name;
        QRect window;
        QRect workArea;
        QRect expected;
    };
    // Half of the spare space is added to the work area's own origin. Under the top panel, x =
    // (1920 - 1100) / 2 = 410 and y = 32 + (1048 - 720) / 2 = 196. Each dimension shrinks
    // separately, and the window's old position plays no part.
    const Case cases[] = {
        {"fits exactly", QRect(10, 10, 1100, 720), QRect(0, 0, 1100, 720), QRect(0, 0, 1100, 720)},
        {"101 wider: left edge 50 in", QRect(10, 10, 1100, 720), QRect(0, 0, 1201, 720),
         QRect(50, 0, 1100, 720)},
        {"work area below a top panel", QRect(10, 10, 1100, 720), QRect(0, 32, 1920, 1048),
         QRect(410, 196, 1100, 720)},
        {"smaller work area: shrink to it at its corner", QRect(15, 15, 1650, 1080), QRect(0, 0, 1280, 1024),
         QRect(0, 0, 1280, 1024)},
        {"only taller than the work area", QRect(10, 10, 800, 900), QRect(100, 40, 1000, 700),
         QRect(200, 40, 800, 700)},
        {"second monitor to the left", QRect(0, 0, 1100, 720), QRect(-1920, 0, 1920, 1080),
         QRect(-1510, 180, 1100, 720)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(window_geometry::centreInWorkArea(c.window, c.workArea), c.expected) << c.name;
}

TEST(RunnerThemeDecision, PortalColourSchemeToTitleBar)
{
    using Scheme = ColorSchemeService::Scheme;
    struct Case {
        std::optional<quint32> portal;
        Scheme scheme;
        std::optional<quint32> lightTheme;
        std::optional<bool> dark;
    };
    // An empty optional means no decision and must pass through both later steps; turning it into
    // false would force a light title bar.
    const Case cases[] = {
        {1u, Scheme::Dark, 0u, true},                      // prefer dark
        {2u, Scheme::Light, 1u, false},                    // prefer light
        {0u, Scheme::Unknown, std::nullopt, std::nullopt}, // no preference: leave the title bar alone
        {7u, Scheme::Unknown, std::nullopt, std::nullopt}, // a value this program does not know
        {std::nullopt, Scheme::Unknown, std::nullopt, std::nullopt}, // no portal, or the key is missing
    };
    for (const Case &c : cases) {
        const Scheme scheme = PortalColorSchemePlugin::schemeFromPortal(c.portal);
        // The 99 only labels a missing portal value in a failure message.
        EXPECT_EQ(scheme, c.scheme) << "portal " << c.portal.value_or(99);
        const auto light = theme_decision::appsUseLightTheme(scheme);
        EXPECT_EQ(light, c.lightTheme) << "portal " << c.portal.value_or(99);
        EXPECT_EQ(theme_decision::darkTitleBar(light), c.dark) << "portal " << c.portal.value_or(99);
    }
    // Any light-theme value other than 0 means light.
    EXPECT_EQ(theme_decision::darkTitleBar(5u), std::optional<bool>(false));
}

} // namespace

} // namespace window_geometry_test
