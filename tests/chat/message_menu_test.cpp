/*
 * Drives the context menu of chat messages end to end: which entries a message gets, where the
 * menu stands, and what a tap on an entry changes. The fixture sets up a group for a given role in
 * the development service, refreshes the group cache and opens the group screen once that cache
 * agrees with the role. The tests then pass records built in memory, or history stored beforehand,
 * to a chat screen and compare titles, geometry, routes, requests or focus. Much of this happens
 * asynchronously, so each step waits for its effect, and closes what it opened before the next
 * step starts.
 */
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QTest>

#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/select_people.h"
#include "devservice/group_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/message_actions_fixture.h"

namespace message_menu_test {

namespace {

// Serves both as the conversation id of the one-to-one chat and as the uid of the other member in
// groups, so the same sender fits either screen.
const QString kPeer = QStringLiteral("peer");
const QString kGroup = QStringLiteral("g1");

// Turns a readable row of titles into the list a menu is compared with. Order counts in that
// comparison, so a menu with the right entries in the wrong sequence fails. A doubled space adds
// no empty title, but a title that contained a space would be torn in two.
QStringList split(const char *titles)
{
    return QString::fromUtf8(titles).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class MessageMenuTest : public MessageActionsTest {
protected:
    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }

    // A group with "me" as `role` ("member", "admin" or "owner") and "peer" as a member.
    ChatGroup *openGroupAs(const QString &gid, const QString &role)
    {
        // Only the role "owner" makes "me" the owner. For "admin" and "member" the group belongs
        // to "boss", so both roles look at somebody else's group.
        const QString owner = role == QStringLiteral("owner") ? QStringLiteral("me") : QStringLiteral("boss");
        groups().addGroup(gid, Json{{"g_name", "登山队"}, {"g_owner_user_uid", owner.toStdString()}});
        groups().addMember(gid, owner,
                           owner == QStringLiteral("me") ? QStringLiteral("Me") : QStringLiteral("Boss"));
        // The owner was added as a member just above, so "me" is added here only when somebody
        // else owns the group. The last argument is the admin flag: true for "admin", false for
        // "member".
        if (owner != QStringLiteral("me"))
            groups().addMember(gid, QStringLiteral("me"), QStringLiteral("Me"),
                               role == QStringLiteral("admin"));
        groups().addMember(gid, kPeer, QStringLiteral("Peer"));
        // The group cache as the sign-in fills it (ownership is read from it).
        run(GroupVm::instance().getGroupList({}));
        auto *screen = openRoute<ChatGroup>(session(2, gid, QStringLiteral("登山队")));
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        // The role reaches the screen through the cache, so a menu opened too early would be built
        // for the wrong role. For "admin" the wait ends when the group is there, isGroupOwner is
        // false and amAdmin is true; for "owner" the last two are swapped. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_TRUE(test_wait::until([&] {
            const GroupVm &vm = GroupVm::instance();
            return vm.hasGroup() && vm.isGroupOwner(gid) == (role == QStringLiteral("owner")) &&
                   vm.amAdmin() == (role == QStringLiteral("admin"));
        }));
        return screen;
    }
};

