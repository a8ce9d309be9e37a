// The settings hub, its log-out and the appearance pages (language, font size, theme) and About, with users
// signed in through the devservice as a new user would be.
#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

#include "app/components/confirm_dialog.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_my_workspace.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/locale_tool.h"
#include "app/views/auth/agreement_dialog.h"
#include "app/views/auth/login.h"
#include "app/views/chat/background/set_chat_background_view.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/legal/privacy_web_view.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/about.h"
#include "app/views/my/set/account_and_safe.h"
#include "app/views/my/set/feedback_view.h"
#include "app/views/my/set/set_font_view.h"
#include "app/views/my/set/set_language_view.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/set_theme_view.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/switch_account.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/my/set/youth_mode_view.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "engine/services/color_scheme_service.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"

namespace settings_hub_test {

const QString kUid = QStringLiteral("93001");
const QString kPhone = QStringLiteral("13993000001");
const QString kPassword = QStringLiteral("Settings-pw1");

class FakeColorScheme : public ColorSchemeService {
public:
    Scheme now = Scheme::Light;
    Scheme scheme() const override { return now; }
    // Stores the new scheme before the signal goes out, so a slot that asks scheme() gets the
    // value it was just told.
    void flip(Scheme to)
    {
        now = to;
        emit schemeChanged(to);
    }
};

// Collects the debug lines written while it lives.
class DebugLines {
public:
    // Qt takes a plain function as its message handler, so the list is reached through the static
    // s_lines, which is set before the handler is installed. One object may live at a time, as a
    // second would take over the pointer.
    DebugLines() { s_lines = &m_lines, m_previous = qInstallMessageHandler(&DebugLines::handle); }
    ~DebugLines()
    {
        // The old handler comes back first. From then on Qt no longer calls handle() with a list
        // that is about to go.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // Keeps the text of messages of every type, not just debug ones, and does not pass them on to
    // the previous handler, so they are missing from the normal output meanwhile.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class SettingsHubTest : public AccountPagesTestBase {
protected:
    // The fake colour scheme is handed over before restore(), so that a stored "system" mode would
    // be worked out from it and not from the machine running the tests.
    void SetUp() override
    {
        AccountPagesTestBase::SetUp();
        theme = std::make_unique<ThemeManager>(theme_constants::lightTheme(), theme_constants::darkTheme());
        theme->setColorSchemeService(&scheme);
        theme->restore();
    }
    void TearDown() override
    {
        theme.reset();
        AccountPagesTestBase::TearDown();
    }

    // Creates the user and then signs in with the password, so the user has to be new to the
    // service. A failed assertion leaves just this helper and marks the test as failed; the test
    // body itself carries on.
    void signIn()
    {
        addServiceUser(kUid, kPhone, kPassword, QStringLiteral("Setter"));
        ASSERT_TRUE(passwordSignIn(kPhone, kPassword));
    }

    static QList<int> signs(const QList<SettingRowData> &group)
    {
        QList<int> out;
        for (const SettingRowData &row : group)
            out << row.sign;
        return out;
    }

    // Asks the page for its groups anew at each call, so icons and values are those of the moment.
    // An unknown sign gives a default-constructed row.
    static SettingRowData rowData(const Setting *page, int sign)
    {
        for (const auto &group : page->groups())
            for (const SettingRowData &row : group)
                if (row.sign == sign)
                    return row;
        return {};
    }

    // Polls until the top widget of the given navigator has the wanted type. Each poll overwrites
    // found, so after a timeout it is nullptr, which callers have to check before use. The
    // navigator matters: inside the me pane a dialog lies on the pane's navigator and not on the
    // root.
    template <class Dialog = ConfirmDialog> Dialog *dialogOn(Navigator *navigator)
    {
        Dialog *found = nullptr;
        test_wait::until([&] { return (found = qobject_cast<Dialog *>(navigator->topWidget())) != nullptr; });
        return found;
    }

    // The key begins with the current user's uid, so this has to be read while that user is signed
    // in. An invalid QVariant means that nothing was stored, which differs from a stored false.
    QVariant storedNotice() const
    {
        return SpUtil::store().value(UserInfoVm::instance().currentUser().uid() +
                                     QStringLiteral("messageNotify"));
    }

    // One account's world at the service: a friend, a group with the two of them, and the conversations with
    // the friend and in the group.
    struct World {
        QString uid;
        QString phone;
        QString password;
        QString nickname;
        QString friendUid;
        QString friendName;
        QString groupId;
    };

    // Everything is put in at the service and nothing in the client, so it has to run before the
    // sign-in whose loads should find it.
    void seed(const World &w)
    {
        addServiceUser(w.uid, w.phone, w.password, w.nickname);
        Json friendRecord = Json::object();
        friendRecord["user_uid"] = w.friendUid;
        friendRecord["nickname"] = w.friendName;
        friendRecord["accountNumber"] = "acc" + w.friendUid.toStdString();
        ContactEndpoints::of(dev()).addUser(friendRecord);
        ContactEndpoints::of(dev()).addFriend(w.uid, w.friendUid);
        GroupEndpoints &groups = GroupEndpoints::of(dev());
        groups.addGroup(w.groupId, Json{{"g_name", (w.nickname + QStringLiteral("'s group")).toStdString()},
                                        {"g_owner_user_uid", w.uid.toStdString()}});
        groups.addMember(w.groupId, w.uid, w.nickname, true);
        groups.addMember(w.groupId, w.friendUid, w.friendName);
        ConversationEndpoints &conversations = ConversationEndpoints::of(dev());
        conversations.putConversation(w.uid, Json{{"id", w.friendUid.toStdString()},
                                                  {"chatType", 0},
                                                  {"nickName", w.friendName.toStdString()},
                                                  {"message", "hi"},
                                                  {"msgTime2", 1700000000000},
                                                  {"unreadEntries", 1}});
        conversations.putConversation(w.uid, Json{{"id", w.groupId.toStdString()},
                                                  {"chatType", 2},
                                                  {"nickName", "group"},
                                                  {"message", "hello all"},
                                                  {"msgTime2", 1700000001000}});
    }

    // Signs in as the world's user and loads what its pages load: the friends, the people picker, the
    // groups and (with the link) the conversations.
    void signInAndLoad(const World &w)
    {
        ASSERT_TRUE(passwordSignIn(w.phone, w.password));
        ASSERT_TRUE(imConnected());
        // A load the sign-in started may still run: a second request then follows it.
        run(FriendVm::instance().getFriendList());
        WAIT_TRUE(friendUids().contains(w.friendUid), 5000);
        SearchUserVm::instance().getSearchUserList();
        run(GroupVm::instance().getGroupList());
        WAIT_TRUE(groupIds().contains(w.groupId), 5000);
        GroupVm::instance().filterGroupListByGroupId(0);
        ASSERT_EQ(GroupVm::instance().groupList().size(), 1) << "the own group on the groups page";
        WAIT_TRUE(sessionIds().contains(w.friendUid) && sessionIds().contains(w.groupId), 5000);
    }

    static QStringList friendUids()
    {
        QStringList out;
        for (const FriendRecord &f : FriendVm::instance().friendList())
            out << f->uid();
        return out;
    }
    // The cached groups, then the rows of the groups page's list ("my groups" tab), each once.
    static QStringList groupIds()
    {
        // Both places where a group can linger are read, so a log-out that clears the map but
        // leaves the page's rows still shows. A group without an id counts as an empty string.
        QStringList out = GroupVm::instance().groupMap().keys();
        for (const GroupInfoEntity &g : GroupVm::instance().groupList())
            if (!out.contains(g.g_id.value_or(QString())))
                out << g.g_id.value_or(QString());
        return out;
    }
    static QStringList pickerUids()
    {
        QStringList out;
        for (const SearchUserRecord &p : SearchUserVm::instance().userList())
            out << p->fakeUid;
        return out;
    }
    static QStringList sessionIds()
    {
        QStringList out;
        for (const SessionEntity &s : SessionVm::instance().sessionList())
            out << s.id.value_or(QString());
        // Sorted, so the tests need not know the order in which the list shows its rows. Digits
        // sort before letters, which puts the friend "93011" ahead of the group "g93001".
        out.sort();
        return out;
    }

    // Declared before theme, which is given a pointer to it: members are destroyed in reverse
    // order, so the fake outlives the manager.
    FakeColorScheme scheme;
    std::unique_ptr<ThemeManager> theme;
};

TEST_F(SettingsHubTest, RowsComeInTheirThreeCardsAndEachOpensItsPage)
{
    auto *page = open(new Setting);
    const auto groups = page->groups();
    ASSERT_EQ(groups.size(), 3);
    // The numbers identify rows and do not give their place: 13 comes between 2 and 3, and 14
    // closes the first card.
    EXPECT_EQ(signs(groups[0]), (QList<int>{1, 2, 13, 3, 4, 5, 6, 14}));
    EXPECT_EQ(signs(groups[1]), (QList<int>{7, 8, 9}));
    EXPECT_EQ(signs(groups[2]), (QList<int>{10}));
    EXPECT_TRUE(rowData(page, Setting::notice).isSwitch);
    EXPECT_EQ(rowData(page, Setting::chatBackground).builtInIcon, QStringLiteral("wallpaper"));
    EXPECT_EQ(rowData(page, Setting::youthMode).builtInIcon, QStringLiteral("shield"));

    // The page type has to be known when qobject_cast is compiled, so each row of the table brings
    // its own check as a function.
    struct Case {
        int sign;
        QString label;
        std::function<bool(QWidget *)> is;
    };
    const S &s = *S::current();
    // Signs 5 and 10 are left out. They belong to the notification switch and the log-out, which
    // lead to no page.
    const Case cases[] = {
        {1, s.set_account(), [](QWidget *w) { return qobject_cast<AccountAndSafe *>(w) != nullptr; }},
        {2, s.set_font(), [](QWidget *w) { return qobject_cast<SetFontView *>(w) != nullptr; }},
        {13, S::current()->set_chat_background(),
         [](QWidget *w) { return qobject_cast<SetChatBackgroundView *>(w) != nullptr; }},
        {3, s.set_language(), [](QWidget *w) { return qobject_cast<SetLanguageView *>(w) != nullptr; }},
        {4, s.set_theme(), [](QWidget *w) { return qobject_cast<SetThemeView *>(w) != nullptr; }},
        {6, s.set_privacy(), [](QWidget *w) { return qobject_cast<SetPrivacy *>(w) != nullptr; }},
        {14, S::current()->youth_mode_title(),
         [](QWidget *w) { return qobject_cast<YouthModeView *>(w) != nullptr; }},
        {7, s.set_feedback(), [](QWidget *w) { return qobject_cast<FeedbackView *>(w) != nullptr; }},
        {8, s.set_about(), [](QWidget *w) { return qobject_cast<About *>(w) != nullptr; }},
        {9, s.set_switch_account(), [](QWidget *w) { return qobject_cast<SwitchAccount *>(w) != nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sign);
        QAbstractButton *row = page->rowFor(c.sign);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(rowData(page, c.sign).label, c.label);
        EXPECT_EQ(row->text(), c.label);
        click(row);
        WAIT_TRUE(c.is(root()->topPage()), 5000);
        // The hub has to be on top again before the next round clicks one of its rows.
        root()->pop();
        WAIT_TRUE(root()->topPage() == page, 5000);
    }
    // The notification row itself opens nothing.
    click(page->rowFor(Setting::notice));
    test_wait::drain(3);
    EXPECT_EQ(root()->topWidget(), page);
}

TEST_F(SettingsHubTest, TheYouthModeValueFollowsTheModeTurnedElsewhere)
{
    YouthModeService &youth = YouthModeService::instance();
    run(youth.initialize());
    const QString pin = QStringLiteral("1357");
    // Checks the label, its visibility and the row data together, since they could drift apart.
    // isVisibleTo(hub) leaves aside whether the hub itself is covered by another page, so the
    // check also works for the hub beneath. An empty value requires a hidden label.
    const auto shows = [](Setting *hub, const QString &value) {
        QLabel *label = hub->youthModeValue();
        return label && label->text() == value && label->isVisibleTo(hub) == !value.isEmpty() &&
               rowData(hub, Setting::youthMode).value == value;
    };
    auto *hub = open(new Setting);
    EXPECT_TRUE(shows(hub, QString())) << "off: no value";

    // Turned on while the hub is covered by another page: it shows once uncovered.
    open(new About);
    // The hub is covered at this moment and is not built anew afterwards, so it has to pick the
    // change up from the service by itself.
    run(youth.enable(pin));
    root()->pop();
    WAIT_TRUE(root()->topPage() == hub, 2000);
    EXPECT_TRUE(shows(hub, S::current()->set_youth_on()));

    // A hub opened while it is on shows it from the start; off again, both hubs drop it.
    auto *reopened = open(new Setting);
    EXPECT_TRUE(shows(reopened, S::current()->set_youth_on()));
    ASSERT_TRUE(run(youth.disable(pin)));
    EXPECT_TRUE(shows(reopened, QString()));
    EXPECT_TRUE(shows(hub, QString())) << "the hub beneath follows too";
    root()->pop();
    WAIT_TRUE(root()->topPage() == hub, 2000);
    EXPECT_TRUE(shows(open(new Setting), QString()));
}

TEST_F(SettingsHubTest, IconsTakeTheDarkVariantInTheDarkLookAndFollowTheSystem)
{
    auto *page = open(new Setting);
    const auto iconOf = [&] { return rowData(page, Setting::account).icon; };
    EXPECT_EQ(iconOf(), QStringLiteral(":/assets/images/set/icon_set_account.svg"));
    theme->setMode(ThemeManager::ThemeMode::dark);
    EXPECT_EQ(iconOf(), QStringLiteral(":/assets/images/set/icon_set_account_dark.svg"));
    // Relies on the icon being the first QLabel that findChild meets in the row. Its iconPath
    // property is compared, as a pixmap does not tell which file it came from.
    EXPECT_EQ(page->rowFor(Setting::account)->findChild<QLabel *>()->property("iconPath").toString(),
              iconOf())
        << "the row shows what the data says";
    // The fake still says Light, so following the system brings the plain icon back. The flip
    // afterwards has to reach the row without another setMode().
    theme->setMode(ThemeManager::ThemeMode::system);
    EXPECT_EQ(iconOf(), QStringLiteral(":/assets/images/set/icon_set_account.svg"));
    scheme.flip(ColorSchemeService::Scheme::Dark);
    EXPECT_EQ(iconOf(), QStringLiteral(":/assets/images/set/icon_set_account_dark.svg"));
    EXPECT_EQ(page->rowFor(Setting::account)->findChild<QLabel *>()->property("iconPath").toString(),
              iconOf());
    // The checks above compare paths alone, which would also match if a file were missing from the
    // resources. The loop builds names such as icon_set_logout_dark.svg and looks them up.
    for (const QString &name :
         {QStringLiteral("account"), QStringLiteral("logout"), QStringLiteral("notice")})
        for (const QString &variant : {QString(), QStringLiteral("_dark")})
            EXPECT_TRUE(
                QFile::exists(QStringLiteral(":/assets/images/set/icon_set_") + name + variant + ".svg"))
                << name.toStdString() << variant.toStdString();
}

TEST_F(SettingsHubTest, TheNotificationSwitchAsksBeforeTurningOffAndStoresOnAtOnce)
{
    signIn();
    auto *page = open(new Setting);
    WAIT_TRUE(page->noticeSwitch()->isChecked(), 2000);
    EXPECT_FALSE(storedNotice().isValid()) << "absent means on";

    // Off, then "取消": stays on, nothing stored.
    click(page->noticeSwitch());
    ConfirmDialog *dialog = dialogOn(root());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("关闭消息通知"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("关闭后，您将不会接任何新消息通知提醒"));
    EXPECT_NE(dialog->findChild<QLabel *>(QStringLiteral("settingNoticePicture")), nullptr);
    // The switch does not move while the question is open. It changes when the dialog is
    // confirmed.
    EXPECT_TRUE(page->noticeSwitch()->isChecked());
    click(dialog->cancelButton());
    WAIT_TRUE(root()->topWidget() == page, 2000);
    EXPECT_TRUE(page->noticeSwitch()->isChecked());
    EXPECT_TRUE(page->noticeOn());
    EXPECT_FALSE(storedNotice().isValid());

    // Off, then "确定": false stored.
    click(page->noticeSwitch());
    dialog = dialogOn(root());
    ASSERT_NE(dialog, nullptr);
    click(dialog->confirmButton());
    WAIT_TRUE(root()->topWidget() == page, 2000);
    EXPECT_FALSE(page->noticeSwitch()->isChecked());
    // isValid() is needed next to toBool(), because an invalid QVariant also converts to false and
    // a value not yet written would pass.
    WAIT_TRUE(storedNotice().isValid() && !storedNotice().toBool(), 2000);
    EXPECT_FALSE(run(SpUtil::getGlobalMessageNotify()));

    // A page opened now shows it off; on again stores true without a dialog.
    root()->pop();
    auto *again = open(new Setting);
    WAIT_TRUE(!again->noticeSwitch()->isChecked(), 2000);
    click(again->noticeSwitch());
    test_wait::drain(3);
    EXPECT_EQ(root()->topWidget(), again) << "no dialog";
    EXPECT_TRUE(again->noticeSwitch()->isChecked());
    WAIT_TRUE(storedNotice().toBool(), 2000);
}

TEST_F(SettingsHubTest, LogOutWithTheLinkUpLeavesTheLoginPageAloneAndNothingOfTheAccount)
{
    const World first{kUid,
                      kPhone,
                      kPassword,
                      QStringLiteral("Setter"),
                      QStringLiteral("93011"),
                      QStringLiteral("Fern"),
                      QStringLiteral("g93001")};
    seed(first);
    signInAndLoad(first);
    // The lists have to be full here. Otherwise finding them empty after the log-out would prove
    // nothing.
    ASSERT_EQ(friendUids(), QStringList{first.friendUid});
    ASSERT_EQ(pickerUids(), QStringList{first.friendUid});
    ASSERT_EQ(groupIds(), QStringList{first.groupId});
    ASSERT_EQ(sessionIds(), (QStringList{first.friendUid, first.groupId}));
    const QString session = ImClientPlatform::desktop.sessionIdFor(kUid);
    // Asks the service whether a connection with this desktop session is open. The client's own
    // isConnected() is checked separately, since it can change before the service has seen the
    // close.
    const auto linkOpen = [&] {
        for (int connection : dev().im().openConnections())
            if (dev().im().sessionOf(connection) == session)
                return true;
        return false;
    };
    ASSERT_TRUE(linkOpen());
    // Secure writes may finish later than the calls that start them, so they are flushed before
    // the keychain is looked at.
    run(SpUtil::flushSecureWrites());
    ASSERT_TRUE(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)).contains(kUid));
    auto *page = open(new Setting);

