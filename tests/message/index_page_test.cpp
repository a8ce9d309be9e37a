/*
 * Exercises the message tab as a whole: list, chips, menus, announcement, header and the detail
 * pane beside the list. The fixture stands a local service behind the real view models, so a
 * typical test puts conversations on the service, syncs them into the session store, mounts the
 * page and then acts through mouse events or the page's own methods. Results are read from row
 * keys, pane page keys, the requests the service received and, for painting, from grabbed images.
 * Order matters: sign in before syncing, and set an announcement before mounting if the first load
 * should find it.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "app/components/card_menu.h"
#include "app/components/marquee_text.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_workspace.h"
#include "app/im/global_web_socket_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/styles/emoji_text.h"
#include "app/styles/font_scale.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_constants.h"
#include "app/utils/app_clock.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/message/announcement_bar.h"
#include "app/views/message/index.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "devservice/conversation_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace index_page_test {

namespace {

// Request paths as the service sees them, used both to queue replies and to find what was sent.
// Hiding a row and deleting it both go to kDeletePath, so a test cannot tell the two apart by
// path.
const QString kOwner = QStringLiteral("me");
const QString kDeletePath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesDeletedStatus");
const QString kTopPath = QStringLiteral("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
const QString kAnnouncementPath = QStringLiteral("io-user/api/appTopAnnouncement/queryInfo/1");
const QString kSyncPath = QStringLiteral("io-im/api/cloudMessages/syncConversations");

using Filter = Index::ConversationFilter;

// One window with a root navigator that the page is pushed onto. `index` points to the page
// mounted last; a test that mounts again must fetch its menus, buttons and actions anew from that
// pointer.
class IndexPageTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // The clock stands at 5 March 2026, 10:00, for the whole test. Record times that are
        // computed from app_clock::now() stay at a known distance from it.
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        // Without a transition a pushed page is in place at once, so the tests can look at the top
        // page right after opening something.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        root = new Navigator(window.get());
        root->setRoot(true);
        window->resize(1100, 720);
        root->setGeometry(window->rect());
    }

    void TearDown() override
    {
        // The page goes before the base class takes its part of the fixture down, so no widget
        // outlives the services it talks to. The locale is put back because some tests switch it
        // to zh_TW, and LocaleTool is shared by all tests in the process.
        window.reset();
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
        HttpTestBase::TearDown();
    }

    SessionVm &vm() { return SessionVm::instance(); }
    ConversationEndpoints &store() { return ConversationEndpoints::of(dev()); }

    // Signs the owner in, with or without a phone number on the record.
    void signInOwner(bool withPhone = true)
    {
        // The same record goes to the service and to UserInfoVm, so both sides agree on who is
        // signed in. The session store is restored last, once the user is known. Leaving out the
        // phone key is how a test gets a user without a number.
        Json record = Json::object();
        record["user_uid"] = kOwner.toStdString();
        record["nickname"] = "Me";
        record["token"] = "tok-me";
        if (withPhone)
            record["phone"] = "13800000000";
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        dev().setUserRecord(kOwner, info->toJson());
        UserInfoVm::instance().updateUserInfo(*info);
        run(vm().restoreForUser(kOwner));
    }

    // The owner's conversation on the service; `extra` overrides the defaults.
    void put(const QString &id, std::optional<int> chatType, Json extra = Json::object())
    {
        // Writes to the service only; the page shows the record after a sync. Each call is one
        // second newer than the one before, so rows appear in reverse order of the calls: d, g, n
        // gives n, g, d. Keys in `extra` are applied last and win, including msgTime2. With no
        // chat type the key is left out altogether, not set to null.
        Json r = Json::object();
        if (chatType)
            r["chatType"] = *chatType;
        r["id"] = id.toStdString();
        r["nickName"] = "Name " + id.toStdString();
        r["message"] = "hi from " + id.toStdString();
        r["msgType"] = 0;
        r["msgTime2"] = 1772700000000LL + (++m_time) * 1000;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        store().putConversation(kOwner, r);
    }

    // The ASSERT leaves this helper alone. After a failed sync the test goes on with whatever the
    // list held before.
    void sync() { ASSERT_TRUE(run(vm().getNewSessionList(false, true))); }

    Index *mount(bool active = true, std::optional<SessionEntity> pending = std::nullopt)
    {
        // Pushes a new page and waits until its first announcement request has ended, so the bar
        // is settled when the test looks at it. A test that holds that reply back cannot use
        // mount(), as the wait would run into its time limit.
        index = new Index(active, std::move(pending));
        root->pushPage(index, Navigator::Transition::none);
        window->show();
        test_wait::drain(2);
        EXPECT_TRUE(test_wait::until([&] { return !index->isLoadingAnnouncement(); }, 5000));
        return index;
    }

    // The one row listed under `id` (these lists give each id one chat type).
    SessionEntity listed(const QString &id) const
    {
        // Looks by id alone and returns the first match. If there is none the test fails, and an
        // empty record keeps the caller running.
        for (const SessionEntity &s : SessionVm::instance().sessionList()) {
            if (s.idText() == id)
                return s;
        }
        ADD_FAILURE() << id.toStdString() << " is not listed";
        return SessionEntity();
    }

    // The pane keeps a placeholder page at the bottom: one key means that nothing is open, two
    // that a chat or a tool lies on top of it.
    QStringList paneKeys() const { return index->detailNavigator()->pageKeys(); }
    QWidget *shownPage() const { return index->detailNavigator()->topPage(); }
    QString openKey() const
    {
        // An empty string stands for no open conversation, which lets tests compare against
        // QString().
        return index->selectedSession() ? index->selectedSession()->cacheKey() : QString();
    }

    QStringList rowKeys() const
    {
        // Reads the filtered model from top to bottom, so the result shows both what a chip lets
        // through and the order of the rows.
        QStringList keys;
        const auto *model = index->filterModel();
        for (int row = 0; row < model->rowCount(); ++row)
            keys << model->index(row, 0).data(SessionListModel::CacheKeyRole).toString();
        return keys;
    }

    QRect rowRect(const QString &cacheKey) const
    {
        // In viewport coordinates of the list. An unknown key leads to an invalid index and an
        // invalid rectangle, which clickRow() checks for.
        return index->listView()->visualRect(
            index->filterModel()->index(index->filterModel()->rowOfKey(cacheKey), 0));
    }

    void clickRow(const QString &cacheKey)
    {
        // The row has to be on screen, because the click is sent to the viewport at the row's
        // position.
        const QRect row = rowRect(cacheKey);
        ASSERT_TRUE(row.isValid()) << cacheKey.toStdString();
        QTest::mouseClick(index->listView()->viewport(), Qt::LeftButton, {}, row.center() + QPoint(0, 10));
    }

    // With TELVI_INDEX_SHOT_DIR set, keeps a picture to look at: the whole screen when a real display shows
    // the window, else the window itself.
    void saveShot(const QString &name) const
    {
        // Does nothing in a normal run. With the variable set, a picture that cannot be written
        // fails the test, so the directory must exist.
        const QByteArray dir = qgetenv("TELVI_INDEX_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QPixmap screen;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            screen = QGuiApplication::primaryScreen()->grabWindow(0);
        if (screen.isNull())
            screen = window->grab();
        EXPECT_TRUE(
            screen.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Changes what the service will answer from now on. The page notices at its next load: on
    // mounting, on a refresh or through reloadAnnouncement().
    void setAnnouncement(Json data) { store().setAnnouncement(data); }
    // Gives back the page's coroutine; the tests pass it to run() to wait until the load is over.
    QCoro::Task<void> reloadAnnouncement() { return index->loadAnnouncement(); }

    int m_time = 0;
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    Index *index = nullptr;
};

} // namespace

// A chip click must do two things: narrow the rows, and close the open chat if its conversation no
// longer passes. The table pairs an open conversation with a chip to cover both results.
TEST_F(IndexPageTest, ChipsFilterTheRowsAndCloseAChatTheyExclude)
{
    signInOwner();
    put(QStringLiteral("d"), 0);
    put(QStringLiteral("g"), 2);
    put(QStringLiteral("n"), std::nullopt);
    put(QStringLiteral("10001"), 3);
    sync();
    mount();
    // Newest first, which is the reverse of the put() calls. The record without a type is keyed
    // "0:n", the same prefix a one-to-one chat has.
    EXPECT_EQ(rowKeys(), (QStringList{"3:10001", "0:n", "2:g", "0:d"}));
    EXPECT_TRUE(index->chip(Filter::all)->isChecked());

    const struct {
        const char *open;
        Filter filter;
        QStringList rows;
        bool closes;
    } cases[] = {
        {"0:d", Filter::group, {"2:g"}, true},
        {"2:g", Filter::direct, {"0:n", "0:d"}, true},
        {"0:n", Filter::direct, {"0:n", "0:d"}, false},
        {"0:d", Filter::all, {"3:10001", "0:n", "2:g", "0:d"}, false},
        {"2:g", Filter::group, {"2:g"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.open) + " under filter " + std::to_string(int(c.filter)));
        // Back to all rows, so one case does not start under the chip the last one left chosen.
        index->chooseFilter(Filter::all);
        const QString open = QString::fromLatin1(c.open);
        // mid(2) drops the chat type from the key: "2:g" becomes "g", the id that listed() looks
        // for.
        index->openSession(listed(open.mid(2)));
        ASSERT_EQ(openKey(), open);
        QTest::mouseClick(index->chip(c.filter), Qt::LeftButton);
        EXPECT_EQ(index->filter(), c.filter);
        EXPECT_TRUE(index->chip(c.filter)->isChecked());
        EXPECT_EQ(rowKeys(), c.rows);
        // Take "0:n" under direct: a missing type passes that chip, so the chat stays open and the
        // pane has two pages. "0:d" under group does not pass, so the key becomes empty and the
        // placeholder is left alone.
        EXPECT_EQ(openKey(), c.closes ? QString() : open);
        EXPECT_EQ(paneKeys().size(), c.closes ? 1 : 2);
    }

    // The shell opening a conversation from elsewhere puts the filter back to all.
    index->chooseFilter(Filter::group);
    // Under the group chip "d" would have no row. Returning to all keeps the opened conversation
    // visible in the list.
    index->setDesktopSession(listed(QStringLiteral("d")));
    EXPECT_EQ(index->filter(), Filter::all);
    EXPECT_TRUE(index->chip(Filter::all)->isChecked());
    EXPECT_FALSE(index->chip(Filter::group)->isChecked());
    EXPECT_EQ(openKey(), QStringLiteral("0:d"));
    EXPECT_EQ(rowKeys().size(), 4);
}

// The missing chat type is read in two ways: the avatar treats the record as a group, while the
// key, the filter and the screen treat it as one-to-one. A change that settles on a single reading
// breaks one half of this test.
TEST_F(IndexPageTest, ARecordWithoutChatTypeIsADirectRowWithAGroupAvatarAndOpensTheOneToOneScreen)
{
    signInOwner();
    put(QStringLiteral("n"), std::nullopt);
    put(QStringLiteral("g"), 2);
    sync();
    mount();
    const auto *model = index->filterModel();
    const RowLayout row = index->listView()->rowDelegate()->layoutInView(
        index->listView(), model->index(model->rowOfKey("0:n"), 0));
    EXPECT_EQ(row.text(QStringLiteral("avatar")), QStringLiteral("group:n"));
    EXPECT_EQ(row.text(QStringLiteral("title")), QStringLiteral("Name n"));

    clickRow(QStringLiteral("0:n"));
    ASSERT_EQ(openKey(), QStringLiteral("0:n"));
    EXPECT_STREQ(shownPage()->metaObject()->className(), "Chat");
    clickRow(QStringLiteral("2:g"));
    ASSERT_EQ(openKey(), QStringLiteral("2:g"));
    EXPECT_STREQ(shownPage()->metaObject()->className(), "ChatGroup");

    // The screen got the close action: leaving it closes the pane.
    auto *group = qobject_cast<ChatGroup *>(shownPage());
    // The cast gives null for any other page, so this has to hold before the pointer is used
    // below.
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->workspaceSession().has_value());
    EXPECT_EQ(group->workspaceSession()->cacheKey(), QStringLiteral("2:g"));
}

// Covers which record ends up open: a repeated tap, a record without an id, a bare record from the
// shell, and one with a fingerprint.
TEST_F(IndexPageTest, TapsOpenOnceAndAFingerprintedRecordOpensAsGiven)
{
    signInOwner();
    put(QStringLiteral("a"), 0);
    put(QStringLiteral("b"), 0);
    sync();
    mount();
    clickRow(QStringLiteral("0:a"));
    ASSERT_EQ(openKey(), QStringLiteral("0:a"));
    EXPECT_TRUE(index->workspace()->showDetail());
    // A QPointer turns null when its widget is deleted. If the second tap replaced the screen, the
    // comparison would fail even if the new one were created at the same address.
    QPointer<QWidget> screen = shownPage();
    clickRow(QStringLiteral("0:a"));
    EXPECT_EQ(shownPage(), screen.data()) << "tapping the open row keeps its screen";

    SessionEntity noId;
    noId.chatType = 0;
    index->openSession(noId);
    EXPECT_EQ(openKey(), QStringLiteral("0:a")) << "a record without id opens nothing";

    // The shell's record is replaced by the list's, unless it carries a message fingerprint.
    SessionEntity handed;
    // Only type and id are given. The name found after selecting can therefore have come from
    // nowhere but the list's own record, "Name b".
    handed.chatType = 0;
    handed.id = QStringLiteral("b");
    index->selectSession(handed);
    EXPECT_EQ(index->selectedSession()->nickName, QStringLiteral("Name b"));
    EXPECT_TRUE(index->selectedInList());
    handed.fp = QStringLiteral("fp-42");
    index->selectSession(handed);
    EXPECT_EQ(index->selectedSession()->fp, QStringLiteral("fp-42"));
    // The missing name shows that the handed record was taken unchanged and was not swapped for
    // the one in the list.
    EXPECT_FALSE(index->selectedSession()->nickName.has_value());

    index->closeDesktopDetail();
    EXPECT_FALSE(index->selectedSession().has_value());
    EXPECT_EQ(paneKeys(), QStringList{DesktopDetailNavigator::placeholderKey});
    EXPECT_FALSE(index->workspace()->showDetail());
}

// Holding the service's reply splits each removal in two: before the answer the chat and the row
// must stay, and after it they go or stay depending on the answer.
TEST_F(IndexPageTest, RemovingTheOpenConversationClosesItsChatOnlyWhenTheServiceConfirms)
{
    signInOwner();
    for (const char *id : {"a", "b", "c"})
        put(QString::fromLatin1(id), 0);
    sync();
    mount();
    const struct {
        const char *id;
        QString action;
        bool refused;
    } cases[] = {
        {"a", SessionRowDelegate::deleteAction(), true},
        {"a", SessionRowDelegate::deleteAction(), false},
        {"b", SessionRowDelegate::hideAction(), false},
    };
    // The refused deletion of "a" comes first and leaves the row in place, which is what lets the
    // next case delete the same conversation. Hiding "b" then has to send the same request and
    // close the chat in the same way.
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        const QString key = QStringLiteral("0:") + id;
        SCOPED_TRACE((c.action + (c.refused ? " refused" : " confirmed")).toStdString());
        index->openSession(listed(id));
        ASSERT_EQ(openKey(), key);

        // Swipe the row open and press the action.
        SessionListView *list = index->listView();
        const QRect row = rowRect(key);
        // A drag of 250 px to the left, far enough for the release to leave the row open. The
        // actions can be pressed only once they are laid out.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
        QTest::mouseMove(list->viewport(), QPoint(row.right() - 260, row.center().y()));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                            QPoint(row.right() - 260, row.center().y()));
        ASSERT_TRUE(list->rowDelegate()->isRevealed(key));
        // Taken while the row is open. The action's rectangle from this layout is where the click
        // goes.
        const RowLayout layout = list->rowDelegate()->layoutInView(list, list->indexAt(row.center()));
        DevService::Reply reply = c.refused ? DevService::plainReply(10001, nullptr, QStringLiteral("no"))
                                            : DevService::plainReply(10000, nullptr);
        // The service keeps the reply back until releaseHeld(), so the checks below see the page
        // while the request is still under way.
        reply.hold = true;
        dev().queueReply(kDeletePath, reply);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.rect(c.action).center());
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
        // The row swings shut as soon as the action is pressed, without waiting for the service.
        EXPECT_FALSE(list->rowDelegate()->isRevealed(key));
        EXPECT_EQ(openKey(), key) << "nothing closes before the answer";
        EXPECT_TRUE(rowKeys().contains(key));
        const auto sent = dev().lastRequest(kDeletePath);
        ASSERT_TRUE(sent && sent->json);
        EXPECT_EQ(QString::fromStdString((*sent->json)["srcUid"].get<std::string>()), id);

        dev().releaseHeld();
        if (c.refused) {
            // No change is expected here, so there is no condition to wait for. A few rounds of
            // the event loop give a wrong removal the chance to show itself.
            test_wait::drain(5);
            EXPECT_EQ(openKey(), key);
            EXPECT_TRUE(rowKeys().contains(key));
        } else {
            // The row's removal is waited for first; the closed chat and the bare placeholder are
            // checked after it.
            ASSERT_TRUE(test_wait::until([&] { return !rowKeys().contains(key); }, 5000));
            EXPECT_EQ(openKey(), QString());
            EXPECT_EQ(paneKeys(), QStringList{DesktopDetailNavigator::placeholderKey});
        }
    }
}

// A menu can stay open while its conversation changes or disappears. Each entry must therefore
// look the conversation up when it is chosen, not use what was true when the menu opened.
TEST_F(IndexPageTest, TheRowMenuIsAtThePointerAndActsOnTheConversationAsItIsWhenChosen)
{
    signInOwner();
    put(QStringLiteral("a"), 0);
    put(QStringLiteral("b"), 0);
    put(QStringLiteral("c"), 0);
    sync();
    mount();
    SessionListView *list = index->listView();
    const QRect row = rowRect(QStringLiteral("0:a"));
    const QPoint at = list->viewport()->mapToGlobal(row.center());
    // The event carries both positions: the local one finds the row and the global one places the
    // card.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, row.center(), at);
    QApplication::sendEvent(list->viewport(), &rightClick);
    CardMenu *menu = index->rowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->globalCardRect().topLeft(), at);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("置顶"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("不显示"));
    EXPECT_EQ(actions.at(2)->text(), QStringLiteral("删除"));
    for (QAction *action : actions)
        EXPECT_EQ(menu->entryRect(action).height(), 48);

    // Meanwhile the conversation got pinned elsewhere: the entry flips what it is now.
    SessionEntity pinned = listed(QStringLiteral("a"));
    // This request is made past the menu, as another device might cause it. The menu still says
    // "置顶" from when it opened, but "a" is pinned by now.
    pinned.topping = QStringLiteral("1");
    dev().queueReply(kTopPath, DevService::plainReply(10000, nullptr));
    run(vm().topSession(pinned));
    // Forgets the pin request made above, so that lastRequest() can only find the one the menu
    // sends.
    dev().clearRequests();
    dev().queueReply(kTopPath, DevService::plainReply(10000, nullptr));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(actions.at(0)).center());
    // The trace: unpinned when the menu opened, pinned meanwhile, so choosing the entry has to
    // send "0". A menu that had kept the old state would send "1".
    ASSERT_TRUE(test_wait::until([&] { return dev().lastRequest(kTopPath).has_value(); }, 5000));
    EXPECT_EQ(QString::fromStdString((*dev().lastRequest(kTopPath)->json)["topping"].get<std::string>()),
              QStringLiteral("0"));
    ASSERT_TRUE(test_wait::until([&] { return !listed(QStringLiteral("a")).isPinned(); }, 5000));
    EXPECT_EQ(index->rowMenu(), nullptr) << "a choice closes the menu";

    // Both removing entries ask the service to delete the conversation they were opened on.
    for (const int entry : {1, 2}) {
        // Entry 1 hides and entry 2 deletes. Each gets its own conversation, because the first is
        // gone from the list when the second runs.
        SCOPED_TRACE(entry);
        const QString id = entry == 1 ? QStringLiteral("b") : QStringLiteral("c");
        CardMenu *removing = index->openRowMenu(QStringLiteral("0:") + id, at);
        ASSERT_NE(removing, nullptr);
        dev().clearRequests();
        dev().queueReply(kDeletePath, DevService::plainReply(10000, nullptr));
        removing->actions().at(entry)->trigger();
        ASSERT_TRUE(test_wait::until([&] { return !rowKeys().contains(QStringLiteral("0:") + id); }, 5000));
        ASSERT_TRUE(dev().lastRequest(kDeletePath).has_value());
        EXPECT_EQ(
            QString::fromStdString((*dev().lastRequest(kDeletePath)->json)["srcUid"].get<std::string>()), id);
    }

    // A conversation gone before the choice: nothing is sent.
    CardMenu *second = index->openRowMenu(QStringLiteral("0:a"), at);
    ASSERT_NE(second, nullptr);
    // "a" was unpinned again by the menu above, so the entry offers to pin it once more.
    EXPECT_EQ(second->actions().at(0)->text(), QStringLiteral("置顶"));
    dev().queueReply(kDeletePath, DevService::plainReply(10000, nullptr));
    run(vm().deleteSession(QStringLiteral("a"), 0));
    // The deletion made directly through the store also went to kDeletePath. Without clearing it
    // the check below would find that request and fail.
    dev().clearRequests();
    second->actions().at(1)->trigger();
    test_wait::drain(5);
    EXPECT_FALSE(dev().lastRequest(kDeletePath).has_value());
    // For a conversation that is no longer listed, no menu is opened and the caller gets null.
    EXPECT_EQ(index->openRowMenu(QStringLiteral("0:a"), at), nullptr);
}

// Checks the card's placing, its painting, and the ways of closing it or choosing from it, for the
// row menu first and then for the "+" menu.
TEST_F(IndexPageTest, MenusAreCardsThatStayOverTheListAndCloseWithoutActingWhenDismissed)
{
    signInOwner();
    for (const char *id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        put(QString::fromLatin1(id), 0);
    sync();
    mount();
    SessionListView *list = index->listView();
    const QRect listArea(list->mapToGlobal(QPoint()), list->size());
    // The window's area in global coordinates, like the list's above, because the card reports its
    // own rectangle that way.
    const QRect windowArea(window->mapToGlobal(QPoint()), window->size());

    // Right clicks near every corner of the list: the card moves in as far as it must, never past the list.
    const QPoint corners[] = {{2, 2},
                              {list->width() - 3, 2},
                              {2, list->height() - 3},
                              {list->width() - 3, list->height() - 3},
                              {list->width() / 2, list->height() / 2}};
    for (const QPoint &corner : corners) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        const QPoint global = list->mapToGlobal(corner);
        CardMenu *menu = index->openRowMenu(QStringLiteral("0:c"), global);
        ASSERT_NE(menu, nullptr);
        const QRect card = menu->globalCardRect();
        EXPECT_TRUE(listArea.contains(card)) << "card off the list";
        EXPECT_TRUE(windowArea.contains(card));
        // Where there is room the card's corner is at the pointer.
        const int gap = CardMenu::kEdgeGap;
        // The adjusted rectangle holds the points where a card's top left corner fits with the gap
        // on all sides: for a list W wide and a card w wide, x runs from gap to W - w - gap.
        // Clicks outside it make the card shift, so its corner is not compared.
        if (listArea.adjusted(gap, gap, -card.width() - gap, -card.height() - gap).contains(global))
            EXPECT_EQ(card.topLeft(), global);
        menu->close();
    }

    // The card look: a border unlike the card's fill and a shadow darker than what lies under it.
    const QImage under = window->grab().toImage();
    // Opened only after `under` was grabbed, since that picture is the one without the menu. The
    // second grab of the window can show the card because it is painted inside the window.
    CardMenu *menu = index->openRowMenu(QStringLiteral("0:c"), list->mapToGlobal(QPoint(40, 40)));
    ASSERT_NE(menu, nullptr);
    const QImage shown = window->grab().toImage();
    saveShot(QStringLiteral("index_row_menu"));
    // The card's rectangle is global, while grabbed pictures start at the window's own corner.
    const QRect card(window->mapFromGlobal(menu->globalCardRect().topLeft()), menu->globalCardRect().size());
    const qreal dpr = shown.devicePixelRatio();
    auto at = [&](const QImage &image, QPoint p) {
        // A grabbed image counts device pixels, so positions are scaled first: on a screen with
        // ratio 2, the point (10, 4) is read at pixel (20, 8).
        return image.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
    };
    const QPoint inside = card.center() + QPoint(card.width() / 2 - 6, 0); // right of the texts
    const QPoint belowCard(card.center().x(), card.bottom() + 4);
    const QPoint border(card.center().x(), card.top());
    EXPECT_EQ(at(shown, inside), menu->palette().color(QPalette::Base)) << "filled with the card colour";
    EXPECT_NE(at(shown, border), at(shown, inside)) << "a hairline border";
    // The same point is compared before and after, so the check holds whatever colour the list has
    // there.
    EXPECT_LT(at(shown, belowCard).lightness(), at(under, belowCard).lightness())
        << "a shadow below the card";
    EXPECT_EQ(at(shown, QPoint(card.right() + CardMenu::kShadowMargin + 3, card.center().y())),
              at(under, QPoint(card.right() + CardMenu::kShadowMargin + 3, card.center().y())))
        << "nothing painted beyond the shadow";

    // A press outside closes the menu and does nothing else: the row under it does not open.
    const QRect rowD = rowRect(QStringLiteral("0:j"));
    ASSERT_TRUE(rowD.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rowD.right() - 20, rowD.center().y()));
    // Visibility is read right after the click, before the event loop runs again. The wait below
    // ends when the page has let go of the menu, and the old pointer is not used after that.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(test_wait::until([&] { return index->rowMenu() == nullptr; }, 2000))
        << "a closed row menu goes";
    EXPECT_FALSE(index->selectedSession().has_value());
    // Escape closes it too, and the keyboard chooses.
    menu = index->openRowMenu(QStringLiteral("0:c"), list->mapToGlobal(QPoint(40, 40)));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(test_wait::until([&] { return index->rowMenu() == nullptr; }, 2000));
    dev().clearRequests();
    dev().queueReply(kTopPath, DevService::plainReply(10000, nullptr));
    menu = index->openRowMenu(QStringLiteral("0:c"), list->mapToGlobal(QPoint(40, 40)));
    // The first press of Down lands on the first entry, which pins; Return chooses it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(test_wait::until([&] { return listed(QStringLiteral("c")).isPinned(); }, 5000));

    // The "+" menu opens under its button, right edges aligned, inside the list pane.
    QTest::mouseClick(index->addButton(), Qt::LeftButton);
    // Unlike the row menu, this one stays the same object: `add` is used again below after being
    // closed and reopened.
    CardMenu *add = index->addMenu();
    ASSERT_TRUE(add->isVisible());
    saveShot(QStringLiteral("index_add_menu"));
    const QRect button(index->addButton()->mapToGlobal(QPoint()), index->addButton()->size());
    const QRect addCard = add->globalCardRect();
    // bottom() is the last line inside the button, so one more puts the card directly under it
    // with no gap.
    EXPECT_EQ(addCard.top(), button.bottom() + 1);
    EXPECT_LE(addCard.right(), button.right());
    QWidget *pane = index->findChild<QWidget *>(QStringLiteral("index-list"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(QRect(pane->mapToGlobal(QPoint()), pane->size()).contains(addCard));
    EXPECT_EQ(add->entryRect(add->actions().at(0)).height(), 44);
    // A second press on the button only closes it.
    QTest::mouseClick(index->addButton(), Qt::LeftButton);
    // The menu is open when the button is pressed. Closing it and then opening it again on the
    // same click would leave it visible here.
    EXPECT_FALSE(add->isVisible());
    EXPECT_FALSE(index->toolPageKey().has_value());
    // A choice opens its tool.
    QTest::mouseClick(index->addButton(), Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->entryRect(add->actions().at(2)).center());
    EXPECT_FALSE(add->isVisible());
    EXPECT_EQ(index->toolPageKey(), Index::addFriendsTool);
}

// A dismissal is remembered as a version text made of id, time and content. The bar stays away
// while the service sends that same version and returns when one of the parts differs.
TEST_F(IndexPageTest, TheAnnouncementShowsUntilDismissedAndAgainWhenItsIdTimeOrTextChanges)
{
    signInOwner();
    setAnnouncement(Json{
        {"id", 7}, {"createTime", "2026-03-01 08:00"}, {"content", "  系统维护通知 🛠 tonight  "}});
    mount();
    AnnouncementBar *bar = index->announcementBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(index->announcementContent(), QStringLiteral("系统维护通知 🛠 tonight"));
    // The parts are joined with "|" and use the trimmed content. The spaces around the text on the
    // service must not make it another version.
    EXPECT_EQ(index->announcementVersion(),
              QStringLiteral("7|2026-03-01 08:00|系统维护通知 🛠 tonight"));
    EXPECT_EQ(bar->marquee()->text(), index->announcementContent());
    EXPECT_EQ(bar->marquee()->speed(), 28);
    EXPECT_EQ(bar->closeButton()->toolTip(), S::current()->message_close_notice());

    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    // The version is stored asynchronously, so it is read again until it arrives. The cases below
    // compare against the stored value and need it to be there.
    ASSERT_TRUE(test_wait::until(
        [&] { return run(SpUtil::getDismissedAppAnnouncementVersion()) == index->announcementVersion(); },
        5000));

    const struct {
        const char *what;
        Json data;
        int status;
        bool shown;
    } cases[] = {
        {"the same one again",
         Json{{"id", 7}, {"createTime", "2026-03-01 08:00"}, {"content", "系统维护通知 🛠 tonight"}},
         10000, false},
        {"a new id, same text",
         Json{{"id", 8}, {"createTime", "2026-03-01 08:00"}, {"content", "系统维护通知 🛠 tonight"}},
         10000, true},
        {"a refused request keeps the bar", Json{{"content", "other"}}, 10001, true},
        {"data that is no object keeps the bar", Json::array({1}), 10000, true},
        {"only spaces", Json{{"id", 9}, {"content", "   "}}, 200, false},
        {"a new time",
         Json{{"id", 7}, {"createTime", "2026-03-02 08:00"}, {"content", "系统维护通知 🛠 tonight"}},
         200, true},
    };
    // The cases run in order and share the bar. The second one shows it, which is what gives
    // "keeps the bar" a meaning in the two after it. The last differs from the dismissed version
    // in its time alone. Both 10000 and 200 count as success, 10001 does not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dev().queueReply(kAnnouncementPath, DevService::plainReply(c.status, c.data));
        run(reloadAnnouncement());
        EXPECT_EQ(bar->isVisible(), c.shown);
    }
    // The refused "other" never reached the marquee; the text is the one from the last accepted
    // answer.
    EXPECT_EQ(bar->marquee()->text(), QStringLiteral("系统维护通知 🛠 tonight"));
}

// Starts with the announcement's reply held back, then compares two ways of refreshing: through
// the list's own method and with a mouse pull.
TEST_F(IndexPageTest, DismissingBeforeAnyAnnouncementStoresNothingAndTheRefreshLoadsBoth)
{
    signInOwner();
    put(QStringLiteral("a"), 0);
    DevService::Reply held = DevService::plainReply(10000, Json{{"id", 1}, {"content", "hello"}});
    held.hold = true;
    dev().queueReply(kAnnouncementPath, held);
    // Built by hand and not with mount(), which waits for the loading to end and could not return
    // while the reply is held.
    index = new Index(true);
    root->pushPage(index, Navigator::Transition::none);
    window->show();
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }, 5000));
    EXPECT_TRUE(index->isLoadingAnnouncement());
    // There is no version to remember yet. Storing one now could hide the announcement that is
    // still on its way.
    index->dismissAnnouncement();
    test_wait::drain(5);
    EXPECT_FALSE(run(SpUtil::getDismissedAppAnnouncementVersion()).has_value());
    // A second load while one runs sends nothing.
    run(reloadAnnouncement());
    // run() came back although the first reply is still held, so the second load ended at once and
    // did not wait for the first.
    EXPECT_EQ(dev().requestsFor(kAnnouncementPath).size(), 1);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return !index->isLoadingAnnouncement(); }, 5000));
    EXPECT_TRUE(index->announcementBar()->isVisible());

    // Pull to refresh: the sync (with the loading overlay) and the announcement run together.
    dev().clearRequests();
    // The conversation is on the service, but nothing has synced it. The row found after the
    // refresh is therefore proof that the sync ran.
    EXPECT_TRUE(rowKeys().isEmpty());
    ASSERT_TRUE(index->listView()->startRefresh());
    EXPECT_TRUE(index->listView()->isRefreshing());
    ASSERT_TRUE(test_wait::until([&] { return !index->listView()->isRefreshing(); }, 5000));
    EXPECT_EQ(dev().requestsFor(kAnnouncementPath).size(), 1);
    // At least one, as a sync may take more than one request. The announcement, by contrast, is
    // asked for exactly once.
    EXPECT_GE(dev().requestsFor(kSyncPath).size(), 1);
    EXPECT_EQ(rowKeys(), QStringList{"0:a"});

    // A mouse pull past the threshold at the top does the same, and opens nothing.
    dev().clearRequests();
    SessionListView *list = index->listView();
    // The pull starts on the row itself, so it also shows that a drag beginning on a conversation
    // is not taken for a tap on it.
    const QPoint from = rowRect(QStringLiteral("0:a")).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(list->viewport(), from + QPoint(0, 100));
    // Twice the trigger distance plus 40 px puts the pointer well past the point where letting go
    // starts a refresh.
    QTest::mouseMove(list->viewport(), from + QPoint(0, 2 * RefreshListView::refreshTriggerDistance + 40));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                        from + QPoint(0, 2 * RefreshListView::refreshTriggerDistance + 40));
    EXPECT_TRUE(list->isRefreshing());
    ASSERT_TRUE(test_wait::until([&] { return !list->isRefreshing(); }, 5000));
    EXPECT_GE(dev().requestsFor(kSyncPath).size(), 1);
    EXPECT_EQ(dev().requestsFor(kAnnouncementPath).size(), 1);
    EXPECT_FALSE(index->selectedSession().has_value());
}

// The one conversation is a group, so the direct chip leaves no rows and the group chip brings one
// back. The hint must follow that, while the bar stays visible.
TEST_F(IndexPageTest, AnEmptyFilteredListSaysSoUnderTheAnnouncement)
{
    signInOwner();
    put(QStringLiteral("g"), 2);
    sync();
    setAnnouncement(Json{{"id", 1}, {"content", "公告"}});
    mount();
    QLabel *empty = index->listView()->emptyLabel();
    EXPECT_FALSE(empty->isVisible());
    index->chooseFilter(Filter::direct);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), S::current()->message_no_conversations());
    EXPECT_TRUE(index->announcementBar()->isVisible());
    index->chooseFilter(Filter::group);
    EXPECT_FALSE(empty->isVisible());

    // The texts are loaded before the locale is switched, so that whatever reads them again on the
    // switch finds the new ones.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    LocaleTool::instance().setLocale(QStringLiteral("zh_TW"));
    index->chooseFilter(Filter::direct);
    EXPECT_EQ(empty->text(), QStringLiteral("暫無會話"));
}

// Two rounds with the same steps, first without and then with a phone number, followed by the "+"
// menu's entries and the switch to Traditional Chinese.
TEST_F(IndexPageTest, ThePlusMenuConnectionLineAndSearchNeedAPhoneNumber)
{
    int loginPrompts = 0;
    // Takes the place of the real login dialog: counts how often one is asked for and gives back a
    // plain label.
    LoginRouter::setDialogBuilder([&] {
        ++loginPrompts;
        return new QLabel(QStringLiteral("请先登录"));
    });
    // Before anything connects: the link coming up starts a sync of its own, which a later sync joins.
    put(QStringLiteral("a"), 0);
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "with a phone number" : "without");
        signInOwner(phone);
        // Set before the page exists, so the connection line has to read the state when it is
        // built and not wait for a change.
        GlobalWebSocketVm::instance().setIsConnected(false);
        mount();
        EXPECT_EQ(index->titleLabel()->text(), QStringLiteral("消息"));
        EXPECT_EQ(index->refreshButton()->toolTip(), S::current()->message_refresh());
        EXPECT_EQ(index->searchEntry()->text(), QStringLiteral("搜索内容"));
        EXPECT_EQ(index->addButton()->isVisible(), phone);
        // The line needs both conditions, no connection and a phone number. Without a number it
        // stays hidden even while disconnected.
        EXPECT_EQ(index->connectionLine()->isVisible(), phone);
        EXPECT_EQ(index->connectionLine()->text(), QStringLiteral("收取中..."));
        GlobalWebSocketVm::instance().setIsConnected(true);
        EXPECT_FALSE(index->connectionLine()->isVisible());

        const int promptsBefore = loginPrompts;
        QTest::mouseClick(index->searchEntry(), Qt::LeftButton);
        if (!phone) {
            // The prompt appears with a delay, so it is waited for. Comparing with the count from
            // before the click keeps the rounds apart.
            ASSERT_TRUE(test_wait::until([&] { return loginPrompts == promptsBefore + 1; }, 5000));
            EXPECT_FALSE(index->toolPageKey().has_value());
        } else {
            EXPECT_EQ(index->toolPageKey(), Index::messageHistoryTool);
            EXPECT_STREQ(shownPage()->metaObject()->className(), "SearchAllChatHistory");
            EXPECT_EQ(loginPrompts, promptsBefore);
        }
        // The next round mounts a fresh page over this one.
    }

    // The "+" menu's entries, in order, each opening its tool; a tool closes an open conversation.
    signInOwner(true);
    sync();
    mount();
    EXPECT_EQ(index->addButton()->toolTip(), S::current()->message_new());
    // Fetched after the last mount(), since each page has its own menu. The entries are triggered
    // directly, without opening the menu.
    const QList<QAction *> tools = index->addMenu()->actions();
    ASSERT_EQ(tools.size(), 3);
    const struct {
        const char *label;
        QString key;
        const char *page;
    } cases[] = {{"创建群聊", Index::newGroupTool, "CreateGroup"},
                 {"搜索群聊", Index::findGroupTool, "SearchGroupNumber"},
                 {"添加朋友", Index::addFriendsTool, "AddFriends"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].page);
        index->openSession(listed(QStringLiteral("a")));
        EXPECT_EQ(tools.at(i)->text(), QString::fromUtf8(cases[i].label));
        tools.at(i)->trigger();
        // Each round opens the chat of "a" first. The tool must take its place in the pane,
        // leaving no conversation selected.
        EXPECT_FALSE(index->selectedSession().has_value());
        EXPECT_EQ(index->toolPageKey(), cases[i].key);
        EXPECT_STREQ(shownPage()->metaObject()->className(), cases[i].page);
        EXPECT_TRUE(index->workspace()->showDetail());
    }
    // Leaving the tool with the navigator's own pop() has to clear the key too, or the page would
    // still believe that the tool is open.
    ASSERT_TRUE(index->detailNavigator()->pop());
    EXPECT_FALSE(index->toolPageKey().has_value());

    // Traditional texts for TW.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    LocaleTool::instance().setLocale(QStringLiteral("zh_TW"));
    EXPECT_EQ(index->refreshButton()->toolTip(), QStringLiteral("重新整理"));
    EXPECT_EQ(index->addButton()->toolTip(), QStringLiteral("新增"));
    EXPECT_EQ(tools.at(0)->text(), QStringLiteral("建立群聊"));
    EXPECT_EQ(tools.at(1)->text(), QStringLiteral("搜尋群聊"));
    EXPECT_EQ(index->chip(Filter::direct)->text(), QStringLiteral("單聊"));
}

// A chat may be open before its conversation is listed, so being absent from the list is no reason
// to close it. Dropping out after having been listed is. selectedInList() tells the two states
// apart.
TEST_F(IndexPageTest, AChatFollowsItsConversationOutOfTheListOnlyAfterItWasIn)
{
    signInOwner();
    put(QStringLiteral("a"), 0);
    sync();
    mount();
    // Opened from elsewhere before its first message: not listed, stays open through list changes.
    SessionEntity fresh;
    fresh.chatType = 0;
    fresh.id = QStringLiteral("new");
    index->setDesktopSession(fresh);
    ASSERT_EQ(openKey(), QStringLiteral("0:new"));
    EXPECT_FALSE(index->selectedInList());
    SessionVm::SessionUpdate other;
    other.messageContent = QStringLiteral("ping");
    // A change to another conversation makes the list update. An unlisted chat that was closed on
    // any update without its row would fail here.
    vm().updateSessions(QStringLiteral("a"), 0, other);
    EXPECT_EQ(openKey(), QStringLiteral("0:new"));

    // Its first message lists it; a sync that drops it closes the chat.
    vm().updateSessions(QStringLiteral("new"), 0, other);
    EXPECT_TRUE(index->selectedInList());
    EXPECT_EQ(openKey(), QStringLiteral("0:new"));
    dev().queueReply(kDeletePath, DevService::plainReply(10000, nullptr));
    run(vm().deleteSession(QStringLiteral("new"), 0));
    // Now the row had been there, so its removal takes the chat with it and leaves the
    // placeholder.
    EXPECT_EQ(openKey(), QString());
    EXPECT_EQ(paneKeys(), QStringList{DesktopDetailNavigator::placeholderKey});

    // Leaving the tab closes; coming back re-opens what the shell asked for last.
    index->setDesktopSession(listed(QStringLiteral("a")));
    index->setActive(false);
    EXPECT_EQ(openKey(), QString());
    index->setActive(true);
    // The last conversation handed to setDesktopSession() was "a". It comes back by itself when
    // the tab becomes active, without another call.
    EXPECT_EQ(openKey(), QStringLiteral("0:a"));
}

// Compares sampled pixels of the painted list. Expected colours are mostly given relative to a
// plain row, so the test does not depend on exact theme values.
TEST_F(IndexPageTest, RowsPaintTheirBadgeTintAndHighlight)
{
    signInOwner();
    put(QStringLiteral("10000"), 0, Json{{"nickName", "系统通知"}, {"message", "您的账号已完成安全验证"}});
    put(QStringLiteral("10011"), 0, Json{{"message", "防诈骗小课堂：第 12 期 📚"}});
    put(QStringLiteral("u1"), 0,
        Json{{"nickName", "Alice 王"},
             {"message", "周末一起去爬山吗？⛰️"},
             {"unreadEntries", 3}});
    put(QStringLiteral("g1"), 2,
        Json{{"nickName", "产品讨论组 Product 🚀"},
             {"message", "新版本已经发布"},
             {"unreadEntries", 12},
             {"nodisturb", 1},
             {"at", 1},
             {"lastNickName", "Bob"},
             {"lastUid", "u2"}});
    put(QStringLiteral("g2"), 2,
        Json{{"nickName", "家庭群 🏠"}, {"message", "晚饭吃什么"}, {"joinVerifyCount", 2}});
    put(QStringLiteral("u3"), 0,
        Json{{"nickName", "Charlie"}, {"message", "See you tomorrow 👋"}, {"topping", "1"}});
    put(QStringLiteral("u4"), 0, Json{{"nickName", "Dana"}, {"message", "好的"}});
    sync();
    setAnnouncement(
        Json{{"id", 3},
             {"createTime", "2026-03-05"},
             {"content", "系统公告：本周六凌晨 2:00-4:00 服务器升级维护，期间消息可能延迟送达，敬请谅解 🙏"}});
    GlobalWebSocketVm::instance().setIsConnected(false);
    mount();
    // The open conversation is another than the unread one: an open chat reads its messages once its window
    // is active. The window is made active here so that the picture does not depend on when the window
    // system gets to it.
    index->window()->activateWindow();
    WAIT_TRUE(index->isActiveWindow(), 5000);
    index->openSession(listed(QStringLiteral("u4")));
    test_wait::drain(3);

    SessionListView *list = index->listView();
    // One picture serves all the samples below, so the rows examined must be inside the viewport
    // at this moment.
    const QImage shot = list->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    auto pixel = [&](const QPoint &p) { return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
    auto layoutOf = [&](const QString &key) {
        return list->rowDelegate()->layoutInView(
            list, index->filterModel()->index(index->filterModel()->rowOfKey(key), 0));
    };
    // Backgrounds sampled right of the avatar, above the texts.
    auto background = [&](const QString &key) { return pixel(rowRect(key).topLeft() + QPoint(64, 4)); };
    // The reference row is neither open nor pinned, so it has the list's ordinary background.
    const QColor plain = background(QStringLiteral("2:g2"));
    EXPECT_NE(background(QStringLiteral("0:u4")), plain) << "the open conversation is highlighted";
    EXPECT_EQ(background(QStringLiteral("0:u1")), plain) << "an unread row that is not open is not";
    EXPECT_NE(background(QStringLiteral("0:u3")), plain) << "a pinned row is tinted";
    EXPECT_NE(background(QStringLiteral("0:u4")), background(QStringLiteral("0:u3")));
    // "u3" was put before "u4" and is older. Its pin is what lifts it to the top.
    EXPECT_EQ(rowKeys().first(), QStringLiteral("0:u3"));

    const RowLayout unread = layoutOf(QStringLiteral("0:u1"));
    // Five pixels left of the centre, to hit the badge's fill and not the digit in its middle.
    const QColor badge = pixel(unread.rect(QStringLiteral("badge")).center() + QPoint(-5, 0));
    EXPECT_GT(badge.red(), 200);
    EXPECT_LT(badge.green(), 120);
    const RowLayout muted = layoutOf(QStringLiteral("2:g1"));
    // Twelve unread messages in a muted group: a dot is painted where an ordinary row would have a
    // number.
    ASSERT_TRUE(muted.contains(QStringLiteral("dot")));
    EXPECT_GT(pixel(muted.rect(QStringLiteral("dot")).center()).red(), 200);

    saveShot(QStringLiteral("index_page"));
}

} // namespace index_page_test

namespace index_page_test {

// The bar is a child of the list's viewport and takes up space before the first row. Positions are
// checked as sums of bar height, row height and scroll value.
TEST_F(IndexPageTest, TheAnnouncementIsTheListsFirstItemAndScrollsAwayWithTheRows)
{
    signInOwner();
    for (int i = 0; i < 20; ++i)
        put(QStringLiteral("c%1").arg(i), 0);
    sync();
    setAnnouncement(Json{{"id", 5}, {"content", "今晚 23:00 维护"}});
    mount();
    SessionListView *list = index->listView();
    AnnouncementBar *bar = index->announcementBar();
    QScrollBar *scroll = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->parentWidget(), list->viewport());
    // Inside the list it keeps its own colours, not the list's text colour.
    MarqueeText *text = bar->marquee();
    EXPECT_EQ(text->palette().color(text->foregroundRole()), QColor(0xB2, 0x6B, 0x00));
    const int barHeight = bar->height();
    ASSERT_GT(barHeight, 0);
    EXPECT_EQ(list->leadingHeight(), barHeight);
    EXPECT_EQ(bar->width(), list->viewport()->width());
    const QString first = rowKeys().first();
    const QString last = rowKeys().last();
    // The scroll range covers the twenty rows and the bar, minus the part that is visible at one
    // time.
    EXPECT_EQ(scroll->maximum(),
              20 * SessionRowDelegate::kRowHeight + barHeight - list->viewport()->height());

    // Scrolled by a few pixels, then to the end: the bar and the rows move together.
    const struct {
        int value;
    } positions[] = {{0}, {10}, {barHeight}, {barHeight + 70}, {scroll->maximum()}};
    for (const auto &p : positions) {
        SCOPED_TRACE(p.value);
        scroll->setValue(p.value);
        if (p.value == barHeight / 2 || p.value == 10)
            saveShot(QStringLiteral("index_announcement_%1").arg(p.value));
        EXPECT_EQ(bar->geometry().top(), -p.value);
        // If the bar were 40 px high and the list scrolled by 10, the bar would start at -10 and
        // the first row at 30.
        EXPECT_EQ(rowRect(first).top(), barHeight - p.value);
        // Also asked when the row is above the viewport: scrolled by barHeight + 70, its top is at
        // -70 and the point at y = -65. Finding a row by position has to count the bar in the same
        // way as rowRect() does.
        EXPECT_EQ(list->indexAt(QPoint(5, rowRect(first).top() + 5)).data(SessionListModel::CacheKeyRole),
                  first);
    }
    // bottom() is the last line inside the row, hence the viewport's height less one.
    EXPECT_EQ(rowRect(last).bottom(), list->viewport()->height() - 1) << "the last row ends the range";

    // Scrolled away from the top, hiding the bar leaves the rows on screen where they are.
    scroll->setValue(barHeight + 100);
    // Before, the last row's top is barHeight + 19 rows - (barHeight + 100), that is 19 rows -
    // 100. With the bar gone, the same place needs a scroll value of 100, so the list has to give
    // up exactly the bar's height.
    const int lastTop = rowRect(last).top();
    index->dismissAnnouncement();
    EXPECT_EQ(list->leadingHeight(), 0);
    EXPECT_EQ(rowRect(last).top(), lastTop);
    EXPECT_EQ(scroll->maximum(), 20 * SessionRowDelegate::kRowHeight - list->viewport()->height());

    // A new announcement, at the top: it shows above the first row, and a pull that starts on it refreshes.
    setAnnouncement(Json{{"id", 6}, {"content", "新公告"}});
    run(reloadAnnouncement());
    scroll->setValue(0);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().top(), 0);
    EXPECT_EQ(rowRect(first).top(), bar->height());
    dev().clearRequests();
    // The events go to the bar and use its coordinates. The list must still see them as a pull on
    // itself.
    const QPoint from = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from + QPoint(0, 100));
    QTest::mouseMove(bar, from + QPoint(0, 2 * RefreshListView::refreshTriggerDistance + 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {},
                        from + QPoint(0, 2 * RefreshListView::refreshTriggerDistance + 40));
    EXPECT_TRUE(list->isRefreshing());
    ASSERT_TRUE(test_wait::until([&] { return !list->isRefreshing(); }, 5000));
    EXPECT_GE(dev().requestsFor(kSyncPath).size(), 1);
    EXPECT_EQ(dev().requestsFor(kAnnouncementPath).size(), 1);
    EXPECT_FALSE(index->selectedSession().has_value()) << "a pull opens nothing";

    // With no row to show, "暂无会话" stands below the bar.
    index->chooseFilter(Filter::group);
    QLabel *empty = list->emptyLabel();
    ASSERT_TRUE(empty->isVisible());
    // The hint is placed directly below the bar, so the two do not cover each other.
    EXPECT_EQ(empty->geometry().top(), bar->geometry().bottom() + 1);
}

// First a title too long for the pane, then a larger font offset. Neither the pane's width nor the
// title's own text may change because of the first.
TEST_F(IndexPageTest, TheHeaderTitleEndsInAnEllipsisAndFollowsTheFontSize)
{
    signInOwner();
    setAnnouncement(Json{{"id", 5}, {"content", "公告"}});
    mount();
    QLabel *title = index->titleLabel();
    QWidget *pane = index->findChild<QWidget *>(QStringLiteral("index-list"));
    ASSERT_NE(pane, nullptr);
    // Sixty characters, as long as a group name gets.
    const QString name =
        QStringLiteral("产品设计与研发中心周末羽毛球及户外徒步活动交流群") +
        QStringLiteral("（二〇二六年春季报名统计与费用分摊请勿在群内发广告谢谢大家配合管理员）。");
    // size() counts UTF-16 units. No character here needs two of them, so left(n) in the search
    // below cannot cut one in half.
    ASSERT_EQ(name.size(), 60);
    const int paneWidth = pane->width();
    title->setText(name);
    test_wait::drain(2);
    EXPECT_EQ(title->text(), name) << "the text stays whole; only the painting is cut";
    EXPECT_EQ(pane->width(), paneWidth) << "the title does not widen the pane";
    EXPECT_LE(index->addButton()->geometry().right(), pane->width());
    // Makes sure that the name really does not fit. Otherwise no ellipsis would be painted and the
    // search below would have nothing to find.
    ASSERT_LT(title->width(), title->fontMetrics().horizontalAdvance(name));

    // What it paints is a beginning of the name and an ellipsis: the same as a label holding exactly that.
    auto painted = [&](const QString &text) {
        // Puts the old text back after the picture is taken, so calls do not affect each other.
        // The pictures can be compared only as long as the label keeps its size.
        const QString kept = title->text();
        title->setText(text);
        const QImage image = title->grab().toImage();
        title->setText(kept);
        return image;
    };
    const QImage whole = painted(name);
    int cutAt = -1;
    // Tries each beginning of the name followed by an ellipsis until one paints exactly the same
    // picture. If the label has room for 12 characters, the match comes at kept = 12. cutAt stays
    // at -1 when none fits.
    for (int kept = 1; kept < name.size() && cutAt < 0; ++kept) {
        if (painted(name.left(kept) + QChar(0x2026)) == whole)
            cutAt = kept;
    }
    EXPECT_GT(cutAt, 0) << "the painted title is no beginning of the name with an ellipsis";
    title->setText(name);
    saveShot(QStringLiteral("index_long_title"));
    // With a cut at 12, the first 13 characters without an ellipsis must look different. They
    // would look the same if the name simply ran out of the label.
    EXPECT_NE(whole, painted(name.left(cutAt + 1))) << "nor is it the name merely clipped";

    // A larger font size: the header, the search entry and the announcement grow at once.
    title->setText(QStringLiteral("消息"));
    AnnouncementBar *bar = index->announcementBar();
    const int barBefore = index->listView()->leadingHeight();
    ASSERT_GT(barBefore, 0);
    FontSizeProvider::instance().setFontSize(6.0);
    // The offset is added to each text's base size: 20 + 6 = 26 here, 14 + 6 = 20 for the search
    // entry and the chip, 12 + 6 = 18 for the connection line and 13 + 6 = 19 for the
    // announcement.
    EXPECT_EQ(title->font().pixelSize(), 26);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(index->searchEntry()->font().pixelSize(), 20);
    EXPECT_EQ(index->chip(Filter::all)->font().pixelSize(), 20);
    EXPECT_EQ(index->connectionLine()->font().pixelSize(), 18);
    EXPECT_EQ(bar->marquee()->font().pixelSize(), 19);
    // The fonts above change at once, but the bar's new height reaches the list later, so this is
    // waited for. The height kept free must then equal the bar's own.
    ASSERT_TRUE(test_wait::until([&] { return index->listView()->leadingHeight() > barBefore; }, 2000));
    EXPECT_EQ(index->listView()->leadingHeight(), bar->height());
    EXPECT_GE(title->height(), title->fontMetrics().height()) << "the header makes room for the larger title";
    saveShot(QStringLiteral("index_font_size"));
}

} // namespace index_page_test

namespace index_page_test {

namespace {

// How many of the button's pixels are nearer `colour` than the background is (the glyph's strokes, their
// smoothed edges included; the background is far from it).
int indexPageGlyphPixels(QToolButton *button, const QColor &colour)
{
    // Adds up the differences in red, green and blue, at most 765. For black strokes, a grey of 60
    // gives 180 and counts, while 70 gives 210 and does not. The image is in device pixels, so the
    // number grows with the screen's ratio; callers should compare with a small minimum.
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                200)
                ++count;
        }
    }
    return count;
}

} // namespace

// The largest font offset is where texts run out of room first. Buttons and row times are checked
// there, and then the icons once more after a change of palette.
TEST_F(IndexPageTest, HeaderIconsAndRowTimesStayWholeAtTheLargestOffsetInBothThemes)
{
    signInOwner();
    const qint64 now = app_clock::now().toMSecsSinceEpoch();
    // Three ages counted back from 5 March, 10:00: one minute, 26 hours (4 March, 08:00) and 12
    // days (21 February, 10:00). They give the time column a text for the same day, the day before
    // and an earlier month.
    put(QStringLiteral("u1"), 0, Json{{"msgTime2", now - 60 * 1000}});
    put(QStringLiteral("u2"), 0, Json{{"msgTime2", now - 26 * 3600 * 1000LL}});
    put(QStringLiteral("u3"), 0, Json{{"msgTime2", now - 12 * 24 * 3600 * 1000LL}});
    sync();
    // Set on the window before mounting, so the page's widgets take their colours from the light
    // theme when they are built.
    window->setPalette(theme_constants::lightTheme().palette());
    mount();

    FontSizeProvider::instance().setFontSize(7.0);
    font_scale::applyToAll();
    test_wait::drain(3);

    QWidget *pane = index->findChild<QWidget *>(QStringLiteral("index-list"));
    ASSERT_NE(pane, nullptr);
    for (QToolButton *button : {index->refreshButton(), index->addButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->isVisible());
        EXPECT_GT(button->width(), 0);
        EXPECT_GT(button->height(), 0);
        EXPECT_FALSE(button->iconSize().isEmpty());
        // Checked against the pane's width because larger texts in the header could push the
        // buttons over its edge.
        EXPECT_LE(button->geometry().right(), pane->width());
        EXPECT_GT(indexPageGlyphPixels(button, theme_constants::lightTheme().onSurface), 10);
    }

    // Every time text fits the room its row gives it, at the size it is painted in.
    SessionListView *list = index->listView();
    QFont timeFont = list->font();
    // Must match the font the rows paint their time in: base 12 plus offset 7 gives 19 px at
    // normal weight. If the delegate's font changes and this does not, the check measures the
    // wrong width.
    timeFont.setPixelSize(12 + 7);
    timeFont.setWeight(QFont::Normal);
    QStringList times;
    for (const QString &key : rowKeys()) {
        SCOPED_TRACE(key.toStdString());
        const RowLayout row = list->rowDelegate()->layoutInView(
            list, index->filterModel()->index(index->filterModel()->rowOfKey(key), 0));
        const QString time = row.text(QStringLiteral("time"));
        ASSERT_FALSE(time.isEmpty());
        times << time;
        EXPECT_LE(EmojiText::horizontalAdvance(timeFont, time), row.rect(QStringLiteral("time")).width())
            << time.toStdString();
        EXPECT_LT(row.rect(QStringLiteral("title")).right(), row.rect(QStringLiteral("time")).left());
        EXPECT_GT(row.rect(QStringLiteral("title")).width(), 0);
    }
    // Proves that the loop went through all three rows. With an empty list it would have passed
    // without checking a thing.
    EXPECT_EQ(times.size(), 3);
    saveShot(QStringLiteral("index_offset_7_light"));

    // The dark theme: the glyphs are drawn again in its text colour, not left in the light theme's.
    const AppTheme &dark = theme_constants::darkTheme();
    window->setPalette(dark.palette());
    // The new palette reaches the buttons through events, so those are handled before the pictures
    // are taken.
    test_wait::drain(2);
    for (QToolButton *button : {index->refreshButton(), index->addButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Compared with the dark theme's own text colour: icons kept from the light theme would
        // have too few pixels near it.
        EXPECT_GT(indexPageGlyphPixels(button, dark.palette().color(QPalette::WindowText)), 10);
    }
    saveShot(QStringLiteral("index_offset_7_dark"));
}

} // namespace index_page_test
