// Paging rules of the list model: first page, next pages, end of data, errors, one load at a time.
#include <QSignalSpy>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "tests/list_kit/list_kit_fixtures.h"
#include "tests/support/wait_until.h"

namespace paged_model_test {

using namespace listkit_test;

namespace {

// Runs each test with a model tester attached, so a wrong row signal fails the test in TearDown
// even when its own checks pass. Members are destroyed in reverse order: the loader outlives the
// model that calls it, and the log outlives both model and tester.
class PagedModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<PersonModel>(loader.loader());
        // In Warning mode the tester only logs what it finds and lets the test go on; the log
        // member catches those messages.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override
    {
        // The tester goes before the model it watches. The log is read last, so that it also
        // covers whatever was reported while these two were being destroyed. Calls still pending
        // are answered later, by the loader's destructor, when the model no longer exists.
        tester.reset();
        model.reset();
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(QLatin1Char('\n')).toStdString();
    }

    // Reads through data() with its default display role, so it sees what a view would show.
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row).data().toString();
        return out;
    }

    ModelTesterLog log;
    ScriptedLoader loader;
    std::unique_ptr<PersonModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PagedModelTest, RefreshReplacesWithFirstPageAndLoadMoreAppendsTheNext)
{
    // Rows put in without a load, tagged so that they cannot be mistaken for loaded ones. The
    // spies are created afterwards and therefore count only what the loads cause.
    model->setRecords(people(900, 3, QStringLiteral("stale")));
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy refreshed(model.get(), &PagedListModel::refreshFinished);
    QSignalSpy loadedMore(model.get(), &PagedListModel::loadMoreFinished);

    ASSERT_TRUE(model->refresh());
    EXPECT_TRUE(model->isRefreshing());
    ASSERT_EQ(loader.callCount(), 1);
    EXPECT_EQ(loader.callAt(0).page, 1);
    EXPECT_EQ(loader.callAt(0).pageSize, PagedListModel::defaultPageSize);
    // The old rows stay until the page arrives.
    EXPECT_EQ(model->rowCount(), 3);

    // The model has taken the page by the time this returns. A full page of 20 leaves hasMore()
    // true, as more may follow.
    loader.answerLatest(20);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model->rowCount(), 20);
    EXPECT_EQ(names().first(), QStringLiteral("p0"));
    EXPECT_EQ(names().last(), QStringLiteral("p19"));
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(model->nextPage(), 2);
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_TRUE(refreshed.at(0).at(0).toBool());

    ASSERT_TRUE(model->loadMore());
    EXPECT_TRUE(model->isLoadingMore());
    ASSERT_EQ(loader.callCount(), 2);
    EXPECT_EQ(loader.callAt(1).page, 2);
    loader.answerLatest(20);
    // Still the one reset from the refresh: appending must be announced as an insertion, or a view
    // would lose its scroll position and selection.
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last, with last included: 20 new rows
    // after 20 old ones are 20 to 39.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 20);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 39);
    EXPECT_EQ(model->rowCount(), 40);
    EXPECT_EQ(names().at(20), QStringLiteral("p20"));
    EXPECT_EQ(model->nextPage(), 3);
    ASSERT_EQ(loadedMore.count(), 1);
    EXPECT_TRUE(loadedMore.at(0).at(0).toBool());

    // A second refresh starts over at page 1 and drops the appended pages.
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(loader.callAt(2).page, 1);
    loader.answerLatest(20, QStringLiteral("fresh"));
    EXPECT_EQ(model->rowCount(), 20);
    EXPECT_EQ(names().first(), QStringLiteral("fresh0"));
    EXPECT_EQ(model->nextPage(), 2);
}

