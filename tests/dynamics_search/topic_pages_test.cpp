// The topic picker and the topic page against the in-process devservice.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "app/components/list/paged_record_model.h"
#include "app/components/search_page.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/views/dynamic_topic_detail_view.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/views/topic_view.h"
#include "app/dynamics/vm/dynamic_topic_detail_vm.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/dynamics/vm/topic_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/dynamics/widgets/topic_card_delegate.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/utils/detached_task.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "devservice/topic_endpoints.h"
#include "l10n/s.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace dynamics_topic_pages_test {

using dynamics_search_fixture::kAuthor;
using dynamics_search_fixture::kViewer;
using dynamics_search_fixture::SearchPages;
using Query = QHash<QString, QString>;

namespace {

// The first route serves pickers of kind 1, the second those of kind 2. The topic page reads its
// posts from kFeed whatever its type.
const QString kNoteTopics = QStringLiteral("io-note/api/topic/getTopicList");
const QString kCircleTopics = QStringLiteral("io-note/api/circle/topic/list");
const QString kFeed = QStringLiteral("io-note/api/post/getPageList");

// Builds a topic from defaults that the given fields override: an id alone still yields a
// description and a postCount of 3, while a postCount passed in replaces the 3. A test that needs
// these fields absent has to build the Json itself.
Json topic(const Json &fields)
{
    Json t = Json{{"description", "说明"}, {"postCount", 3}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        t[it.key()] = it.value();
    return t;
}

} // namespace

// Fixture for the picker tests. openPicker() pushes a page and leaves a coroutine waiting for what
// it is closed with, the tests then act on the page, and the outcome arrives in `result`. Topics
// have to be seeded before the picker opens, since it asks for them straight away.
class TopicPicker : public SearchPages {
protected:
    // Opens a picker of `kind` awaited as the editor awaits it; waits until its first requests ended.
    TopicView *openPicker(int kind, int requests)
    {
        // A plain page goes under the picker, so closing the picker leaves the navigator at depth
        // 1.
        auto *root = new QWidget;
        show(root);
        picker = new TopicView(kind);
        // Each opening gets a new holder, so a coroutine left from an earlier picker cannot write
        // into the current result.
        result = std::make_shared<std::optional<std::optional<QVariant>>>();
        startDetached(awaitPicker(nav, picker, result), "picker under test");
        // This counts the whole request log, so a test that opens a second picker must clear the
        // log first. EXPECT is used because ASSERT cannot return from a function that yields a
        // value.
        EXPECT_TRUE(test_wait::until([&] { return int(dev().requests().size()) >= requests; }));
        // Gives surplus requests the chance to arrive, so that tests comparing the exact log
        // afterwards would notice them.
        test_wait::drain();
        return picker;
    }

    // Static, with its arguments taken by value: the coroutine outlives the call that starts it,
    // and its frame keeps its own share of `out` without relying on the fixture object.
    static QCoro::Task<void> awaitPicker(Navigator *nav, TopicView *page,
                                         std::shared_ptr<std::optional<std::optional<QVariant>>> out)
    {
        *out = co_await nav->push(page);
    }

    void seed(int kind, const QList<Json> &topics) { TopicEndpoints::of(dev()).setTopics(kind, topics); }

    // The paths of all logged requests in order of arrival. The const_cast only lets a const
    // helper reach dev(); the log is read, not changed.
    QStringList paths() const
    {
        QStringList out;
        for (const auto &r : const_cast<TopicPicker *>(this)->dev().requests())
            out << r.path;
        return out;
    }

    // A topic without a name contributes an empty string, so the size of the list still equals the
    // number of children.
    QStringList childNames() const
    {
        QStringList names;
        for (const TopicEntity &t : picker->vm()->children()->records())
            names << t.name.value_or(QString());
        return names;
    }