    // "取消" closes and does nothing more.
    click(page->rowFor(Setting::logout));
    ConfirmDialog *dialog = dialogOn(root());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), S::current()->set_logout_ask());
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->set_logout());
    click(dialog->cancelButton());
    WAIT_TRUE(root()->topWidget() == page, 2000);
    EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), kUid);
    EXPECT_EQ(friendUids(), QStringList{first.friendUid});

    click(page->rowFor(Setting::logout));
    dialog = dialogOn(root());
    ASSERT_NE(dialog, nullptr);
    click(dialog->confirmButton());
    WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 5000);
    // The log-out has to replace the whole stack and not push the login page onto it, or the
    // settings of the old account could be reached by going back.
    EXPECT_EQ(root()->depth(), 1) << "no way back";
    EXPECT_FALSE(root()->canPop());
    WAIT_TRUE(!GlobalWebSocketVm::instance().isConnected(), 5000);
    WAIT_TRUE(!linkOpen(), 5000) << "the link is closed at the service too";
    // From here on nothing is waited for: the user and the lists have to be empty by the time the
    // login page is up and the link is closed.
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    EXPECT_EQ(sessionIds(), QStringList());
    EXPECT_EQ(friendUids(), QStringList());
    EXPECT_EQ(groupIds(), QStringList());
    EXPECT_EQ(pickerUids(), QStringList());
    EXPECT_FALSE(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)).contains(kUid))
        << "the stored login is gone";

    // The next account signs in: nothing of the first one shows, before or after its own lists load.
    const World next{QStringLiteral("93002"),    QStringLiteral("13993000002"), QStringLiteral("Next-pw2"),
                     QStringLiteral("Newcomer"), QStringLiteral("93012"),       QStringLiteral("Gale"),
                     QStringLiteral("g93002")};
    seed(next);
    ASSERT_TRUE(passwordSignIn(next.phone, next.password));
    ASSERT_TRUE(imConnected());
    const auto nothingOfTheFirst = [&] {
        QStringList seen = friendUids() + pickerUids() + groupIds() + sessionIds();
        return !seen.contains(first.friendUid) && !seen.contains(first.groupId);
    };
    // Checked before the test asks for the lists, when leftovers of the first account would not
    // yet be covered by that load.
    EXPECT_TRUE(nothingOfTheFirst())
        << (friendUids() + pickerUids() + groupIds() + sessionIds()).join(QLatin1Char(' ')).toStdString();
    run(FriendVm::instance().getFriendList());
    WAIT_TRUE(friendUids().contains(next.friendUid), 5000);
    SearchUserVm::instance().getSearchUserList();
    run(GroupVm::instance().getGroupList());
    WAIT_TRUE(groupIds().contains(next.groupId), 5000);
    GroupVm::instance().filterGroupListByGroupId(0);
    // Compares the complete list, where contains() would overlook an extra conversation of the
    // first account.
    WAIT_TRUE(sessionIds() == (QStringList{next.friendUid, next.groupId}), 5000)
        << sessionIds().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(friendUids(), QStringList{next.friendUid});
    EXPECT_EQ(pickerUids(), QStringList{next.friendUid});
    EXPECT_EQ(groupIds(), QStringList{next.groupId});
}

