// Sharing a live room with a friend: the share sheet's strip of friends, and the live card that goes out
// only once the room's record is there and only toasts success when the connection took it.
#include "tests/live/live_room_fixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_room_sheets.h"
#include "app/views/live/view/live_share_sheet.h"
#include "devservice/contact_endpoints.h"

namespace live_share_sheet_test {
namespace {

using live::DialogShareLiveView;
using live::LiveController;

class LiveShareSheetTest : public LiveRoomFixture {
protected:
    void SetUp() override
    {
        LiveRoomFixture::SetUp();
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(10);
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", me.uid.toStdString()}, {"nickname", "Five"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "f1"}, {"nickname", "一二三四五"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "f2"}, {"nickname", "小李"}});
        ContactEndpoints::of(dev()).setRawFriendList(
            me.uid, Json::array({Json{{"user_uid", "f1"}, {"nickname", "一二三四五"}},
                                 Json{{"user_uid", "f2"}, {"nickname", "小李"}}}));
        run(FriendVm::instance().getFriendList());
        ASSERT_EQ(FriendVm::instance().friendList().size(), 2);
    }
    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        FriendVm::instance().clearAll();
        LiveRoomFixture::TearDown();
    }
    void connectIm()
    {
        WebSocketManager::create(ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(me.uid), me.token, 0},
                                 std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }));
    }
    static const ChatRecord *newestTo(const QString &uid)
    {
        const ChatVM::MessageList *list = ChatVM::instance().messageList(uid, 0);
        return list && !list->empty() ? &list->front() : nullptr;
    }
    // The index of the friend `uid` in the sheet's strip.
    static int cellOf(const DialogShareLiveView &sheet, const QString &uid)
    {
        for (int i = 0; i < sheet.friendCells().size(); ++i) {
            if (sheet.uidOf(i) == uid)
                return i;
        }
        return -1;
    }
};

} // namespace

// The strip lists the friends as the cache holds them, names cut to four characters; without friends the
// sheet has its title row alone.
TEST_F(LiveShareSheetTest, TheStripListsTheFriendsWithShortNames)
{
    LiveController controller;
    {
        DialogShareLiveView sheet(&controller);
        EXPECT_EQ(sheet.height(), DialogShareLiveView::kHeight);
        ASSERT_EQ(sheet.friendCells().size(), 2);
        const QList<FriendRecord> cached = FriendVm::instance().friendList();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(sheet.uidOf(i), cached[i]->uid()) << "in the cache's order";
        EXPECT_EQ(sheet.nameOf(cellOf(sheet, QStringLiteral("f1")))->text(), QStringLiteral("一二三四..."));
        EXPECT_EQ(sheet.nameOf(cellOf(sheet, QStringLiteral("f2")))->text(), QStringLiteral("小李"));
    }
    FriendVm::instance().clearAll();
    DialogShareLiveView empty(&controller);
    EXPECT_TRUE(empty.friendCells().isEmpty());
    ASSERT_TRUE(empty.closeButton());
}

// Before the room's record (or without an id) nothing is sent and nothing is toasted.
TEST_F(LiveShareSheetTest, NothingGoesOutBeforeTheRecordOrWithoutAnId)
{
    ASSERT_NO_FATAL_FAILURE(connectIm());
    LiveController early;
    QStringList toasts;
    QObject::connect(&early, &LiveController::toastShown, &early, [&](const QString &t) { toasts << t; });
    EXPECT_FALSE(run(live::liveRoomShare(&early, QStringLiteral("f2"), QStringLiteral("小李"))));
    EXPECT_FALSE(newestTo(QStringLiteral("f2")));

    LiveRoomPage *page = openPage();
    LiveController *c = page->controller();
    ASSERT_TRUE(c->liveInfo());
    QObject::connect(c, &LiveController::toastShown, c, [&](const QString &t) { toasts << t; });
    EXPECT_FALSE(run(live::liveRoomShare(c, QString(), QStringLiteral("小李"))));
    test_wait::drain();
    EXPECT_TRUE(toasts.isEmpty());
}

// A tap on a friend closes the sheet and sends the room's record, as the visit holds it, as a live card;
// "操作成功" once the connection took it.
TEST_F(LiveShareSheetTest, ATapSendsTheRoomAsALiveCard)
{
    ASSERT_NO_FATAL_FAILURE(connectIm());
    LiveRoomPage *page = openPage();
    LiveController *c = page->controller();
    ASSERT_TRUE(c->liveInfo());
    QStringList toasts;
    QObject::connect(c, &LiveController::toastShown, c, [&](const QString &t) { toasts << t; });
    // The share control opens the sheet over the screen.
    page->screen()->shareButton()->click();
    QPointer<DialogShareLiveView> sheet;
    ASSERT_TRUE(test_wait::until([&] { return (sheet = qobject_cast<DialogShareLiveView *>(top())); }));
    ASSERT_TRUE(test_wait::until([&] { return sheet->isVisible(); }));
    const QString expected = json_util::dump(c->liveInfo()->toJson());
    const int index = cellOf(*sheet, QStringLiteral("f2"));
    ASSERT_GE(index, 0);
    QTest::mouseClick(sheet->friendCells().at(index), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !sheet; })) << "the sheet closes";
    ASSERT_TRUE(test_wait::until([&] { return toasts.contains(QStringLiteral("操作成功")); }));
    const ChatRecord *card = newestTo(QStringLiteral("f2"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->msgType, DialogShareLiveView::kLiveCardType);
    EXPECT_EQ(card->text, expected);
    EXPECT_TRUE(card->text.value_or(QString()).contains(QStringLiteral("\"liveUserCount\"")))
        << "counts included";
    EXPECT_FALSE(newestTo(QStringLiteral("f1")));
}

} // namespace live_share_sheet_test