TEST_F(PagedModelTest, ShortOrEmptyPageEndsTheDataUntilARefreshFillsItsPage)
{
    struct Case {
        const char *what;
        int secondPageSize;
        int rowsAfter;
    };
    // Two ways to meet the end after a full first page: 20 + 7 gives 27 rows, 20 + 0 leaves 20.
    for (const Case &c : {Case{"short page", 7, 27}, Case{"empty page", 0, 20}}) {
        SCOPED_TRACE(c.what);
        model->clear();
        // The loader keeps its calls across both cases. The first case makes four, so the second
        // starts counting from 4.
        const int callsBefore = loader.callCount();
        ASSERT_TRUE(model->refresh());
        loader.answerLatest(20);
        ASSERT_TRUE(model->loadMore());
        // Created after the first page has arrived, so the single change it sees is the one to
        // false.
        QSignalSpy hasMore(model.get(), &PagedListModel::hasMoreChanged);
        loader.answerLatest(c.secondPageSize);
        EXPECT_FALSE(model->hasMore());
        ASSERT_EQ(hasMore.count(), 1);
        EXPECT_FALSE(hasMore.at(0).at(0).toBool());
        EXPECT_EQ(model->rowCount(), c.rowsAfter);

        // At the end of the data the model refuses by itself: the count stays at the refresh and
        // the one load more.
        EXPECT_FALSE(model->loadMore());
        EXPECT_EQ(loader.callCount(), callsBefore + 2);

        ASSERT_TRUE(model->refresh());
        loader.answerLatest(20);
        EXPECT_TRUE(model->hasMore());
        EXPECT_TRUE(model->loadMore());
        // Answers the load just started, so that the next case begins with nothing pending.
        loader.answerLatest(20);
    }

    // A first page that is already short ends the data too.
    model->clear();
    ASSERT_TRUE(model->refresh());
    loader.answerLatest(3);
    EXPECT_FALSE(model->hasMore());
    EXPECT_FALSE(model->loadMore());
}

TEST_F(PagedModelTest, FailedLoadKeepsTheDataReportsTheErrorAndIsRetried)
{
    ASSERT_TRUE(model->refresh());
    loader.answerLatest(20);
    QSignalSpy errors(model.get(), &PagedListModel::errorChanged);
    QSignalSpy loadedMore(model.get(), &PagedListModel::loadMoreFinished);
    QSignalSpy refreshed(model.get(), &PagedListModel::refreshFinished);

    ASSERT_TRUE(model->loadMore());
    // Call 0 was the refresh, so call 1 is this load more. The code and the text given here must
    // come back unchanged in error().
    loader.answer(1, ListPage<Person>::failed(500, QStringLiteral("网络错误")));
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->rowCount(), 20);
    ASSERT_TRUE(model->hasError());
    EXPECT_EQ(*model->error(), (ListLoadError{500, QStringLiteral("网络错误")}));
    EXPECT_EQ(errors.count(), 1);
    ASSERT_EQ(loadedMore.count(), 1);
    EXPECT_FALSE(loadedMore.at(0).at(0).toBool());
    EXPECT_TRUE(model->hasMore());
    // A failure does not advance the paging, which is why the retry below asks for page 2 again.
    EXPECT_EQ(model->nextPage(), 2);

    // The retry asks for the same page; its success clears the error.
    ASSERT_TRUE(model->loadMore());
    ASSERT_EQ(loader.callCount(), 3);
    EXPECT_EQ(loader.callAt(2).page, 2);
    loader.answerLatest(20);
    EXPECT_FALSE(model->hasError());
    // One change when the error appeared and one when it was cleared.
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(model->rowCount(), 40);
    EXPECT_EQ(model->nextPage(), 3);

    // A failed refresh keeps the rows and the paging as they were.
    ASSERT_TRUE(model->refresh());
    // Call 3, after the refresh, the failed load and its retry. Since nextPage() is still 3
    // afterwards, a refresh may reset the paging only once its page has arrived.
    loader.answer(3, ListPage<Person>::failed(0, QStringLiteral("timeout")));
    EXPECT_EQ(model->rowCount(), 40);
    EXPECT_EQ(model->nextPage(), 3);
    EXPECT_TRUE(model->hasError());
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_FALSE(refreshed.at(0).at(0).toBool());
}