TEST_F(SettingsHubTest, LogOutWithoutALinkWritesTheDebugLineAndStillEndsOnTheLoginPage)
{
    signIn();
    ASSERT_TRUE(imConnected());
    // Takes the link away beforehand, so that the log-out finds nothing to disconnect. That has to
    // cost one debug line and must not keep it from reaching the login page.
    WebSocketManager::disconnectIfPresent();
    auto *page = open(new Setting);
    DebugLines debug;
    page->logoutAlertDialog();
    ConfirmDialog *dialog = dialogOn(root());
    ASSERT_NE(dialog, nullptr);
    click(dialog->confirmButton());
    WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 5000);
    EXPECT_EQ(root()->depth(), 1);
    EXPECT_TRUE(debug.lines().filter(QStringLiteral("Disconnect websocket failed: ")).size() == 1)
        << debug.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
}

TEST_F(SettingsHubTest, InTheMePaneTheDialogsCoverThePaneAndTheLoginPageTheWholeWindow)
{
    signIn();
    ASSERT_TRUE(imConnected());
    // The home shell's me part with the settings in its detail pane.
    auto *frame = new DesktopChatNavigation([](const SessionEntity &) {});
    // Declared on its own first, as the callbacks capture it by reference while the constructor
    // that takes them is still to run. They may be called once the assignment is done. Being a
    // QPointer it also turns null when the workspace is deleted, which the end of the test waits
    // for.
    QPointer<DesktopMyWorkspace> workspace;
    workspace = new DesktopMyWorkspace(
        DesktopMyDestination::settings, [&](DesktopMyDestination d) { workspace->setDestination(d); },
        [&] { workspace->setDestination(std::nullopt); });
    frame->setChild(workspace);
    open(frame);
    Navigator *pane = workspace->detailNavigator();
    auto *hub = qobject_cast<Setting *>(pane->topPage());
    ASSERT_NE(hub, nullptr);

    // The notification switch asks over the pane as well.
    WAIT_TRUE(hub->noticeSwitch()->isChecked(), 2000);
    click(hub->noticeSwitch());
    auto *dialog = dialogOn(pane);
    ASSERT_NE(dialog, nullptr) << "the notification dialog covers the pane";
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("关闭消息通知"));
    // The root still shows the frame on top, so the dialog has been put on the pane's navigator
    // and not over the window.
    EXPECT_EQ(root()->topWidget(), frame);
    click(dialog->cancelButton());
    WAIT_TRUE(pane->topWidget() == hub, 2000);
    EXPECT_TRUE(hub->noticeSwitch()->isChecked());

    click(hub->rowFor(Setting::logout));
    dialog = dialogOn(pane);
    ASSERT_NE(dialog, nullptr) << "the log-out dialog covers the pane";
    EXPECT_EQ(root()->topWidget(), frame) << "not the whole window";
    click(dialog->confirmButton());
    WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 5000);
    EXPECT_EQ(root()->depth(), 1) << "the login page alone over the whole window";
    WAIT_TRUE(workspace.isNull(), 5000);
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    WAIT_TRUE(!GlobalWebSocketVm::instance().isConnected(), 5000);
}

