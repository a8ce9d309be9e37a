/*
 * Exercises the multi-select bar of the chat screens by clicking its buttons, which are addressed
 * by operation number: 1 forwards one by one, 2 forwards merged, 3 deletes, 4 cancels and 5
 * reports. Tests set the marks through ChatVM, which keeps them on the records, then press a
 * button and read the result from the page on top of the host, the requests at the devservice or
 * the marks that remain. Forwarding, deleting and cancelling leave the mode, while a report keeps
 * the mode and the marks. The group test relies on that when it reports a message and then
 * forwards it without ticking it again.
 */
#include <QAbstractButton>
#include <QTest>

#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/select_people.h"
#include "devservice/group_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/message_actions_fixture.h"

namespace multi_select_test {

namespace {

const QString kPeer = QStringLiteral("peer");

// The multi-select bar over a one-to-one chat with four messages h0 (oldest) .. h3 kept at the service;
// h1 and h3 are the user's own.
class MultiSelectTest : public MessageActionsTest {
protected:
    Chat *openWithHistory()
    {
        storeHistory(kPeer, 4, QStringLiteral("h"));
        Chat *chat = openChat(kPeer, QStringLiteral("老王"));
        // h0 is the oldest of the four; the mode is entered only once it has loaded, so that later
        // ticks find their records.
        EXPECT_TRUE(test_wait::until([&] { return held(kPeer, QStringLiteral("h0")).has_value(); }));
        chat->enterMultiSelect();
        return chat;
    }

    // Marks are set in the view model rather than by clicking rows, so these tests depend on the
    // bar and not on where a row's check box lies.
    static void tick(const QStringList &fps)
    {
        for (const QString &fp : fps)
            ChatVM::instance().selectMessage(fp);
    }

    // The result follows the list, newest first, whatever the order of ticking: h0, h1, h3 come
    // back as h3, h1, h0. A missing list gives an empty result too.
    static QStringList ticked()
    {
        QStringList out;
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(kPeer, 0)) {
            for (const ChatRecord &r : *list) {
                if (r.check)
                    out << r.fingerPrintOfProtocal.value_or(QString());
            }
        }
        return out;
    }

