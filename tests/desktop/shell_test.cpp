#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/app_routes.h"
#include "app/app_wiring.h"
#include "app/components/floating_room_window.h"
#include "app/desktop/desktop_call_host.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_navigation.h"
#include "app/desktop/desktop_rail_button.h"
#include "app/desktop/f_tab_bar.h"
#include "app/find/find_view.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/router/routes.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat.h"
#include "app/views/contact/contact.h"
#include "app/views/message/index.h"
#include "app/views/my/my_info.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace shell_test {

namespace {

using Button = DesktopNavigation::Button;
using Dest = DesktopMyDestination;

SessionEntity conversation(int chatType, const QString &id)
{
    SessionEntity s;
    s.chatType = chatType;
    s.id = id;
    s.nickName = QStringLiteral("会话 ") + id;
    return s;
}

std::optional<QString> keyOf(const std::optional<SessionEntity> &s)
{
    return s ? std::optional<QString>(s->cacheKey()) : std::nullopt;
}

// The youth-mode answers of the discover tab, given by the test when it wants them.
struct Gate {
    std::vector<SharedOutcome<bool>> answers;
    QStringList features;

    void install()
    {
        FTabBar::setFeatureGate([this](QWidget *, QString feature) -> QCoro::Task<bool> {
            features << feature;
            SharedOutcome<bool> answer;
            answers.push_back(answer);
            const bool allowed = co_await answer;
            co_return allowed;
        });
    }
};

// The shell as the app shows it: the page of the root navigator filling the window.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        app_wiring::install();
        Navigator::setTransitionDurationMs(0);
        m_root = std::make_unique<Navigator>();
        m_root->setRoot(true);
        m_root->setRouteFactory([](const QString &name, const std::optional<QVariant> &arguments) {
            return app_index::onGenerateRoute(name, arguments);
        });
    }

    void TearDown() override { m_root.reset(); }

    FTabBar *openShell(int width = 1100, int height = 720)
    {
        m_root->resize(width, height);
        m_root->show();
        EXPECT_TRUE(test_wait::forExposed(m_root.get()));
        auto *shell = new FTabBar;
        m_root->pushPage(shell, Navigator::Transition::none);
        test_wait::drain();
        EXPECT_EQ(shell->width(), width);
        return shell;
    }

    Navigator &root() { return *m_root; }

    static void press(FTabBar *shell, Button which) { shell->rail()->button(which)->click(); }

    // The state the shell hands to the messages page, as that page sees it.
    static void expectMessagesPage(FTabBar *shell, bool active, std::optional<QString> conversation,
                                   const char *what)
    {
        EXPECT_EQ(shell->messagesPage()->isActive(), active) << what;
        EXPECT_EQ(keyOf(shell->messagesPage()->desktopSession()), conversation) << what;
    }

private:
    std::unique_ptr<Navigator> m_root;
};

} // namespace

TEST_F(ShellTest, StartsOnMessagesWithTheFourPagesMadeOnce)
{
    FTabBar *shell = openShell();
    EXPECT_EQ(shell->currentIndex(), 0);
    ASSERT_EQ(shell->stack()->count(), FTabBar::kTabCount);
    EXPECT_EQ(shell->stack()->widget(0), shell->messagesPage());
    EXPECT_EQ(shell->stack()->widget(1), shell->contactPage());
    EXPECT_EQ(shell->stack()->widget(2), shell->findPage());
    EXPECT_EQ(shell->stack()->widget(3), shell->myWorkspace());
    EXPECT_EQ(shell->stack()->currentWidget(), shell->messagesPage());
    expectMessagesPage(shell, true, std::nullopt, "at start");
    EXPECT_TRUE(shell->rail()->button(Button::messages)->isSelected());
    EXPECT_EQ(shell->rail()->geometry(), QRect(0, 0, DesktopNavigation::kWidth, 720));
    EXPECT_EQ(shell->callHost()->geometry(), QRect(DesktopNavigation::kWidth, 0, 1100 - 72, 720));
    EXPECT_EQ(qobject_cast<FindView *>(shell->findPage())->title(),
              S::current()->dynamics_home_recommend_title());
}