TEST_F(SettingsHubTest, TheLanguagePageTicksTheStoredLanguageAndSaveSwitchesTheApp)
{
    // An empty stored stands for a removed key. ticked follows the order of the options: index 0
    // is "zh", index 1 is "zh_TW". A language that is neither, such as "en", ticks nothing.
    struct Case {
        std::optional<QString> stored;
        QList<bool> ticked;
    };
    // The order counts: the last row leaves "en" in the store, and the save after the loop starts
    // from there.
    const Case cases[] = {
        {std::nullopt, {true, false}},
        {QStringLiteral("zh"), {true, false}},
        {QStringLiteral("zh_TW"), {false, true}},
        {QStringLiteral("en"), {false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        if (c.stored)
            run(SpUtil::saveLanguageType(*c.stored));
        else
            SpUtil::store().remove(QString::fromLatin1(SpUtil::kLanguage));
        auto *page = open(new SetLanguageView);
        WAIT_TRUE(page->options()[0].selected == c.ticked[0] && page->options()[1].selected == c.ticked[1],
                  2000);
        root()->pop(); // back saves nothing
        WAIT_TRUE(!root()->widgets().contains(page), 2000);
        // With nothing stored, storedLanguage() falls back to "zh", which is why the first row
        // expects that.
        EXPECT_EQ(run(LocaleTool::storedLanguage()), c.stored.value_or(QStringLiteral("zh")));
    }

    // "en" stored, nothing tapped: "保存" stores "zh".
    auto *page = open(new SetLanguageView);
    // Lets the page read the stored language first, so that a late read cannot overrule what is
    // tapped or saved next.
    test_wait::drain(3);
    click(page->saveButton());
    WAIT_TRUE(!root()->widgets().contains(page), 2000);
    EXPECT_EQ(run(LocaleTool::storedLanguage()), QStringLiteral("zh"));

    // "繁体中文" + "保存": stored, and an open hub shows traditional labels at once; fixed ones stay.
    auto *hub = open(new Setting);
    page = open(new SetLanguageView);
    test_wait::drain(3);
    click(page->optionRow(1));
    EXPECT_EQ(page->options()[1].selected, true);
    EXPECT_EQ(page->options()[0].selected, false);
    click(page->saveButton());
    WAIT_TRUE(root()->topPage() == hub, 2000);
    EXPECT_EQ(run(LocaleTool::storedLanguage()), QStringLiteral("zh_TW"));
    // As the app root does on LocaleTool::changed: the catalogue, then the one notice through the window.
    S::load(LocaleTool::instance().locale());
    QEvent change(QEvent::LanguageChange);
    // QWidget hands a LanguageChange on to its children, so one event to the window reaches the
    // open hub. sendEvent() delivers it at once and does not take ownership, so the event may live
    // on the stack.
    QCoreApplication::sendEvent(window(), &change);
    EXPECT_EQ(hub->rowFor(Setting::font)->text(), QStringLiteral("字體大小"));
    EXPECT_EQ(hub->rowFor(Setting::logout)->text(), QStringLiteral("退出登錄"));
    EXPECT_EQ(hub->rowFor(Setting::chatBackground)->text(), S::current()->set_chat_background());
    // Locale and catalogue are shared by the whole process. They are put back so that later tests
    // find the labels they expect.
    LocaleTool::instance().setLocale(QStringLiteral("zh"));
    S::load(LocaleTool::instance().locale());
}

TEST_F(SettingsHubTest, TheFontSliderHasSevenStepsFromMinusOneToSeven)
{
    // The range from -1 to 7 is 8 wide and split into 7 steps, so stop n lies at -1 + n * 8 / 7:
    // stop 1 at 1/7 and stop 6 at -1 + 48/7 = 41/7. The default 0 falls between stops 0 and 1.
    EXPECT_DOUBLE_EQ(SetFontView::stopValue(0), -1.0);
    EXPECT_DOUBLE_EQ(SetFontView::stopValue(1), 1.0 / 7);
    EXPECT_DOUBLE_EQ(SetFontView::stopValue(6), 41.0 / 7);
    EXPECT_DOUBLE_EQ(SetFontView::stopValue(7), 7.0);

    auto *page = open(new SetFontView);
    test_wait::drain(3);
    EXPECT_DOUBLE_EQ(page->sliderValue(), 0.0) << "the default lies between two stops";
    EXPECT_EQ(page->previewTexts().size(), 3);
    EXPECT_EQ(page->previewTexts()[0]->font().pixelSize(), 16);
    page->moveToStop(6);
    EXPECT_DOUBLE_EQ(page->sliderValue(), 41.0 / 7);
    // 41/7 is about 5.86, so the size is 21.86 and the pixel size rounds up to 22. Cutting off the
    // fraction would give 21.
    EXPECT_EQ(page->previewTexts()[2]->font().pixelSize(), 22) << "16 + 41/7, live";
    // The letters step from stop to stop; from a value between stops to its neighbour.
    page->moveToStop(7);
    page->step(1);
    EXPECT_DOUBLE_EQ(page->sliderValue(), 7.0);
    page->step(-1);
    EXPECT_DOUBLE_EQ(page->sliderValue(), 41.0 / 7);
    // A drag between stops ends on the nearest one.
    page->slider()->setValue(page->slider()->minimum() + 11);
    EXPECT_DOUBLE_EQ(page->sliderValue(), SetFontView::stopValue(1));

    // Back keeps the offset in force and stored.
    page->moveToStop(7);
    root()->pop();
    WAIT_TRUE(!root()->widgets().contains(page), 2000);
    // Moving the slider changes the preview on the page. FStyle and the store take the value over
    // when the complete button is clicked, so both are still at 0.
    EXPECT_DOUBLE_EQ(FStyle::fontOffset(), 0.0);
    EXPECT_DOUBLE_EQ(run(SpUtil::getChangeFontSize()), 0.0);

    struct Case {
        int stop;
        QList<double> sizes; // 12, 14, 16, 18, 20 with the offset
    };
    // Stop 0 adds -1, which turns 12 into 11, and stop 7 adds 7, which turns 12 into 19. The other
    // sizes move by the same amount.
    const Case cases[] = {{0, {11, 13, 15, 17, 19}}, {7, {19, 21, 23, 25, 27}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop);
        page = open(new SetFontView);
        test_wait::drain(3);
        page->moveToStop(c.stop);
        click(page->completeButton());
        WAIT_TRUE(!root()->widgets().contains(page), 2000);
        EXPECT_EQ((QList<double>{FStyle::fontSize12(), FStyle::fontSize14(), FStyle::fontSize16(),
                                 FStyle::fontSize18(), FStyle::fontSize20()}),
                  c.sizes);
        EXPECT_DOUBLE_EQ(run(SpUtil::getChangeFontSize()), SetFontView::stopValue(c.stop));
        // A restart reads the stored offset.
        FStyle::applyFontOffset(0);
        // The offset in memory was set to 0 just before, so the value found afterwards has to come
        // from the store.
        run(FStyle::initFontSizeChange());
        EXPECT_DOUBLE_EQ(FStyle::fontOffset(), SetFontView::stopValue(c.stop));
    }
}

// A delegate that keeps a layout per row, as the message list does, and drops it on the notice.
class FontScaleCachingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // 0 stands for not measured yet. It is mutable because sizeHint() is const and fills it on
    // first use.
    mutable int cachedHeight = 0;
    int notices = 0;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        if (!cachedHeight)
            cachedHeight = int(FStyle::fontSize14()) * 2;
        return QSize(100, cachedHeight);
    }
    // Without the reset, sizeHint() would go on returning the height worked out for the old
    // offset. Other events go to the base class.
    bool event(QEvent *e) override
    {
        if (e->type() == font_scale::changeEventType()) {
            ++notices;
            cachedHeight = 0;
            return true;
        }
        return QStyledItemDelegate::event(e);
    }
};

