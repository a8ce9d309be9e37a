/*
 * Drives the circle post page through a navigator against an in-process devservice, checking what
 * it shows, what it sends and which events it fires. A test seeds stored posts and comments, opens
 * the page, waits for its replies, and only then acts and reads the widgets and the view model.
 * The fixture's page pointer and view model are shared state, renewed by each opening through
 * openCircle(). Event logs record from their construction on, so where a log is created decides
 * which events a test counts.
 */
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/like_button.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/event/dynamics_all_event.h"
#include "app/styles/f_style.h"
#include "app/views/uzone/circle_details_image.h"
#include "app/views/uzone/vm/circle_details_image_vm.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "app/views/uzone/widget/circle_item.h"
#include "devservice/message_endpoints.h"
#include "l10n/s.h"
#include "tests/dynamics/note_details_fixture.h"

namespace circle_post_detail_test {

using namespace note_details_support;

// Counted to show that two quick taps send one request, then refused to force the rollback.
const QString kLikePath = QStringLiteral("io-note/api/post/like");

class CirclePostDetail : public NoteDetails {
protected:
    // The circle post page over the navigator, once its first comment page is in.
    CircleDetailsImage *openCircle(std::int64_t id, std::optional<DynamicsDetailEntity> entity = std::nullopt)
    {
        // Removes the page of an earlier call first, so tests that open it in a loop do not stack
        // one on another.
        if (m_page)
            m_nav->removeRoute(m_page);
        auto *page = new CircleDetailsImage(id, std::move(entity));
        m_page = page;
        m_nav->pushPage(page, Navigator::Transition::none);
        m_vm = page->vm();
        // The number moves to 2 once the first comment page has arrived. A timeout is recorded as
        // a failure, but the page is still returned.
        EXPECT_TRUE(test_wait::until([&] { return m_vm->commentPage() == 2; }, 5000));
        return page;
    }
    CircleDetailsImage *page() const { return qobject_cast<CircleDetailsImage *>(m_page.data()); }
    CommentThreadModel *model() const { return page()->section()->threadModel(); }
    // Gives -1 when no row holds the comment. Rows for which commentAt() gives null are skipped.
    int rowOf(std::int64_t id) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (const Comment *c = model()->commentAt(r); c && c->id == id)
                return r;
        return -1;
    }
    void refuse(const QString &path) { MessageEndpoints::of(dev()).refusePath(path, QStringLiteral("不行")); }
    // Waits for the running requests first, then drains the event loop so that work queued by the
    // last reply is done too. A timeout is not reported here; it shows up in the checks that
    // follow.
    void settle() const
    {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }
};

TEST_F(CirclePostDetail, OpenedWithAnIdOnlyAndARefusedDetailShowsAnEmptyCardAndStillLoadsComments)
{
    notes().setComments(m_postId, topLevel(2));
    // Must come before the page opens, since opening it sends the detail request.
    refuse(kDetailPath);
    openCircle(m_postId);
    EXPECT_FALSE(page()->record().id.has_value());
    EXPECT_EQ(page()->record().likeTotal, 0);
    EXPECT_EQ(page()->card()->post().collectTotal, 0);
    EXPECT_EQ(lastParams(kCommentsPath)["postId"], m_postId);
    EXPECT_EQ(m_vm->comments().size(), 2u) << "the comments of the id still load";
    // Without a record the count is the one the first comment page carries.
    EXPECT_EQ(m_vm->commentCount(), 2);
    EXPECT_EQ(page()->section()->countLabel()->text(), S::current()->dynamics_note_comment_count(2));
}