    TopicView *picker = nullptr;
    // The outer optional is empty while the picker is still open. Once it has closed, the inner
    // one holds the picked topic, or nothing if it was closed without a pick.
    std::shared_ptr<std::optional<std::optional<QVariant>>> result;
};

TEST_F(TopicPicker, LoadsTheLevelOneTopicsThenTheChildrenOfTheFirst)
{
    // Id 5 is listed ahead of id 1, so picking the first entry can be told apart from picking the
    // smallest id.
    const QList<Json> topics = {topic({{"id", 5}, {"name", "美食"}, {"level", 1}}),
                                topic({{"id", 1}, {"name", "旅行"}, {"level", 1}}),
                                topic({{"id", 51}, {"parentId", 5}, {"name", "火锅"}, {"level", 2}}),
                                topic({{"id", 11}, {"parentId", 1}, {"name", "海边"}, {"level", 2}})};
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // openPicker() waits on the total number of requests and paths() compares the whole log,
        // so the previous kind's requests must be gone.
        dev().clearRequests();
        seed(kind, topics);
        openPicker(kind, 2);
        ASSERT_TRUE(test_wait::until([&] { return picker->sideBar()->isVisible(); }));
        // Every request of the picker goes to its kind's route.
        EXPECT_EQ(paths(), QStringList(2, kind == 1 ? kNoteTopics : kCircleTopics));
        // The last of the two requests is the one for the children, and it names the first entry
        // as parent.
        EXPECT_EQ(lastQuery(kind == 1 ? kNoteTopics : kCircleTopics).value("parentId"), QStringLiteral("5"));
        ASSERT_EQ(picker->sideBar()->count(), 2);
        // The first entry (id 5, not 1) is highlighted, and its children are the ones listed.
        EXPECT_EQ(picker->vm()->currentValue(), 5);
        EXPECT_TRUE(picker->sideBar()->item(0)->font().bold());
        EXPECT_FALSE(picker->sideBar()->item(1)->font().bold());
        EXPECT_EQ(childNames(), QStringList{"火锅"});

        // The highlighted entry again asks nothing; another one asks for its children.
        run(picker->vm()->setCurrentValue(5));
        EXPECT_EQ(dev().requests().size(), 2);
        QListWidget *side = picker->sideBar();
        // visualItemRect() is given in viewport coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        QTest::mouseClick(side->viewport(), Qt::LeftButton, {}, side->visualItemRect(side->item(1)).center());
        ASSERT_TRUE(test_wait::until([&] { return childNames() == QStringList{"海边"}; }));
        EXPECT_TRUE(picker->sideBar()->item(1)->font().bold());
        EXPECT_EQ(dev().requests().size(), 3);
        // Removes the picker and then the plain page that openPicker() put beneath it.
        nav->pop();
        nav->pop();
        test_wait::drain();
    }
}

// Nothing is seeded, so the level-one answer is empty and there is no first entry whose children
// could be asked for. The single request is the level-one one, recognisable by its missing
// parentId.
TEST_F(TopicPicker, AnEmptyLevelOneListShowsNothingAndAsksOnce)
{
    openPicker(1, 1);
    EXPECT_EQ(paths(), QStringList{kNoteTopics});
    EXPECT_FALSE(lastQuery(kNoteTopics).contains(QStringLiteral("parentId")));
    EXPECT_FALSE(picker->sideBar()->isVisible());
    EXPECT_EQ(picker->childList()->model()->rowCount(), 0);
}

TEST_F(TopicPicker, AnEntryWithoutAnIdAsksForParentZero)
{
    // The first topic has no id, and the second names 0 as its parent, so it is found only if the
    // missing id is sent as 0.
    seed(1, {topic({{"name", "无编号"}, {"level", 1}}), topic({{"id", 7}, {"parentId", 0}, {"name", "子"}})});
    openPicker(1, 2);
    EXPECT_EQ(lastQuery(kNoteTopics).value("parentId"), QStringLiteral("0"));
    ASSERT_TRUE(test_wait::until([&] { return childNames() == QStringList{"子"}; }));
}