TEST_F(SettingsHubTest, ANewOffsetReachesTaggedTextsViewsAndTheOpenHubWithoutReopening)
{
    auto *hub = open(new Setting);
    QLabel *hubLabel = nullptr;
    for (QLabel *label : hub->rowFor(Setting::font)->findChildren<QLabel *>())
        if (label->text() == S::current()->set_font())
            hubLabel = label;
    ASSERT_NE(hubLabel, nullptr);
    EXPECT_EQ(hubLabel->font().pixelSize(), 16);

    QWidget frame(window());
    auto *tagged = new QLabel(QStringLiteral("tagged"), &frame);
    font_scale::tag(tagged, 14);
    // Has a size of its own but no tag, to show that applyToAll() leaves such texts as they are.
    auto *fixed = new QLabel(QStringLiteral("fixed"), &frame);
    QFont ten = fixed->font();
    ten.setPixelSize(10);
    fixed->setFont(ten);
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b")});
    auto *list = new QListView(&frame);
    auto *delegate = new FontScaleCachingDelegate(list);
    list->setItemDelegate(delegate);
    list->setModel(&model);
    frame.resize(300, 300);
    list->resize(300, 200);
    frame.show();
    test_wait::drain(3);
    EXPECT_EQ(list->visualRect(model.index(0)).height(), 28);

    FontSizeProvider::instance().setFontSize(7);
    font_scale::applyToAll(); // what the app root runs on FontSizeProvider::changed
    test_wait::drain(3);
    // The offset 7 is added to the base size: 16 + 7 = 23 for the hub, 14 + 7 = 21 for the tagged
    // label.
    EXPECT_EQ(hubLabel->font().pixelSize(), 23);
    EXPECT_EQ(tagged->font().pixelSize(), 21);
    EXPECT_EQ(fixed->font().pixelSize(), 10) << "untagged fixed sizes stay";
    EXPECT_GE(delegate->notices, 1);
    // To reach 2 * 21 = 42 the delegate must have dropped its cached 28 and the view must have
    // laid its rows out again.
    WAIT_TRUE(list->visualRect(model.index(0)).height() == 42, 2000);

    // Back to the standard size: every tagged text returns, nothing adds up.
    FontSizeProvider::instance().setFontSize(0);
    // The sizes have to be worked out from the tagged base and not from the font's present size,
    // or they would not return to 16 and 14. The offset is process-wide, so this also restores it
    // for later tests.
    font_scale::applyToAll();
    EXPECT_EQ(hubLabel->font().pixelSize(), 16);
    EXPECT_EQ(tagged->font().pixelSize(), 14);
}

