// The post management page of a circle: what each load asks for, which answers land, the managed cards
// and what their pills, dialog and taps do.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/components/confirm_dialog.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_event.h"
#include "app/main.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/circle/circle_leader_admin_post_view.h"
#include "app/views/circle/vm/circle_admin_post_vm.h"
#include "app/views/circle/vm/circle_sort_vm.h"
#include "app/views/uzone/circle_details_image.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_leader_admin_post_view_test {

using namespace circle_cards_fixture;

// Runs the post management page of circle 5 against scripted answers: a test queues the reply for
// a path, acts on the page through its tabs, search field or cards, lets things settle, and then
// reads the requests sent and the records held. Cards are painted by a delegate rather than built
// from widgets, so pills, avatar and title are found as named regions of a row's layout and
// clicked on the list's viewport. Replies have to be queued before the action that asks for them.
// A held reply stays back until it is released, which lets a test fix the order of events.
const QString kListPath = QStringLiteral("io-note/api/post/getCirclePostManPageList");
const QString kTopPath = QStringLiteral("io-note/api/post/setTop");
const QString kRemovePath = QStringLiteral("io-note/api/post/setRemove");
const QString kDeletePath = QStringLiteral("io-note/api/post/remove");

// `count` posts with ids from `firstId`, each over `fields`.
Json page(int count, int firstId = 1, const Json &fields = Json::object())
{
    // The id is written after `fields` is applied, so it wins over an id given there. page(3, 100)
    // holds posts 100, 101 and 102; "count" is the size of this page.
    Json lists = Json::array();
    for (int i = 0; i < count; ++i) {
        Json p = post(fields);
        p["id"] = firstId + i;
        lists.push_back(p);
    }
    return Json{{"count", count}, {"lists", lists}};
}

// Status 10000 is the success these tests answer with, 10001 the refusal. Actions such as pinning
// need no data, hence the null default.
DevService::Reply ok(const Json &data = nullptr)
{
    return DevService::plainReply(10000, data, QString());
}

class CircleLeaderAdminPostViewTest : public CircleCards {
protected:
    void SetUp() override
    {
        CircleCards::SetUp();
        signInAs(kViewer);
    }

    // The page of circle 5 on a window's navigator, its first page answered with `first`.
    CircleLeaderAdminPostView *openPage(const DevService::Reply &first)
    {
        // Queued before the page exists, so its first request finds this answer at whatever moment
        // it is sent.
        dev().queueReply(kListPath, first);
        openWindow();
        auto *view = new CircleLeaderAdminPostView(5);
        nav->pushPage(view, Navigator::Transition::none);
        // A held answer cannot land yet, so there is nothing to settle for; such a test waits on
        // heldCount() and releases the answer itself.
        if (!first.hold)
            settle();
        return view;
    }

    std::optional<DevService::Request> lastList() { return dev().lastRequest(kListPath); }

    static QString param(const DevService::Request &r, const char *key)
    {
        return r.query.hasQueryItem(QLatin1String(key)) ? r.query.queryItemValue(QLatin1String(key))
                                                        : QStringLiteral("<none>");
    }

    // The ids in list order, so a comparison covers order as well as content. A record without an
    // id shows up as 0.
    static QList<std::int64_t> ids(CircleLeaderAdminPostView *view)
    {
        QList<std::int64_t> out;
        for (const DynamicsDetailEntity &p : view->vm()->records())
            out << p.id.value_or(0);
        return out;
    }

    static RowLayout cardOf(CircleLeaderAdminPostView *view, int row)
    {
        // Lays the rows out now rather than at the next event loop pass, so the rectangles fit the
        // records as they stand. They are in viewport coordinates, ready for clicks and hovers.
        view->list()->doItemsLayout();
        return view->delegate()->layoutInView(view->list(), view->vm()->index(row));
    }