TEST_F(TopicPicker, AChildCardShowsItsTopicAndClosesThePickerWithIt)
{
    // The last child is plain Json instead of topic(), so its name, description and count are
    // truly absent and not defaulted.
    seed(1,
         {topic({{"id", 5}, {"name", "美食"}}),
          topic({{"id", 51}, {"parentId", 5}, {"name", "火锅"}, {"img", dev().baseUrl() + "/no-such.png"}}),
          Json{{"id", 52}, {"parentId", 5}}});
    openPicker(1, 2);
    ASSERT_TRUE(test_wait::until([&] { return childNames().size() == 2; }));
    QListView *list = picker->childList();
    // A picture the service refuses shows the error view; absent texts are empty and the count 0.
    ASSERT_TRUE(test_wait::until([&] {
        return picker->cardDelegate()
            ->layoutInView(list, list->model()->index(0, 0))
            .contains("picture.error");
    }));
    const RowLayout first = picker->cardDelegate()->layoutInView(list, list->model()->index(0, 0));
    EXPECT_EQ(first.text("picture.error"), QStringLiteral("加载失败了"));
    EXPECT_EQ(first.text("name"), QStringLiteral("火锅"));
    EXPECT_EQ(first.text("count"), QStringLiteral("3条动态"));
    const RowLayout bare = picker->cardDelegate()->layoutInView(list, list->model()->index(1, 0));
    EXPECT_EQ(bare.text("name"), QString());
    EXPECT_EQ(bare.text("description"), QString());
    EXPECT_EQ(bare.text("count"), QStringLiteral("0条动态"));

    // The layout's rectangles are in the coordinates of the list's viewport, so the centre of the
    // name can be clicked as it is.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.rect("name").center());
    // Filled when the awaiting coroutine resumes, which happens after the click and not within it.
    ASSERT_TRUE(test_wait::until([&] { return result->has_value(); }));
    // A value here means the picker was closed with a topic; closing it by going back would leave
    // the inner optional empty.
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(result->value()->value<TopicEntity>().id, 51);
}

TEST_F(TopicPicker, SearchListsLevelTwoTopicsAndAPickClosesBothPages)
{
    // "火山" sits under parent 6, which is not among the level-one entries. It can be reached only
    // through the search, which shows that the search is not limited to the children of the
    // highlighted entry.
    seed(2, {topic({{"id", 5}, {"name", "美食"}, {"level", 1}}),
             topic({{"id", 51}, {"parentId", 5}, {"name", "火锅"}, {"level", 2}}),
             topic({{"id", 52}, {"parentId", 5}, {"name", "烤鱼"}, {"level", 2}}),
             topic({{"id", 61}, {"parentId", 6}, {"name", "火山"}, {"level", 2}})});
    openPicker(2, 2);
    ASSERT_TRUE(test_wait::until([&] { return childNames() == QStringList({"火锅", "烤鱼"}); }));
    QTest::mouseClick(picker->searchField(), Qt::LeftButton);
    // Waits for the page to exist and to be on top, so the clicks that follow do not reach it half
    // opened.
    ASSERT_TRUE(test_wait::until(
        [&] { return picker->searchPage() != nullptr && nav->topPage() == picker->searchPage(); }));
    SearchPage *search = picker->searchPage();
    EXPECT_EQ(search->action()->text(),
              QStringLiteral("   ") + S::current()->cancel() + QStringLiteral("    "));

    // "取消" closes the search page only; the picker is as it was.
    QTest::mouseClick(search->action(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == picker; }));
    // The picker's own wait goes on: cancelling the search must not count as a result.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(childNames(), (QStringList{"火锅", "烤鱼"}));

    // An empty query lists every level-two topic and sends no "name".
    ASSERT_TRUE(test_wait::until([&] { return picker->searchPage() == nullptr; }));
    // Clicked only after searchPage() has gone back to null; otherwise the wait below could be met
    // by the page just closed.
    QTest::mouseClick(picker->searchField(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return picker->searchPage() && nav->topPage() == picker->searchPage(); }));
    search = picker->searchPage();
    dev().clearRequests();
    // Three results are expected, "火锅", "烤鱼" and "火山"; the level-one topic "美食" stays out.
    emit search->submitted(QString());
    ASSERT_TRUE(test_wait::until([&] { return picker->searchResults()->size() == 3; }));
    Query sent = lastQuery(kCircleTopics);
    EXPECT_FALSE(sent.contains(QStringLiteral("name")));
    EXPECT_EQ(sent.value("level"), QStringLiteral("2"));

    // Typing empties the body; submitting asks by name.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("火"));
    // The character has no Qt key code of its own, so it travels as the text of a handmade key
    // event.
    QApplication::sendEvent(search->field(), &typed);
    ASSERT_EQ(search->field()->text(), QStringLiteral("火"));
    // Checked without waiting: the old results have to be gone as soon as the text changes, before
    // anything is submitted.
    EXPECT_EQ(picker->searchResults()->size(), 0);
    // "火" matches "火锅" and "火山" but not "烤鱼", so three results become two.
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(test_wait::until([&] { return picker->searchResults()->size() == 2; }));
    EXPECT_EQ(lastQuery(kCircleTopics).value("name"), QStringLiteral("火"));

    QListView *list = picker->searchList();
    // Row 1 is the second match, "火山", the topic that the picker's own child list does not offer.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(test_wait::until([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(result->value()->value<TopicEntity>().name, QStringLiteral("火山"));
    // Only the page beneath the picker is left, so one pick has closed both the search and the
    // picker.
    EXPECT_EQ(nav->depth(), 1);
}