TEST_F(SettingsHubTest, ThemeSwitchesApplyTheModeAndBothShowTheModeInForce)
{
    auto *page = open(new SetThemeView);
    const auto shows = [&](bool system, bool dark) {
        return page->systemSwitch()->isChecked() == system && page->darkSwitch()->isChecked() == dark;
    };
    EXPECT_EQ(theme->mode(), ThemeManager::ThemeMode::light) << "light at first";
    EXPECT_TRUE(shows(false, false));

    // dark is the state of the dark switch, not the look on screen: while the app follows the
    // system that switch is off, even if the last own choice was dark.
    struct Step {
        ChatSettingSwitch *toggle;
        ThemeManager::ThemeMode mode;
        bool system;
        bool dark;
    };
    // Leaving "follow the system" returns to the last own choice: dark after dark, light after light.
    const Step steps[] = {
        {page->darkSwitch(), ThemeManager::ThemeMode::dark, false, true},
        {page->systemSwitch(), ThemeManager::ThemeMode::system, true, false},
        {page->systemSwitch(), ThemeManager::ThemeMode::dark, false, true},
        {page->darkSwitch(), ThemeManager::ThemeMode::light, false, false},
        {page->systemSwitch(), ThemeManager::ThemeMode::system, true, false},
        {page->systemSwitch(), ThemeManager::ThemeMode::light, false, false},
        {page->darkSwitch(), ThemeManager::ThemeMode::dark, false, true},
        {page->darkSwitch(), ThemeManager::ThemeMode::light, false, false},
    };
    int n = 0;
    // The steps build on each other, as what the system switch returns to depends on the clicks
    // before it. They cannot be reordered one by one.
    for (const Step &step : steps) {
        SCOPED_TRACE(++n);
        click(step.toggle);
        EXPECT_EQ(theme->mode(), step.mode);
        EXPECT_TRUE(shows(step.system, step.dark));
    }
    EXPECT_FALSE(theme->isDark());
    click(page->darkSwitch());
    EXPECT_TRUE(theme->isDark()) << "app-wide at once";

    // Kept across a restart.
    theme.reset();
    // A second manager plays the restarted app. It is given nothing by the first one, so the dark
    // mode has to come from the store.
    ThemeManager restarted(theme_constants::lightTheme(), theme_constants::darkTheme());
    restarted.restore();
    EXPECT_EQ(restarted.mode(), ThemeManager::ThemeMode::dark);
}