    static void tapCard(CircleLeaderAdminPostView *view, int row, const QString &region)
    {
        // Scrolls first and measures afterwards, since scrolling moves the card and an earlier
        // rectangle would miss it. A missing region fails the ASSERT, but that leaves only this
        // helper: the calling test runs on.
        view->list()->scrollTo(view->vm()->index(row), QAbstractItemView::PositionAtTop);
        const QRect rect = cardOf(view, row).rect(region);
        ASSERT_FALSE(rect.isEmpty()) << region.toStdString();
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    static void submit(CircleLeaderAdminPostView *view, const QString &text)
    {
        view->searchField()->setText(text);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
    }
};

TEST_F(CircleLeaderAdminPostViewTest, LoadsAskForTheTabsPostsAndTheSubmittedKeyword)
{
    CircleLeaderAdminPostView *view = openPage(ok(page(2)));
    std::optional<DevService::Request> sent = lastList();
    ASSERT_TRUE(sent);
    EXPECT_EQ(param(*sent, "circleId"), QStringLiteral("5"));
    EXPECT_EQ(param(*sent, "searchType"), QStringLiteral("1"));
    EXPECT_EQ(param(*sent, "pageNo"), QStringLiteral("1"));
    EXPECT_EQ(param(*sent, "pageSize"), QStringLiteral("20"));
    EXPECT_EQ(param(*sent, "keyword"), QStringLiteral("<none>"));
    EXPECT_EQ(ids(view), (QList<std::int64_t>{1, 2}));

    // Typing alone asks for nothing; every later page asks with what the field holds.
    const int before = requestsTo(kListPath);
    view->searchField()->setText(QStringLiteral("夜"));
    settle();
    EXPECT_EQ(requestsTo(kListPath), before);

    struct Step {
        const char *name;
        std::function<void()> act;
        const char *searchType;
        const char *keyword;
    };
    // The steps build on each other. The first one switches tabs while the field holds "夜", typed
    // above but never submitted, and that text must go out as the keyword. An emptied field leaves
    // the parameter out instead of sending it empty, and returning to the first tab keeps it that
    // way.
    const Step steps[] = {
        {"the removed tab", [&] { view->tabs()->setCurrentIndex(1); }, "0", "夜"},
        {"a submitted text", [&] { submit(view, QStringLiteral("夜拍")); }, "0", "夜拍"},
        {"an emptied field submitted", [&] { submit(view, QString()); }, "0", "<none>"},
        {"back to the current posts", [&] { view->tabs()->setCurrentIndex(0); }, "1", "<none>"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Post 40 is in no earlier first page, so finding just {40} after a step proves that the
        // new answer replaced the list; had it been appended, the first step would show {1, 2,
        // 40}.
        dev().queueReply(kListPath, ok(page(1, 40)));
        step.act();
        settle();
        sent = lastList();
        ASSERT_TRUE(sent);
        EXPECT_EQ(param(*sent, "searchType"), QLatin1String(step.searchType));
        EXPECT_EQ(param(*sent, "pageNo"), QStringLiteral("1"));
        EXPECT_EQ(param(*sent, "keyword"), QString::fromUtf8(step.keyword));
        EXPECT_EQ(ids(view), (QList<std::int64_t>{40}));
    }
}

// The page size asked for is 20. An answer of 19 posts falls short and ends the paging, while a
// full 20 leaves more to ask for, even when nothing follows.
TEST_F(CircleLeaderAdminPostViewTest, AFullPageKeepsLoadMoreAndAShortOneEndsIt)
{
    struct Case {
        int size;
        bool more;
    };
    for (const Case c : {Case{19, false}, Case{20, true}}) {
        SCOPED_TRACE(c.size);
        CircleLeaderAdminPostView *view = openPage(ok(page(c.size)));
        EXPECT_EQ(view->vm()->size(), c.size);
        EXPECT_EQ(view->vm()->hasMore(), c.more);
        if (c.more) {
            // Three posts on top of 20 make 23, and as 3 is below the page size, paging ends here.
            dev().queueReply(kListPath, ok(page(3, 100)));
            ASSERT_TRUE(view->vm()->loadMore());
            settle();
            EXPECT_EQ(param(*lastList(), "pageNo"), QStringLiteral("2"));
            EXPECT_EQ(view->vm()->size(), 23) << "a later page appends";
            EXPECT_FALSE(view->vm()->hasMore());
        }
        // A failed pull keeps the list.
        const int shown = view->vm()->size();
        // The refresh is refused, so the records of the earlier pages must stay: 19 in the first
        // case, 23 in the second.
        dev().queueReply(kListPath, DevService::plainReply(10001, nullptr, QStringLiteral("不行")));
        view->vm()->refresh();
        settle();
        EXPECT_EQ(view->vm()->size(), shown);
        // The next pass opens a window of its own; the pointer is cleared so that it does not go
        // on naming the deleted one.
        delete window;
        window = nullptr;
    }
}

TEST_F(CircleLeaderAdminPostViewTest, ATabSwitchEmptiesTheListAndDropsTheOtherTabsLateAnswer)
{
    DevService::Reply held = ok(page(3, 1));
    held.hold = true;
    CircleLeaderAdminPostView *view = openPage(held);
    // The first tab's request must have reached the service before the switch, or there would be
    // no late answer to drop.
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));