// Follows a pick through the whole chain: the editor's topic row opens the picker, the picker its
// search, and the picked topic returns through both pages into the editor's text.
TEST_F(TopicPicker, ATopicPickedInTheSearchLandsInTheEditorAsAToken)
{
    signInAs(kViewer);
    seed(1, {topic({{"id", 5}, {"name", "美食"}, {"level", 1}}),
             topic({{"id", 51}, {"parentId", 5}, {"name", "火锅"}, {"level", 2}})});
    PublishNotesArguments arguments;
    arguments.editorType = 1;
    auto *editor = new PublishNotes(arguments);
    show(editor);
    QTest::mouseClick(editor->row(PublishNotes::Row::topic), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<TopicView *>(nav->topPage()) != nullptr; }));
    // The editor creates this picker itself, so it is fetched from the navigator and the fixture's
    // `picker` and `result` stay unused.
    auto *view = qobject_cast<TopicView *>(nav->topPage());
    // Waits for the picker's first children, so its opening requests are over before the search
    // starts.
    ASSERT_TRUE(test_wait::until([&] { return view->vm()->children()->size() == 1; }));
    QTest::mouseClick(view->searchField(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return view->searchPage() && nav->topPage() == view->searchPage(); }));
    emit view->searchPage()->submitted(QStringLiteral("火"));
    ASSERT_TRUE(test_wait::until([&] { return view->searchResults()->size() == 1; }));
    QListView *list = view->searchList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // The editor is on top again only when both pages above it have closed. The text is waited for
    // separately because it may be inserted after that.
    ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == editor; }));
    ASSERT_TRUE(test_wait::until([&] { return editor->vm().content().contains(QStringLiteral("火锅")); }));
    // The stored content keeps the topic as a token with its id as a string, "51", while the field
    // shows the reader only "#火锅".
    EXPECT_TRUE(editor->vm().content().contains(QStringLiteral(R"(#{"name":"火锅","id":"51","type":"1"})")));
    EXPECT_TRUE(editor->contentField()->shownText().contains(QStringLiteral("#火锅")));
}

// Fixture for the topic page, signed in as the viewer. Posts are seeded first, then openPage()
// pushes a page for topic 8 and returns it once its first load has ended.
class TopicPage : public SearchPages {
protected:
    void SetUp() override
    {
        SearchPages::SetUp();
        signInAs(kViewer);
    }

    // `count` posts of topic 8 (of notes and of circle posts), the later ones liked more and older.
    void seedPosts(int count)
    {
        QList<Json> posts;
        // Likes rise while dates fall, so the two sort orders are exact opposites. With 12 posts,
        // "帖 0" has no likes and is dated the 28th, "帖 11" has 11 likes and is dated the 17th: the
        // hot order starts with "帖 11", the latest with "帖 0". The day is 28 - i, so `count` must
        // not exceed 28.
        for (int i = 0; i < count; ++i)
            posts << Json{
                {"title", QStringLiteral("帖 %1").arg(i)},
                {"content", "x"},
                {"topicId", "8"},
                {"circleTopicId", "8"},
                {"likeTotal", i},
                {"createTime", QStringLiteral("2026-12-%1 10:00:00").arg(28 - i, 2, 10, QLatin1Char('0'))}};
        notes().setPosts(kAuthor, posts);
    }

    // Waits until the first load is over, so it cannot be used when the reply is held back. The
    // page is returned even if the wait fails, with the failure recorded.
    DynamicTopicDetailView *openPage(const QString &type)
    {
        auto *page = new DynamicTopicDetailView(QStringLiteral("美食"), QStringLiteral("8"), type);
        show(page);
        EXPECT_TRUE(test_wait::until(
            [&] { return page->vm()->model()->hasLoaded() && !page->vm()->model()->isLoading(); }));
        return page;
    }
};

