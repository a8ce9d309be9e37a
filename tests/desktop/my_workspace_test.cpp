/*
 * Drives the desktop "me" workspace with real widgets and checks the menu, the detail pane and the
 * youth-mode gate working together. The fixture puts a root navigator and a chat frame in a
 * window; the workspace mounted there reports a choice through a callback, and the callback hands
 * it back with setDestination, which brings up the page and the highlight. Conversations opened
 * below the frame land in a list that the tests read. User info, language, font size and youth
 * mode are shared by the whole process, so tests that depend on the user or on youth mode set them
 * before the workspace is mounted.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_wiring.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_my_workspace.h"
#include "app/desktop/desktop_workspace.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/restricted_service_page.h"
#include "app/views/my/my.h"
#include "app/views/my/my_menu.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "app/views/my/set/youth_mode_service.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace my_workspace_test {

namespace {

using D = DesktopMyDestination;

// The home shell's part, as the shell does it: it keeps the destination, conversations opened below it
// go to its handler.
class MyWorkspaceTest : public ::testing::Test {
protected:
    // With a transition time of 0 a push or pop has no animation to wait for, so a test may look
    // at the top page right after a click.
    void SetUp() override
    {
        app_wiring::install();
        // Tests here load zh-TW and leave it current, so the locale is loaded again before each
        // fixture test.
        S::load(LocaleTool::instance().locale());
        Navigator::setTransitionDurationMs(0);
        // Preferences go to a file in the temporary directory and secrets stay in memory, so a run
        // neither reads nor changes the settings of the person running it.
        SpUtil::resetForTest(prefs.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        window = std::make_unique<QWidget>();
        root = new Navigator(window.get());
        root->setRoot(true);
        frame = new DesktopChatNavigation([this](const SessionEntity &s) { opened << s; });
        root->pushPage(frame, Navigator::Transition::none);
    }

    // Puts a new workspace under the frame and gives it the asked size. The window has no layout,
    // so the root navigator is sized by hand after the window; a test that resizes the window
    // later must repeat that step and drain again.
    void mount(std::optional<D> destination, int width = 1028, int height = 720)
    {
        // Both callbacks reach the workspace through the member ws, read when they run, because
        // the pointer is assigned only once the constructor has returned.
        ws = new DesktopMyWorkspace(
            destination,
            [this](D d) {
                selected << d;
                ws->setDestination(d);
            },
            [this] {
                // The count goes up before the destination is cleared, so a second close caused by
                // the clearing itself would show as 2.
                ++closes;
                ws->setDestination(std::nullopt);
            });
        frame->setChild(ws);
        window->resize(width, height);
        root->setGeometry(window->rect());
        window->show();
        test_wait::drain(2);
        // A fatal assertion returns from the function it stands in, which is why this helper and
        // youthMode return void.
        ASSERT_EQ(ws->size(), QSize(width, height));
    }

    // Writes the stored flag first and then runs the service's initialize to its end, so that
    // enabled() gives the new value. Tests call it before they open a gated page, since the gate's
    // answer depends on it.
    void youthMode(bool on)
    {
        SpUtil::store().setValue(QStringLiteral("youthModeEnabled"), on);
        foundations_test::run(YouthModeService::instance().initialize());
        ASSERT_EQ(YouthModeService::instance().enabled(), on);
    }

    // Waits for `done`, closing any refusal dialog the gate shows on the way.
    bool untilDismissingDialogs(const std::function<bool()> &done)
    {
        // Each round pops at most one entry from each navigator, the detail one first, and only
        // then asks `done`. Entries of kind page are left alone, so the loop cannot itself close
        // the page under test.
        return test_wait::until([&] {
            // The cast gives both list elements the type Navigator *, without which the braced
            // list has no common type to deduce.
            for (Navigator *nav : {static_cast<Navigator *>(detail()), root}) {
                QWidget *top = nav->topWidget();
                if (top && nav->kindOf(top) != Navigator::EntryKind::page)
                    nav->pop();
            }
            return done();
        });
    }

    // These accessors go through ws, so they may be used only after mount().
    DesktopDetailNavigator *detail() const { return ws->detailNavigator(); }
    QAbstractButton *entry(D d) const { return ws->menu()->entry(d); }
    QWidget *placeholderLabel() const { return detail()->placeholder(); }

    // Declared before the window and so destroyed after it: the directory with the preferences
    // file outlives the widgets.
    QTemporaryDir prefs;
    std::unique_ptr<QWidget> window;
    // The window is the one owning pointer; root, frame and ws are plain pointers into its widget
    // tree and are not deleted here.
    Navigator *root = nullptr;
    DesktopChatNavigation *frame = nullptr;
    DesktopMyWorkspace *ws = nullptr;
    QList<D> selected;
    QList<SessionEntity> opened;
    int closes = 0;
};

} // namespace

// One row per destination fixes its place in the menu, its text form, its zh-CN title and the
// class of its page. A new destination needs a row here, in menu order, or the size check stops
// the test.
TEST(DesktopMyDestinationTest, ElevenDestinationsWithTheirTextFormTitleAndPage)
{
    const S &s = *S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    const struct {
        D value;
        const char *name;
        const char *title;
        const char *page;    // class of the page in the pane
        const char *gate;    // feature label of the youth-mode gate, if gated
        const char *guarded; // class behind the gate
    } cases[] = {
        {D::profile, "profile", "个人资料", "MyInfo", nullptr, nullptr},
        {D::favorites, "favorites", "我的收藏", "MyCollect", nullptr, nullptr},
        {D::qrCode, "qrCode", "我的二维码", "MyQrcode", nullptr, nullptr},
        {D::settings, "settings", "系统设置", "Setting", nullptr, nullptr},
        {D::account, "account", "账号与安全", "AccountAndSafe", nullptr, nullptr},
        {D::privacy, "privacy", "隐私设置", "SetPrivacy", nullptr, nullptr},
        {D::wallet, "wallet", "我的钱包", "RestrictedServicePage", "钱包及提现", "Wallet"},
        {D::coins, "coins", "我的金币", "RestrictedServicePage", "金币及充值", "CoinStorePage"},
        {D::goodNumber, "goodNumber", "靓号管理", "RestrictedServicePage", "靓号购买",
         "GoodNumberManagePage"},
        {D::realName, "realName", "实名认证", "NameAuthView", nullptr, nullptr},
        {D::customerService, "customerService", "Telvi客服", "Chat", nullptr, nullptr},
    };
    // Fatal, because the loop below uses one index for both lists and would run past the shorter
    // one.
    ASSERT_EQ(std::size(cases), desktop_my_destination::all.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop_my_destination::all[i], c.value) << "menu order";
        EXPECT_EQ(desktop_my_destination::toString(c.value),
                  QStringLiteral("DesktopMyDestination.") + c.name);
        EXPECT_EQ(desktop_my_destination::title(c.value, s), QString::fromUtf8(c.title));
        // The page is built without a parent and never shown; the unique_ptr deletes it at the end
        // of each round.
        std::unique_ptr<QWidget> page(desktop_my_destination::page(c.value));
        ASSERT_NE(page, nullptr);
        // className() gives the name of the nearest class with Q_OBJECT, so a page class without
        // that macro would report its base and fail here.
        EXPECT_STREQ(page->metaObject()->className(), c.page);
        // Rows with a gate label name RestrictedServicePage as their page, which is what the cast
        // relies on.
        if (c.gate) {
            auto *gate = static_cast<RestrictedServicePage *>(page.get());
            EXPECT_EQ(gate->featureLabel(), QString::fromUtf8(c.gate));
            ASSERT_NE(gate->child(), nullptr);
            EXPECT_STREQ(gate->child()->metaObject()->className(), c.guarded);
            // A gate that has just been built holds its child back until a check has been made.
            EXPECT_FALSE(gate->isAllowed());
        }
    }

    // Catalogued titles follow the language; the fixed ones do not.
    const S &tw = *S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    EXPECT_EQ(desktop_my_destination::title(D::settings, tw), QStringLiteral("系統設置"));
    EXPECT_EQ(desktop_my_destination::title(D::wallet, tw), QStringLiteral("我的錢包"));
    // Compared with the current catalogue, which the load above has switched to zh-TW, and not
    // with a literal.
    EXPECT_EQ(desktop_my_destination::title(D::coins, tw), S::current()->my_coins());
    EXPECT_EQ(desktop_my_destination::title(D::customerService, tw), S::current()->my_customer_service());
}

TEST_F(MyWorkspaceTest, TheMenuListsTheUserAndEveryDestinationAndReportsTaps)
{
    // The user is patched before the menu exists, so the first texts come from the menu's own
    // construction; the later patches test that it also follows changes.
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &u) {
            u.user_uid = QStringLiteral("77");
            u.nickname = QStringLiteral("小周");
            u.accountNumber = QStringLiteral("telvi_77");
        },
        true);
    mount(std::nullopt);
    MyMenu *menu = ws->menu();
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-heading"))->text(), QStringLiteral("我的"));
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-nickname"))->text(), QStringLiteral("小周"));
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-account"))->text(),
              QStringLiteral("账号: telvi_77"));
    // Without an account number the label stays "账号:", with no space dangling after it.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.accountNumber.reset(); }, true);
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-account"))->text(), QStringLiteral("账号:"));
    UserInfoVm::instance().patchCurrentUser(
        [](AuthedInfo &u) { u.accountNumber = QStringLiteral("telvi_77"); }, true);

    // Top to bottom in menu order, the divider between privacy and wallet.
    int lastY = menu->userTile()->mapTo(menu, QPoint()).y();
    // Positions are mapped to the menu because y() counts from a widget's own parent. The chain
    // starts at the user tile, and each entry must lie strictly below the one before, so two
    // entries on one row would fail.
    for (D d : desktop_my_destination::all) {
        QAbstractButton *button = entry(d);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), desktop_my_destination::title(d, *S::current()));
        const int y = button->mapTo(menu, QPoint()).y();
        EXPECT_GT(y, lastY) << desktop_my_destination::name(d).toStdString();
        lastY = y;
    }
    auto *divider = menu->findChild<QWidget *>(QStringLiteral("my-menu-wallet-divider"));
    ASSERT_NE(divider, nullptr);
    const int dividerY = divider->mapTo(menu, QPoint()).y();
    // All three values are top edges: the divider's must fall after the top of privacy and before
    // the top of wallet.
    EXPECT_GT(dividerY, entry(D::privacy)->mapTo(menu, QPoint()).y());
    EXPECT_LT(dividerY, entry(D::wallet)->mapTo(menu, QPoint()).y());

    // The user tile reports the profile; entries report themselves; the highlight follows the choice.
    QTest::mouseClick(menu->userTile(), Qt::LeftButton);
    // Comparing the whole list also shows that one click gives one report.
    EXPECT_EQ(selected, QList<D>{D::profile});
    EXPECT_TRUE(entry(D::profile)->isChecked());
    QTest::mouseClick(entry(D::qrCode), Qt::LeftButton);
    EXPECT_EQ(selected.last(), D::qrCode);
    // Checks every entry, not just the new one, so the profile's highlight must have gone out when
    // the QR code was chosen.
    for (D d : desktop_my_destination::all)
        EXPECT_EQ(entry(d)->isChecked(), d == D::qrCode) << desktop_my_destination::name(d).toStdString();

    // A new nickname shows without rebuilding the menu.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.nickname = QStringLiteral("周周"); }, true);
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-nickname"))->text(), QStringLiteral("周周"));

    // A language change re-reads the texts and keeps the choice.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    // Loading a catalogue does not by itself send this event to the menu, so the test sends it.
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the texts can be read on the next line.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(menu, &change);
    EXPECT_EQ(entry(D::settings)->text(), QStringLiteral("系統設置"));
    EXPECT_EQ(menu->findChild<QLabel *>(QStringLiteral("my-menu-account"))->text(),
              QStringLiteral("賬號: telvi_77"));
    EXPECT_TRUE(entry(D::qrCode)->isChecked());
}

TEST_F(MyWorkspaceTest, WithoutADestinationWideShowsMenuAndHintNarrowOnlyTheMenu)
{
    // At the default 1028 pixels both panes fit. At 700 there is room for one, and with nothing
    // chosen that one is the menu.
    mount(std::nullopt);
    EXPECT_TRUE(ws->menu()->isVisible());
    ASSERT_TRUE(placeholderLabel()->isVisible());
    EXPECT_EQ(static_cast<QLabel *>(placeholderLabel())->text(), S::current()->my_pick_menu_item());

    window->resize(700, 720);
    root->setGeometry(window->rect());
    test_wait::drain(2);
    EXPECT_TRUE(ws->menu()->isVisible());
    // The whole detail pane is hidden here, not just the hint inside it.
    EXPECT_FALSE(ws->workspace()->detailPane()->isVisible());
}

TEST_F(MyWorkspaceTest, AChosenDestinationShowsItsPageKeyedByTheDestination)
{
    mount(D::favorites);
    // The placeholder stays at the bottom of the stack under the chosen page, whose key is the
    // destination's text form.
    EXPECT_EQ(detail()->pageKeys(),
              (QStringList{DesktopDetailNavigator::placeholderKey, "DesktopMyDestination.favorites"}));
    // A QPointer turns null when its widget is deleted, so a page rebuilt at the same address
    // could not pass the comparison below.
    QPointer<QWidget> favorites = detail()->topPage();
    EXPECT_STREQ(favorites->metaObject()->className(), "MyCollect");
    EXPECT_TRUE(entry(D::favorites)->isChecked());

    QTest::mouseClick(entry(D::favorites), Qt::LeftButton);
    EXPECT_EQ(detail()->topPage(), favorites.data()) << "choosing it again keeps the page";

    QTest::mouseClick(entry(D::account), Qt::LeftButton);
    EXPECT_STREQ(detail()->topPage()->metaObject()->className(), "AccountAndSafe");
    // Going from one destination to another replaces the page without calling the owner's close.
    EXPECT_EQ(closes, 0);

    // The page's back action ends in the owner's close and the hint.
    ASSERT_TRUE(detail()->pop());
    // Exactly 1, although the close callback itself clears the destination: clearing it when the
    // page is already gone must not report another close.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ws->destination(), std::nullopt);
    EXPECT_TRUE(placeholderLabel()->isVisible());
    for (D d : desktop_my_destination::all)
        EXPECT_FALSE(entry(d)->isChecked());
}

TEST_F(MyWorkspaceTest, NarrowWithADestinationShowsOnlyThePageAndBackReturnsToTheMenu)
{
    mount(D::settings, 700, 720);
    EXPECT_FALSE(ws->menu()->isVisible());
    QWidget *page = detail()->topPage();
    EXPECT_STREQ(page->metaObject()->className(), "Setting");
    EXPECT_TRUE(page->isVisible());
    // The page gets the full 700 pixels, with no column kept for the hidden menu.
    EXPECT_EQ(page->width(), 700);

    // The key goes to the detail navigator, which turns Escape into the same close as the page's
    // back action.
    QTest::keyClick(detail(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ws->menu()->isVisible());
    EXPECT_FALSE(ws->workspace()->detailPane()->isVisible());
}

TEST_F(MyWorkspaceTest, GatedPagesShowAfterTheGateAllowsThem)
{
    // Set before the first click, since the gate opens only when youth mode is off.
    youthMode(false);
    mount(std::nullopt);
    const struct {
        D destination;
        const char *guarded;
    } cases[] = {{D::wallet, "Wallet"}, {D::coins, "CoinStorePage"}, {D::goodNumber, "GoodNumberManagePage"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.guarded);
        QTest::mouseClick(entry(c.destination), Qt::LeftButton);
        auto *gate = qobject_cast<RestrictedServicePage *>(detail()->topPage());
        ASSERT_NE(gate, nullptr);
        // No events have been processed since the click, so the gate cannot have its answer yet
        // and must keep the guarded page hidden.
        EXPECT_FALSE(gate->child()->isVisible()) << "the spinner first";
        // The answer comes later through the event loop, so the test polls for it.
        ASSERT_TRUE(test_wait::until([&] { return gate->isAllowed(); }));
        EXPECT_TRUE(gate->child()->isVisible());
        EXPECT_STREQ(gate->child()->metaObject()->className(), c.guarded);
        // The guarded page appears inside the gate; the gate stays on the stack and is not swapped
        // for it.
        EXPECT_EQ(detail()->topPage(), gate);
    }
    EXPECT_EQ(closes, 0);
}

TEST_F(MyWorkspaceTest, TheWalletWithYouthModeOnClosesAndTheHintShowsAgain)
{
    youthMode(true);
    mount(std::nullopt);
    QTest::mouseClick(entry(D::wallet), Qt::LeftButton);
    // Held weakly because the gate may be deleted when the wallet closes, and the last check still
    // looks at it.
    QPointer<RestrictedServicePage> gate = qobject_cast<RestrictedServicePage *>(detail()->topPage());
    ASSERT_FALSE(gate.isNull());
    EXPECT_EQ(ws->destination(), D::wallet);

    // The refusal covers the me pane only; the wallet closes once it has been read.
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<YouthModeDialog *>(detail()->topWidget()); }));
    // topWidget() counts dialogs while topPage() passes over them, so the dialog is looked for
    // with the first and the gate was found with the second.
    auto *dialog = qobject_cast<YouthModeDialog *>(detail()->topWidget());
    const auto *text = dialog->findChild<QLabel *>(QStringLiteral("youthModeDialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), S::current()->youth_refusal(S::current()->youth_feature_wallet()));
    // The depth of 1 is the frame pushed in SetUp.
    EXPECT_EQ(root->depth(), 1) << "nothing on the root navigator";
    // Gives a close that did not wait for the dialog the chance to happen before the count is
    // checked.
    test_wait::drain();
    EXPECT_EQ(closes, 0) << "the wallet waits for the dialog";
    dialog->actions().at(0)->click();
    // Clicking the first action starts the dismissal, and the close may follow some events later.
    // The helper also takes away a further dialog that would hold it up.
    ASSERT_TRUE(untilDismissingDialogs([&] { return closes == 1; }));
    EXPECT_EQ(ws->destination(), std::nullopt);
    EXPECT_EQ(detail()->pageKeys(), QStringList{DesktopDetailNavigator::placeholderKey});
    EXPECT_TRUE(placeholderLabel()->isVisible());
    EXPECT_FALSE(entry(D::wallet)->isChecked());
    // Both ends are accepted: the gate is already deleted, or it is still there and never allowed
    // its child.
    EXPECT_TRUE(gate.isNull() || !gate->isAllowed()) << "the wallet was never shown";
}

TEST_F(MyWorkspaceTest, TheGateAsksOnceAndOnlyWhileItsPageIsTheCurrentOne)
{
    youthMode(false);
    mount(std::nullopt);
    // Sets the destination directly, past the menu and the select callback, and processes no
    // events until the dialog lies on top.
    ws->setDestination(D::coins);
    auto *gate = qobject_cast<RestrictedServicePage *>(detail()->topPage());
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->isVisible());
    // Attached before the event loop runs again, so a check made at the first chance would be
    // counted.
    QSignalSpy checked(gate, &RestrictedServicePage::accessChecked);
    // A dialog covers it before its first frame is done: the page shows, but is not the current one.
    auto *dialog = new QLabel(QStringLiteral("提示"));
    detail()->showDialogEntry(dialog);
    test_wait::drain();
    EXPECT_EQ(checked.count(), 0);
    EXPECT_FALSE(gate->isAllowed()) << "the spinner stays";

    // Once passed, the check is not made again.
    detail()->pop();
    // Neither uncovering the page nor showing it again starts a check. Its one moment went by
    // while the dialog was on top, so the count stays 0 and the gate stays shut.
    gate->hide();
    gate->show();
    test_wait::drain();
    EXPECT_EQ(checked.count(), 0);
    EXPECT_FALSE(gate->isAllowed());
}

TEST_F(MyWorkspaceTest, CustomerServiceOpensInTheMessagesPaneAndTheMeTabKeepsItsPage)
{
    mount(D::favorites);
    QWidget *favorites = detail()->topPage();
    QTest::mouseClick(entry(D::customerService), Qt::LeftButton);
    // The conversation reaches the frame's handler some time after the click, hence the wait of up
    // to 2000 milliseconds.
    ASSERT_TRUE(test_wait::until([&] { return !opened.isEmpty(); }, 2000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].chatType, 3);
    EXPECT_EQ(opened[0].id, QStringLiteral("10001"));
    EXPECT_EQ(opened[0].nickName, S::current()->my_customer_service());
    EXPECT_FALSE(opened[0].deleted);
    // This entry does not go through the select callback as the others do, so the owner never
    // hears of a new destination and the favourites page stays.
    EXPECT_TRUE(selected.isEmpty()) << "the me selection is not touched";
    EXPECT_EQ(ws->destination(), D::favorites);
    EXPECT_EQ(detail()->topPage(), favorites);
    EXPECT_TRUE(entry(D::favorites)->isChecked());
    EXPECT_FALSE(entry(D::customerService)->isChecked());
    EXPECT_EQ(root->depth(), 1) << "nothing was pushed";
    // Two entries: the placeholder and the favourites page.
    EXPECT_EQ(detail()->depth(), 2);
}

TEST_F(MyWorkspaceTest, TheMePageOpensCustomerServiceInTheMessagesPane)
{
    // The page takes the place of the workspace under the frame. mount() is not called, so ws is
    // null and the accessors built on it cannot be used in this test.
    auto *page = new My;
    frame->setChild(page);
    window->resize(1028, 720);
    root->setGeometry(window->rect());
    window->show();
    test_wait::drain(2);
    QTest::mouseClick(page->item(My::Item::customerService), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !opened.isEmpty(); }, 2000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].chatType, 3);
    EXPECT_EQ(opened[0].id, QStringLiteral("10001"));
    EXPECT_EQ(opened[0].nickName, S::current()->my_customer_service());
    EXPECT_EQ(root->depth(), 1) << "no chat page was pushed";
}

TEST_F(MyWorkspaceTest, TheMenuFollowsTheFontSize)
{
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.nickname = QStringLiteral("小周"); }, true);
    mount(D::profile);
    MyMenu *menu = ws->menu();
    auto *heading = menu->findChild<QLabel *>(QStringLiteral("my-menu-heading"));
    auto *nickname = menu->findChild<QLabel *>(QStringLiteral("my-menu-nickname"));
    auto *account = menu->findChild<QLabel *>(QStringLiteral("my-menu-account"));
    ASSERT_TRUE(heading && nickname && account);
    // The size is shared by the whole process, so a destructor puts it back. It also runs when a
    // fatal assertion leaves the test early.
    struct Restore {
        ~Restore()
        {
            FontSizeProvider::instance().setFontSize(0);
            font_scale::applyToAll();
        }
    } restore;
    // The right-most painted column of an entry: its title's end.
    auto inkEnd = [](QWidget *w) {
        // The shot is in device pixels, and so is the column returned.
        const QImage shot = w->grab().toImage();
        // The background is sampled near the right edge at mid-height, so the title must not reach
        // that far.
        const QColor ground = shot.pixelColor(shot.width() - 2, shot.height() / 2);
        int end = -1;
        for (int x = 0; x < shot.width(); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                if (shot.pixelColor(x, y) != ground) {
                    // Columns are walked left to right and each one with paint overwrites the last
                    // result; one differing pixel is enough, hence the break. With nothing painted
                    // the result is -1.
                    end = x;
                    break;
                }
            }
        }
        return end;
    };
    const int before = nickname->font().pixelSize();
    // Wallet is measured while profile is the chosen entry, so no change of highlight comes
    // between the two shots.
    const int titleEndBefore = inkEnd(entry(D::wallet));
    FontSizeProvider::instance().setFontSize(4);
    font_scale::applyToAll(); // what the app root runs on a change
    test_wait::drain(2);
    EXPECT_EQ(heading->font().pixelSize(), 24);
    // Measured against the size before the change: a setting of 4 makes this label 4 pixels
    // larger.
    EXPECT_EQ(nickname->font().pixelSize(), before + 4);
    EXPECT_EQ(account->font().pixelSize(), 18);
    // The title has four characters, and each grows by about 4 pixels, so its end moves by about
    // 16. Asking for more than 4 tells larger text from a title that was merely shifted.
    EXPECT_GT(inkEnd(entry(D::wallet)), titleEndBefore + 4) << "the entry's title is painted larger";
}

} // namespace my_workspace_test