TEST_F(MessageMenuTest, TheEntriesFollowTheTypeTheSenderTheWindowAndTheScreen)
{
    // One message and the titles expected for it on both kinds of screen. A negative secondsAgo
    // puts the message in the future, as a sender's clock running ahead would.
    struct Case {
        const char *name;
        std::int64_t type;
        bool own;
        int secondsAgo;
        const char *text;
        const char *oneToOne;
        const char *group; // as a plain member
    };
    // The reply has type 9, but the message it quotes has replyType 8, the type of the location
    // row. The expected menu is therefore the location's, without forward, collect or quote.
    const char *replyWithLocation = R"({"reply":"{\"lat\":1}","replyType":8,"msg":"看这里"})";
    // The revoke window is open below 180 seconds: 179 still offers 撤回, 180 does not, and -60
    // counts as inside. The peer's rows lack 撤回 however fresh they are. The two screens differ in
    // two rows only: type 17 can be quoted in the group but not one to one, and type 20 the other
    // way round.
    const Case cases[] = {
        {"own text at 2 min 59 s", 0, true, 179, "hi", "复制 转发 收藏 删除 多选 引用 撤回 举报",
         "复制 转发 收藏 删除 多选 引用 撤回 举报"},
        {"own text at 3 min 0 s", 0, true, 180, "hi", "复制 转发 收藏 删除 多选 引用 举报",
         "复制 转发 收藏 删除 多选 引用 举报"},
        {"own text from the future", 0, true, -60, "hi", "复制 转发 收藏 删除 多选 引用 撤回 举报",
         "复制 转发 收藏 删除 多选 引用 撤回 举报"},
        {"peer's fresh text", 0, false, 10, "hi", "复制 转发 收藏 删除 多选 引用 举报",
         "复制 转发 收藏 删除 多选 引用 举报"},
        {"peer's voice", 2, false, 10, "v", "转发 删除 多选 引用 举报", "转发 删除 多选 引用 举报"},
        {"own picture", 1, true, 10, "p", "转发 收藏 删除 多选 引用 撤回 举报",
         "转发 收藏 删除 多选 引用 撤回 举报"},
        {"own location", 8, true, 10, "{}", "删除 多选 撤回 举报", "删除 多选 撤回 举报"},
        {"own reply quoting a location", 9, true, 10, replyWithLocation, "删除 多选 撤回 举报",
         "删除 多选 撤回 举报"},
        {"own call record", 13, true, 10, "c", "删除 多选 撤回 举报", "删除 多选 撤回 举报"},
        {"peer's call record", 13, false, 10, "c", "删除 多选 举报", "删除 多选 举报"},
        {"peer's mention", 10, false, 10, "m", "删除 多选 引用 举报", "删除 多选 引用 举报"},
        {"peer's live card", 17, false, 10, "l", "转发 删除 多选 举报", "转发 删除 多选 引用 举报"},
        {"peer's group notice", 20, false, 10, "n", "删除 多选 引用 举报", "删除 多选 举报"},
    };
    Chat *chat = openChat(kPeer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titlesFor(chat, record(c.type, c.own, c.secondsAgo, QString::fromUtf8(c.text))),
                  split(c.oneToOne));
    }
    // A time text that names no moment is outside the window.
    ChatRecord unreadable = record(0, true, 10);
    unreadable.time = QStringLiteral("刚刚");
    EXPECT_FALSE(titlesFor(chat, unreadable).contains(QStringLiteral("撤回")));
    // A record with no time at all has to behave like one whose time cannot be read.
    unreadable.time.reset();
    EXPECT_FALSE(titlesFor(chat, unreadable).contains(QStringLiteral("撤回")));

    // The one-to-one screen is removed and its pending events are run before the group screen
    // opens, so the two do not overlap.
    host().removeRoute(chat);
    test_wait::drain();
    ChatGroup *group = openGroupAs(kGroup, QStringLiteral("member"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRecord r = record(c.type, c.own, c.secondsAgo, QString::fromUtf8(c.text));
        r.gId = kGroup;
        EXPECT_EQ(titlesFor(group, r), split(c.group));
    }
}

TEST_F(MessageMenuTest, OwnersAndAdminsMayRevokeEveryMessageOfTheirGroup)
{
    // A day is 86400 seconds, far beyond the 180 of the revoke window, so a revoke entry on either
    // record can come only from the role.
    const ChatRecord othersOld = record(0, false, 3600 * 24);
    const ChatRecord ownOld = record(0, true, 3600 * 24);
    for (const char *role : {"owner", "admin", "member"}) {
        SCOPED_TRACE(role);
        // Each role gets its own group, such as "g-admin", so members and ownership from one pass
        // cannot colour the next.
        const QString gid = QStringLiteral("g-%1").arg(QLatin1String(role));
        ChatGroup *group = openGroupAs(gid, QString::fromLatin1(role));
        const bool may = QLatin1String(role) != QLatin1String("member");
        EXPECT_EQ(titlesFor(group, othersOld).contains(QStringLiteral("撤回")), may);
        EXPECT_EQ(titlesFor(group, ownOld).contains(QStringLiteral("撤回")), may);
        host().removeRoute(group);
        test_wait::drain();
    }
}