TEST_F(TopicPage, TheTypeChoosesTheTopicKeyAndTheList)
{
    seedPosts(3);
    struct Case {
        QString type;
        QString topicId; // "<absent>" when not sent
        QString circleTopicId;
        bool grid;
    };
    // An empty string means that the key is sent without a value, which differs from "<absent>".
    // Type "3" stands for a type that is neither of the known two: it gets the card list and an
    // empty circle key.
    const Case cases[] = {{"1", "8", "", true}, {"2", "<absent>", "8", false}, {"3", "<absent>", "", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Makes sure that lastQuery() reads the request of this page and not that of the case
        // before.
        dev().clearRequests();
        DynamicTopicDetailView *page = openPage(c.type);
        const Query sent = lastQuery(kFeed);
        // The default value tells a key that was not sent from one sent empty; a plain value()
        // would give an equal string for both.
        EXPECT_EQ(sent.value("topicId", "<absent>"), c.topicId);
        EXPECT_EQ(sent.value("circleTopicId", "<absent>"), c.circleTopicId);
        EXPECT_EQ(sent.value("hotOrd"), QStringLiteral("1"));
        EXPECT_EQ(sent.value("timeOrd"), QString());
        EXPECT_EQ(sent.value("pageSize"), QStringLiteral("10"));
        // The cast gives null for the card list. posts() goes with it, being present only for the
        // grid.
        EXPECT_EQ(qobject_cast<PostGridView *>(page->list()) != nullptr, c.grid);
        EXPECT_EQ(page->vm()->posts() != nullptr, c.grid);
        EXPECT_EQ(page->heading()->text(), QStringLiteral("# 美食"));
        nav->pop();
        test_wait::drain();
    }
}

TEST_F(TopicPage, ACountOfZeroUntilTheFirstPageThenAShortPageEndsPaging)
{
    // Seven is less than the page size of 10, so one successful page is the whole list.
    seedPosts(7);
    // The first page is held, then refused: the count stays "0" and nothing is listed.
    DevService::Reply refusal = dev().envelopeReply(10010, std::nullopt, QStringLiteral("稍后再试"));
    // Set before the reply is queued. The first request then stays unanswered until releaseHeld(),
    // which leaves time to look at the page while it loads.
    refusal.hold = true;
    dev().queueReply(kFeed, refusal);
    // Built by hand because openPage() waits for loading to end, which the held reply prevents.
    auto *page = new DynamicTopicDetailView(QStringLiteral("美食"), QStringLiteral("8"), QStringLiteral("1"));
    show(page);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("笔记 0"));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return page->vm()->model()->hasError(); }));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("笔记 0"));
    EXPECT_EQ(page->vm()->model()->rowCount(), 0);
    // The queued refusal has been used up, so this reload is answered from the seeded posts.
    ASSERT_TRUE(page->vm()->onRefresh());
    ASSERT_TRUE(test_wait::until([&] { return page->countLabel()->text() == QStringLiteral("笔记 7"); }));
    ASSERT_TRUE(test_wait::until([&] { return !page->vm()->model()->isLoading(); }));
    EXPECT_EQ(page->vm()->model()->rowCount(), 7);
    EXPECT_FALSE(page->vm()->model()->hasMore());
    // The refused load and the refresh are already in the log, so later counts are compared with
    // this figure and not with zero.
    const int asked = requestsTo(kFeed);
    // With nothing more to load the call declines. Scrolling to the end, the other way to ask for
    // a page, must not send a request either.
    EXPECT_FALSE(page->vm()->onLoading());
    page->list()->scrollToBottom();
    test_wait::drain();
    EXPECT_EQ(requestsTo(kFeed), asked);
}