TEST_F(PagedModelTest, ASecondTriggerWhileLoadingIsNotStarted)
{
    ASSERT_TRUE(model->refresh());
    // A running refresh blocks both triggers, and neither reaches the loader. A running load more
    // blocks only another load more; a refresh may still replace it, as the next test shows.
    EXPECT_FALSE(model->refresh());
    EXPECT_FALSE(model->loadMore());
    EXPECT_EQ(loader.callCount(), 1);
    loader.answerLatest(20);

    ASSERT_TRUE(model->loadMore());
    EXPECT_FALSE(model->loadMore());
    EXPECT_EQ(loader.callCount(), 2);
    loader.answerLatest(20);
    EXPECT_EQ(model->rowCount(), 40);
}

TEST_F(PagedModelTest, RefreshSupersedesARunningLoadMoreAndItsLateAnswerIsDropped)
{
    // The superseded call is not cancelled and stays pending in the loader, so its answer can
    // arrive before or after that of the refresh. Both orders must end in the same state.
    for (const bool lateAnswerFirst : {false, true}) {
        SCOPED_TRACE(lateAnswerFirst ? "load more answers while the refresh runs" : "load more answers last");
        model->clear();
        ASSERT_TRUE(model->refresh());
        loader.answerLatest(20);
        ASSERT_TRUE(model->loadMore());
        // Remembered by index, because after the refresh starts this is no longer the latest call.
        // In the first round the load more is call 1 and the refresh call 2.
        const int loadMoreCall = loader.callCount() - 1;
        QSignalSpy loadedMore(model.get(), &PagedListModel::loadMoreFinished);
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);

        ASSERT_TRUE(model->refresh());
        EXPECT_TRUE(model->isRefreshing());
        const int refreshCall = loader.callCount() - 1;
        EXPECT_EQ(loader.callAt(refreshCall).page, 1);

        if (lateAnswerFirst) {
            loader.answer(loadMoreCall, ListPage<Person>::of(people(20, 20, QStringLiteral("late"))));
            // The late answer must neither end the refresh nor add rows: the 20 rows here are
            // still the old ones.
            EXPECT_TRUE(model->isRefreshing());
            EXPECT_EQ(model->rowCount(), 20);
        }
        loader.answer(refreshCall, ListPage<Person>::of(people(0, 20, QStringLiteral("fresh"))));
        if (!lateAnswerFirst)
            loader.answer(loadMoreCall, ListPage<Person>::of(people(20, 20, QStringLiteral("late"))));

        // The refresh replaces rows by a reset, so an insertion could only come from the dropped
        // page. The superseded load does not report a finish either.
        EXPECT_EQ(inserted.count(), 0);
        EXPECT_EQ(loadedMore.count(), 0);
        ASSERT_EQ(model->rowCount(), 20);
        EXPECT_EQ(names().first(), QStringLiteral("fresh0"));
        EXPECT_FALSE(model->isLoading());
        EXPECT_EQ(model->nextPage(), 2);
        // The next load more asks for page 2 again, since the superseded one never counted.
        ASSERT_TRUE(model->loadMore());
        EXPECT_EQ(loader.callAt(loader.callCount() - 1).page, 2);
        loader.answerLatest(20);
        EXPECT_EQ(model->rowCount(), 40);
    }
}

TEST_F(PagedModelTest, PageSizeAndFirstPageAreTheLoadersArguments)
{
    model->setPageSize(5);
    model->setFirstPage(0);
    ASSERT_TRUE(model->refresh());
    EXPECT_EQ(loader.callAt(0).page, 0);
    EXPECT_EQ(loader.callAt(0).pageSize, 5);
    // Answered with explicit records, because answerLatest() counts pages from 1 and would number
    // page 0 from (0 - 1) * 5 = -5.
    loader.answer(0, ListPage<Person>::of(people(0, 5)));
    EXPECT_TRUE(model->hasMore());
    ASSERT_TRUE(model->loadMore());
    EXPECT_EQ(loader.callAt(1).page, 1);
    // Four records are fewer than the page size of 5, so the data ends at 5 + 4 = 9 rows.
    loader.answer(1, ListPage<Person>::of(people(5, 4)));
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(model->rowCount(), 9);
}

