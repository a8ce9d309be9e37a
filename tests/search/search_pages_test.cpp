/*
 * Plays a user at two chat search pages, one over all conversations and one within a single
 * conversation, and checks rows, outgoing requests and the chat state left behind. A typical test
 * files messages in the in-process devservice, pushes a page on the host navigator, types or picks
 * a tab, waits for the expected row count and then taps a row. Hits come back newest first, so row
 * numbers run against the order of storing. The ChatVM singleton and the service's request log are
 * shared by all steps of a test, so request counts are compared with a number taken after things
 * have settled.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/f_nav_bar.h"
#include "app/components/image_viewer.h"
#include "app/components/list/refresh_list_view.h"
#include "app/components/zoomable_image_view.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/entity/search_chat_history_entity.h"
#include "app/views/chat/file_preview_web_view.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/search/search_all_chat_history.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/search/search_history_box.h"
#include "app/views/chat/search/search_history_delegate.h"
#include "app/views/chat/video_player_widget.h"
#include "app/views/contact/friend_vm.h"
#include "devservice/contact_endpoints.h"
#include "tests/search/search_fixture.h"
#include "tests/support/person_typing.h"

namespace search_pages_test {

// The two search pages as a user drives them: typing, tabs and taps, against the devservice.
class SearchPagesTest : public SearchTestBase {
protected:
    // ChatVM is one instance for the whole process, so lists and a current target loaded by an
    // earlier test would still be there without the clear.
    void SetUp() override
    {
        SearchTestBase::SetUp();
        ChatVM::instance().clearAll();
    }

    // Returns the pointer with its own type, so a test can build, show and keep a page in one
    // statement. There is no transition to wait for, and the drain runs what showing the page has
    // queued.
    template <class Page> Page *push(Page *page)
    {
        host().pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    // Sends the text through the field as typing, after giving it the focus, so the page reacts to
    // edits just as it would for a user.
    static void type(SearchHistoryBox *box, const QString &text)
    {
        box->field()->setFocus();
        person_typing::type(box->field(), text);
    }

    // Presses Backspace until the box is empty, so the page sees a series of edits and not one
    // jump to nothing. The cursor must stand at the end of the text: at the start Backspace
    // removes nothing and the loop would not finish.
    static void eraseAll(SearchHistoryBox *box)
    {
        while (!box->text().isEmpty())
            QTest::keyClick(box->field(), Qt::Key_Backspace);
    }

    // The row as the list lays it out now.
    static RowLayout rowOf(RefreshListView *list, SearchHistoryDelegate *delegate, int row)
    {
        return delegate->layoutInView(list, list->model()->index(row, 0));
    }

    // Needs both the count and the end of loading, since the old rows may happen to have the right
    // number while a new search is running. The assert leaves this helper and not the test, so a
    // timeout is recorded and the caller goes on.
    void waitForRows(SearchChatHistoryVM *vm, int rows)
    {
        ASSERT_TRUE(test_wait::until(
            [&] { return vm->results()->size() == rows && !vm->results()->isLoading(); }, 5000))
            << "rows: " << vm->results()->size();
        // Requests started by the new rows are let finish too, so that they don't run into the
        // caller's next step.
        settle();
    }

    // "me" has exchanged messages with two peers: one hit with p1, three with p2.
    void storeTwoPeers()
    {
        // Stored at minutes 0 to 4, so p2 holds the newest message. "电影" is in p1-1 and in all
        // three of p2's messages, which makes four hits in two conversations, while "早上" is in
        // p1-0 alone.
        store({
            {QStringLiteral("p1-0"), QStringLiteral("p1"), QStringLiteral("me"), 0, QStringLiteral("早上好")},
            {QStringLiteral("p1-1"), QStringLiteral("me"), QStringLiteral("p1"), 0,
             QStringLiteral("周末去看电影吗")},
            {QStringLiteral("p2-0"), QStringLiteral("p2"), QStringLiteral("me"), 0,
             QStringLiteral("电影票买了")},
            {QStringLiteral("p2-1"), QStringLiteral("me"), QStringLiteral("p2"), 0,
             QStringLiteral("哪部电影")},
            {QStringLiteral("p2-2"), QStringLiteral("p2"), QStringLiteral("me"), 0,
             QStringLiteral("新上映的电影")},
        });
    }

    // A conversation on screen before the search: p9 is the open chat, p1 has messages loaded.
    static void loadEarlierState()
    {
        // local-1 is put in ChatVM and never filed in the service, so finding it in p1's list
        // later proves that the list is the earlier one and not a fresh load.
        ChatRecord r;
        r.msgType = 0;
        r.senderId = QStringLiteral("p1");
        r.fingerPrintOfProtocal = QStringLiteral("local-1");
        r.text = QStringLiteral("本地消息");
        r.date = kStart - 60'000;
        ChatVM::instance().addMessage(r, QStringLiteral("p1"), 0);
        ChatVM::instance().setTargetId(QStringLiteral("p9"), 0);
    }

    // A conversation that has no list gives the same empty result as one whose list is empty. A
    // record without a fingerprint still adds an entry, an empty string, so the length stays the
    // number of records.
    static QStringList loadedFps(const QString &id, int chatType = 0)
    {
        QStringList out;
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(id, chatType)) {
            for (const ChatRecord &r : *list)
                out << r.fingerPrintOfProtocal.value_or(QString());
        }
        return out;
    }
};

// Follows both outcomes of a tap: a card standing for several hits leads to the search within that
// conversation, and a card with a single hit leads straight to the chat at that message.
TEST_F(SearchPagesTest, AllChatsShowsOneCardPerConversationAndOpensWhatATapNames)
{
    storeTwoPeers();
    auto *page = push(new SearchAllChatHistory());
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("搜索聊天记录"));
    EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("搜索内容"));
    EXPECT_TRUE(page->searchBox()->clearButton()->isHidden());
    type(page->searchBox(), QStringLiteral("电影"));
    EXPECT_FALSE(page->searchBox()->clearButton()->isHidden());
    // Four messages match, but they are grouped by conversation, hence two rows.
    waitForRows(page->vm(), 2);

    // Newest first: p2 (three hits), then p1 (one hit).
    const RowLayout many = rowOf(page->resultList(), page->delegate(), 0);
    // A card for several hits shows their number in place of a message, and so has no time of its
    // own.
    EXPECT_EQ(many.text(QStringLiteral("line")), QStringLiteral("3条相关的聊天记录"));
    EXPECT_FALSE(many.contains(QStringLiteral("time")));
    EXPECT_EQ(many.text(QStringLiteral("avatar")), QStringLiteral("user:p2"));
    EXPECT_EQ(many.text(QStringLiteral("name")), QStringLiteral("N-p2"));
    const RowLayout one = rowOf(page->resultList(), page->delegate(), 1);
    EXPECT_EQ(one.text(QStringLiteral("line")), QStringLiteral("周末去看电影吗"));
    // p1-1 was the second message stored, one minute after kStart, which is 60'000 ms. The
    // expected text comes from the same formatter, so the next check makes sure that the two are
    // not equal just by both being empty.
    EXPECT_EQ(one.text(QStringLiteral("time")), MessageDateUtils::timeUtils(QString(), kStart + 60'000));
    EXPECT_FALSE(one.text(QStringLiteral("time")).isEmpty());

    // Several hits: the search within that conversation, with the same text, searching at once.
    page->tapResult(0);
    // The page is awaited, as the push need not have happened by the time tapResult returns.
    WAIT_TRUE(qobject_cast<SearchChatHistory *>(host().topWidget()) != nullptr, 5000);
    auto *inChat = qobject_cast<SearchChatHistory *>(host().topWidget());
    EXPECT_EQ(inChat->targetId(), QStringLiteral("p2"));
    EXPECT_EQ(inChat->keyword(), QStringLiteral("电影"));
    EXPECT_EQ(inChat->searchBox()->text(), QStringLiteral("电影"));
    waitForRows(inChat->vm(), 3);
    // The search page carries its conversation into the request, which is what turns two cards
    // into p2's three messages.
    EXPECT_EQ(param(searches().last(), "fromId"), "p2");
    // Back to the page with the cards, whose rows are still in place for the second tap.
    host().pop();
    test_wait::drain();

    // One hit: the chat at that message.
    page->tapResult(1);
    WAIT_TRUE(qobject_cast<Chat *>(host().topWidget()) != nullptr, 5000);
    auto *chat = qobject_cast<Chat *>(host().topWidget());
    // "me" sent this message, yet the conversation is named by the other side, p1.
    EXPECT_EQ(chat->conversation().id, QStringLiteral("p1"));
    EXPECT_EQ(chat->conversation().fp, QStringLiteral("p1-1"));
    EXPECT_EQ(chat->conversation().chatType, 0);
    EXPECT_FALSE(chat->conversation().deleted);
    ASSERT_TRUE(waitForRequests(kPagePath, 1));
    // The chat's page request is anchored at the hit's fingerprint, so the history loads around
    // the message that was found.
    EXPECT_EQ(param(pageRequests().last(), "fingerPrintOfProtocal"), "p1-1");
    EXPECT_EQ(param(pageRequests().last(), "queryStatus"), "1");
}

// Guards the return to a clean state: once the box is empty, neither the old keyword nor the ended
// paging may keep the same text from being searched again.
TEST_F(SearchPagesTest, EmptyingTheBoxByTypingLetsTheSameTextFindAgain)
{
    storeTwoPeers();
    auto *page = push(new SearchAllChatHistory());
    type(page->searchBox(), QStringLiteral("早"));
    waitForRows(page->vm(), 1);
    page->vm()->onLoadMore(); // paging ended with the short page
    settle();
    // Taken after everything has settled, so the checks below count just the requests made from
    // here on.
    const int asked = int(searches().size());

    eraseAll(page->searchBox());
    settle();
    // An empty box drops the rows and the keyword on the spot and sends no request, so the count
    // stays at its baseline.
    EXPECT_EQ(page->vm()->results()->size(), 0);
    EXPECT_EQ(page->vm()->keyword(), QString());
    EXPECT_EQ(searches().size(), asked);
    type(page->searchBox(), QStringLiteral("早"));
    waitForRows(page->vm(), 1);
    // The text is a single character, so typing it again makes exactly one search.
    EXPECT_EQ(searches().size(), asked + 1);

    // The clear icon does the same.
    QTest::mouseClick(page->searchBox()->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->searchBox()->text(), QString());
    EXPECT_EQ(page->vm()->results()->size(), 0);
    type(page->searchBox(), QStringLiteral("早"));
    waitForRows(page->vm(), 1);
    // Two retypings, two more requests; neither way of emptying the box added one.
    EXPECT_EQ(searches().size(), asked + 2);
}

// Inside the desktop shell a hit is handed to the shell's callback, and no chat page is pushed
// over the search.
TEST_F(SearchPagesTest, InTheShellAHitOpensInTheMessagesPaneWithNothingSaved)
{
    storeTwoPeers();
    loadEarlierState();
    std::vector<SessionEntity> opened;
    // The callback merely records the sessions, so nothing in this test opens a chat or changes
    // the current target.
    auto *shell = new DesktopChatNavigation([&opened](const SessionEntity &s) { opened.push_back(s); });
    auto *inner = new Navigator;
    shell->setChild(inner);
    push(shell);
    // Pushed on the navigator inside the shell and not on the host, so the page has the shell
    // above it when a row is tapped.
    auto *page = new SearchAllChatHistory();
    inner->pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    type(page->searchBox(), QStringLiteral("早上"));
    waitForRows(page->vm(), 1);

    page->tapResult(0);
    WAIT_EQ(opened.size(), size_t(1), 5000);
    EXPECT_EQ(opened[0].id, QStringLiteral("p1"));
    EXPECT_EQ(opened[0].fp, QStringLiteral("p1-0"));
    // Both navigators still show what they showed before the tap.
    EXPECT_EQ(host().topWidget(), shell);
    EXPECT_EQ(inner->topWidget(), page);
    // Nothing saved: a restore finds nothing to put back.
    ChatVM::instance().clearMessageList(QStringLiteral("p1"), 0, false);
    // p1's list has just been cleared, so anything found in it after this call could come only
    // from a saved copy. The target stays p9 for the same reason.
    ChatVM::instance().restoreSearchConversation(QStringLiteral("p1"), 0);
    EXPECT_TRUE(loadedFps(QStringLiteral("p1")).isEmpty());
    EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p9"));
}

// Without the shell the chat is pushed; once it is closed and off the screen, what was loaded before
// comes back, and the previous chat is current again while the search page is still there.
TEST_F(SearchPagesTest, APushedChatPutsBackTheEarlierMessagesAndTargetWhenClosed)
{
    // The first pass keeps the search page alive until the chat has closed, the second deletes it
    // while the chat is still open.
    for (const bool callerClosed : {false, true}) {
        SCOPED_TRACE(callerClosed);
        ChatVM::instance().clearAll();
        dev().clearRequests();
        if (!callerClosed)
            storeTwoPeers();
        // Needed in both passes because clearAll has just emptied ChatVM. The messages in the
        // service outlast it, which is why they are stored in the first pass alone.
        loadEarlierState();
        auto *page = push(new SearchAllChatHistory());
        // Turns null by itself if the page is deleted, so it can be held across the closing of the
        // chat.
        QPointer<SearchAllChatHistory> guard(page);
        type(page->searchBox(), QStringLiteral("早上"));
        waitForRows(page->vm(), 1);
        page->tapResult(0);
        WAIT_TRUE(qobject_cast<Chat *>(host().topWidget()) != nullptr, 5000);
        auto *chat = qobject_cast<Chat *>(host().topWidget());
        // p1-0 arrives with the chat's own load. From then on p1's list holds service messages,
        // and local-1 must be out of it until the chat closes.
        WAIT_TRUE(loadedFps(QStringLiteral("p1")).contains(QStringLiteral("p1-0")), 5000);
        EXPECT_FALSE(loadedFps(QStringLiteral("p1")).contains(QStringLiteral("local-1")));
        EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p1"));

        // Done before the chat is removed, so the earlier messages have to come back without any
        // help from the search page.
        if (callerClosed)
            delete page;
        host().removeRoute(chat);
        // Compares the whole list, so messages loaded for the search must be gone as well as
        // local-1 being back. The restore happens some time after the route is removed, hence the
        // wait.
        WAIT_TRUE(loadedFps(QStringLiteral("p1")) == QStringList{QStringLiteral("local-1")}, 5000);
        test_wait::drain();
        if (callerClosed) {
            // The chat left no conversation open, and nobody is there to make p9 current again.
            EXPECT_EQ(ChatVM::instance().targetId(), QString());
        } else {
            // The search page is still alive in this pass and makes p9 current again, chat type
            // included.
            EXPECT_EQ(ChatVM::instance().targetId(), QStringLiteral("p9"));
            EXPECT_EQ(ChatVM::instance().targetChatType(), 0);
            host().removeRoute(guard);
            test_wait::drain();
        }
    }
}

// The same page behaves in two ways: given a text it searches on opening, given none it waits for
// the user to type.
TEST_F(SearchPagesTest, OneChatOpenedWithATextSearchesAtOnceAndFromTheInfoPageOnlyWhenTyping)
{
    storeTwoPeers();
    auto *withText = push(new SearchChatHistory(QStringLiteral("p2"), 0, QStringLiteral("电影")));
    waitForRows(withText->vm(), 3);
    // One request without a key pressed; the index used below relies on this count.
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(param(searches()[0], "content"), "电影");
    EXPECT_EQ(param(searches()[0], "msgType"), "0");
    const RowLayout row = rowOf(withText->resultList(), withText->delegate(), 0);
    EXPECT_EQ(row.text(QStringLiteral("avatar")), QStringLiteral("user:p2"));
    EXPECT_EQ(row.text(QStringLiteral("name")), QStringLiteral("N-p2"));
    // Here a row is one message and not a conversation, so it shows its text and time even with
    // three hits. The newest, p2-2, comes first.
    EXPECT_EQ(row.text(QStringLiteral("line")), QStringLiteral("新上映的电影"));
    EXPECT_FALSE(row.text(QStringLiteral("time")).isEmpty());

    auto *empty = push(new SearchChatHistory(QStringLiteral("p2"), 0, QString()));
    settle();
    // Still the one request of the first page, as opening with an empty text asks nothing.
    EXPECT_EQ(searches().size(), 1);
    EXPECT_EQ(empty->vm()->results()->size(), 0);
    type(empty->searchBox(), QStringLiteral("哪部"));
    waitForRows(empty->vm(), 1);
    EXPECT_EQ(param(searches().last(), "content"), "哪部");
    EXPECT_EQ(param(searches().last(), "fromId"), "p2");
}

// Adds a history of mixed kinds with p1, so that the tabs of the single-conversation page have
// something to tell apart. Texts are stored as msgType 0, images as 1, files as 5 and videos as 6.
class OneChatTabsTest : public SearchPagesTest {
protected:
    // p1's history: two texts with "猫", two images, a video with "猫" in its body and one without, two
    // files.
    void storeMedia()
    {
        // "猫" stands in a key of its own and not in the addresses, so a search for it finds v1 by
        // its body and leaves v2 out.
        const QString video1 = QStringLiteral(
            R"({"videoUrl":"https://v/cat.mp4","videoUrlCover":"https://v/cat.jpg","t":"猫"})");
        const QString video2 =
            QStringLiteral(R"({"videoUrl":"https://v/dog.mp4","videoUrlCover":"https://v/dog.jpg"})");
        const QString file1 = QStringLiteral(
            R"({"fileName":"猫.pdf","fileLength":2048,"fileUrl":"https://f/cat.pdf","md5":""})");
        const QString file2 = QStringLiteral(R"({"fileName":"notes.txt","fileUrl":"https://f/notes.txt"})");
        store({
            {QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("me"), 0, QStringLiteral("我的猫")},
            {QStringLiteral("t2"), QStringLiteral("me"), QStringLiteral("p1"), 0, QStringLiteral("猫很可爱")},
            {QStringLiteral("i1"), QStringLiteral("p1"), QStringLiteral("me"), 1,
             QStringLiteral("https://i/1.png")},
            {QStringLiteral("i2"), QStringLiteral("me"), QStringLiteral("p1"), 1,
             QStringLiteral("https://i/2.png")},
            {QStringLiteral("v1"), QStringLiteral("p1"), QStringLiteral("me"), 6, video1},
            {QStringLiteral("v2"), QStringLiteral("p1"), QStringLiteral("me"), 6, video2},
            {QStringLiteral("f1"), QStringLiteral("p1"), QStringLiteral("me"), 5, file1},
            {QStringLiteral("f2"), QStringLiteral("me"), QStringLiteral("p1"), 5, file2},
        });
    }

    // Gives a page on its messages tab with "猫" typed and its two hits, t2 and t1, loaded. Tests
    // of switching tabs start from here.
    SearchChatHistory *openTyped()
    {
        auto *page = push(new SearchChatHistory(QStringLiteral("p1"), 0, QString()));
        type(page->searchBox(), QStringLiteral("猫"));
        waitForRows(page->vm(), 2);
        return page;
    }

    // Reads the records behind the list, in row order. A hit without a fingerprint gives an empty
    // string, so positions still match the rows.
    static QStringList fpsOf(SearchChatHistory *page)
    {
        QStringList out;
        for (const SearchChatHistoryEntity &hit : page->vm()->results()->records())
            out << hit.fp.value_or(QString());
        return out;
    }
};

// Checks how the typed text is carried over when the tab changes, which differs from tab to tab.
TEST_F(OneChatTabsTest, EachTabAsksWithItsFilterAndItsText)
{
    storeMedia();
    struct Case {
        int tab;
        const char *content; // what the request carries
        const char *msgType;
        QStringList fps;
        bool boxShown;
        const char *boxText;
        QListView::ViewMode mode;
    };
    // With "猫" typed beforehand, videos still search for it though the box is hidden. Images drop
    // it from both box and request. Files keep it in the box but ask with an empty content, so f1
    // and f2 both come back and not just 猫.pdf.
    const Case cases[] = {
        {SearchChatHistory::imagesTab,
         "",
         "1",
         {QStringLiteral("i2"), QStringLiteral("i1")},
         false,
         "",
         QListView::IconMode},
        {SearchChatHistory::videosTab, "猫", "6", {QStringLiteral("v1")}, false, "猫", QListView::IconMode},
        {SearchChatHistory::filesTab,
         "",
         "5",
         {QStringLiteral("f2"), QStringLiteral("f1")},
         true,
         "猫",
         QListView::ListMode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        auto *page = openTyped();
        QTest::mouseClick(page->tabButton(c.tab), Qt::LeftButton);
        // The messages tab already had two rows, so for images and files the count alone proves
        // little; the fingerprints compared below do.
        waitForRows(page->vm(), int(c.fps.size()));
        EXPECT_EQ(page->selectedTab(), c.tab);
        EXPECT_EQ(param(searches().last(), "content"), c.content);
        EXPECT_EQ(param(searches().last(), "msgType"), c.msgType);
        EXPECT_EQ(param(searches().last(), "pageNum"), "1");
        EXPECT_EQ(fpsOf(page), c.fps);
        // Asks about visibility relative to the page, so the answer doesn't depend on whether the
        // windows around it are shown.
        EXPECT_EQ(page->searchBox()->isVisibleTo(page), c.boxShown);
        EXPECT_EQ(page->searchBox()->text(), QString::fromUtf8(c.boxText));
        EXPECT_EQ(page->resultList()->viewMode(), c.mode);
        host().removeRoute(page);
        test_wait::drain();
    }
}

// The clear icon does different things by tab: on messages it resets box and keyword but keeps the
// rows, on files it asks for the whole list again.
TEST_F(OneChatTabsTest, TheClearIconReloadsTheFilesAndLeavesTheMessagesAlone)
{
    storeMedia();
    auto *page = openTyped();
    const int before = int(searches().size());
    QTest::mouseClick(page->searchBox()->clearButton(), Qt::LeftButton);
    settle();
    // No new request, and the two hits for "猫" stay on screen.
    EXPECT_EQ(searches().size(), before);
    EXPECT_EQ(fpsOf(page), (QStringList{QStringLiteral("t2"), QStringLiteral("t1")}));
    EXPECT_EQ(page->vm()->keyword(), QString());

    // Files filtered by typing, then cleared: every file again.
    QTest::mouseClick(page->tabButton(SearchChatHistory::filesTab), Qt::LeftButton);
    waitForRows(page->vm(), 2);
    type(page->searchBox(), QStringLiteral("猫"));
    // Typing on this tab does filter: "猫" is in the file name of f1 and nowhere in f2, so one row
    // of two is left.
    waitForRows(page->vm(), 1);
    EXPECT_EQ(fpsOf(page), QStringList{QStringLiteral("f1")});
    QTest::mouseClick(page->searchBox()->clearButton(), Qt::LeftButton);
    waitForRows(page->vm(), 2);
    EXPECT_EQ(param(searches().last(), "content"), "");
    EXPECT_EQ(param(searches().last(), "msgType"), "5");
    EXPECT_EQ(page->searchBox()->text(), QString());
}

// Walks through videos, images and files in turn, checking layout, what a tap opens, and that a
// body which can't be read still gets a row but opens nothing.
TEST_F(OneChatTabsTest, TilesAndFileRowsOpenTheirViewers)
{
    storeMedia();
    // Starting at minute 50 puts these after the messages of storeMedia, which end at minute 7.
    // Newest first, the videos are therefore va, vb, v2, v1 and the files fb, f2, f1. The "{}" of
    // va is valid JSON that lacks an address, unlike the bodies of the other two.
    store({{QStringLiteral("vb"), QStringLiteral("p1"), QStringLiteral("me"), 6, QStringLiteral("not json")},
           {QStringLiteral("fb"), QStringLiteral("p1"), QStringLiteral("me"), 5, QStringLiteral("[1,2]")},
           {QStringLiteral("va"), QStringLiteral("me"), QStringLiteral("p1"), 6, QStringLiteral("{}")}},
          50);
    auto *page = push(new SearchChatHistory(QStringLiteral("p1"), 0, QString()));

    page->selectTab(SearchChatHistory::videosTab);
    waitForRows(page->vm(), 4);
    ASSERT_EQ(fpsOf(page), (QStringList{QStringLiteral("va"), QStringLiteral("vb"), QStringLiteral("v2"),
                                        QStringLiteral("v1")}));
    // Four tiles to a row, 15 from the sides and 10 apart.
    QList<QRect> tiles;
    for (int row = 0; row < 4; ++row)
        tiles << rowOf(page->resultList(), page->delegate(), row).rect(QStringLiteral("card"));
    for (int column = 1; column < 4; ++column) {
        EXPECT_EQ(tiles[column].top(), tiles[0].top()) << column;
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A tile from 15
        // that is 100 wide ends at 114; the next starts at 125, and 125 - 114 - 1 is 10.
        EXPECT_EQ(tiles[column].left() - tiles[column - 1].right() - 1, 10) << column;
        EXPECT_EQ(tiles[column].width(), tiles[0].width());
    }
    EXPECT_EQ(tiles[0].left(), 15);
    // A bound and not an exact value, since the width left for four tiles need not divide evenly.
    EXPECT_LE(tiles[3].right(), page->resultList()->viewport()->width() - 15);
    page->tapResult(0);
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), page) << "a video without an address opens nothing";
    // Skips va, which takes row 0: shifted(0) is row 1, vb, and shifted(1) is row 2, v2.
    const auto shifted = [](int row) { return row + 1; };
    const RowLayout broken = rowOf(page->resultList(), page->delegate(), shifted(0));
    EXPECT_EQ(broken.text(QStringLiteral("thumb")), QString());
    const RowLayout tile = rowOf(page->resultList(), page->delegate(), shifted(1));
    EXPECT_EQ(tile.text(QStringLiteral("thumb")), QStringLiteral("https://v/dog.jpg"));
    ASSERT_TRUE(tile.contains(QStringLiteral("play")));
    EXPECT_EQ(tile.rect(QStringLiteral("play")).center(), tile.rect(QStringLiteral("thumb")).center());
    // Video tiles are twice as high as wide, while image tiles, checked further down, are square.
    EXPECT_EQ(tile.rect(QStringLiteral("thumb")).height(), 2 * tile.rect(QStringLiteral("thumb")).width());
    page->tapResult(shifted(0));
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), page) << "an unreadable video opens nothing";
    page->tapResult(shifted(1));
    WAIT_TRUE(qobject_cast<VideoPlayerWidget *>(host().topWidget()) != nullptr, 5000);
    // The player is given the address of the video, not the cover that the tile shows.
    EXPECT_EQ(qobject_cast<VideoPlayerWidget *>(host().topWidget())->argument(),
              std::optional<QVariant>(QStringLiteral("https://v/dog.mp4")));
    host().pop();
    test_wait::drain();

    page->selectTab(SearchChatHistory::imagesTab);
    waitForRows(page->vm(), 2);
    const RowLayout image = rowOf(page->resultList(), page->delegate(), 0);
    EXPECT_FALSE(image.contains(QStringLiteral("play")));
    EXPECT_EQ(image.rect(QStringLiteral("thumb")).height(), image.rect(QStringLiteral("thumb")).width());
    page->tapResult(0);
    WAIT_TRUE(qobject_cast<ImageViewer *>(host().topWidget()) != nullptr, 5000);
    auto *viewer = qobject_cast<ImageViewer *>(host().topWidget());
    // The viewer gets just the tapped image, though the tab lists two. Row 0 is i2, the newer one.
    EXPECT_EQ(viewer->count(), 1);
    EXPECT_EQ(viewer->view(0)->source(), QStringLiteral("https://i/2.png"));
    host().pop();
    test_wait::drain();

    page->selectTab(SearchChatHistory::filesTab);
    waitForRows(page->vm(), 3);
    const RowLayout unreadable = rowOf(page->resultList(), page->delegate(), 0);
    EXPECT_EQ(unreadable.text(QStringLiteral("name")), QString());
    // With no readable body the size counts as 0 and the name is empty, so the row can still be
    // drawn.
    EXPECT_TRUE(unreadable.text(QStringLiteral("detail"))
                    .startsWith(OtherUtils::formatFileSize(QStringLiteral("0"))));
    const RowLayout file = rowOf(page->resultList(), page->delegate(), 2);
    EXPECT_EQ(file.text(QStringLiteral("name")), QStringLiteral("猫.pdf"));
    EXPECT_TRUE(
        file.text(QStringLiteral("detail")).startsWith(OtherUtils::formatFileSize(QStringLiteral("2048"))));
    // The detail line names the sender next to the size; store() builds that name as "N-" plus the
    // sender's id.
    EXPECT_TRUE(file.text(QStringLiteral("detail")).contains(QStringLiteral("N-p1")));
    page->tapResult(0);
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), page) << "an unreadable file opens nothing";
    page->tapResult(2);
    WAIT_TRUE(qobject_cast<FilePreviewWebView *>(host().topWidget()) != nullptr, 5000);
    EXPECT_EQ(qobject_cast<FilePreviewWebView *>(host().topWidget())->fileUrl(),
              QStringLiteral("https://f/cat.pdf"));
}

// Checks the texts of a conversation card straight on the delegate's static functions, then a hit
// whose type does not belong on the messages tab.
TEST_F(SearchPagesTest, AMessagesCardOfAnotherTypeIsEmptyAndTheGroupNameComesFromTheCache)
{
    SearchChatHistoryEntity hit;
    hit.chatType = 2;
    hit.dataId = QStringLiteral("g-unknown");
    hit.senderDisplayName = QStringLiteral("一个很长很长很长的发送者名字");
    // The group isn't in the cache, so the sender's name stands in. Its first ten characters,
    // 一个很长很长很长的发, are kept and dots follow.
    EXPECT_EQ(SearchHistoryDelegate::conversationName(hit), QStringLiteral("一个很长很长很长的发..."))
        << "cut to 10";
    GroupInfoEntity cached;
    cached.g_id = QStringLiteral("g1");
    cached.g_name = QStringLiteral("周末登山队");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(cached);
    hit.dataId = QStringLiteral("g1");
    EXPECT_EQ(SearchHistoryDelegate::conversationName(hit), QStringLiteral("周末登山队"));
    // A friend shows the remark; someone who is not a friend the sender's name.
    ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "me"}, {"nickname", "Me"}});
    ContactEndpoints::of(dev()).addUser(Json{{"user_uid", "f1"}, {"nickname", "Nick-f1"}});
    ContactEndpoints::of(dev()).addFriend(QStringLiteral("me"), QStringLiteral("f1"),
                                          Json{{"friendRemark", "老王"}});
    // The friend list has to be loaded first, because the name of f1 is looked up in it.
    run(FriendVm::instance().getFriendList());
    ASSERT_EQ(FriendVm::instance().friendList().size(), 1);
    hit.chatType = 0;
    hit.dataId = QStringLiteral("f1");
    EXPECT_EQ(SearchHistoryDelegate::conversationName(hit), QStringLiteral("老王"));
    hit.dataId = QStringLiteral("stranger");
    EXPECT_EQ(SearchHistoryDelegate::conversationName(hit), QStringLiteral("一个很长很长很长的发..."));
    hit.chatType = 3;
    // For this chat type there is no name to show, but the avatar is still built from the id, with
    // the group prefix.
    EXPECT_EQ(SearchHistoryDelegate::conversationName(hit), QString());
    EXPECT_EQ(SearchHistoryDelegate::conversationAvatar(hit), QStringLiteral("group:stranger"));
    hit.resultCount.reset();
    // A missing count reads as 0 and takes the wording for several hits, so the card has no time
    // either.
    EXPECT_EQ(SearchHistoryDelegate::conversationLine(hit), QStringLiteral("0条相关的聊天记录"));
    EXPECT_EQ(SearchHistoryDelegate::conversationTime(hit), QString());

    store({{QStringLiteral("m1"), QStringLiteral("p1"), QStringLiteral("me"), 0, QStringLiteral("看照片")},
           {QStringLiteral("m2"), QStringLiteral("p1"), QStringLiteral("me"), 1, QStringLiteral("照片")}});
    // Replaces the page's own search, so one answer can mix two kinds of message. A coroutine
    // lambda reaches its captures through the lambda object, which must therefore live until the
    // task is done.
    SearchChatHistoryVM::Searcher bothKinds = [this](int, QString, QString,
                                                     int) -> QCoro::Task<BaseResponse> {
        BaseResponse r(10000, QString());
        r.data = MessageEndpoints::of(dev()).search(QStringLiteral("me"), QStringLiteral("照片"),
                                                    QStringLiteral("p1"), 0, 1);
        // Added after the text hit m1, so this image hit becomes row 1 of the messages tab.
        r.data.push_back(
            Json{{"msgType", 1}, {"fp", "m2"}, {"text", "照片"}, {"dataId", "p1"}, {"chatType", 0}});
        co_return r;
    };
    auto *page =
        push(new SearchChatHistory(QStringLiteral("p1"), 0, QStringLiteral("照片"), nullptr, bothKinds));
    waitForRows(page->vm(), 2);
    const RowLayout empty = rowOf(page->resultList(), page->delegate(), 1);
    // The hit keeps its row, so the numbering of the others holds, but nothing is laid out besides
    // the card, and a tap on it opens nothing.
    EXPECT_EQ(empty.names(), QStringList{QStringLiteral("card")});
    page->tapResult(1);
    test_wait::drain();
    EXPECT_EQ(host().topWidget(), page);
}

} // namespace search_pages_test