    static void press(ChatScreenBase *screen, int operation)
    {
        QAbstractButton *button = screen->multiSelectButton(operation);
        // A failed ASSERT leaves only this helper and the calling test goes on, but it does keep
        // the click from reaching a null button.
        ASSERT_NE(button, nullptr);
        // isVisible() also requires the button's parents to be shown, so a screen covered by
        // another page has to be uncovered before it is pressed.
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The mode shows in four places that must change together: the screen's flag, the bar, the
    // input area that gives way to it, and the parameter the row delegate paints by.
    static bool inMode(ChatScreenBase *screen)
    {
        // (isHidden: the screen itself may be covered by the page an operation opened)
        return screen->multiSelect() && !screen->multiSelectBarSlot()->isHidden() &&
               screen->inputArea()->isHidden() && screen->messageList()->delegate()->params().isMultiSelect;
    }
    // Stricter than !inMode(): a half-switched screen, with the bar hidden and the input area
    // still hidden as well, satisfies neither check.
    static bool leftMode(ChatScreenBase *screen)
    {
        return !screen->multiSelect() && screen->multiSelectBarSlot()->isHidden() &&
               !screen->inputArea()->isHidden() && !screen->messageList()->delegate()->params().isMultiSelect;
    }
};

TEST_F(MultiSelectTest, TheBarHasItsFiveButtonsInOrder)
{
    Chat *chat = openWithHistory();
    ASSERT_TRUE(inMode(chat));
    // Report (5) stands before cancel (4), so labels are looked up by position and not by
    // operation: at i = 3 the button is operation 5 and the label 举报.
    const QList<int> order{1, 2, 3, 5, 4};
    const S &s = *S::current();
    const QStringList labels{QStringLiteral("逐条分享"), QStringLiteral("合并分享"), QStringLiteral("删除"),
                             QStringLiteral("举报"), s.cancel()};
    // Starts below zero so that a first button at x = 0 still passes the strict comparison.
    int previousX = -1;
    for (int i = 0; i < order.size(); ++i) {
        QAbstractButton *button = chat->multiSelectButton(order.at(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), labels.at(i));
        EXPECT_EQ(button->font().pixelSize(), 10);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_GT(button->x(), previousX) << "left to right in the bar's order";
        previousX = button->x();
        // Comparing two booleans checks both directions: report must have the red, and the other
        // buttons must not.
        EXPECT_EQ(button->styleSheet().contains(QStringLiteral("#f53f3f")), order.at(i) == 5)
            << "report in red";
    }
    press(chat, 4);
    EXPECT_TRUE(leftMode(chat));
}

TEST_F(MultiSelectTest, NothingTickedOnlyAsksToChoose)
{
    Chat *chat = openWithHistory();
    for (int operation : {1, 2, 3, 5}) {
        SCOPED_TRACE(operation);
        // Each operation shows the same text, so a toast left from the previous round would hide a
        // button that does nothing.
        advance(3000); // the previous toast is gone
        ASSERT_EQ(toastText(), QString());
        press(chat, operation);
        // Read without a wait, so the button has to answer within the click itself.
        EXPECT_EQ(toastText(), QStringLiteral("请选择消息"));
        EXPECT_EQ(host().topWidget(), chat) << "no page opened";
        EXPECT_TRUE(inMode(chat));
    }
    // Operation 3 was pressed in the loop too; with nothing ticked it must not reach the service.
    EXPECT_TRUE(dev().requestsFor(QStringLiteral("io-im/api/cloudMessages/deleteMessage")).isEmpty());
}

TEST_F(MultiSelectTest, AMergedForwardCarriesTheTickedMessagesAndWhereTheyComeFrom)
{
    Chat *chat = openWithHistory();
    // One own message and one of the peer's, so that the sender name of an own record can be
    // checked below.
    tick({QStringLiteral("h1"), QStringLiteral("h2")});
    press(chat, 2);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<SelectPeople *>(host().topWidget()) != nullptr; }));
    auto *picker = qobject_cast<SelectPeople *>(host().topWidget());
    ASSERT_TRUE(picker->argument().has_value());
    // QVariant::value() returns a default-constructed entity when the type does not match, so the
    // field checks below are what prove the right payload was passed.
    const ForwardMsgEntity entity = picker->argument()->value<ForwardMsgEntity>();
    EXPECT_EQ(entity.type, ForwardMsgEntity::kMerged);
    EXPECT_EQ(entity.fromName, QStringLiteral("Me"));
    EXPECT_EQ(entity.toName, QStringLiteral("老王"));
    EXPECT_EQ(entity.chatType, 0);
    ASSERT_TRUE(entity.message.has_value());
    QStringList fps;
    for (const ChatRecord &r : *entity.message)
        fps << r.fingerPrintOfProtocal.value_or(QString());
    EXPECT_EQ(fps, (QStringList{QStringLiteral("h2"), QStringLiteral("h1")})) << "in list order";
    // Index 1 is h1, the user's own, because the newer h2 comes first.
    EXPECT_EQ(entity.message->at(1).senderDisplayName, QStringLiteral("Me")) << "own ones under the nickname";
    // The picker opened over a list whose marks are already cleared.
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_TRUE(leftMode(chat));
}

TEST_F(MultiSelectTest, OneByOneForwardsJustTheMessages)
{
    Chat *chat = openWithHistory();
    tick({QStringLiteral("h0")});
    press(chat, 1);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<SelectPeople *>(host().topWidget()) != nullptr; }));
    const ForwardMsgEntity entity =
        qobject_cast<SelectPeople *>(host().topWidget())->argument()->value<ForwardMsgEntity>();
    EXPECT_EQ(entity.type, ForwardMsgEntity::kOneByOne);
    // Unlike a merged forward, this one names no origin: the sender name and the chat type stay
    // unset.
    EXPECT_FALSE(entity.fromName.has_value());
    EXPECT_FALSE(entity.chatType.has_value());
    // value_or() turns a missing list into an empty one, so that case fails on the size instead of
    // reading an empty optional.
    ASSERT_EQ(entity.message.value_or(std::vector<ChatRecord>()).size(), 1u);
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_TRUE(leftMode(chat));
}

TEST_F(MultiSelectTest, AReportTakesEveryTickedFingerprintAndKeepsTheMarks)
{
    Chat *chat = openWithHistory();
    // h1 and h3 are the user's own, so this also shows that own messages are not filtered out of
    // the evidence.
    tick({QStringLiteral("h0"), QStringLiteral("h1"), QStringLiteral("h3")});
    press(chat, 5);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ReportSelectView *>(host().topWidget()) != nullptr; }));
    auto *report = qobject_cast<ReportSelectView *>(host().topWidget());
    EXPECT_EQ(report->reportType(), ReportSelectView::kUser);
    EXPECT_EQ(report->targetId(), kPeer);
    // The fingerprints are joined by commas in list order, not in the order they were ticked.
    EXPECT_EQ(report->evidenceIds(), QStringLiteral("h3,h1,h0"));
    EXPECT_EQ(report->targetName(), QStringLiteral("老王"));
    EXPECT_EQ(ticked(), (QStringList{QStringLiteral("h3"), QStringLiteral("h1"), QStringLiteral("h0")}));
    EXPECT_TRUE(chat->multiSelect());
}