    DevService::Reply removed = ok(page(1, 9));
    removed.hold = true;
    dev().queueReply(kListPath, removed);
    view->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 2; }));
    // Neither answer has been released at this point, so the empty list comes from the switch
    // itself and not from a reply.
    EXPECT_EQ(view->vm()->size(), 0) << "the list empties at once";
    // Lets both answers go, the stale one with posts 1 to 3 and the removed tab's post 9. Records
    // from the first would show up in the ids below.
    dev().releaseHeld();
    settle();
    EXPECT_EQ(ids(view), (QList<std::int64_t>{9})) << "only the removed tab's answer lands";
    const RowLayout card = cardOf(view, 0);
    EXPECT_EQ(card.text(QStringLiteral("pill:restore")), QStringLiteral("恢复"));
    EXPECT_EQ(card.text(QStringLiteral("pill:delete")), QStringLiteral("彻底删除"));
    // A removed post can be restored or deleted for good, but not pinned.
    EXPECT_FALSE(card.contains(QStringLiteral("pill:top")));
}

TEST_F(CircleLeaderAdminPostViewTest, TheCardShowsTheAuthorsBadgesAndTheTabsPills)
{
    struct Case {
        const char *name;
        Json fields;
        const char *vip; // "" for none
        const char *impression;
        const char *pin;
        const char *time;
    };
    // Fields left out test the fallbacks: without "impressionDivide" the card shows 0, and without
    // "isTop" the post counts as not pinned, so its pill offers pinning. The distance follows the
    // time after a space, and without one there is no trailing space. The time itself comes from
    // post(), as no case sets it.
    const Case cases[] = {
        {"no VIP", Json{{"vipType", 0}, {"impressionDivide", 87}, {"isTop", 1}, {"distanceStr", "3km"}}, "",
         "87", "取消置顶", "2026-12-16 08:00:00 3km"},
        {"VIP", Json{{"vipType", 1}, {"isTop", 0}}, "assets/dynamics/img_vip.png", "0", "置顶",
         "2026-12-16 08:00:00"},
        {"SVIP", Json{{"vipType", 2}}, "assets/dynamics/img_svip.png", "0", "置顶", "2026-12-16 08:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CircleLeaderAdminPostView *view = openPage(ok(page(1, 1, c.fields)));
        const RowLayout card = cardOf(view, 0);
        // Compares the first character with the terminator, so an empty string means that the card
        // must have no VIP region at all.
        EXPECT_EQ(card.contains(QStringLiteral("vip")), *c.vip != 0);
        if (*c.vip)
            EXPECT_EQ(card.text(QStringLiteral("vip")), QLatin1String(c.vip));
        EXPECT_EQ(card.text(QStringLiteral("impression")), QLatin1String(c.impression));
        EXPECT_EQ(card.text(QStringLiteral("pill:top")), QString::fromUtf8(c.pin));
        EXPECT_EQ(card.text(QStringLiteral("pill:remove")), QStringLiteral("删除"));
        EXPECT_EQ(card.text(QStringLiteral("time")), QString::fromUtf8(c.time));
        EXPECT_EQ(card.text(QStringLiteral("name")), QStringLiteral("张三"));
        delete window;
        window = nullptr;
    }
}

// A pin reaches other pages through the event bus: the page fires a RefreshEvent, and a circle
// home reloads on it only under the comprehensive sort. Two bare sort models stand for the homes,
// so no home page has to be opened.
TEST_F(CircleLeaderAdminPostViewTest, PinningFlipsThePillAndReloadsAnOpenHomeUnderTheComprehensiveSort)
{
    CircleLeaderAdminPostView *view = openPage(ok(page(2, 1, Json{{"isTop", 0}})));
    int refreshes = 0;
    QObject listener;
    app_main::eventBus().on<RefreshEvent>(&listener, [&](const RefreshEvent &e) {
        if (e.text == QLatin1String("CircleSortHomeRefresh"))
            ++refreshes;
    });
    // A circle home under 综合 and one under 最新.
    dev().queueReply(QStringLiteral("io-note/api/post/getCirclePageList"), ok(page(1)));
    dev().queueReply(QStringLiteral("io-note/api/post/getCirclePageList"), ok(page(1)));
    CircleSortVM comprehensive;
    comprehensive.init(QStringLiteral("5"));
    CircleSortVM newest;
    // Set before init(), which does the first load, so that this home is under its own sort from
    // the start.
    newest.setSearchType(2);
    newest.init(QStringLiteral("5"));
    settle();
    // The loads of both homes so far. Whatever comes on top of this number is caused by the pin.
    const int homeLoads = requestsTo(QStringLiteral("io-note/api/post/getCirclePageList"));

    dev().queueReply(kTopPath, ok());
    tapCard(view, 1, QStringLiteral("pill:top"));
    settle();
    // Row 1 holds post 2, since page(2, 1) numbers its posts from 1.
    EXPECT_EQ(param(*dev().lastRequest(kTopPath), "postId"), QStringLiteral("2"));
    EXPECT_EQ(cardOf(view, 1).text(QStringLiteral("pill:top")), QStringLiteral("取消置顶"));
    EXPECT_EQ(cardOf(view, 0).text(QStringLiteral("pill:top")), QStringLiteral("置顶"));
    EXPECT_EQ(refreshes, 1);
    const QString homePath = QStringLiteral("io-note/api/post/getCirclePageList");
    // The first wait ends as soon as one reload arrives. Settling and counting again then catches
    // a second one, which would mean that the other home had reloaded too.
    EXPECT_TRUE(test_wait::until([&] { return requestsTo(homePath) == homeLoads + 1; }));
    settle();
    EXPECT_EQ(requestsTo(homePath), homeLoads + 1) << "only the comprehensive home reloads";
    // Tells which home reloaded: 0 is the comprehensive sort, while the other model was set to 2.
    EXPECT_EQ(param(*dev().lastRequest(homePath), "searchType"), QStringLiteral("0"));

    // A refused pin changes nothing and tells no home.
    dev().queueReply(kTopPath, DevService::plainReply(10001, nullptr, QStringLiteral("没有管理权限")));
    // The post is already pinned, so this tap asks to unpin it. As the service refuses, the pill
    // still offers unpinning and the event count stays at 1.
    tapCard(view, 1, QStringLiteral("pill:top"));
    settle();
    EXPECT_EQ(cardOf(view, 1).text(QStringLiteral("pill:top")), QStringLiteral("取消置顶"));
    EXPECT_EQ(refreshes, 1);
}

// Both directions go through the setRemove path, and the post leaves the tab it was on only after
// the service has agreed. Taking row 1 out of {1, 2, 3} leaves {1, 3}.
TEST_F(CircleLeaderAdminPostViewTest, RemovingAndRestoringTakeThePostOutWithoutADialog)
{
    CircleLeaderAdminPostView *view = openPage(ok(page(3)));
    dev().queueReply(kRemovePath, ok());
    tapCard(view, 1, QStringLiteral("pill:remove"));
    settle();
    EXPECT_EQ(param(*dev().lastRequest(kRemovePath), "postId"), QStringLiteral("2"));
    EXPECT_EQ(ids(view), (QList<std::int64_t>{1, 3}));
    EXPECT_EQ(topAs<ConfirmDialog>(), nullptr);

    // Gives the removed tab posts 7 and 8, ids that the first tab did not have.
    dev().queueReply(kListPath, ok(page(2, 7)));
    view->tabs()->setCurrentIndex(1);
    settle();
    // The refusal comes first, so the same row can be tapped again and the accepted try starts
    // from an unchanged list.
    dev().queueReply(kRemovePath, DevService::plainReply(10001, nullptr, QStringLiteral("不行")));
    tapCard(view, 0, QStringLiteral("pill:restore"));
    settle();
    EXPECT_EQ(ids(view), (QList<std::int64_t>{7, 8})) << "a refusal keeps the post";
    dev().queueReply(kRemovePath, ok());
    tapCard(view, 0, QStringLiteral("pill:restore"));
    settle();
    EXPECT_EQ(ids(view), (QList<std::int64_t>{8}));
}

TEST_F(CircleLeaderAdminPostViewTest, DeletingForGoodAsksFirstAndARefusalKeepsTheDialog)
{
    CircleLeaderAdminPostView *view = openPage(ok(page(1)));
    dev().queueReply(kListPath, ok(page(2, 7)));
    view->tabs()->setCurrentIndex(1);
    settle();
    ASSERT_EQ(ids(view), (QList<std::int64_t>{7, 8}));

    // Taps row 1, which is post 8, and waits for the dialog to be on top. EXPECT is used since a
    // lambda returning a value cannot hold an ASSERT; callers check the pointer for null.
    const auto openDialog = [&]() -> ConfirmDialog * {
        tapCard(view, 1, QStringLiteral("pill:delete"));
        EXPECT_TRUE(test_wait::until([&] { return topAs<ConfirmDialog>() != nullptr; }));
        return topAs<ConfirmDialog>();
    };
    ConfirmDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定要彻底删除？"));
    dialog->cancelButton()->click();
    settle();
    EXPECT_EQ(requestsTo(kDeletePath), 0) << "a cancel sends nothing";
    EXPECT_EQ(topAs<ConfirmDialog>(), nullptr);

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Queued after the cancel, which must send nothing; the confirm is the first request to the
    // delete path.
    dev().queueReply(kDeletePath, DevService::plainReply(10001, nullptr, QStringLiteral("不行")));
    dialog->confirmButton()->click();
    settle();
    // The very same dialog, not a reopened one, so a second press of its button can retry.
    EXPECT_EQ(topAs<ConfirmDialog>(), dialog) << "a refusal keeps the dialog";
    EXPECT_EQ(ids(view), (QList<std::int64_t>{7, 8}));

    dev().queueReply(kDeletePath, ok());
    dialog->confirmButton()->click();
    settle();
    ASSERT_TRUE(dev().lastRequest(kDeletePath));
    // The post is named by "id" here, whereas pinning and removing name it by "postId".
    EXPECT_EQ(dev().lastRequest(kDeletePath)->params().value("id", Json()), Json(8));
    EXPECT_EQ(topAs<ConfirmDialog>(), nullptr);
    EXPECT_EQ(ids(view), (QList<std::int64_t>{7}));
}

TEST_F(CircleLeaderAdminPostViewTest, ACardTapOpensThePostByItsKindAndTheAvatarItsAuthor)
{
    Json lists = Json::array();
    // One post for each way of opening: type 1 with a picture, type 2 with a video file, and type
    // 0 with no file. Types 1 and 0 open the picture details page, type 2 the video feed.
    lists.push_back(post(Json{{"id", 1}, {"type", 1}, {"fileUrls", urls(1)}}));
    lists.push_back(post(Json{{"id", 2}, {"type", 2}, {"fileUrls", urls(1, QStringLiteral(".mp4"))}}));
    lists.push_back(post(Json{{"id", 3}, {"type", 0}}));
    // The answer has no "count", and the three posts are shown all the same.
    CircleLeaderAdminPostView *view = openPage(ok(Json{{"lists", lists}}));
    ASSERT_EQ(view->vm()->size(), 3);
    EXPECT_TRUE(cardOf(view, 1).contains(QStringLiteral("cover")));
    EXPECT_TRUE(cardOf(view, 0).contains(QStringLiteral("grid:0")));
    // Closes the opened page and waits until the management page is on top again, since the next
    // tap has to land on its list.
    const auto back = [&] {
        nav->removeRoute(nav->topWidget());
        ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminPostView>() == view; }));
    };
    for (const int row : {0, 2}) {
        SCOPED_TRACE(row);
        tapCard(view, row, QStringLiteral("time"));
        ASSERT_TRUE(test_wait::until([&] { return topAs<CircleDetailsImage>() != nullptr; }));
        back();
    }
    // On a managed card the like region is part of the card: a tap there opens the post, as a tap
    // on the time does.
    tapCard(view, 1, QStringLiteral("like"));
    ASSERT_TRUE(test_wait::until([&] { return topAs<VideoFeedView>() != nullptr; }));
    back();

    // The avatar opens its author's dynamics page.
    const QString homePath = QStringLiteral("io-note/api/post/getUserInfo");
    tapCard(view, 2, QStringLiteral("avatar"));
    ASSERT_TRUE(test_wait::until([&] { return dev().lastRequest(homePath).has_value(); }));
    EXPECT_EQ(param(*dev().lastRequest(homePath), "userId"), QStringLiteral("a1"));
}

