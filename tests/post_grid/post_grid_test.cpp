/*
 * Checks the post grid from a post's JSON to what a tap leads to: cell defaults, cover heights,
 * column placement, opened pages, badges, failed covers, likes and paging. The grid tests seed
 * posts through the fixture's open, then read the named parts of a card's layout instead of pixels
 * and tap those same parts. A like that goes out changes the model's row at once and is kept or
 * undone by the time likeFinished is emitted, so the like tests look before and after that signal.
 * Tests that open several windows delete each one and clear the pointer before the next.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/app_init_config.h"
#include "app/dynamics/entity/post_cell.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/uzone/circle_details_image.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "tests/post_grid/post_grid_fixture.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace post_grid_test {

using namespace post_grid_fixture;

// Converts a nearly empty record, then a full one. The conversion changes some forms on the way: a
// numeric user id of 42 becomes the text "42", a numeric isLike becomes a bool, and a list of
// pictures is reduced to its first.
TEST(PostCellFromPost, NullsTakeTheirDefaultsAndTheFirstPictureIsTheCover)
{
    const auto empty = DynamicsDetailEntity::fromJson(Json{{"collectTotal", 0}});
    ASSERT_TRUE(empty);
    const PostCell bare = PostCell::fromPost(*empty);
    EXPECT_EQ(bare.id, 0);
    EXPECT_EQ(bare.userId, QString());
    EXPECT_EQ(bare.cover, QString());
    EXPECT_FALSE(bare.isLike);
    EXPECT_EQ(bare.title, QString());
    EXPECT_EQ(bare.userNickName, QString());
    EXPECT_EQ(bare.likeTotal, 0);
    // A post without a type counts as type 1, the picture post, and not as 0, which stands for a
    // text post in the tap test.
    EXPECT_EQ(bare.type, 1);

    const auto full = DynamicsDetailEntity::fromJson(Json{{"id", 9},
                                                          {"userId", 42},
                                                          {"fileUrls", Json::array({"a.jpg", "b.jpg"})},
                                                          {"isLike", 1},
                                                          {"title", "T"},
                                                          {"userNickName", "Nick"},
                                                          {"likeTotal", 5},
                                                          {"type", 2},
                                                          {"collectTotal", 0}});
    ASSERT_TRUE(full);
    const PostCell cell = PostCell::fromPost(*full);
    EXPECT_EQ(cell.id, 9);
    EXPECT_EQ(cell.userId, QStringLiteral("42"));
    EXPECT_EQ(cell.cover, QStringLiteral("a.jpg"));
    EXPECT_TRUE(cell.isLike);
    EXPECT_EQ(cell.title, QStringLiteral("T"));
    EXPECT_EQ(cell.userNickName, QStringLiteral("Nick"));
    EXPECT_EQ(cell.likeTotal, 5);
    EXPECT_EQ(cell.type, 2);
    // The cell keeps the whole record beside the fields drawn from it; the pages opened by a tap
    // are later compared with this copy.
    EXPECT_EQ(cell.record, *full);

    // Only exactly 1 is a like.
    const auto two = DynamicsDetailEntity::fromJson(Json{{"isLike", 2}, {"collectTotal", 0}});
    ASSERT_TRUE(two);
    EXPECT_FALSE(PostCell::fromPost(*two).isLike);
}

// The height is the column width times height over width, limited to 250. At a width of 200, 1080
// by 1920 would give 355 and is cut to 250, while 1080 by 540 gives 100.
TEST(PostCellCover, HeightFollowsTheSizeUpTo250)
{
    struct Case {
        const char *name;
        // The size is JSON held as text inside the record, so it can be absent, unparsable or
        // lacking a usable side. Such cases fall back to the full 250.
        std::optional<QString> size;
        int expected;
    };
    const std::vector<Case> cases = {
        {"portrait is capped", QStringLiteral(R"({"width":1080,"height":1920})"), 250},
        {"landscape", QStringLiteral(R"({"width":1080,"height":540})"), 100},
        {"square", QStringLiteral(R"({"width":300,"height":300})"), 200},
        {"no size", std::nullopt, 250},
        {"not JSON", QStringLiteral("abc"), 250},
        {"zero width", QStringLiteral(R"({"width":0,"height":540})"), 250},
        {"missing height", QStringLiteral(R"({"width":1080})"), 250},
        {"text sides", QStringLiteral(R"({"width":"1080","height":"540"})"), 250},
    };
    for (const Case &c : cases) {
        PostCell cell;
        cell.record.size = c.size;
        EXPECT_EQ(PostCellDelegate::coverHeight(cell, 200), c.expected) << c.name;
    }
}

// Each card goes to the column that ends higher up, and the left one wins when both are empty. Row
// 0 fills the left column to 294, so rows 1 and 2 go right. Their covers and the 44 below each
// make 288, and the gap between them counts too, so row 3 goes back to the left.
TEST_F(PostGrid, CardsGoUnderTheShorterColumnInOrder)
{
    // Covers of 250, 100, 100, 100 at a column of 200, no titles: cards of 294, 144, 144, 144.
    open(Variant::dynamicsItem, {post({{"size", sized(1080, 1920)}}), post({{"size", sized(1080, 540)}}),
                                 post({{"size", sized(1080, 540)}}), post({{"size", sized(1080, 540)}})});
    ASSERT_EQ(model->size(), 4);
    EXPECT_EQ(grid->columnWidth(), 200);
    const std::vector<int> columns = {grid->columnOf(0), grid->columnOf(1), grid->columnOf(2),
                                      grid->columnOf(3)};
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 1, 0}));
    const int gap = PostGridView::kGap;
    EXPECT_EQ(grid->cellRect(0), QRect(gap, gap, 200, 294));
    EXPECT_EQ(grid->cellRect(1), QRect(2 * gap + 200, gap, 200, 144));
    EXPECT_EQ(grid->cellRect(2), QRect(2 * gap + 200, 2 * gap + 144, 200, 144));
    EXPECT_EQ(grid->cellRect(3), QRect(gap, 2 * gap + 294, 200, 144));
    EXPECT_EQ(layoutOf(0).rect(QStringLiteral("cover")).height(), 250);
    EXPECT_EQ(layoutOf(1).rect(QStringLiteral("cover")).height(), 100);
    // A point inside a card finds it; the gap between the columns finds nothing.
    EXPECT_EQ(grid->indexAt(grid->visualRect(model->index(2)).center()).row(), 2);
    // This x is the middle of the gap between the columns, at a height where both columns have a
    // card beside it.
    EXPECT_FALSE(grid->indexAt(QPoint(gap + 200 + gap / 2, 50)).isValid());

    // Keys move through the cards in row order.
    grid->setFocus();
    // Row order differs from what lies below on the screen: Down from row 0 reaches row 1 at the
    // top of the other column, not row 3 underneath.
    grid->setCurrentIndex(model->index(0));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // A wider window lays every card out again at the new column width: the landscape cover grows with it.
    window->resize(3 * gap + 2 * 250, window->height());
    nav->setGeometry(window->rect());
    test_wait::until([&] { return grid->viewport()->width() == 3 * gap + 2 * 250; });
    // Item views put off their layout to a later turn of the event loop; this runs it now, so the
    // rectangles below are the new ones.
    grid->executeDelayedItemsLayout();
    EXPECT_EQ(grid->columnWidth(), 250);
    // The portrait cover was already at its limit of 250, so this card only gets wider. The
    // landscape ones grow from 100 to 125, which with the 44 below makes 169.
    EXPECT_EQ(grid->cellRect(0), QRect(gap, gap, 250, 294));
    EXPECT_EQ(grid->cellRect(1), QRect(2 * gap + 250, gap, 250, 125 + 44));
    EXPECT_EQ(grid->cellRect(2), QRect(2 * gap + 250, 2 * gap + 169, 250, 169));
    EXPECT_EQ(grid->cellRect(3), QRect(gap, 2 * gap + 294, 250, 169));
}

// The type decides first: 2 opens the video feed, while 0 and 7 open nothing. Only for type 1 does
// the title matter, and only in the item view, where a post without one opens the circle page
// instead of the note page.
TEST_F(PostGrid, TapsOpenThePageOfTheTypeAndVariant)
{
    enum class Opens { nothing, note, circle, video };
    struct Case {
        const char *name;
        Variant variant;
        int type;
        const char *title;
        Opens opens;
    };
    const std::vector<Case> cases = {
        {"text post", Variant::dynamicsItem, 0, "t", Opens::nothing},
        {"text post, item view", Variant::itemView, 0, "t", Opens::nothing},
        {"unknown type", Variant::itemView, 7, "t", Opens::nothing},
        {"video", Variant::dynamicsItem, 2, "t", Opens::video},
        {"video, item view", Variant::itemView, 2, "", Opens::video},
        {"pictures with a title", Variant::itemView, 1, "t", Opens::note},
        {"pictures without a title", Variant::itemView, 1, "", Opens::circle},
        {"pictures without a title, topic page", Variant::dynamicsItem, 1, "", Opens::note},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.variant, {post({{"type", c.type}, {"title", c.title}, {"content", "body"}})});
        // Remembered so that a tap without effect can be told from one that opened a page, and so
        // that the way back can be recognised below.
        QWidget *before = nav->topWidget();
        tap(0, QStringLiteral("cover"));
        QWidget *top = nav->topWidget();
        const std::int64_t id = idOf(0);
        switch (c.opens) {
        case Opens::nothing:
            EXPECT_EQ(top, before);
            break;
        case Opens::note: {
            auto *page = qobject_cast<NoteDetailsImage *>(top);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->postId(), id);
            // The page shows the tapped post's record while it asks the service for the detail.
            ASSERT_TRUE(page->vm()->post().has_value());
            EXPECT_EQ(*page->vm()->post(), model->at(0).record);
            break;
        }
        case Opens::circle: {
            auto *page = qobject_cast<CircleDetailsImage *>(top);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->id(), id);
            EXPECT_EQ(page->record(), model->at(0).record);
            break;
        }
        case Opens::video: {
            auto *page = qobject_cast<VideoFeedView *>(top);
            ASSERT_NE(page, nullptr);
            // The feed starts with the tapped post alone and not with the grid's other rows.
            ASSERT_EQ(page->posts().size(), 1);
            EXPECT_EQ(page->posts().first(), model->at(0).record);
            EXPECT_EQ(page->mode(), 1);
            break;
        }
        }
        // The title taps like the cover.
        if (c.opens != Opens::nothing && !QString::fromUtf8(c.title).isEmpty()) {
            // The first page has to be gone before the second tap; otherwise the last check would
            // pass on the page that the cover opened.
            nav->pop();
            test_wait::until([&] { return nav->topWidget() == before; });
            tap(0, QStringLiteral("title"));
            EXPECT_NE(nav->topWidget(), before);
        }
        delete window;
        window = nullptr;
    }
}

// One set of posts runs through both variants, so each difference below comes from the variant.
// Every row is there for one or two features: row 0 for a long name and no likes, rows 1 to 4 for
// types and review states, row 5 for a missing title, row 6 for an overlong one.
TEST_F(PostGrid, CellsShowBadgesNamesCountsAndTitlesByVariant)
{
    // Nine characters are one more than the topic variant shows and two more than the item view
    // does, so the name is cut in both, after eight and after seven.
    const QString nine = QStringLiteral("一二三四五六七八九");
    const QString mention = QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
    const QString longTitle = QString(60, QChar(u'长'));
    const QList<Json> posts = {
        post({{"type", 1}, {"title", "a"}, {"userNickName", nine}, {"likeTotal", 0}}),
        post({{"type", 2}, {"title", "b"}, {"auditStatus", 1}, {"likeTotal", 3}, {"userNickName", "Bo"}}),
        post({{"type", 0}, {"title", "c"}, {"auditStatus", 2}}),
        post({{"type", 1}, {"title", "d"}, {"auditStatus", 3}}),
        post({{"type", 1}, {"title", "e"}, {"auditStatus", 0}}),
        post({{"type", 1}, {"title", ""}, {"content", mention + QStringLiteral("你好\n第二行")}}),
        post({{"type", 1}, {"title", longTitle}}),
    };

    open(Variant::dynamicsItem, posts, 3000);
    RowLayout first = layoutOf(0);
    EXPECT_EQ(first.text(QStringLiteral("name")), QStringLiteral("一二三四五六七八..."));
    // A count of zero is left out altogether rather than shown as 0.
    EXPECT_FALSE(first.contains(QStringLiteral("count")));
    EXPECT_EQ(first.text(QStringLiteral("heart")), QStringLiteral("unliked"));
    EXPECT_FALSE(first.contains(QStringLiteral("play")));
    EXPECT_EQ(first.rect(QStringLiteral("avatar")).size(), QSize(20, 20));
    EXPECT_EQ(first.text(QStringLiteral("avatar")), kAuthor);
    EXPECT_GE(first.rect(QStringLiteral("like")).height(), PostCellDelegate::kLikeBoxSize);
    EXPECT_TRUE(layoutOf(1).contains(QStringLiteral("play")));
    EXPECT_EQ(layoutOf(1).text(QStringLiteral("count")), QStringLiteral("3"));
    // Type 0 carries the play badge as well, although a tap on such a card opens nothing.
    EXPECT_TRUE(layoutOf(2).contains(QStringLiteral("play")));
    // The topic page's cells show no review state.
    for (int row = 0; row < model->size(); ++row)
        EXPECT_FALSE(layoutOf(row).contains(QStringLiteral("review"))) << row;
    // A long title: two lines, the second elided.
    const QStringList lines = layoutOf(6).text(QStringLiteral("title")).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // The title ends in the single ellipsis character, unlike the names above, which are cut with
    // three plain dots.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // In this variant a post without a title gets no title part, even though it has content; the
    // item view below fills the part from that content.
    EXPECT_FALSE(layoutOf(5).contains(QStringLiteral("title")));
    delete window;
    window = nullptr;

    open(Variant::itemView, posts, 3000);
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("name")), QStringLiteral("一二三四五六七..."));
    EXPECT_EQ(layoutOf(0).rect(QStringLiteral("avatar")).size(), QSize(22, 22));
    struct Pill {
        int row;
        // An empty optional and an empty text differ here: the first expects no pill, the second a
        // pill without words.
        std::optional<QString> text; // none: no pill
    };
    // States 0 and 3 share one wording, 2 has its own, and 1 is the only state listed without a
    // pill.
    const std::vector<Pill> pills = {
        {0, QString()}, // "auditStatus" null
        {1, std::nullopt},
        {2, QStringLiteral("未通过审核")},
        {3, QStringLiteral("审核中")},
        {4, QStringLiteral("审核中")},
    };
    for (const Pill &p : pills) {
        const RowLayout l = layoutOf(p.row);
        // Stops the test on a mismatch, so the text is read only from a pill that is there.
        ASSERT_EQ(l.contains(QStringLiteral("review")), p.text.has_value()) << p.row;
        if (p.text)
            EXPECT_EQ(l.text(QStringLiteral("review")), *p.text) << p.row;
    }
    // Without a title the content's first line shows, its mention as "@name".
    const QString shown = layoutOf(5).text(QStringLiteral("title"));
    // Only the start is compared, because the rest of the first line follows the mention.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("@Ann"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("第二行"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("userId")));
}

// Only the second picture is put into the bucket, so the first URL has nothing behind it. Both
// cards sit in the same grid, which shows that one failure does not spill over to its neighbour.
TEST_F(PostGrid, ACoverThatFailsShowsTheLoadFailure)
{
    OssBucket::of(dev()).putObject(QStringLiteral("covers/ok.png"), {"image/png", png(Qt::red), "", ""});
    const QString base = dev().baseUrl();
    open(Variant::dynamicsItem, {post({{"fileUrls", Json::array({base + "/covers/missing.png"})}}),
                                 post({{"fileUrls", Json::array({base + "/covers/ok.png"})}})});
    grid->viewport()->repaint();
    RowAvatarCache *covers = grid->cellDelegate()->covers();
    const QString missing = layoutOf(0).text(QStringLiteral("cover"));
    const QString present = layoutOf(1).text(QStringLiteral("cover"));
    ASSERT_TRUE(
        test_wait::until([&] { return covers->failed(missing) || !covers->picture(present).isNull(); }));
    // The two loads can end in either order, so the layouts are read only once the failure and the
    // picture are both known.
    ASSERT_TRUE(
        test_wait::until([&] { return covers->failed(missing) && !covers->picture(present).isNull(); }));
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("cover.error")), QStringLiteral("加载失败了"));
    EXPECT_FALSE(layoutOf(1).contains(QStringLiteral("cover.error")));
}

TEST_F(PostGrid, ASignedOutTopicCellAsksForLoginAndChangesNothing)
{
    open(Variant::dynamicsItem, {post({{"likeTotal", 0}})});
    // Drops the requests made while opening, so that the check on the like path sees only what the
    // tap sends.
    dev().clearRequests();
    tap(0, QStringLiteral("like"));
    // Waiting for the prompt first gives the tap time to take its course; the checks that nothing
    // changed would otherwise pass too early.
    ASSERT_TRUE(test_wait::until([&] { return loginPrompts == 1; }));
    EXPECT_FALSE(model->at(0).isLike);
    EXPECT_EQ(model->at(0).likeTotal, 0);
    EXPECT_FALSE(layoutOf(0).contains(QStringLiteral("count")));
    EXPECT_TRUE(dev().requestsFor(kLikePath).isEmpty());
    EXPECT_FALSE(grid->likeProgress(idOf(0)));
}

// Unlike the topic cell, the item view sends the like without asking for a login. The count goes
// from 4 to 5 at the tap and back to 4 after the refusal, in the cell and in its record alike.
TEST_F(PostGrid, ASignedOutItemViewLikeGoesOutAndIsTurnedBackWhenRefused)
{
    open(Variant::itemView, {post({{"likeTotal", 4}})});
    dev().clearRequests();
    QSignalSpy finished(model, &PostGridModel::likeFinished);
    tap(0, QStringLiteral("like"));
    // At once: the row and the post it carries.
    EXPECT_TRUE(model->at(0).isLike);
    EXPECT_EQ(model->at(0).likeTotal, 5);
    EXPECT_EQ(model->at(0).record.isLike, 1);
    EXPECT_EQ(model->at(0).record.likeTotal, 5);
    ASSERT_TRUE(test_wait::forSpy(finished, 1));
    EXPECT_EQ(loginPrompts, 0);
    EXPECT_EQ(dev().requestsFor(kLikePath).size(), 1);
    // The signal's second argument tells whether the like was accepted.
    EXPECT_FALSE(finished.first().at(1).toBool());
    EXPECT_FALSE(model->at(0).isLike);
    EXPECT_EQ(model->at(0).likeTotal, 4);
    EXPECT_EQ(model->at(0).record.isLike, 0);
    EXPECT_EQ(model->at(0).record.likeTotal, 4);
    EXPECT_EQ(toastText(), QStringLiteral("请先登录"));
}

// Follows one like from the tap to the service and back, then takes it away again. The spies are
// set up before the tap so that they count every change to the model from then on.
TEST_F(PostGrid, ALikeChangesOneRowTellsTheAppOnceAndTheServiceHoldsIt)
{
    signInAs(kViewer);
    open(Variant::dynamicsItem, {post({}), post({}), post({})});
    QList<DynamicsLikeEvent> events;
    app_main::eventBus().on<DynamicsLikeEvent>(grid, [&](const DynamicsLikeEvent &e) { events << e; });
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy finished(model, &PostGridModel::likeFinished);
    const std::int64_t id = idOf(1);

    tap(1, QStringLiteral("like"));
    // Counted right after the tap, without waiting for the answer: the row has already changed,
    // and the change came as a single signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(layoutOf(1).text(QStringLiteral("count")), QStringLiteral("1"));
    EXPECT_EQ(layoutOf(1).text(QStringLiteral("heart")), QStringLiteral("liked"));
    // The animation runs on the tapped card only.
    EXPECT_TRUE(grid->likeProgress(id));
    EXPECT_FALSE(grid->likeProgress(idOf(0)));
    EXPECT_FALSE(grid->likeProgress(idOf(2)));

    ASSERT_TRUE(test_wait::forSpy(finished, 1));
    ASSERT_TRUE(test_wait::until([&] { return !events.isEmpty(); }));
    EXPECT_TRUE(finished.first().at(1).toBool());
    // Asks the service's own store, so the like is confirmed apart from what the model believes.
    EXPECT_TRUE(notes().likes(id, kViewer));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].isLike, 1);
    EXPECT_EQ(events[0].likeTotal, 1);
    // Still one: a successful answer confirms what the row already shows and causes no second
    // change, nor a reset, which would disturb the whole grid.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    // The topic page's cells leave the post they carry as it came.
    EXPECT_EQ(model->at(1).record.isLike, 0);

    // Again: unliked at once and at the service.
    tap(1, QStringLiteral("like"));
    EXPECT_FALSE(layoutOf(1).contains(QStringLiteral("count")));
    // The spy keeps counting across both taps, so the second answer makes two.
    ASSERT_TRUE(test_wait::forSpy(finished, 2));
    EXPECT_FALSE(notes().likes(id, kViewer));
}

TEST_F(PostGrid, ARefusedOrFailedLikeIsTurnedBackWithoutAnEvent)
{
    struct Case {
        const char *name;
        DevService::Reply reply;
        // Left empty where the wording is not fixed; the test then asks only that some message
        // appears.
        QString toast;
    };
    const std::vector<Case> cases = {
        {"refused", DevService::plainReply(10001, nullptr, QStringLiteral("操作太频繁")),
         QStringLiteral("操作太频繁")},
        {"server error", DevService::textReply("boom", "text/plain", 500), QString()},
    };
    signInAs(kViewer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(Variant::dynamicsItem, {post({{"likeTotal", 7}})});
        int events = 0;
        app_main::eventBus().on<DynamicsLikeEvent>(grid, [&](const DynamicsLikeEvent &) { ++events; });
        QSignalSpy finished(model, &PostGridModel::likeFinished);
        // Queued before the tap so that the like request meets this reply.
        dev().queueReply(kLikePath, c.reply);
        tap(0, QStringLiteral("like"));
        // The raised count shows that the like was applied first, so the 7 checked below is a
        // value restored and not one that never moved.
        EXPECT_EQ(model->at(0).likeTotal, 8);
        ASSERT_TRUE(test_wait::forSpy(finished, 1));
        EXPECT_FALSE(model->at(0).isLike);
        EXPECT_EQ(model->at(0).likeTotal, 7);
        EXPECT_EQ(layoutOf(0).text(QStringLiteral("count")), QStringLiteral("7"));
        if (!c.toast.isEmpty())
            EXPECT_EQ(toastText(), c.toast);
        EXPECT_FALSE(toastText().isEmpty());
        // The bus delivers on a later turn of the loop: a call queued now runs after anything it queued.
        bool turned = false;
        QMetaObject::invokeMethod(
            grid, [&turned] { turned = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(test_wait::until([&] { return turned; }));
        EXPECT_EQ(events, 0);
        // The prepared reply stood in for normal handling, so the service must not hold a like
        // either.
        EXPECT_FALSE(notes().likes(idOf(0), kViewer));
        delete window;
        window = nullptr;
    }
}

// Loads a second page of ten while the grid is scrolled and checks that nothing already on the
// screen moves. The 25 posts leave enough for a full second page after the first.
TEST_F(PostGrid, AnAppendedPageKeepsTheReadingPositionAndLaysOutOnlyItsCards)
{
    QList<Json> posts;
    // Heights from 600 to 1182 on a width of 1000 give covers of about 120 to 236 in a 200 column.
    // All stay under the limit of 250, so the cards differ in height and the columns end unevenly.
    for (int i = 0; i < 25; ++i)
        posts << post({{"title", QStringLiteral("第%1篇").arg(i).toStdString()},
                       {"size", sized(1000, 600 + 97 * (i % 7))}});
    open(Variant::dynamicsItem, posts);
    ASSERT_EQ(model->size(), 10);
    grid->verticalScrollBar()->setValue(300);
    const int value = grid->verticalScrollBar()->value();
    // A scroll bar clamps its value to its range, so this also proves that the first page is long
    // enough to scroll by 300.
    ASSERT_EQ(value, 300);
    const QModelIndex top = grid->firstVisibleIndex();
    ASSERT_TRUE(top.isValid());
    const QRect topRect = grid->visualRect(top);
    std::vector<QRect> before;
    for (int row = 0; row < 10; ++row)
        before.push_back(grid->cellRect(row));
    // A running total, so only the difference after loading counts.
    const qint64 laidOut = grid->cardsLaidOut();

    ASSERT_TRUE(grid->startLoadMore());
    ASSERT_TRUE(test_wait::until([&] { return !model->isLoading(); }));
    // Runs the pending layout now, so the positions and the count below include the new cards.
    grid->executeDelayedItemsLayout();
    ASSERT_EQ(model->size(), 20);
    EXPECT_EQ(grid->verticalScrollBar()->value(), value);
    EXPECT_EQ(grid->firstVisibleIndex(), top);
    EXPECT_EQ(grid->visualRect(top), topRect);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(grid->cellRect(row), before[size_t(row)]) << row;
    // Ten for the new cards alone; laying out everything again would add twenty.
    EXPECT_EQ(grid->cardsLaidOut() - laidOut, 10);
    // The scroll range has to reach at least to the end of the longer content, so the added cards
    // can be scrolled to.
    EXPECT_GT(grid->verticalScrollBar()->maximum(), grid->contentHeight() - grid->viewport()->height() - 1);
}

} // namespace post_grid_test
