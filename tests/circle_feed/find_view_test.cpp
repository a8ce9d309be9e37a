/*
 * Shows a FindView inside an outer Navigator and checks which page its detail pane holds after an
 * entry is chosen, closed or chosen again. Pages are meant to open in the view's own detail
 * navigator, so the outer one should stay at depth 1. The fixture loads the Chinese strings before
 * it builds the view, because the tests find entries by their localized titles. Locale and
 * transition time are process-wide settings, while the widgets are built anew for each test.
 */
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "app/components/confirm_dialog.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/find/find_view.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/locale_tool.h"
#include "app/views/meeting/meeting_page.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/vip_view.h"
#include "app/views/uzone/circle_home.h"
#include "app/views/uzone/friend_circle_home.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace find_view_test {

class FindViewTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so its services exist for as long as the
        // view does.
        HttpTestBase::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        // With no transition time, a page change needs no wait for an animation before the tests
        // look at the pane.
        Navigator::setTransitionDurationMs(0);
        window = new QWidget;
        window->resize(1000, 700);
        // The window owns the navigator as its Qt parent. No layout sizes it, so its geometry is
        // set by hand, here and after each resize.
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        find = new FindView;
        nav->pushPage(find, Navigator::Transition::none);
        window->show();
        // A failure here is fatal, so the test body does not run on a window that never appeared.
        ASSERT_TRUE(test_wait::forExposed(window));
    }

    void TearDown() override
    {
        // The widgets go before the locale is set back, so no view under test reacts to that
        // switch.
        delete window;
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
        HttpTestBase::TearDown();
    }

    // Looks the page up afresh on each call, so it follows find when a test replaces the view.
    // With nothing open it returns the placeholder.
    QWidget *shown() const { return find->detailNavigator()->topPage(); }

    // Deleting the window leaves nav and find dangling until they are assigned again.
    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    FindView *find = nullptr;
};

TEST_F(FindViewTest, EntriesOpenInThePaneAndItsClosingRestoresThePlaceholder)
{
    // The list comparison fixes the order of the entries as well as their titles.
    EXPECT_EQ(FindView::titles(),
              QStringList({S::current()->contact_info_circle_tip(), S::current()->find_online_meeting(),
                           S::current()->vip_center(), S::current()->good_number(),
                           S::current()->my_chat_bubbles(), S::current()->tab_bar_circle()}));
    EXPECT_EQ(shown(), find->detailNavigator()->placeholder());

    QTest::mouseClick(find->entry(S::current()->vip_center()), Qt::LeftButton);
    ASSERT_EQ(find->selection().value_or(QString()), S::current()->vip_center());
    auto *vip = qobject_cast<VipView *>(shown());
    ASSERT_NE(vip, nullptr);
    QTest::mouseClick(find->entry(S::current()->vip_center()), Qt::LeftButton);
    // Comparing pointers shows that the same page object stayed; a new VIP page of the same type
    // would fail.
    EXPECT_EQ(shown(), vip) << "choosing it again keeps the page";
    QTest::mouseClick(find->entry(S::current()->good_number()), Qt::LeftButton);
    EXPECT_NE(qobject_cast<GoodNumberPage *>(shown()), nullptr) << "the market replaces the VIP centre";
    EXPECT_EQ(find->selection().value_or(QString()), S::current()->good_number());

    QTest::mouseClick(find->entry(S::current()->contact_info_circle_tip()), Qt::LeftButton);
    auto *moments = qobject_cast<FriendCircleHome *>(shown());
    ASSERT_NE(moments, nullptr);
    EXPECT_TRUE(moments->userId().isEmpty());
    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(moments));
    // The page's own back closes it: the selection clears.
    ASSERT_TRUE(find->detailNavigator()->maybePop());
    // Clearing the selection may come after the pop itself, so it is waited for before the
    // placeholder is checked.
    ASSERT_TRUE(test_wait::until([&] { return !find->selection().has_value(); }));
    EXPECT_EQ(shown(), find->detailNavigator()->placeholder());

    // The circle tab's home has no other way in than this entry.
    QTest::mouseClick(find->entry(S::current()->tab_bar_circle()), Qt::LeftButton);
    auto *circles = qobject_cast<CircleHome *>(shown());
    ASSERT_NE(circles, nullptr);
    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(circles));
    ASSERT_TRUE(find->detailNavigator()->maybePop());
    ASSERT_TRUE(test_wait::until([&] { return !find->selection().has_value(); }));

    // A page opened from the entry's page stays in the pane.
    QTest::mouseClick(find->entry(S::current()->find_online_meeting()), Qt::LeftButton);
    ASSERT_NE(qobject_cast<MeetingPage *>(shown()), nullptr);
    // Depth 1 means that the outer navigator still holds only the find view.
    EXPECT_EQ(nav->depth(), 1);
}