TEST_F(PagedModelTest, ClearDropsRowsPagingAndTheRunningLoad)
{
    ASSERT_TRUE(model->refresh());
    loader.answerLatest(20);
    ASSERT_TRUE(model->loadMore());
    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->hasLoaded());
    EXPECT_EQ(model->nextPage(), 1);
    // Answers the load more that was running when the model was cleared. Its records must not turn
    // up in the emptied list.
    loader.answerLatest(20);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(PagedModelTest, RecordChangesNotifyOnlyTheRowsConcerned)
{
    model->setRecords(people(0, 10));
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    model->modifyAt(4, [](Person &p) { p.name = QStringLiteral("renamed"); });
    model->replaceAt(7, Person{70, QStringLiteral("seventy"), {}});
    ASSERT_EQ(changed.count(), 2);
    // The arguments of dataChanged start with the top left and bottom right index. Both name row
    // 4, so just that row is repainted.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 4);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 4);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 7);
    EXPECT_EQ(model->index(4).data().toString(), QStringLiteral("renamed"));
    EXPECT_EQ(model->index(7).data().toString(), QStringLiteral("seventy"));

    model->prepend(people(100, 3, QStringLiteral("new")));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(names().mid(0, 4), (QStringList{QStringLiteral("new100"), QStringLiteral("new101"),
                                              QStringLiteral("new102"), QStringLiteral("p0")}));

    model->removeAt(0, 3);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(model->rowCount(), 10);
    // The prepend moved the record with id 70 from row 7 to 10, and removing the three new rows
    // brings it back to 7.
    EXPECT_EQ(model->findRow([](const Person &p) { return p.id == 70; }), 7);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(PagedModelTest, LoaderAnsweringThroughTheEventLoopOrThrowing)
{
    // A loader that answers on a later turn of the event loop, as a network reply does.
    model->setLoader([](int page, int pageSize) -> QCoro::Task<ListPage<Person>> {
        // The timer lives in the coroutine frame and so survives the suspension. It cannot fire
        // before the co_await, because the event loop does not run in between.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        co_return ListPage<Person>::of(people((page - 1) * pageSize, pageSize));
    });
    ASSERT_TRUE(model->refresh());
    EXPECT_TRUE(model->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->rowCount(), 20);

    // The lambda captures nothing: captures would live in the lambda object and not in the
    // coroutine frame, and could be gone when the coroutine resumes.
    model->setLoader([](int, int) -> QCoro::Task<ListPage<Person>> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        // Thrown after the suspension, so the exception reaches the model through the task and not
        // from the call to the loader. Its text becomes the error message.
        throw std::runtime_error("decode failed");
    });
    ASSERT_TRUE(model->loadMore());
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    ASSERT_TRUE(model->hasError());
    EXPECT_EQ(model->error()->message, QStringLiteral("decode failed"));
    EXPECT_EQ(model->rowCount(), 20);

    // With an empty loader loadMore() still returns true, but the load is over at once, and the
    // model must not stay in the loading state.
    model->setLoader({});
    ASSERT_TRUE(model->loadMore());
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->hasError());
}

// Uses no fixture, because the model has to die in the middle of a load while the loader lives on.
TEST(PagedModelLifetimeTest, AnAnswerAfterTheModelIsGoneIsIgnored)
{
    ScriptedLoader loader;
    auto model = std::make_unique<PersonModel>(loader.loader());
    ASSERT_TRUE(model->refresh());
    model.reset();
    // Resumes the waiting coroutine with the model already destroyed. The point is that this runs
    // through without touching the model; the check below only confirms that the answer was
    // delivered.
    loader.answerLatest(20);
    EXPECT_FALSE(loader.isPending(0));
}

} // namespace

} // namespace paged_model_test