TEST_F(MessageMenuTest, TheMenuOpensAsAGridAtTheMessageAndNotInMultiSelect)
{
    Chat *chat = openChat(kPeer);
    chat->contextMenuDialog(record(0, true, 179), QRect(100, 300, 200, 40));
    PopupMenu *menu = chat->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), split("复制 转发 收藏 删除 多选 引用 撤回 举报"));
    // Eight entries in four columns fill exactly two rows.
    EXPECT_EQ(menu->grid()->columns(), 4);
    EXPECT_EQ(menu->grid()->rows(), 2);
    EXPECT_EQ(menu->grid()->size(), QSize(288, 130));
    menu->dismiss();
    test_wait::drain();

    // One second later the revoke entry is gone, which leaves seven cells.
    chat->contextMenuDialog(record(0, true, 180), QRect(100, 300, 200, 40));
    ASSERT_NE(chat->openMenu(), nullptr);
    EXPECT_EQ(chat->openMenu()->grid()->cells().size(), 7);
    chat->openMenu()->dismiss();
    test_wait::drain();

    chat->enterMultiSelect();
    chat->contextMenuDialog(record(0, true, 10), QRect(100, 300, 200, 40));
    EXPECT_EQ(chat->openMenu(), nullptr);
    // Asking the window as well catches a popup that is showing without the chat knowing of it.
    EXPECT_EQ(PopupMenu::showingIn(chat->window()), nullptr);
}

TEST_F(MessageMenuTest, EachEntryDoesItsOneThing)
{
    storeHistory(kPeer, 4, QStringLiteral("h"));
    Chat *chat = openChat(kPeer, QStringLiteral("老王"));
    // The history arrives asynchronously, and the optional is dereferenced on the next line, so
    // the record must be held first.
    ASSERT_TRUE(test_wait::until([&] { return held(kPeer, QStringLiteral("h3")).has_value(); }));
    const ChatRecord text = *held(kPeer, QStringLiteral("h3"));

    // Copy: the text on the clipboard and the toast.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("复制")));
    // The clipboard was cleared before the tap, so the text found here must come from this copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text.text.value_or(QString()));
    EXPECT_EQ(toastText(), S::current()->general_copied());
    EXPECT_EQ(chat->openMenu(), nullptr) << "the menu closes after the tap";

    // Forward: the picker with this message alone, one by one.
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("转发")));
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<SelectPeople *>(host().topWidget()) != nullptr; }));
    {
        auto *picker = qobject_cast<SelectPeople *>(host().topWidget());
        ASSERT_TRUE(picker->argument().has_value());
        // value() would quietly return a default entity if the argument held another type, so the
        // type is checked first.
        ASSERT_TRUE(picker->argument()->canConvert<ForwardMsgEntity>());
        const ForwardMsgEntity entity = picker->argument()->value<ForwardMsgEntity>();
        EXPECT_EQ(entity.type, ForwardMsgEntity::kOneByOne);
        ASSERT_TRUE(entity.message.has_value());
        // front() on an empty list is undefined, hence the ASSERT on the size before it.
        ASSERT_EQ(entity.message->size(), 1u);
        EXPECT_EQ(entity.message->front().fingerPrintOfProtocal, text.fingerPrintOfProtocal);
        EXPECT_FALSE(entity.fromName.has_value());
        // The chat has to be on top again for the next tap, and the next wait looks at the top
        // widget.
        host().removeRoute(picker);
        test_wait::drain();
    }

    // Report: kind 0, the peer, this message as evidence, the conversation's name.
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("举报")));
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ReportSelectView *>(host().topWidget()) != nullptr; }));
    {
        auto *report = qobject_cast<ReportSelectView *>(host().topWidget());
        EXPECT_EQ(report->reportType(), 0);
        EXPECT_EQ(report->targetId(), kPeer);
        EXPECT_EQ(report->evidenceIds(), QStringLiteral("h3"));
        EXPECT_EQ(report->targetName(), QStringLiteral("老王"));
        EXPECT_EQ(report->title(), QStringLiteral("举报"));
        host().removeRoute(report);
        test_wait::drain();
    }

    // Quote: the reply bar shows it.
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("引用")));
    EXPECT_TRUE(chat->replying());
    ASSERT_TRUE(chat->replyRecord().has_value());
    EXPECT_EQ(chat->replyRecord()->fingerPrintOfProtocal, text.fingerPrintOfProtocal);
    EXPECT_TRUE(chat->replyBarSlot()->isVisible());
    // Closes the quote so that the reply bar does not stay open during the steps that follow.
    chat->closeReply();

    // Collect reaches the collection of the service.
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("收藏")));
    ASSERT_TRUE(test_wait::until(
        [&] { return !MessageEndpoints::of(dev()).collections(QStringLiteral("me")).isEmpty(); }));
    EXPECT_EQ(
        json_util::text(MessageEndpoints::of(dev()).collections(QStringLiteral("me")).front(), "fingerprint"),
        QStringLiteral("h3"));

    // Delete: no question asked; gone here and asked of the service with its fingerprint.
    const ChatRecord older = *held(kPeer, QStringLiteral("h2"));
    // Deletes h2 rather than h3, because the multi-select step below still needs h3.
    ASSERT_TRUE(tapMenu(chat, older, QStringLiteral("删除")));
    ASSERT_TRUE(waitForRequests("io-im/api/cloudMessages/deleteMessage", 1));
    EXPECT_EQ(param(dev().requestsFor(QStringLiteral("io-im/api/cloudMessages/deleteMessage")).front(), "fp"),
              "h2");
    EXPECT_FALSE(held(kPeer, QStringLiteral("h2")).has_value());

    // Multi-select: ticks on the rows, the bar instead of the composer.
    ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("多选")));
    EXPECT_TRUE(chat->multiSelect());
    EXPECT_TRUE(chat->multiSelectBarSlot()->isVisible());
    EXPECT_FALSE(chat->inputArea()->isVisible());
    EXPECT_TRUE(chat->messageList()->delegate()->params().isMultiSelect);
}