TEST_F(MultiSelectTest, DeleteTakesTheTickedOnesAndLeaves)
{
    Chat *chat = openWithHistory();
    tick({QStringLiteral("h0"), QStringLiteral("h2")});
    press(chat, 3);
    ASSERT_TRUE(waitForRequests("io-im/api/cloudMessages/deleteMessage", 1));
    // Both messages go in one request, newest first, although h0 was ticked before h2.
    EXPECT_EQ(param(dev().requestsFor(QStringLiteral("io-im/api/cloudMessages/deleteMessage")).front(), "fp"),
              "h2,h0");
    EXPECT_FALSE(held(kPeer, QStringLiteral("h2")).has_value());
    EXPECT_FALSE(held(kPeer, QStringLiteral("h0")).has_value());
    EXPECT_TRUE(held(kPeer, QStringLiteral("h1")).has_value());
    EXPECT_TRUE(leftMode(chat));
}

TEST_F(MultiSelectTest, CancelClearsEveryMark)
{
    Chat *chat = openWithHistory();
    tick({QStringLiteral("h1"), QStringLiteral("h3")});
    press(chat, 4);
    // The marks sit on the records, so hiding the bar would not remove them; a leftover would join
    // the next selection.
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_TRUE(leftMode(chat));
    EXPECT_EQ(host().topWidget(), chat);
}

TEST_F(MultiSelectTest, AGroupsMergedForwardAndReportNameTheGroup)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"), Json{{"g_name", "登山队"}, {"g_owner_user_uid", "boss"}});
    groups.addMember(QStringLiteral("g1"), QStringLiteral("boss"), QStringLiteral("Boss"));
    groups.addMember(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("Me"));
    MessageEndpoints::Message m;
    m.fp = QStringLiteral("g-m");
    m.chatType = 2;
    m.senderId = QStringLiteral("boss");
    m.targetId = QStringLiteral("g1");
    m.text = QStringLiteral("集合");
    m.date = now().addSecs(-600).toMSecsSinceEpoch();
    // Has to be stored before the group opens, since the screen gets it by loading the history.
    ASSERT_EQ(MessageEndpoints::of(dev()).storeMessages({m}), 1);
    auto *group = openRoute<ChatGroup>(session(2, QStringLiteral("g1"), QStringLiteral("登山队")));
    ASSERT_TRUE(
        test_wait::until([&] { return held(QStringLiteral("g1"), QStringLiteral("g-m"), 2).has_value(); }));
    // The loaded message does not show that the group's own data has arrived, so that is awaited
    // separately before the bar is used.
    ASSERT_TRUE(test_wait::until([&] { return GroupVm::instance().hasGroup(); }));
    group->enterMultiSelect();

    ChatVM::instance().selectMessage(QStringLiteral("g-m"));
    press(group, 5);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<ReportSelectView *>(host().topWidget()) != nullptr; }));
    auto *report = qobject_cast<ReportSelectView *>(host().topWidget());
    EXPECT_EQ(report->reportType(), ReportSelectView::kGroup);
    // The report is aimed at the group and not at "boss", who sent the ticked message.
    EXPECT_EQ(report->targetId(), QStringLiteral("g1"));
    EXPECT_EQ(report->evidenceIds(), QStringLiteral("g-m"));
    EXPECT_EQ(report->targetName(), QStringLiteral("登山队"));
    // The report page covers the chat, and press() needs a visible button, so the page is removed
    // and the event loop drained first.
    host().removeRoute(report);
    test_wait::drain();

    // No new tick is needed: the report left g-m marked and the bar open.
    press(group, 2);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<SelectPeople *>(host().topWidget()) != nullptr; }));
    const ForwardMsgEntity entity =
        qobject_cast<SelectPeople *>(host().topWidget())->argument()->value<ForwardMsgEntity>();
    EXPECT_EQ(entity.chatType, 2);
    EXPECT_EQ(entity.toName, QStringLiteral("登山队"));
    // The forward ends the mode that the report had kept.
    EXPECT_FALSE(group->multiSelect());
}

} // namespace

} // namespace multi_select_test
