/*
 * Drives the chat history search view-model against the devservice and checks both sides: the
 * requests the server recorded and the rows the list shows. A test stores messages, sets the
 * conversation, then searches, loads more, refreshes or changes tab. Loading is asynchronous, so
 * each of these steps is followed by a wait before the state is read. Reply holds and queued
 * replies on the server produce late and failed answers.
 */
#include <QSignalSpy>

#include "app/views/chat/vm/search_chat_history_vm.h"
#include "tests/search/search_fixture.h"

namespace search_chat_history_vm_test {

// The view-model against the devservice's search: what it asks for, and what its list shows.
class SearchChatHistoryVmTest : public SearchTestBase {
protected:
    // The VM's loads have all ended (no page under way, every request answered).
    void settleVm(const SearchChatHistoryVM &vm)
    {
        // The list's loading flag is waited for first, then the fixture's settle() deals with
        // requests the list no longer tracks, such as those of a superseded search.
        test_wait::until([&] { return !vm.results()->isLoading(); }, 5000);
        settle();
    }

    // The fps in row order, so one comparison covers both content and sorting. A row without an fp
    // gives an empty entry and still counts.
    static QStringList fpsOf(const SearchChatHistoryVM &vm)
    {
        QStringList out;
        for (const SearchChatHistoryEntity &hit : vm.results()->records())
            out << hit.fp.value_or(QString());
        return out;
    }
};

TEST_F(SearchChatHistoryVmTest, ATextSearchWithoutTextSendsNothingAndShowsNothing)
{
    storeTexts(QStringLiteral("p1"), 3, QStringLiteral("hello"), QStringLiteral("h"));
    // The word "null" counts as no text, just like an empty string. Loading more and refreshing
    // must not get round that check either.
    for (const QString &text : {QString(), QStringLiteral("null")}) {
        SCOPED_TRACE(text.toStdString());
        SearchChatHistoryVM vm;
        vm.onSearch(text);
        vm.onLoadMore();
        vm.onRefresh();
        settleVm(vm);
        EXPECT_EQ(vm.results()->size(), 0);
        EXPECT_EQ(vm.requestCount(), 0);
    }
    EXPECT_TRUE(searches().isEmpty());

    // A category search needs no text: every file of the conversation.
    store({{QStringLiteral("f1"), QStringLiteral("p1"), QStringLiteral("me"), 5, QStringLiteral("{}")}}, 10);
    SearchChatHistoryVM files;
    files.setFromId(QStringLiteral("p1"));
    // Choosing the tab starts the search by itself; onSearch is not called. Tab 4 is sent as
    // message type 5.
    files.setSelect(4);
    settleVm(files);
    EXPECT_EQ(fpsOf(files), QStringList{QStringLiteral("f1")});
    // One request in total, since the view-models in the loop above sent none.
    ASSERT_EQ(searches().size(), 1);
    EXPECT_EQ(param(searches().last(), "msgType"), "5");
    EXPECT_EQ(param(searches().last(), "content"), "");
}

// Pages of 40: how many requests each first page leads to, and the state paging ends in.
TEST_F(SearchChatHistoryVmTest, AShortPageEndsPagingAndNothingIsAskedAfterTheEnd)
{
    struct Case {
        int hits;
        int requestsToTheEnd; // onSearch, then load more until nothing more is asked
        int shown;
    };
    // Only a page with fewer than 40 hits ends paging. 39 ends on the first page and 41 on the
    // second, which holds one hit. 40 and 80 fill their last page exactly, so one more request,
    // answered with an empty page, is needed to find the end.
    const Case cases[] = {{39, 1, 39}, {40, 2, 40}, {41, 2, 41}, {80, 3, 80}};
    int minute = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hits);
        const QString peer = QStringLiteral("peer%1").arg(c.hits);
        // Each case has its own peer, and the start moves on by the hits already stored (0, 39,
        // 79, 120), so the cases share neither conversation nor time range.
        storeTexts(peer, c.hits, QStringLiteral("word"), peer + QStringLiteral("-"), minute);
        minute += c.hits;
        // The request log is shared by the whole test; clearing it lets the counts below start
        // from zero.
        dev().clearRequests();