TEST_F(CirclePostDetail, AGivenPostShowsAtOnceAndItsReloadReachesTheCircleFeed)
{
    notes().setComments(m_postId, topLevel(3));
    DynamicsDetailEntity given = listRecord(m_postId);
    // The given count of 1 differs from the three stored comments, so a 3 in the feed can only
    // come from the reload.
    given.commentTotal = 1;
    CircleVm feed(2);
    feed.setRecords({given});
    EventLog<DynamicsAllEvent> all;
    // Holding the detail reply leaves the given record as the only source for the card until the
    // release below.
    dev().holdPath(kDetailPath);
    // Pushed by hand because openCircle() returns only after its wait for comments, and the card
    // has to be checked right after the push.
    auto *shown = new CircleDetailsImage(m_postId, given);
    m_page = shown;
    m_nav->pushPage(shown, Navigator::Transition::none);
    m_vm = shown->vm();
    EXPECT_EQ(shown->card()->post().id, m_postId) << "shown before any reply";
    EXPECT_EQ(shown->card()->post().createTime, QStringLiteral("2024-05-15 09:30:00"));
    dev().unholdPath(kDetailPath);
    dev().releaseHeld(kDetailPath);
    ASSERT_TRUE(test_wait::until([&] { return m_vm->commentPage() == 2; }, 5000));
    settle();
    EXPECT_NE(shown->card()->post().createTime, QStringLiteral("2024-05-15 09:30:00")) << "the display time";
    ASSERT_EQ(all.events.size(), 1u);
    EXPECT_EQ(feed.at(0).commentTotal, 3) << "the feed took the reloaded count";
    EXPECT_EQ(m_vm->commentCount(), 3);
}

TEST_F(CirclePostDetail, AGonePostClosesThePageWithItsMessageAndAnnouncesNoDeletion)
{
    // Taken while the post still exists, so the page opens with a full record and learns of the
    // deletion from the server.
    const DynamicsDetailEntity given = listRecord(m_postId);
    signInAs(kAuthor);
    run(ApiDynamics::instance().deleteDynamics(m_postId));
    ASSERT_TRUE(notes().isRemoved(m_postId));
    signInAs(kReader);
    // Starts after the deletion above, so it holds only what opening the page fires.
    EventLog<DynamicsDelEvent> deleted;
    auto *gone = new CircleDetailsImage(m_postId, given);
    m_page = gone;
    m_nav->pushPage(gone, Navigator::Transition::none);
    // Either outcome ends the wait: the page is already destroyed, or another page is on top of
    // the navigator.
    ASSERT_TRUE(test_wait::until([&] { return m_page.isNull() || m_nav->topPage() != m_page; }, 5000));
    settle();
    EXPECT_EQ(toastText(), QStringLiteral("该动态已被删除"));
    EXPECT_TRUE(deleted.events.empty());
}

TEST_F(CirclePostDetail, AnEditOfAnotherPostChangesNothingAnEditOfThisOneReloadsIt)
{
    openCircle(m_postId, listRecord(m_postId));
    settle();
    // Opening the page has already requested the detail, so the checks compare with this number
    // and not with zero.
    const int before = int(dev().requestsFor(kDetailPath).size());
    app_main::eventBus().fire(DynamicsEditEvent{m_postId + 100});
    // Lets a handler that runs from the event loop start its request. Without this, settle() could
    // find no request yet and return too early.
    test_wait::drain();
    settle();
    EXPECT_EQ(int(dev().requestsFor(kDetailPath).size()), before);
    app_main::eventBus().fire(DynamicsEditEvent{m_postId});
    test_wait::drain();
    settle();
    EXPECT_EQ(int(dev().requestsFor(kDetailPath).size()), before + 1);
}

TEST_F(CirclePostDetail, TheMenuOffersTheAuthorMoreThanOthers)
{
    struct Case {
        QString uid;
        QStringList rows;
    };
    const S &s = *S::current();
    // The author gets five rows and the reader three: deleting and editing are the two that depend
    // on who is signed in.
    const Case cases[] = {
        {kAuthor, {s.contact_del(), s.uninterested(), s.long_click_msg_report(), s.edit(), s.cancel()}},
        {kReader, {s.uninterested(), s.long_click_msg_report(), s.cancel()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid.toStdString());
        signInAs(c.uid);
        // Opened by id alone, so the author of the post is known only from the detail reply; the
        // menu has to wait for settle().
        openCircle(m_postId);
        settle();
        CommentMenuSheet *sheet = page()->openPostMenu();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->rows(), c.rows);
        sheet->close();
    }
    // This is still the page of the last case, opened as the reader.
    QTest::mouseClick(page()->openPostMenu()->row(s.uninterested()), Qt::LeftButton);
    EXPECT_EQ(toastText(), s.uninterested_tip());
}