TEST_F(TopicPage, SortTapsReloadFromPageOneInTheirOrder)
{
    // Twelve posts make one full page of 10 and a second one of 2.
    seedPosts(12);
    DynamicTopicDetailView *page = openPage(QStringLiteral("1"));
    ASSERT_EQ(page->vm()->posts()->size(), 10);
    EXPECT_EQ(page->vm()->posts()->at(0).title, QStringLiteral("帖 11"));
    EXPECT_TRUE(page->hotButton()->font().bold());
    // The second page is loaded on purpose: when a tap brings the list back from 12 to 10, it was
    // replaced and not added to.
    ASSERT_TRUE(page->vm()->onLoading());
    ASSERT_TRUE(test_wait::until([&] { return page->vm()->posts()->size() == 12; }));

    struct Case {
        QLabel *button;
        const char *sentKey;
        const char *otherKey;
        const char *first;
    };
    // The first case taps the order already active and the third repeats the second, so a tap on
    // the current order has to reload as well.
    const Case cases[] = {{page->hotButton(), "hotOrd", "timeOrd", "帖 11"},
                          {page->latestButton(), "timeOrd", "hotOrd", "帖 0"},
                          {page->latestButton(), "timeOrd", "hotOrd", "帖 0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentKey);
        // The wait below expects exactly one feed request, which must be the one caused by this
        // tap.
        dev().clearRequests();
        QTest::mouseClick(c.button, Qt::LeftButton);
        // The request count is part of the condition because isLoading() alone could still be
        // false right after the click.
        ASSERT_TRUE(
            test_wait::until([&] { return requestsTo(kFeed) == 1 && !page->vm()->model()->isLoading(); }));
        const Query sent = lastQuery(kFeed);
        EXPECT_EQ(sent.value("pageNo"), QStringLiteral("1"));
        EXPECT_EQ(sent.value(c.sentKey), QStringLiteral("1"));
        EXPECT_EQ(sent.value(c.otherKey), QString());
        EXPECT_EQ(page->vm()->posts()->size(), 10);
        EXPECT_EQ(page->vm()->posts()->at(0).title, QString::fromUtf8(c.first));
        EXPECT_TRUE(c.button->font().bold());
    }
}

TEST_F(TopicPage, ALikeEventChangesOnlyAListedPost)
{
    seedPosts(3);
    for (const QString &type : {QStringLiteral("1"), QStringLiteral("2")}) {
        SCOPED_TRACE(type.toStdString());
        DynamicTopicDetailView *page = openPage(type);
        // Counts the row updates of the model, so a change to an unlisted post would be noticed
        // too.
        QSignalSpy changes(page->vm()->model(), &QAbstractItemModel::dataChanged);
        // No seeded post is expected under this id. The other two values are the like flag and the
        // new total, as the checks further down show.
        app_main::eventBus().fire(DynamicsLikeEvent{424242, 1, 9});
        // The pending work must run before the count is read, or a late update would be missed and
        // zero would prove nothing.
        test_wait::drain();
        EXPECT_EQ(changes.size(), 0);
        // The grid and the card list hold different record types. The id of a circle post is
        // optional and is dereferenced here, so it has to be present.
        const std::int64_t id =
            type == QLatin1String("1") ? page->vm()->posts()->at(1).id : *page->vm()->circlePosts()->at(1).id;
        app_main::eventBus().fire(DynamicsLikeEvent{id, 1, 9});
        // One event for a listed post must give one dataChanged, not a reload of the whole list.
        ASSERT_TRUE(test_wait::until([&] { return changes.size() == 1; }));
        if (type == QLatin1String("1")) {
            EXPECT_TRUE(page->vm()->posts()->at(1).isLike);
            EXPECT_EQ(page->vm()->posts()->at(1).likeTotal, 9);
        } else {
            EXPECT_EQ(page->vm()->circlePosts()->at(1).likeTotal, 9);
        }
        nav->pop();
        test_wait::drain();
    }
}

TEST_F(TopicPage, TheSearchActionOpensTheSearchOfTheTopic)
{
    seedPosts(1);
    // Type "2" opens the search for kind 2. The other value is neither "1" nor "2" and has to fall
    // back to kind 1.
    for (const auto &[type, kind] :
         {std::pair{QStringLiteral("2"), 2}, std::pair{QStringLiteral("话题"), 1}}) {
        DynamicTopicDetailView *page = openPage(type);
        page->searchAction()->click();
        ASSERT_TRUE(
            test_wait::until([&] { return qobject_cast<DynamicsSearch *>(nav->topPage()) != nullptr; }));
        auto *search = qobject_cast<DynamicsSearch *>(nav->topPage());
        EXPECT_EQ(search->articleType(), kind);
        // The topic id is handed on in both cases, which ties the search to this topic.
        EXPECT_EQ(search->topicId(), QStringLiteral("8"));
        // Closes the search and then the topic page, so the next type starts from the same
        // navigator depth.
        nav->pop();
        nav->pop();
        test_wait::drain();
    }
}

} // namespace dynamics_topic_pages_test