        SearchChatHistoryVM vm;
        vm.setFromId(peer);
        vm.onSearch(QStringLiteral("word"));
        settleVm(vm);
        // Five pulls are more than any case needs (80 hits take two), so the surplus ones prove
        // that nothing is asked after the end.
        for (int pull = 0; pull < 5; ++pull) {
            vm.onLoadMore();
            settleVm(vm);
        }
        EXPECT_EQ(searches().size(), c.requestsToTheEnd);
        EXPECT_EQ(vm.results()->size(), c.shown);
        EXPECT_FALSE(vm.hasMore());
        // Searching the same text again after the end asks for nothing and keeps the list.
        vm.onSearch(QStringLiteral("word"));
        settleVm(vm);
        EXPECT_EQ(searches().size(), c.requestsToTheEnd);
        EXPECT_EQ(vm.results()->size(), c.shown);
        // The pages asked for are 1, 2, ... in order, each with the filter and the conversation.
        for (int i = 0; i < searches().size(); ++i) {
            EXPECT_EQ(param(searches()[i], "pageNum"), std::to_string(i + 1));
            EXPECT_EQ(param(searches()[i], "pageSize"), "40");
            EXPECT_EQ(param(searches()[i], "fromId"), peer.toStdString());
            EXPECT_EQ(param(searches()[i], "loginId"), "me");
        }
    }
}