TEST_F(CirclePostDetail, ALikeShowsItsCountAndARefusalPutsItBackWithoutAnEvent)
{
    openCircle(m_postId, listRecord(m_postId));
    settle();
    // Created once the page has settled, so only the taps can add to it.
    EventLog<DynamicsLikeEvent> likes;
    LikeButton *like = page()->likeButton();
    EXPECT_EQ(like->count(), 0);
    EXPECT_EQ(page()->collectButton()->text(), QString()) << "no number for 0";
    EXPECT_EQ(page()->collectButton()->property("glyph").toInt(), int(FStyle::glyphStar)) << "the outline";
    like->setAnimationMs(0);
    like->tap();
    like->tap(); // while the first runs: nothing
    settle();
    ASSERT_TRUE(test_wait::until([&] { return likes.events.size() == 1; }));
    EXPECT_EQ(like->count(), 1);
    EXPECT_TRUE(like->isLiked());
    EXPECT_EQ(int(dev().requestsFor(kLikePath).size()), 1);

    // The post is liked with a count of 1 by now, so the next tap is an unlike. Its refusal has to
    // bring back both the flag and the count, and the log stays at the one event of the first
    // like.
    refuse(kLikePath);
    like->tap();
    settle();
    EXPECT_EQ(m_vm->post()->likeTotal, 1) << "the refused unlike is put back";
    EXPECT_EQ(m_vm->post()->isLike.value_or(0), 1);
    EXPECT_TRUE(like->isLiked());
    EXPECT_EQ(like->count(), 1);
    EXPECT_EQ(likes.events.size(), 1u);
}

TEST_F(CirclePostDetail, CommentsHaveNoLikeAndABodyTapRepliesWithoutATarget)
{
    notes().setComments(m_postId, {storedComment(7, kThird, 1)});
    openCircle(m_postId, listRecord(m_postId));
    settle();
    const int row = rowOf(7);
    ASSERT_GE(row, 0);
    const RowLayout layout =
        page()->section()->rowDelegate()->layoutInView(page()->section(), model()->index(row));
    EXPECT_FALSE(layout.contains(QStringLiteral("like")));

    struct Case {
        const char *name;
        QString region;
        bool target;
    };
    // Both taps answer comment 7 as the parent. Only a tap on the text also names its writer, uid
    // 1003, as the target.
    const Case cases[] = {
        {"the text", QStringLiteral("content"), true},
        {"the body", RowDelegate::rowRegion(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row is looked up anew in each round, because the reply sent in the round before can
        // move the rows.
        page()->section()->onRegionClicked(rowOf(7), c.region);
        ASSERT_TRUE(test_wait::until([&] { return page()->composer() != nullptr; }));
        EXPECT_EQ(m_vm->inputHint(), QStringLiteral("回复 Cy:")) << "the hint names the commenter";
        m_vm->setInputText(QStringLiteral("好"));
        run(m_vm->sendComment());
        const Json sent = lastParams(kCommentPath);
        EXPECT_EQ(sent["parentId"], 7);
        EXPECT_EQ(sent.contains("targetReplyUid"), c.target);
        if (c.target)
            EXPECT_EQ(sent["targetReplyUid"], 1003);
        settle();
    }
}

TEST_F(CirclePostDetail, ANewCommentCountsOnThePostAndTellsTheFeed)
{
    notes().setComments(m_postId, topLevel(1));
    openCircle(m_postId, listRecord(m_postId));
    settle();
    // Created after settle() because opening the page with a record fires one of these events
    // itself, which would make the count below 2.
    EventLog<DynamicsAllEvent> all;
    page()->openComposerForPost();
    m_vm->setInputText(QStringLiteral("第一"));
    run(m_vm->sendComment());
    settle();
    // One stored comment plus the new one. The label, the post, the event and the card all have to
    // agree on 2.
    EXPECT_EQ(page()->section()->countLabel()->text(), S::current()->dynamics_note_comment_count(2));
    EXPECT_EQ(m_vm->post()->commentTotal.value_or(0), 2) << "written into the post";
    ASSERT_EQ(all.events.size(), 1u);
    ASSERT_TRUE(all.events[0].entity);
    EXPECT_EQ((*all.events[0].entity)["commentTotal"], 2);
    EXPECT_EQ(page()->card()->post().commentTotal, 2);
    EXPECT_EQ(toastText(), S::current()->dynamics_comment_success());
}

} // namespace circle_post_detail_test
