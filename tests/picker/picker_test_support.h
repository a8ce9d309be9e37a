/*
 * Builds the surroundings a people-picker test needs: zero or very short delays, a signed-in user
 * known to the devservice, and a shown window whose navigator already holds one blank page. A test
 * seeds friends with befriend(), pulls them into the client with loadFriends(), calls connect() if
 * messages are to be sent, then uses open() and tapRow() on a page. Rows are looked up in the list
 * of SearchUserVm::instance(), not in the page itself, so the row helpers fit one open picker at a
 * time.
 */
#pragma once

#include <QList>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/components/f_nav_bar.h"
#include "app/generated/toolkit_locale.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/people_picker_page.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/http_test_support.h"

namespace picker_test {

inline const QString kOwn = QStringLiteral("u1");

// A signed-in user "u1" ("Ann") with a devservice that knows them, a window with a navigator to open the
// pickers on, and (after connect()) an IM link to the devservice.
class PickerTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt});
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(10);
        Navigator::setTransitionDurationMs(0);
        // The duration is a static that outlives the test, so its old value is kept for TearDown()
        // to put back.
        m_letterScroll = PeoplePickerPage::letterScrollDuration;
        PeoplePickerPage::letterScrollDuration = std::chrono::milliseconds(0);
        signIn(kOwn, QStringLiteral("Ann"));
        contacts().addUser(Json{{"user_uid", kOwn}, {"nickname", "Ann"}});
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 700);
        m_nav = new Navigator(m_window.get());
        m_nav->setGeometry(m_window->rect());
        // A blank bottom page gives pop() something to return to once a picker has been pushed
        // above it.
        m_nav->pushPage(new QWidget(), Navigator::Transition::none);
        m_window->show();
        test_wait::forExposed(m_window.get());
    }

    // The link is dropped and pending events are run while the window still exists. The window
    // goes next, taking the navigator with it as its child, and the second drain runs what that
    // left behind before the base class tears down its own part.
    void TearDown() override
    {
        PeoplePickerPage::letterScrollDuration = m_letterScroll;
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        m_window.reset();
        test_wait::drain();
        HttpTestBase::TearDown();
    }

    ContactEndpoints &contacts() { return ContactEndpoints::of(dev()); }
    Navigator &nav() { return *m_nav; }
    QWidget *window() { return m_window.get(); }

    // A friend of the signed-in user on the service (with an optional remark); loadFriends() brings them.
    void befriend(const QString &uid, const QString &nickname, const QString &remark = QString())
    {
        contacts().addUser(Json{{"user_uid", uid}, {"nickname", nickname}});
        Json relation = Json::object();
        // Without a remark the key is left out of the relation altogether, not stored as empty
        // text.
        if (!remark.isEmpty())
            relation["friendRemark"] = remark;
        // Friendship is stored once in each direction. The remark goes only on the signed-in
        // user's side, because it is that user's own name for the friend.
        contacts().addFriend(kOwn, uid, relation);
        contacts().addFriend(uid, kOwn);
    }
    // befriend() changes only the service, so this must follow it before the client sees the new
    // friends.
    void loadFriends() { run(FriendVm::instance().getFriendList()); }

    static bool linkUp() { return GlobalWebSocketVm::instance().isConnected(); }
    void connect()
    {
        WebSocketManager::create(
            ImLoginInfo{ImClientPlatform::desktop.sessionIdFor(kOwn), QStringLiteral("tok"), 0},
            std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until(linkUp));
    }

    // Opens `page` on the navigator and waits for its builder.
    template <class Page> Page *open(Page *page)
    {
        m_nav->pushPage(page, Navigator::Transition::none);
        // EXPECT is used because ASSERT cannot return from a function with a result. A page that
        // never loads is recorded as a failure and still handed back.
        EXPECT_TRUE(test_wait::until([&] { return page->isLoaded(); }));
        return page;
    }

    // The row of the entry with this id, -1 when none.
    static int rowOf(const PeoplePickerPage *page, const QString &fakeUid)
    {
        // The index in this list is taken as the row in the cell model, which tapRow() depends on:
        // with a1, b2, c3 listed, c3 gives row 2.
        const QList<SearchUserRecord> &entries = SearchUserVm::instance().userList();
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i)->fakeUid == fakeUid)
                return i;
        }
        (void)page;
        return -1;
    }

    // A click on the row of `fakeUid`, as the user makes it (the row is scrolled into view first).
    static void tapRow(PeoplePickerPage *page, const QString &fakeUid)
    {
        const int row = rowOf(page, fakeUid);
        ASSERT_GE(row, 0) << fakeUid.toStdString();
        FriendsCellList *list = page->list();
        const QModelIndex index = list->cellModel()->index(row);
        list->scrollTo(index);
        // The rectangle is in viewport coordinates and shifts with scrolling, so it is read only
        // after scrollTo().
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }

    static QStringList tickedIds(const PeoplePickerPage *page)
    {
        QStringList out;
        for (const SearchUserRecord &entry : page->ticked())
            out << entry->fakeUid;
        return out;
    }

    // The text is read only while a toast is up, so an empty result stands for no toast showing.
    static QString toast() { return IMToast::currentToast() ? IMToast::currentText() : QString(); }

private:
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    std::chrono::milliseconds m_letterScroll{};
};

} // namespace picker_test