// The pointer passing over `region` of a card.
void hover(CircleLeaderAdminPostView *view, const QRect &region)
{
    // The move is sent straight to the viewport, with no button pressed, and has been handled when
    // sendEvent() returns. A check can follow at once, without the real cursor taking part.
    QWidget *viewport = view->list()->viewport();
    const QPoint at = region.center();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Painted text cannot be selected, so the page lays one real text view over the title under the
// pointer. This test follows that single view through its life: hidden, over one title, taken over
// by the next, scrolled, tapped through and hidden again when the rows move.
TEST_F(CircleLeaderAdminPostViewTest, ACardsTitleIsSelectedAndCopiedInItsPlainForm)
{
    const QString marked = QStringLiteral("看 @{\"name\":\"Bo\",\"userId\":\"1002\"} 海");
    Json lists = Json::array();
    lists.push_back(post(Json{{"id", 1}, {"title", marked.toStdString()}}));
    lists.push_back(post(Json{{"id", 2}, {"title", "第二条"}}));
    // Enough cards below for the list to scroll.
    for (int id = 3; id <= 8; ++id)
        lists.push_back(post(Json{{"id", id}}));
    CircleLeaderAdminPostView *view = openPage(ok(Json{{"lists", lists}}));
    ASSERT_EQ(view->vm()->size(), 8);
    SpecialTextView *title = view->titleView();
    EXPECT_FALSE(title->isVisible());

    // Over a card without a title, or beside a title, nothing is covered.
    hover(view, cardOf(view, 2).rect(QStringLiteral("text")));
    hover(view, cardOf(view, 0).rect(QStringLiteral("time")));
    EXPECT_FALSE(title->isVisible());

    const QRect first = cardOf(view, 0).rect(QStringLiteral("title"));
    // Taken while the card still paints its own title, as the reference for the covered look.
    const QImage painted = view->list()->viewport()->grab().toImage();
    hover(view, first);
    ASSERT_TRUE(title->isVisible());
    EXPECT_EQ(title->geometry(), first);
    // The view holds the markup and not the shown text, which is why the selection below is
    // measured in positions of the markup.
    EXPECT_EQ(title->text(), marked);
    // The covered card looks as before: the title is drawn once, where the card drew it.
    EXPECT_EQ(view->list()->viewport()->grab().toImage(), painted);

    // A drag over the whole title selects it; Ctrl+C copies what the card shows, not the markup.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The clipboard was given a known text just before, so a Ctrl+C that did nothing would be
    // noticed. The drag runs along the middle of the title from its left edge to its right one.
    const int middle = title->height() / 2;
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(1, middle));
    QTest::mouseMove(title, QPoint(20, middle));
    QTest::mouseMove(title, QPoint(title->width() - 1, middle));
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(title->width() - 1, middle));
    EXPECT_EQ(title->selectionStart(), 0);
    // The markup is 34 QChars long and is selected in full, yet the copy is the 7 characters that
    // the card shows, with the mention reduced to "@Bo".
    EXPECT_EQ(title->selectionEnd(), marked.size());
    title->setFocus();
    QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("看 @Bo 海"));
    EXPECT_EQ(view->vm()->size(), 8) << "the drag acted on no card";
    EXPECT_EQ(topAs<CircleLeaderAdminPostView>(), view) << "the drag opened nothing";

    // The next card's title takes the view over, its selection starting afresh.
    const QRect second = cardOf(view, 1).rect(QStringLiteral("title"));
    hover(view, second);
    EXPECT_EQ(title->geometry(), second);
    EXPECT_EQ(title->text(), QStringLiteral("第二条"));
    // Equal ends mean an empty selection, so nothing of the first title's selection carries over.
    EXPECT_EQ(title->selectionStart(), title->selectionEnd());

    // A scroll carries the view along with its card.
    const int scrolled = view->list()->verticalScrollBar()->value();
    view->list()->verticalScrollBar()->setValue(scrolled + 20);
    // A scroll bar clamps its value to its range. On a list that is too short the move would be
    // less than 20 and the geometry checks after it would mean nothing.
    ASSERT_EQ(view->list()->verticalScrollBar()->value(), scrolled + 20) << "the page is too short";
    EXPECT_EQ(title->geometry(), cardOf(view, 1).rect(QStringLiteral("title")));
    // Scrolling down by 20 moves the content up by 20, and the view has to follow without a new
    // pointer move.
    EXPECT_EQ(title->geometry(), second.translated(0, -20));
    view->list()->verticalScrollBar()->setValue(scrolled);

    // A plain tap on the title still opens the post, as on the rest of the card.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(2, middle));
    // The view lies over the card and receives the click itself, so it has to pass a press without
    // a drag on as a tap. The id 2 checked next shows that it was passed on for the covered row.
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleDetailsImage>() != nullptr; }));
    EXPECT_EQ(topAs<CircleDetailsImage>()->id(), 2);
    nav->removeRoute(nav->topWidget());
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminPostView>() == view; }));

    // A card above leaving moves the covered one: the view goes rather than cover another text.
    ASSERT_TRUE(title->isVisible());
    dev().queueReply(kRemovePath, ok());
    // With post 1 gone, post 2 moves from row 1 to row 0, and the view's old place no longer shows
    // the title it holds.
    tapCard(view, 0, QStringLiteral("pill:remove"));
    ASSERT_TRUE(test_wait::until([&] { return view->vm()->size() == 7; }));
    EXPECT_FALSE(title->isVisible());
}

