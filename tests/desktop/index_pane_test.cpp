/*
 * Exercises the message page's two panes: a list, and a detail pane whose navigator keeps a
 * placeholder at the bottom with the open conversation above it. A conversation is handed over
 * through the constructor or setDesktopSession() and opens only while the page is active;
 * deactivating the page or popping the chat closes it and clears the selection. The fixture's
 * mount() has to run before its accessors, which read the page it creates. Most checks compare the
 * pane's page keys, where index 0 is the placeholder and index 1 the conversation.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/locale_tool.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/message/index.h"
#include "l10n/s.h"
#include "tests/support/wait_until.h"

namespace index_pane_test {

namespace {

// Fills in just the type, the id and a nickname built from the id, so equal arguments give
// matching entities. One test relies on this by handing over conversation(0, "a") twice.
SessionEntity conversation(int chatType, const QString &id)
{
    SessionEntity s;
    s.chatType = chatType;
    s.id = id;
    s.nickName = QStringLiteral("会话 ") + id;
    return s;
}

class IndexPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        root = new Navigator(window.get());
        root->setRoot(true);
        window->resize(1028, 720);
        // The window has no layout, so the navigator is sized by hand. A test that wants another
        // width has to set both sizes, and does so before mount().
        root->setGeometry(window->rect());
    }

    // Pushes the page before the window is shown, then drains events so that layout and visibility
    // have settled when the test goes on. With the default pending value no conversation is handed
    // over.
    Index *mount(bool active, std::optional<SessionEntity> pending = std::nullopt)
    {
        index = new Index(active, std::move(pending));
        root->pushPage(index, Navigator::Transition::none);
        window->show();
        test_wait::drain(2);
        return index;
    }

    // Needs mount() first: index is null until then. The same holds for keys() and shownPage(),
    // which go through here.
    DesktopDetailNavigator *pane() const { return index->detailNavigator(); }
    QStringList keys() const { return pane()->pageKeys(); }
    QWidget *shownPage() const { return pane()->topPage(); }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Index *index = nullptr;
};

} // namespace

TEST_F(IndexPaneTest, WithNothingOpenThePaneShowsTheLogoTheNameAndTheHint)
{
    mount(true);
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey});
    QWidget *placeholder = pane()->placeholder();
    ASSERT_TRUE(placeholder->isVisible());
    auto *logo = placeholder->findChild<QWidget *>(QStringLiteral("brand-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->accessibleName(), QStringLiteral("Telvi"));
    EXPECT_TRUE(logo->isVisible());
    EXPECT_EQ(placeholder->findChild<QLabel *>(QStringLiteral("index-empty-name"))->text(),
              QStringLiteral("Telvi"));
    auto *hint = placeholder->findChild<QLabel *>(QStringLiteral("index-empty-hint"));
    EXPECT_EQ(hint->text(), S::current()->message_pick_conversation());
    EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(hint));

    // The hint follows the language.
    const struct {
        const char *code;
        const char *hint;
    } cases[] = {{"zh_TW", "從左側選擇一個會話開始聊天"},
                 {"en", "Pick a conversation on the left to start chatting"},
                 {"zh", "从左侧选择一个会话开始聊天"}};
    // The locale and its strings are process-wide, so the last row's choice, zh, stays loaded for
    // the tests that run afterwards.
    for (const auto &c : cases) {
        LocaleTool::instance().setLocale(QString::fromLatin1(c.code));
        S::load(LocaleTool::instance().locale());
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers at once and doesn't take ownership, so the event can live on the
        // stack and the label can be read on the next line.
        QApplication::sendEvent(placeholder, &change);
        EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint)) << c.code;
        EXPECT_EQ(Index::emptyHint(), QString::fromUtf8(c.hint)) << c.code;
    }
}

TEST_F(IndexPaneTest, AHandedConversationOpensInThePaneAsItsChatScreen)
{
    mount(true);
    const struct {
        int chatType;
        QString id;
        // Types 0 and 3 both open Chat, and only type 2 opens ChatGroup.
        const char *screen;
    } cases[] = {{0, "u1", "Chat"}, {2, "g7", "ChatGroup"}, {3, "10001", "Chat"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        const SessionEntity s = conversation(c.chatType, c.id);
        index->setDesktopSession(s);
        // Still two keys on the second and third rows: a new conversation replaces the open one
        // and doesn't stack on it.
        EXPECT_EQ(keys(), (QStringList{DesktopDetailNavigator::placeholderKey, s.cacheKey()}));
        QWidget *page = shownPage();
        ASSERT_NE(page, nullptr);
        // Compares the exact runtime class, which a cast would not do, since a cast also accepts
        // subclasses.
        EXPECT_STREQ(page->metaObject()->className(), c.screen);
        const auto *route = dynamic_cast<DesktopChatRoute *>(page);
        ASSERT_NE(route, nullptr);
        ASSERT_TRUE(route->workspaceSession().has_value());
        EXPECT_EQ(route->workspaceSession()->cacheKey(), s.cacheKey());
        EXPECT_EQ(index->selectedSession()->cacheKey(), s.cacheKey());
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(desktop_workspace::isDesktopDetailContext(page));
    }
    EXPECT_EQ(root->depth(), 1) << "nothing was pushed over the page";
}

TEST_F(IndexPaneTest, LeavingTheTabClosesTheConversationAndOnlyAnActivePageOpensOne)
{
    const SessionEntity a = conversation(0, "a");
    mount(false, a);
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey}) << "not active: nothing opens";

    index->setActive(true);
    // value(1) returns a default string when nothing is open, so a missing conversation fails the
    // comparison and doesn't index out of range.
    EXPECT_EQ(keys().value(1), a.cacheKey()) << "becoming active opens the handed conversation";

    index->setActive(false);
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey});
    EXPECT_FALSE(index->selectedSession().has_value());

    // The shell clears its pending conversation when the tab is left; coming back shows the placeholder.
    index->setDesktopSession(std::nullopt);
    index->setActive(true);
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey});

    // Handed while inactive, opened only on becoming active.
    const SessionEntity b = conversation(2, "b");
    index->setActive(false);
    index->setDesktopSession(b);
    // The handover alone must not open the page; the conversation is kept until setActive(true)
    // below.
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey});
    index->setActive(true);
    EXPECT_EQ(keys().value(1), b.cacheKey());
}

TEST_F(IndexPaneTest, TheSameConversationKeepsItsScreenAndClosingItShowsThePlaceholder)
{
    mount(true);
    const SessionEntity a = conversation(0, "a");
    index->setDesktopSession(a);
    QPointer<QWidget> first = shownPage();
    // A separate object with the same type and id. The pointer comparison below proves that the
    // screen was kept and not rebuilt with an equal key.
    index->setDesktopSession(conversation(0, "a"));
    EXPECT_EQ(shownPage(), first.data()) << "handing the same conversation keeps its screen";

    const SessionEntity b = conversation(0, "b");
    index->setDesktopSession(b);
    EXPECT_EQ(keys().value(1), b.cacheKey());
    // Replacing the conversation must also destroy its old screen. The QPointer turns null when
    // that happens, which may be only after some events have run.
    EXPECT_TRUE(test_wait::until([&] { return first.isNull(); }, 2000)) << "the old screen went";

    // The chat's back action.
    ASSERT_TRUE(pane()->pop());
    EXPECT_EQ(keys(), QStringList{DesktopDetailNavigator::placeholderKey});
    EXPECT_FALSE(index->selectedSession().has_value());
    EXPECT_TRUE(pane()->placeholder()->isVisible());

    const SessionEntity c = conversation(2, "c");
    // Opens another conversation after the back action, to show that closing one leaves the pane
    // usable.
    index->setDesktopSession(c);
    EXPECT_EQ(keys().value(1), c.cacheKey());
}

TEST_F(IndexPaneTest, NarrowTheOpenConversationFillsThePageAndBackReturnsToTheList)
{
    // Both sizes are set before mount(), so the page's first layout is already the narrow one,
    // with room for a single pane.
    window->resize(772, 720); // 700 beside the rail
    root->setGeometry(0, 0, 700, 720);
    mount(true);
    DesktopWorkspace *ws = index->workspace();
    EXPECT_TRUE(ws->listPane()->isVisible());
    EXPECT_FALSE(ws->detailPane()->isVisible());

    index->setDesktopSession(conversation(0, "a"));
    EXPECT_FALSE(ws->listPane()->isVisible());
    EXPECT_TRUE(shownPage()->isVisible());
    // The full 700 of the navigator: the chat takes the list's place and doesn't share the width
    // with it.
    EXPECT_EQ(shownPage()->width(), 700);

    // Escape is sent to the pane's navigator and must have the same effect as going back: the list
    // returns and the selection is cleared.
    QTest::keyClick(pane(), Qt::Key_Escape);
    EXPECT_TRUE(ws->listPane()->isVisible());
    EXPECT_FALSE(ws->detailPane()->isVisible());
    EXPECT_FALSE(index->selectedSession().has_value());
}

} // namespace index_pane_test