TEST_F(SettingsHubTest, AboutListsTheDocumentsThenTheVersionReadAfterTheFirstShow)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.5"));
    // Created without open(), so the texts can be looked at before the page is first shown.
    auto *page = new About;
    EXPECT_TRUE(page->version().isEmpty()) << "empty until read";
    EXPECT_TRUE(page->nameLabel()->text().isEmpty());
    root()->pushPage(page, Navigator::Transition::none);
    WAIT_TRUE(page->version() == QStringLiteral("3.4.5"), 2000);
    EXPECT_EQ(page->versionRow()->value(), QStringLiteral("3.4.5"));
    EXPECT_EQ(page->nameLabel()->text(), QGuiApplication::applicationDisplayName());

    struct Row {
        SettingsRow *row;
        QString text;
        QString url;
    };
    const Row rows[] = {{page->termsRow(), S::current()->about_user_agreement(), AgreementDialog::termsUrl()},
                        {page->privacyRow(), QStringLiteral("隐私协议"), AgreementDialog::privacyUrl()}};
    // The rows sit directly on the card, whose column layout gives their order from top to bottom.
    auto *card = qobject_cast<SettingsCard *>(page->termsRow()->parentWidget());
    ASSERT_NE(card, nullptr);
    QLayout *column = card->column();
    EXPECT_LT(column->indexOf(page->termsRow()), column->indexOf(page->privacyRow()));
    EXPECT_LT(column->indexOf(page->privacyRow()), column->indexOf(page->versionRow()));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(r.row->text(), r.text);
        click(r.row);
        PrivacyWebView *web = nullptr;
        WAIT_TRUE((web = qobject_cast<PrivacyWebView *>(root()->topPage())) != nullptr, 2000);
        EXPECT_EQ(web->url(), r.url);
        root()->pop();
        WAIT_TRUE(root()->topPage() == page, 2000);
    }
    click(page->versionRow());
    // Drained first, as a page opening a moment later would otherwise go unnoticed.
    test_wait::drain(3);
    EXPECT_EQ(root()->topPage(), page);
}

} // namespace settings_hub_test