// The text view and the delegate draw the title separately, so the two can drift apart in colour,
// font or position. The title carries a topic mark, which brings specially styled text into the
// comparison.
TEST_F(CircleLeaderAdminPostViewTest, ACoveredTitleLooksAsTheCardDrewItLightAndDark)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    const Json titled =
        post(Json{{"id", 1}, {"title", "看 #{\"name\":\"夜景\",\"id\":\"7\",\"type\":\"2\"} 的灯"}});
    CircleLeaderAdminPostView *view = openPage(ok(Json{{"lists", Json::array({titled})}}));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // A reload uncovers the title, so the card draws it itself first.
        dev().queueReply(kListPath, ok(Json{{"lists", Json::array({titled})}}));
        view->vm()->refresh();
        settle();
        ASSERT_FALSE(view->titleView()->isVisible());
        // A fresh reference for each mode, taken after the reload, so light is compared with light
        // and dark with dark.
        const QImage painted = view->list()->viewport()->grab().toImage();
        hover(view, cardOf(view, 0).rect(QStringLiteral("title")));
        ASSERT_TRUE(view->titleView()->isVisible());
        // QImage compares pixel by pixel, so even a shift by one pixel fails.
        EXPECT_EQ(view->list()->viewport()->grab().toImage(), painted);
    }
}

} // namespace circle_leader_admin_post_view_test
