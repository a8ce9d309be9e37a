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
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace find_view_test {

class FindViewTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        Navigator::setTransitionDurationMs(0);
        window = new QWidget;
        window->resize(1000, 700);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        find = new FindView;
        nav->pushPage(find, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
    }

    void TearDown() override
    {
        delete window;
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
        HttpTestBase::TearDown();
    }

    QWidget *shown() const { return find->detailNavigator()->topPage(); }

    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    FindView *find = nullptr;
};

TEST_F(FindViewTest, EntriesOpenInThePaneAndItsClosingRestoresThePlaceholder)
{
    EXPECT_EQ(FindView::titles(),
              QStringList({QStringLiteral("朋友圈"), QStringLiteral("线上会议"), QStringLiteral("会员中心"),
                           QStringLiteral("靓号"), QStringLiteral("聊天气泡"), QStringLiteral("圈子")}));
    EXPECT_EQ(shown(), find->detailNavigator()->placeholder());

    QTest::mouseClick(find->entry(QStringLiteral("会员中心")), Qt::LeftButton);
    ASSERT_EQ(find->selection().value_or(QString()), QStringLiteral("会员中心"));
    auto *vip = qobject_cast<VipView *>(shown());
    ASSERT_NE(vip, nullptr);
    QTest::mouseClick(find->entry(QStringLiteral("会员中心")), Qt::LeftButton);
    EXPECT_EQ(shown(), vip) << "choosing it again keeps the page";
    QTest::mouseClick(find->entry(QStringLiteral("靓号")), Qt::LeftButton);
    EXPECT_NE(qobject_cast<GoodNumberPage *>(shown()), nullptr) << "the market replaces the VIP centre";
    EXPECT_EQ(find->selection().value_or(QString()), QStringLiteral("靓号"));

    QTest::mouseClick(find->entry(QStringLiteral("朋友圈")), Qt::LeftButton);
    auto *moments = qobject_cast<FriendCircleHome *>(shown());
    ASSERT_NE(moments, nullptr);
    EXPECT_TRUE(moments->userId().isEmpty());
    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(moments));
    // The page's own back closes it: the selection clears.
    ASSERT_TRUE(find->detailNavigator()->maybePop());
    ASSERT_TRUE(test_wait::until([&] { return !find->selection().has_value(); }));
    EXPECT_EQ(shown(), find->detailNavigator()->placeholder());

    // The circle tab's home has no other way in than this entry.
    QTest::mouseClick(find->entry(QStringLiteral("圈子")), Qt::LeftButton);
    auto *circles = qobject_cast<CircleHome *>(shown());
    ASSERT_NE(circles, nullptr);
    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(circles));
    ASSERT_TRUE(find->detailNavigator()->maybePop());
    ASSERT_TRUE(test_wait::until([&] { return !find->selection().has_value(); }));

    // A page opened from the entry's page stays in the pane.
    QTest::mouseClick(find->entry(QStringLiteral("线上会议")), Qt::LeftButton);
    ASSERT_NE(qobject_cast<MeetingPage *>(shown()), nullptr);
    EXPECT_EQ(nav->depth(), 1);
}

// Each entry opens its own page, whatever was open before it; choosing it again keeps that page.
TEST_F(FindViewTest, EachEntryOpensItsOwnPage)
{
    struct Entry {
        const char *title;
        std::function<bool(QWidget *)> isItsPage;
    };
    const Entry entries[] = {
        {"朋友圈", [](QWidget *w) { return qobject_cast<FriendCircleHome *>(w) != nullptr; }},
        {"线上会议", [](QWidget *w) { return qobject_cast<MeetingPage *>(w) != nullptr; }},
        {"会员中心", [](QWidget *w) { return qobject_cast<VipView *>(w) != nullptr; }},
        {"靓号", [](QWidget *w) { return qobject_cast<GoodNumberPage *>(w) != nullptr; }},
        {"聊天气泡", [](QWidget *w) { return qobject_cast<BubbleMallPage *>(w) != nullptr; }},
        {"圈子", [](QWidget *w) { return qobject_cast<CircleHome *>(w) != nullptr; }},
    };
    ASSERT_EQ(std::size(entries), std::size_t(FindView::titles().size()));
    for (const Entry &e : entries) {
        const QString title = QString::fromUtf8(e.title);
        SCOPED_TRACE(e.title);
        QTest::mouseClick(find->entry(title), Qt::LeftButton);
        ASSERT_EQ(find->selection().value_or(QString()), title);
        QWidget *page = shown();
        EXPECT_TRUE(e.isItsPage(page)) << (page ? page->metaObject()->className() : "no page");
        QTest::mouseClick(find->entry(title), Qt::LeftButton);
        EXPECT_EQ(shown(), page) << "choosing it again keeps the page";
        EXPECT_EQ(nav->depth(), 1) << "the page opens in the pane";
    }
}

TEST_F(FindViewTest, NarrowOnlyTheDetailShowsWhileAnEntryIsOpen)
{
    window->resize(600, 700);
    nav->setGeometry(window->rect());
    test_wait::drain();
    EXPECT_FALSE(find->workspace()->isTwoPane());
    EXPECT_FALSE(find->workspace()->showDetail());
    find->select(QStringLiteral("聊天气泡"));
    EXPECT_TRUE(find->workspace()->showDetail());
    EXPECT_TRUE(find->workspace()->detailPane()->isVisible());
    EXPECT_FALSE(find->workspace()->listPane()->isVisible());
}

TEST_F(FindViewTest, ThePlaceholderSpeaksTheLocalesScript)
{
    LocaleTool::instance().setLocale(QStringLiteral("zh"));
    EXPECT_EQ(find->placeholderLabel()->text(), QStringLiteral("从左侧选择要打开的功能"));
    LocaleTool::instance().setLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(find->placeholderLabel()->text(), QStringLiteral("從左側選擇要開啟的功能"));
}

} // namespace find_view_test

namespace find_view_test {

// The tab with 朋友圈 open, light and dark. Set CIRCLE_FEED_SHOT_DIR to keep the pictures; the chosen entry
// carries its highlight.
TEST_F(FindViewTest, ShotsWithMomentsOpen)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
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
        find->select(QStringLiteral("朋友圈"));
        auto *moments = qobject_cast<FriendCircleHome *>(shown());
        ASSERT_NE(moments, nullptr);
        test_wait::until([&] { return moments->vm()->hasLoaded(); });
        test_wait::drain();
        const QImage shot = window->grab().toImage();
        if (const QByteArray dir = qgetenv("CIRCLE_FEED_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(QStringLiteral("find_moments_%1.png").arg(dark ? "dark" : "light")));
        QPushButton *entry = find->entry(QStringLiteral("朋友圈"));
        const QPoint inEntry = entry->mapTo(window, QPoint(entry->width() - 4, 4));
        EXPECT_EQ(shot.pixelColor(inEntry * shot.devicePixelRatio()),
                  dark ? QColor(0x2A, 0x3B, 0x55) : QColor(0xE6, 0xF0, 0xFF));
    }
}

} // namespace find_view_test