TEST_F(ShellTest, YouthModeDecidesWhetherDiscoverOpens)
{
    struct Case {
        bool youthMode;
        int tab;
        std::optional<QString> pending;
    };
    const std::vector<Case> cases = {
        {true, 0, QStringLiteral("0:u1")}, // refused: tab and conversation stay
        {false, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        QTemporaryDir prefs;
        SpUtil::resetForTest(prefs.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        SpUtil::store().setValue(QStringLiteral("youthModeEnabled"), c.youthMode);
        YouthModeService::instance().resetForTest();
        foundations_test::run(YouthModeService::instance().initialize());

        FTabBar *shell = openShell();
        shell->openDesktopChat(conversation(0, QStringLiteral("u1")));
        const quint64 before = shell->selectionGeneration();
        press(shell, Button::discover);
        test_wait::drain();
        if (c.youthMode) {
            // Refused with the dialog naming what is closed; the tab stays after it.
            auto *dialog = qobject_cast<YouthModeDialog *>(root().topWidget());
            ASSERT_NE(dialog, nullptr);
            const auto *text = dialog->findChild<QLabel *>(QStringLiteral("youthModeDialogText"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), S::current()->youth_refusal(QStringLiteral("发现、直播和动态推荐")));
            dialog->actions().at(0)->click();
            test_wait::drain();
        }
        EXPECT_EQ(shell->currentIndex(), c.tab) << c.youthMode;
        EXPECT_EQ(keyOf(shell->pendingConversation()), c.pending) << c.youthMode;
        EXPECT_EQ(shell->selectionGeneration(), before + 1) << "a refusal still counts as a selection";
        EXPECT_EQ(shell->rail()->button(Button::discover)->isSelected(), !c.youthMode);
        expectMessagesPage(shell, c.youthMode, c.pending, "after discover");
        root().removeRoute(shell);
        YouthModeService::instance().resetForTest();
    }
}

TEST_F(ShellTest, OnlyTheLastSelectionCountsWhenTheDiscoverAnswerComesLate)
{
    struct Case {
        const char *what;
        std::optional<Button> meanwhile; // pressed while the youth-mode check runs
        bool answer;
        int tab;
        std::optional<QString> pending;
    };
    const std::vector<Case> cases = {
        {"allowed, nothing else chosen", std::nullopt, true, 2, std::nullopt},
        {"refused, nothing else chosen", std::nullopt, false, 0, QStringLiteral("2:g1")},
        {"messages meanwhile, late allowance", Button::messages, true, 0, QStringLiteral("2:g1")},
        {"messages meanwhile, late refusal", Button::messages, false, 0, QStringLiteral("2:g1")},
        {"contacts meanwhile, late allowance", Button::contacts, true, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        Gate gate;
        gate.install();
        FTabBar *shell = openShell();
        shell->openDesktopChat(conversation(2, QStringLiteral("g1")));
        press(shell, Button::discover);
        ASSERT_EQ(gate.answers.size(), size_t(1)) << c.what;
        EXPECT_EQ(gate.features, QStringList{S::current()->tab_find_hint()});
        EXPECT_EQ(shell->currentIndex(), 0) << "nothing changes before the answer";
        if (c.meanwhile) {
            press(shell, *c.meanwhile);
            EXPECT_NE(shell->currentIndex(), 2) << "applied at once, without waiting: " << c.what;
        }
        gate.answers.front().complete(c.answer);
        test_wait::drain();
        EXPECT_EQ(shell->currentIndex(), c.tab) << c.what;
        EXPECT_EQ(shell->stack()->currentIndex(), c.tab) << c.what;
        EXPECT_EQ(keyOf(shell->pendingConversation()), c.pending) << c.what;
        EXPECT_TRUE(shell->rail()
                        ->button(std::vector<Button>{Button::messages, Button::contacts, Button::discover,
                                                     Button::me}[size_t(c.tab)])
                        ->isSelected())
            << c.what;
        root().removeRoute(shell);
        test_wait::drain();
    }
}

TEST_F(ShellTest, AnswersAndCallbacksReachingAGoneShellDoNothing)
{
    Gate gate;
    gate.install();
    FTabBar *shell = openShell();
    press(shell, Button::discover);
    ASSERT_EQ(gate.answers.size(), size_t(1));
    const Contact::OpenChatHandler openChat = shell->contactPage()->onOpenChat();
    ASSERT_TRUE(openChat);
    QPointer<FTabBar> guard(shell);
    root().removeRoute(shell);
    WAIT_TRUE(guard.isNull(), 2000);

    gate.answers.front().complete(true);
    test_wait::drain();
    openChat(conversation(0, QStringLiteral("u1")));
    test_wait::drain();
    EXPECT_EQ(root().depth(), 0);
}

TEST_F(ShellTest, AConversationOpenedFromTheContactsLandsInTheMessagesPane)
{
    FTabBar *shell = openShell();
    press(shell, Button::contacts);
    ASSERT_EQ(shell->currentIndex(), 1);
    expectMessagesPage(shell, false, std::nullopt, "on contacts");

    shell->contactPage()->onOpenChat()(conversation(2, QStringLiteral("g7")));
    EXPECT_EQ(shell->currentIndex(), 0);
    EXPECT_EQ(shell->stack()->currentWidget(), shell->messagesPage());
    EXPECT_TRUE(shell->rail()->button(Button::messages)->isSelected());
    expectMessagesPage(shell, true, QStringLiteral("2:g7"), "opened from contacts");
    EXPECT_EQ(root().depth(), 1) << "nothing pushed over the shell";
}

TEST_F(ShellTest, ConversationsOpenedAnywhereInTheShellGoToTheMessagesPane)
{
    struct Case {
        SessionEntity session;
        bool taken;
    };
    const std::vector<Case> cases = {
        {conversation(0, QStringLiteral("u1")), true},
        {conversation(2, QStringLiteral("g1")), true},
        {conversation(3, QStringLiteral("10001")), true},
        {conversation(1, QStringLiteral("x1")), false},
        {conversation(0, QString()), false},
    };
    for (const Case &c : cases) {
        FTabBar *shell = openShell();
        press(shell, Button::contacts);
        // From a page inside the contacts tab, the way every chat opener goes.
        const int depth = root().depth();
        RouterManager::open(shell->contactPage(), new Chat(QVariant::fromValue(c.session)));
        test_wait::drain();
        if (c.taken) {
            EXPECT_EQ(shell->currentIndex(), 0) << c.session.cacheKey().toStdString();
            expectMessagesPage(shell, true, c.session.cacheKey(), "taken by the pane");
            EXPECT_EQ(root().depth(), depth);
        } else {
            EXPECT_EQ(shell->currentIndex(), 1) << c.session.cacheKey().toStdString();
            EXPECT_EQ(root().depth(), depth + 1) << "pushed on the caller's navigator instead";
            EXPECT_TRUE(qobject_cast<Chat *>(root().topPage()));
            root().pop();
        }
        root().removeRoute(shell);
        test_wait::drain();
    }

    // A page pushed on the root navigator lies outside the shell.
    FTabBar *shell = openShell();
    auto *covering = new QLabel(QStringLiteral("全屏"));
    root().pushPage(covering);
    EXPECT_FALSE(DesktopChatNavigation::open(covering, conversation(0, QStringLiteral("u1"))));
    EXPECT_EQ(shell->currentIndex(), 0);
    expectMessagesPage(shell, true, std::nullopt, "covered shell untouched");
    EXPECT_EQ(shell->pendingConversation(), std::nullopt);
}

TEST_F(ShellTest, LeavingTheMessagesTabClosesItsConversation)
{
    FTabBar *shell = openShell();
    shell->openDesktopChat(conversation(0, QStringLiteral("u1")));
    expectMessagesPage(shell, true, QStringLiteral("0:u1"), "open");
    press(shell, Button::contacts);
    EXPECT_EQ(shell->pendingConversation(), std::nullopt);
    expectMessagesPage(shell, false, std::nullopt, "on contacts");
    press(shell, Button::messages);
    expectMessagesPage(shell, true, std::nullopt, "back on messages: none open");
}

TEST_F(ShellTest, TheAvatarAndSettingsButtonsOpenInTheMeTabOnlyWhenItHasTwoPanes)
{
    struct Case {
        int windowWidth;
        Button button;
        const char *fullPage; // class of the page pushed over the shell, or none
        std::optional<Dest> destination;
        bool settingsLit;
        bool meLit;
    };
    const std::vector<Case> cases = {
        {781, Button::settings, "Setting", std::nullopt, false, false},
        {782, Button::settings, nullptr, Dest::settings, true, false},
        {781, Button::avatar, "MyInfo", std::nullopt, false, false},
        {782, Button::avatar, nullptr, Dest::profile, false, true},
    };
    for (const Case &c : cases) {
        FTabBar *shell = openShell(c.windowWidth);
        const int depth = root().depth();
        press(shell, c.button);
        test_wait::drain();
        const std::string what =
            std::to_string(c.windowWidth) + " " + shell->rail()->button(c.button)->objectName().toStdString();
        if (c.fullPage) {
            EXPECT_EQ(root().depth(), depth + 1) << what;
            ASSERT_NE(root().topPage(), nullptr);
            EXPECT_STREQ(root().topPage()->metaObject()->className(), c.fullPage) << what;
            EXPECT_EQ(shell->currentIndex(), 0) << what;
            root().pop();
        } else {
            EXPECT_EQ(root().depth(), depth) << what;
            EXPECT_EQ(shell->currentIndex(), 3) << what;
        }
        EXPECT_EQ(shell->meDestination(), c.destination) << what;
        EXPECT_EQ(shell->myWorkspace()->destination(), c.destination) << what;
        EXPECT_EQ(shell->rail()->button(Button::settings)->isSelected(), c.settingsLit) << what;
        EXPECT_EQ(shell->rail()->button(Button::me)->isSelected(), c.meLit) << what;
        EXPECT_FALSE(shell->rail()->button(Button::avatar)->isSelected()) << what;
        root().removeRoute(shell);
        test_wait::drain();
    }
}

TEST_F(ShellTest, TheMeButtonLeavesOnlyTheSettingsPages)
{
    struct Case {
        Dest shown;
        std::optional<Dest> after;
    };
    const std::vector<Case> cases = {
        {Dest::account, std::nullopt},      {Dest::privacy, std::nullopt},  {Dest::settings, std::nullopt},
        {Dest::favorites, Dest::favorites}, {Dest::profile, Dest::profile}, {Dest::wallet, Dest::wallet},
    };
    for (const Case &c : cases) {
        FTabBar *shell = openShell();
        press(shell, Button::me);
        shell->selectMyDestination(c.shown);
        const bool settingsPage = !c.after;
        EXPECT_EQ(shell->settingsSelected(), settingsPage);
        EXPECT_EQ(shell->rail()->button(Button::settings)->isSelected(), settingsPage);
        press(shell, Button::me);
        EXPECT_EQ(shell->currentIndex(), 3);
        EXPECT_EQ(shell->meDestination(), c.after) << int(c.shown);
        EXPECT_EQ(shell->myWorkspace()->destination(), c.after) << int(c.shown);
        EXPECT_TRUE(shell->rail()->button(Button::me)->isSelected());
        EXPECT_FALSE(shell->rail()->button(Button::settings)->isSelected());
        root().removeRoute(shell);
        test_wait::drain();
    }
}

TEST_F(ShellTest, TheMePageSurvivesTabSwitchesAndClosingItShowsThePlaceholder)
{
    FTabBar *shell = openShell();
    press(shell, Button::me);
    shell->selectMyDestination(Dest::favorites);
    press(shell, Button::contacts);
    press(shell, Button::me);
    EXPECT_EQ(shell->myWorkspace()->destination(), Dest::favorites);

    // The gated wallet page pops itself when youth mode refuses it: the workspace reports the close.
    shell->selectMyDestination(Dest::wallet);
    EXPECT_EQ(shell->myWorkspace()->destination(), Dest::wallet);
    shell->closeMyPage();
    EXPECT_EQ(shell->meDestination(), std::nullopt);
    EXPECT_EQ(shell->myWorkspace()->destination(), std::nullopt);
    EXPECT_EQ(shell->currentIndex(), 3);
}

TEST_F(ShellTest, CustomerServiceOpensInTheMessagesTabAndTheMeTabKeepsItsPage)
{
    FTabBar *shell = openShell();
    press(shell, Button::me);
    shell->selectMyDestination(Dest::favorites);
    const int depth = root().depth();
    // What the me menu does for its customer-service entry.
    RouterManager::open(shell->myWorkspace(), app_routes::customerServiceChat());
    test_wait::drain();
    EXPECT_EQ(shell->currentIndex(), 0);
    expectMessagesPage(shell, true, QStringLiteral("3:10001"), "customer service");
    EXPECT_EQ(shell->pendingConversation()->nickName, S::current()->my_customer_service());
    EXPECT_EQ(shell->meDestination(), Dest::favorites);
    EXPECT_EQ(shell->myWorkspace()->destination(), Dest::favorites);
    EXPECT_EQ(root().depth(), depth);
}

TEST_F(ShellTest, TextsFollowTheLanguageWhilePagesKeepTheirState)
{
    ToolkitLocale cn{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
    S::load(cn);
    FTabBar *shell = openShell();
    const QList<QWidget *> pages = {shell->messagesPage(), shell->contactPage(), shell->findPage(),
                                    shell->myWorkspace()};
    press(shell, Button::me);
    shell->selectMyDestination(Dest::qrCode);
    shell->openDesktopChat(conversation(0, QStringLiteral("u9")));
    EXPECT_EQ(shell->rail()->button(Button::discover)->label(), QStringLiteral("发现"));

    ToolkitLocale tw{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")};
    S::load(tw);
    LocaleTool::instance().setLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(shell->rail()->button(Button::discover)->label(), QStringLiteral("發現"));
    EXPECT_EQ(shell->rail()->button(Button::settings)->label(), QStringLiteral("設定"));
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(shell->stack()->widget(i), pages.at(i)) << "page " << i << " kept";
    EXPECT_EQ(shell->currentIndex(), 0);
    expectMessagesPage(shell, true, QStringLiteral("0:u9"), "after the language change");
    EXPECT_EQ(shell->myWorkspace()->destination(), Dest::qrCode);
}

// A call's or a meeting's floating window over the shell never covers the rail and the avatar on it: not at
// its starting places, not when dropped at the left edge; elsewhere it goes where it is put.
TEST_F(ShellTest, TheFloatingCallWindowStaysClearOfTheRailsAvatar)
{
    FTabBar *shell = openShell();
    QWidget *layer = &root();
    const QWidget *avatar = shell->rail()->button(Button::avatar);
    const QRect avatarBox(avatar->mapTo(layer, QPoint(0, 0)), avatar->size());
    ASSERT_FALSE(avatarBox.isEmpty());
    FloatingRoomWindow window(QStringLiteral(":/assets/images/chat/icon_video_chat_float_voice.svg"),
                              QStringLiteral("call"), layer);
    for (const QPointF offset : {QPointF(0, 0), QPointF(0, 80), QPointF(-500, 10)}) {
        window.setOffset(offset);
        EXPECT_FALSE(window.geometry().intersects(avatarBox)) << offset.x() << "," << offset.y();
        EXPECT_GE(window.x(), shell->rail()->width());
    }
    window.setOffset(QPointF(500, 300));
    EXPECT_EQ(window.pos(), QPoint(500, 300));

    // Dropped at the left edge: the offset it keeps is clear of the rail too.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(32, 32));
    QTest::mouseMove(&window, window.mapFromParent(QPoint(200, 40)));
    QTest::mouseMove(&window, window.mapFromParent(QPoint(0, 40)));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, window.mapFromParent(QPoint(0, 40)));
    test_wait::drain();
    EXPECT_GE(window.offset().x(), shell->rail()->width());
    EXPECT_FALSE(window.geometry().intersects(avatarBox));
}

} // namespace shell_test