// Each entry opens its own page, whatever was open before it; choosing it again keeps that page.
TEST_F(FindViewTest, EachEntryOpensItsOwnPage)
{
    struct Entry {
        QString title;
        // qobject_cast needs its type at compile time, so each row wraps its own cast in a
        // function the loop can call. A null page gives false.
        std::function<bool(QWidget *)> isItsPage;
    };
    const S *s = S::current();
    const Entry entries[] = {
        {s->contact_info_circle_tip(),
         [](QWidget *w) { return qobject_cast<FriendCircleHome *>(w) != nullptr; }},
        {s->find_online_meeting(), [](QWidget *w) { return qobject_cast<MeetingPage *>(w) != nullptr; }},
        {s->vip_center(), [](QWidget *w) { return qobject_cast<VipView *>(w) != nullptr; }},
        {s->good_number(), [](QWidget *w) { return qobject_cast<GoodNumberPage *>(w) != nullptr; }},
        {s->my_chat_bubbles(), [](QWidget *w) { return qobject_cast<BubbleMallPage *>(w) != nullptr; }},
        {s->tab_bar_circle(), [](QWidget *w) { return qobject_cast<CircleHome *>(w) != nullptr; }},
    };
    // Ties the table to the view: a title added to FindView without a row here fails at once
    // instead of going untested.
    ASSERT_EQ(std::size(entries), std::size_t(FindView::titles().size()));
    for (const Entry &e : entries) {
        const QString &title = e.title;
        // Names the entry in any failure inside the loop, since every pass runs the same lines.
        SCOPED_TRACE(title.toStdString());
        QTest::mouseClick(find->entry(title), Qt::LeftButton);
        ASSERT_EQ(find->selection().value_or(QString()), title);
        // The first pass starts from the placeholder and each later one from the previous entry's
        // page, so the pass also checks that the old page is replaced.
        QWidget *page = shown();
        EXPECT_TRUE(e.isItsPage(page)) << (page ? page->metaObject()->className() : "no page");
        QTest::mouseClick(find->entry(title), Qt::LeftButton);
        EXPECT_EQ(shown(), page) << "choosing it again keeps the page";
        EXPECT_EQ(nav->depth(), 1) << "the page opens in the pane";
    }
}

TEST_F(FindViewTest, NarrowOnlyTheDetailShowsWhileAnEntryIsOpen)
{
    // At 600 wide the workspace drops to a single pane, where the fixture's 1000 gives two.
    // Draining lets the resize take effect before the state is read.
    window->resize(600, 700);
    nav->setGeometry(window->rect());
    test_wait::drain();
    EXPECT_FALSE(find->workspace()->isTwoPane());
    EXPECT_FALSE(find->workspace()->showDetail());
    // Selecting in code has to open the detail just as a click does; the list pane is then hidden
    // rather than squeezed beside it.
    find->select(S::current()->my_chat_bubbles());
    EXPECT_TRUE(find->workspace()->showDetail());
    EXPECT_TRUE(find->workspace()->detailPane()->isVisible());
    EXPECT_FALSE(find->workspace()->listPane()->isVisible());
}

TEST_F(FindViewTest, ThePlaceholderSpeaksTheLocalesScript)
{
    // As on a language switch: the new catalogue is loaded, then the switch is announced.
    const struct {
        const char *code;
        ToolkitLocale locale;
        const char *text;
    } cases[] = {
        {"zh_TW", {QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")}, "從左側選擇要開啟的功能"},
        {"en",
         {QStringLiteral("en"), std::nullopt, QStringLiteral("US")},
         "Choose a feature on the left to open"},
        {"zh", {QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}, "从左侧选择要打开的功能"},
    };
    // The last case is the locale SetUp loaded, so the switch back to it is covered too.
    for (const auto &c : cases) {
        S::load(c.locale);
        LocaleTool::instance().setLocale(QString::fromLatin1(c.code));
        // No events are processed between the switch and this check, so the label has to change
        // before setLocale returns.
        EXPECT_EQ(find->placeholderLabel()->text(), QString::fromUtf8(c.text)) << c.code;
    }
}

} // namespace find_view_test

namespace find_view_test {

// The tab with 朋友圈 open, light and dark. Set CIRCLE_FEED_SHOT_DIR to keep the pictures; the chosen entry
// carries its highlight.
TEST_F(FindViewTest, ShotsWithMomentsOpen)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        // The mode is set before the view is built, so each picture shows widgets created under
        // that theme. The first pass discards the window made by SetUp.
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        delete window;
        window = new QWidget;
        window->resize(1000, 700);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        find = new FindView;
        nav->pushPage(find, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
        find->select(S::current()->contact_info_circle_tip());
        auto *moments = qobject_cast<FriendCircleHome *>(shown());
        ASSERT_NE(moments, nullptr);
        // The picture should show the loaded feed. The wait's result is not checked, so the shot
        // is taken even if loading runs out of time.
        test_wait::until([&] { return moments->vm()->hasLoaded(); });
        test_wait::drain();
        const QImage shot = window->grab().toImage();
        // An unset or empty variable only skips the saving; the colour check below runs either
        // way. The files are find_moments_light.png and find_moments_dark.png.
        if (const QByteArray dir = qgetenv("CIRCLE_FEED_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(QStringLiteral("find_moments_%1.png").arg(dark ? "dark" : "light")));
        QPushButton *entry = find->entry(S::current()->contact_info_circle_tip());
        // A point 4 pixels in from the entry's right edge and 4 down from its top: for an entry
        // 200 wide, (196, 4), then mapped to window coordinates.
        const QPoint inEntry = entry->mapTo(window, QPoint(entry->width() - 4, 4));
        // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (196, 4)
        // becomes (392, 8). Without this a high-density screen would be sampled at the wrong
        // place.
        EXPECT_EQ(shot.pixelColor(inEntry * shot.devicePixelRatio()),
                  dark ? QColor(0x2A, 0x3B, 0x55) : QColor(0xE6, 0xF0, 0xFF));
    }
}

} // namespace find_view_test