TEST_F(SearchChatHistoryVmTest, AnEmptyNextPageEndsPagingWithoutChangingTheList)
{
    storeTexts(QStringLiteral("p1"), 40, QStringLiteral("word"), QStringLiteral("w"));
    SearchChatHistoryVM vm;
    vm.setFromId(QStringLiteral("p1"));
    vm.onSearch(QStringLiteral("word"));
    settleVm(vm);
    ASSERT_EQ(vm.results()->size(), 40);
    ASSERT_TRUE(vm.hasMore());
    // page() is the next page to ask for, not the last one loaded.
    EXPECT_EQ(vm.page(), 2);
    // The spies are attached after the first page has loaded, so they count only what the empty
    // page causes. Neither a reset nor an insert may happen, as a view would react to it.
    QSignalSpy resets(vm.results(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(vm.results(), &QAbstractItemModel::rowsInserted);

    vm.onLoadMore();
    settleVm(vm);
    EXPECT_EQ(searches().size(), 2);
    EXPECT_EQ(vm.results()->size(), 40);
    EXPECT_FALSE(vm.hasMore());
    // An empty page is still a successful answer, so the page number advances, unlike after a
    // failure.
    EXPECT_EQ(vm.page(), 3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 0);
}

// A slow answer to an earlier text comes after a later text was searched: it never reaches the list,
// whichever answer arrives first.
TEST_F(SearchChatHistoryVmTest, TheAnswerOfASupersededTextIsDropped)
{
    storeTexts(QStringLiteral("p1"), 3, QStringLiteral("alpha"), QStringLiteral("a"));
    storeTexts(QStringLiteral("p1"), 2, QStringLiteral("beta"), QStringLiteral("b"), 10);
    const QString path = QString::fromLatin1(kSearchPath);
    for (const bool laterAnsweredFirst : {false, true}) {
        SCOPED_TRACE(laterAnsweredFirst);
        dev().clearRequests();
        SearchChatHistoryVM vm;
        vm.setFromId(QStringLiteral("p1"));
        // The hold must be on before the first search, or alpha could be answered before beta is
        // asked.
        dev().holdPath(path);
        vm.onSearch(QStringLiteral("alpha"));
        // Alpha must have reached the server, and so be held, before the hold is lifted. Lifting
        // it affects later requests only: beta is then answered while alpha keeps waiting.
        ASSERT_TRUE(waitForSearches(1));
        if (laterAnsweredFirst)
            dev().unholdPath(path);
        vm.onSearch(QStringLiteral("beta"));
        ASSERT_TRUE(waitForSearches(2));
        if (laterAnsweredFirst) {
            // Beta's two rows must be in the list before alpha is released, otherwise the order of
            // the answers would be left to chance.
            WAIT_EQ(vm.results()->size(), 2, 5000);
        }
        dev().unholdPath(path);
        // Alpha is still held in both rounds. In the first round beta was asked under the hold as
        // well, hence "at least one".
        EXPECT_GE(dev().releaseHeld(path), 1);
        settleVm(vm);
        // Newest first, and beta only: a late alpha answer would replace these rows or add a0 to
        // a2.
        EXPECT_EQ(fpsOf(vm), (QStringList{QStringLiteral("b1"), QStringLiteral("b0")}));
        EXPECT_EQ(vm.keyword(), QStringLiteral("beta"));
        EXPECT_FALSE(vm.hasMore());
    }
}

TEST_F(SearchChatHistoryVmTest, AFailedPageOrADataThatIsNoListChangesNothing)
{
    storeTexts(QStringLiteral("p1"), 45, QStringLiteral("word"), QStringLiteral("w"));
    const QString path = QString::fromLatin1(kSearchPath);
    struct Case {
        const char *name;
        DevService::Reply reply;
    };
    // Four ways for an answer to carry no list: an error status, an object that merely contains a
    // list, a string that looks like one, and null under a different status.
    const Case cases[] = {
        {"refused", DevService::plainReply(10001, nullptr, QStringLiteral("服务繁忙"))},
        {"object data", DevService::plainReply(10000, Json{{"records", Json::array()}}, QString())},
        {"text data", DevService::plainReply(10000, Json("[]"), QString())},
        {"no data", DevService::plainReply(200, nullptr, QString())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchChatHistoryVM vm;
        vm.setFromId(QStringLiteral("p1"));
        vm.onSearch(QStringLiteral("word"));
        settleVm(vm);
        ASSERT_EQ(vm.results()->size(), 40);

        // Queued only after the first page has arrived, so the request for page 2 takes it. It
        // serves one request, and the retry below gets the real answer.
        dev().queueReply(path, c.reply);
        vm.onLoadMore();
        settleVm(vm);
        EXPECT_EQ(vm.results()->size(), 40);
        EXPECT_TRUE(vm.hasMore());
        // The page number stays at 2 and hasMore stays true, which is what makes a retry possible.
        EXPECT_EQ(vm.page(), 2);
        EXPECT_TRUE(vm.results()->hasError());

        // The same page is asked for again and then arrives.
        vm.onLoadMore();
        settleVm(vm);
        EXPECT_EQ(vm.results()->size(), 45);
        // The retry brings the remaining 5 of 45 hits, a short page, so paging ends.
        EXPECT_FALSE(vm.hasMore());
    }
}

TEST_F(SearchChatHistoryVmTest, ACategoryTabSetsTheFilterAndStartsOverFromPageOne)
{
    storeTexts(QStringLiteral("p1"), 40, QStringLiteral("word"), QStringLiteral("w"));
    SearchChatHistoryVM vm;
    vm.setFromId(QStringLiteral("p1"));
    vm.onSearch(QStringLiteral("word"));
    settleVm(vm);
    ASSERT_EQ(vm.page(), 2);

    struct Case {
        int tab;
        int msgType;
    };
    // Tab 9 keeps the filter the tab before it chose.
    const Case cases[] = {{2, 1}, {3, 6}, {9, 6}, {4, 5}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        // The request log grows from tab to tab, so each step waits for one request more than
        // before. Without that wait, settling could finish before the new request was sent and
        // last() would be the previous tab's.
        const int before = int(searches().size());
        // Tab 9 and the final tab 0 leave the filter as it was, and must still send a new search.
        vm.setSelect(c.tab);
        ASSERT_TRUE(waitForSearches(before + 1));
        settleVm(vm);
        EXPECT_EQ(vm.msgType(), c.msgType);
        EXPECT_EQ(param(searches().last(), "msgType"), std::to_string(c.msgType));
        EXPECT_EQ(param(searches().last(), "pageNum"), "1");
        EXPECT_EQ(param(searches().last(), "content"), "word");
        // The stored texts match filter 0 only, so the other categories must empty the list rather
        // than keep the old rows.
        EXPECT_EQ(vm.results()->size(), c.msgType == 0 ? 40 : 0);
    }
}

TEST_F(SearchChatHistoryVmTest, ARefreshReplacesTheListWithPageOne)
{
    storeTexts(QStringLiteral("p1"), 50, QStringLiteral("word"), QStringLiteral("w"));
    SearchChatHistoryVM vm;
    vm.setFromId(QStringLiteral("p1"));
    vm.onSearch(QStringLiteral("word"));
    settleVm(vm);
    vm.onLoadMore();
    settleVm(vm);
    ASSERT_EQ(vm.results()->size(), 50);
    ASSERT_FALSE(vm.hasMore());

    // Both pages are loaded and paging has ended, so the refresh has to reopen paging as well as
    // reload.
    vm.onRefresh();
    settleVm(vm);
    // 40 rows, not 50 or 90: page one replaces the list and is not merged into it.
    EXPECT_EQ(vm.results()->size(), 40);
    EXPECT_TRUE(vm.hasMore());
    EXPECT_EQ(param(searches().last(), "pageNum"), "1");
    // The messages are w0 to w49 and the newest comes first.
    EXPECT_EQ(vm.results()->at(0).fp, QStringLiteral("w49"));
}

} // namespace search_chat_history_vm_test