// Quoting and putting a revoked text back are both done to write: the composer's field takes the keyboard
// focus from wherever it was (the message list here), so the next keys land in it.
TEST_F(MessageMenuTest, QuoteAndReEditHandTheKeyboardToTheComposer)
{
    storeHistory(kPeer, 2, QStringLiteral("q"));
    Chat *chat = openChat(kPeer);
    ASSERT_TRUE(test_wait::until([&] { return held(kPeer, QStringLiteral("q1")).has_value(); }));
    const ChatRecord text = *held(kPeer, QStringLiteral("q1"));
    host().activateWindow();
    // A widget has the keyboard focus only while its window is active; without this wait the focus
    // checks would fail for reasons outside the chat.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host()));

    struct Case {
        const char *name;
        std::function<void()> act;
        QString typed;
    };
    // Quoting leaves the field empty, so typing gives "ok". Re-editing first puts the revoked text
    // back and the keys land behind it, giving "撤回的ok".
    const Case cases[] = {
        {"引用", [&] { ASSERT_TRUE(tapMenu(chat, text, QStringLiteral("引用"))); }, QStringLiteral("ok")},
        {"重新编辑", [&] { chat->messageList()->delegate()->params().onReEdit(QStringLiteral("撤回的")); },
         QStringLiteral("撤回的ok")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chat->composerField()->setComposerText(QString());
        // Starts each case with an empty field and the focus elsewhere, so neither the text nor
        // the focus can be left over from the case before.
        chat->messageList()->setFocus(Qt::MouseFocusReason);
        ASSERT_FALSE(chat->composerField()->hasFocus());
        c.act();
        test_wait::drain();
        EXPECT_EQ(chat->openMenu(), nullptr);
        EXPECT_TRUE(chat->composerField()->hasFocus())
            << "focus on "
            << (QApplication::focusWidget()
                    ? qPrintable(QApplication::focusWidget()->metaObject()->className())
                    : "nothing");
        // The keys go to whichever widget holds the focus, not straight to the composer, so the
        // text check shows where real typing would end up.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, QStringLiteral("ok"));
        EXPECT_EQ(chat->composerField()->text(), c.typed);
    }
    // The quote from the first case is still open here: re-editing does not close it.
    EXPECT_TRUE(chat->replying());
}

// In the desktop window the chat sits in the detail pane right of the conversation list: the row reports its
// bubble in window coordinates and the menu stands at that bubble.
TEST_F(MessageMenuTest, InTheDetailPaneTheMenuStandsAtItsBubble)
{
    storeHistory(kPeer, 3, QStringLiteral("d"));
    // Adding the widgets to the layout makes them children of this window, which deletes them when
    // it goes out of scope.
    QWidget window;
    window.resize(1100, 720);
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *list = new QWidget;
    // This column shifts the pane 360 pixels to the right, so coordinates of the pane and of the
    // window cannot be confused: x = 100 in the pane is x = 460 in the window.
    list->setFixedWidth(360);
    layout->addWidget(list);
    auto *pane = new Navigator;
    layout->addWidget(pane, 1);
    pane->pushPage(new QWidget, Navigator::Transition::none);
    auto *chat = new Chat(QVariant::fromValue(session(0, kPeer, QStringLiteral("Peer"))), [] {});
    pane->pushPage(chat, Navigator::Transition::none);
    window.show();
    ASSERT_TRUE(test_wait::forExposed(&window));
    ASSERT_TRUE(
        test_wait::until([&] { return chat->historyLoaded() && chat->messageList()->rowCount() == 3; }));
    test_wait::drain(40);

    QListView *view = chat->messageList()->view();
    const QModelIndex index = view->model()->index(0, 0);
    const chat_rows::HitArea *content =
        chat->messageList()->delegate()->viewModel(index).hit(QStringLiteral("content"));
    ASSERT_NE(content, nullptr);
    // The hit area is relative to its row, so the row's position is added to get viewport
    // coordinates, and mapTo then carries those to the window. An area at (10, 5) in a row at (0,
    // 80) lies at (10, 85) in the viewport.
    const QRect inViewport = content->rect.translated(view->visualRect(index).topLeft());
    const QRect bubble(view->viewport()->mapTo(&window, inViewport.topLeft()), inViewport.size());
    ASSERT_GT(bubble.left(), 360) << "the bubble is in the pane";
    // A real right click is sent, so the rectangle given to the menu is the one the row itself
    // works out.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, inViewport.center());

    PopupMenu *menu = chat->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->placement().anchor, QRectF(bubble));
    // The arrow bridges the gap between menu and bubble, centred on the bubble, and is drawn there.
    const QRectF anchor(bubble);
    const QRectF arrow = menu->placement().arrow;
    EXPECT_DOUBLE_EQ(arrow.center().x(), anchor.center().x());
    // With isDown the menu is above the bubble and the arrow's lower edge meets the bubble's top;
    // otherwise the arrow's upper edge meets the bubble's bottom.
    if (menu->placement().isDown)
        EXPECT_DOUBLE_EQ(arrow.bottom(), anchor.top());
    else
        EXPECT_DOUBLE_EQ(arrow.top(), anchor.bottom());
    const QRect drawn(menu->arrow()->mapTo(&window, QPoint()), menu->arrow()->size());
    // toAlignedRect rounds outwards to whole pixels, which can add one at the right and the
    // bottom; taking that pixel off keeps rounding from failing the check.
    EXPECT_TRUE(drawn.contains(arrow.toAlignedRect().adjusted(0, 0, -1, -1)));
    const QRect grid(menu->grid()->mapTo(&window, QPoint()), menu->grid()->size());
    // The grid must stay inside the 1100 by 720 window and at least 10 pixels from its left edge.
    EXPECT_GE(grid.left(), 10);
    EXPECT_LE(grid.right(), 1100);
    EXPECT_LE(grid.bottom(), 720);
    menu->dismiss();
    test_wait::drain();
}

} // namespace

} // namespace message_menu_test
