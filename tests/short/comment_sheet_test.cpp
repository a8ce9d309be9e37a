// The comment sheets of the two pagers, an episode's and a video post's: one table of cases runs over both
// against the stand-in service, each sheet opened as its pager opens it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/components/confirm_dialog.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/comment_sheet/pager_comment_sheets.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/views/short/controller/short_play_controller.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "l10n/s.h"
#include "tests/short/pager_comment_item.h"
#include "tests/support/http_test_support.h"

namespace comment_sheet_test {

namespace {

// Runs each case twice, once over the episode's comment sheet and once over the post's, chosen by
// the test parameter. A test seeds the service, opens the sheet over a navigator page, acts
// through named row regions, menus or mouse events, and reads the result from the thread model,
// the row layouts and the engine. Seeding comes before opening, because opening waits for page 1.
// To look at the state between a request and its answer, a path is held before the action, then
// unheld and released.
const QString kViewer = QStringLiteral("40101");
// Author of the episode or post. Their comments carry the badge "作者", and signed in as them the
// menus offer more.
const QString kOwner = QStringLiteral("40102");
const QString kStranger = QStringLiteral("40103");

// The test parameter; it decides which sheet is opened, which paths are watched and the few
// expectations where the two differ.
enum class Sheet { episode, post };

// Becomes the last part of each test's name. gtest takes only letters, digits and underscores
// there.
std::string sheetName(const ::testing::TestParamInfo<Sheet> &info)
{
    return info.param == Sheet::episode ? "Episode" : "Post";
}

// A stored comment; its text is long enough that a page of them fills the sheet.
Json stored(std::int64_t id, const QString &user, std::int64_t parent = 0, const Json &extra = Json::object())
{
    // Starts with the id, so the texts differ from one comment to the next.
    std::string body = "c" + std::to_string(id);
    for (int i = 0; i < 12; ++i)
        body += " 好看的剧情";
    // The minute is 10 + id % 50, which stays between 10 and 59 and so has two digits: id 30 gives
    // 09:40. Ids 50 apart share a time, for example 100 and 200.
    Json c = Json{{"id", id},
                  {"userId", user.toStdString()},
                  {"nickName", user == kOwner    ? "导演"
                               : user == kViewer ? "Ann"
                                                 : "Cy"},
                  {"content", body},
                  {"parentId", parent},
                  {"createTime", "2024-05-15 09:" + QString::number(10 + id % 50).toStdString() + ":00"}};
    // Applied last, so an extra key replaces a default, such as a short "content" for the long
    // text, or adds a new one such as "isTop".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// Puts the item under test, its service and a navigator together. The sheet and the page are held
// by QPointer, which turns null when the widget is deleted; the tests use that to see that a sheet
// is really gone.
class CommentSheet : public pager_comment_item::PagerCommentItem,
                     public ::testing::WithParamInterface<Sheet> {
protected:
    void SetUp() override
    {
        // Has to come first, as the rest of the setup works on the service and the user record.
        HttpTestBase::SetUp();
        addUsers({{{kViewer, QStringLiteral("Ann")},
                   {kOwner, QStringLiteral("导演")},
                   {kStranger, QStringLiteral("Cy")}}},
                 QStringLiteral("1380000006"));
        // Replaces the login dialog with a label and counts how often one is built. The tests
        // compare the count before and after a tap.
        LoginRouter::setDialogBuilder([this] {
            ++m_loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        // Without transitions a page is on top, or gone, with no animation to sit through.
        Navigator::setTransitionDurationMs(0);
        m_nav = std::make_unique<Navigator>();
        m_nav->setRoot(true);
        m_nav->resize(420, 760);
        m_page = new QWidget();
        m_nav->pushPage(m_page, Navigator::Transition::none);
        m_nav->show();
        signInAs(kViewer);
        // The duration is static and would carry over into later tests, so the old value is kept
        // for TearDown.
        m_likeAnimation = CommentBottomSheet::likeAnimationMs;
        CommentBottomSheet::likeAnimationMs = 0;

        // Makes the item, owned by kOwner, that the branch below and openSheet() work on.
        makeItem(GetParam() == Sheet::episode, kOwner);
        if (episode()) {
            // The tests use these members, so most of them need no branch by sheet. The episode's
            // like path is shared with likes of the episode itself; the post's is for comments
            // alone.
            m_pagePath = QStringLiteral("io-note/api/shortplay/comment/page");
            m_likePath = QStringLiteral("io-note/api/shortplay/likes");
            m_deletePath = QStringLiteral("io-note/api/shortplay/delComment");
        } else {
            m_feed->lastBrowsedId = m_postId;
            m_pagePath = QStringLiteral("io-note/api/post/getCommentPageList");
            m_likePath = QStringLiteral("io-note/api/post/comment/like");
            m_deletePath = QStringLiteral("io-note/api/post/delComment");
        }
    }

    void TearDown() override
    {
        CommentBottomSheet::likeAnimationMs = m_likeAnimation;
        // The navigator goes before the base class takes its own state down, since the open sheet
        // was built on that state.
        m_nav.reset();
        PagerCommentItem::TearDown();
    }

    // Opens the sheet as the pager's comment button does and waits for page 1.
    CommentBottomSheet *openSheet()
    {
        // Stands in for the pager's player: it just counts how often the sheet asks for a pause.
        const auto pause = [this] { ++m_pauses; };
        m_sheet = episode() ? ShortPlayCommentBottomSheet::open(m_drama.get(), m_page, pause)
                            : VideoFeedCommentBottomSheet::open(m_feed.get(), m_postId, m_page, pause);
        // EXPECT and not ASSERT, which gtest allows only in functions returning void.
        EXPECT_TRUE(test_wait::until([&] { return m_nav->topWidget() == m_sheet; }, 5000));
        // page() is the next page to ask for, so 2 with no load running means that page 1 has
        // arrived.
        EXPECT_TRUE(test_wait::until([&] { return m_engine->page() == 2 && !m_engine->isLoading(); }, 5000));
        test_wait::drain();
        return m_sheet;
    }

    CommentThreadModel *model() const { return m_sheet->threadModel(); }
    // Row of a comment or reply, or -1 when it is not listed. Rows that hold no comment give null
    // and are skipped.
    int rowOf(std::int64_t id) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (const Comment *c = model()->commentAt(r); c && c->id == id)
                return r;
        return -1;
    }
    // Searches below the comment's row and stops where the entry index changes, so the expand row
    // of the next comment is not taken for this one's. Gives -1 when the thread has none; the id
    // itself has to be listed.
    int moreRowOf(std::int64_t id) const
    {
        const int row = rowOf(id);
        for (int r = row + 1; r < model()->rowCount() && model()->entryAt(r) == model()->entryAt(row); ++r)
            if (model()->kindAt(r) == CommentThreadModel::RowKind::moreReplies)
                return r;
        return -1;
    }
    // Computed anew by the sheet's own delegate on each call. A layout taken before a change does
    // not follow it, so the tests ask again after each step.
    RowLayout layoutOf(int row) const
    {
        return m_sheet->rowDelegate()->layoutInView(m_sheet->list(), model()->index(row));
    }
    // Dereferences without a check: the id has to be listed. The reference points into the model,
    // so a value needed later is copied out.
    const Comment &commentOf(std::int64_t id) const { return *model()->commentAt(rowOf(id)); }

    // Opens the row's menu and waits until it is on top. It may return null, which the callers
    // check before using it.
    CommentMenuSheet *menuOf(std::int64_t id)
    {
        CommentMenuSheet *menu = m_sheet->openMenu(rowOf(id));
        EXPECT_TRUE(menu);
        if (menu)
            EXPECT_TRUE(test_wait::until([&] { return m_nav->topWidget() == menu; }, 5000));
        return menu;
    }
    // Back to the sheet on top.
    void closeAbove()
    {
        // Stops at the sheet or when pop() refuses, so it cannot spin if the sheet is not in the
        // stack.
        while (m_nav->topWidget() != m_sheet && m_nav->pop()) {
        }
        test_wait::drain();
    }
    // The cast is there because dev() is not const while this helper is.
    int requests(const QString &path) const
    {
        return int(const_cast<CommentSheet *>(this)->dev().requestsFor(path).size());
    }

    std::unique_ptr<Navigator> m_nav;
    QPointer<QWidget> m_page;
    QPointer<CommentBottomSheet> m_sheet;
    QString m_pagePath, m_likePath, m_deletePath;
    int m_loginPrompts = 0;
    int m_pauses = 0;
    int m_likeAnimation = 0;
};

} // namespace

TEST_P(CommentSheet, TitleFollowsTheItemsCountNotTheListedEntries)
{
    // The item's total as the pager knows it, and whether page 1 carries the service's total (here the
    // three comments and replies stored): the title shows that one and the item takes it over.
    struct Case {
        std::int64_t itemTotal;
        bool pageCarriesTotal;
        QString title;
        std::int64_t itemTotalAfter;
    };
    // A total in page 1 wins over the item's own: 12 becomes 3. Without one the item's stays, so
    // the title says 12 although far fewer are stored, and 0 gives the text for no comments.
    const Case cases[] = {
        {0, false, QStringLiteral("暂无评论"), 0},
        {12, false, QStringLiteral("共12条评论"), 12},
        {12, true, QStringLiteral("共3条评论"), 3},
        {0, true, QStringLiteral("共3条评论"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.itemTotal) + (c.pageCarriesTotal ? " with" : " without") + " a total");
        seed({stored(1, kStranger), stored(2, kStranger), stored(3, kOwner, 1)}, c.itemTotal);
        if (!c.pageCarriesTotal) {
            // Passes the request to the regular endpoint and removes "total" from its answer, so
            // all else in the page stays as the service gives it.
            dev().setHandler(m_pagePath, [this](const DevService::Request &request) {
                std::optional<DevService::Reply> reply = episode()
                                                             ? ShortPlayEndpoints::of(dev()).handle(request)
                                                             : NotesEndpoints::of(dev()).handle(request);
                // No reply means the endpoint did not take the request; that is handed on as it
                // is.
                if (!reply)
                    return reply;
                // With false as the last argument a malformed body gives a discarded value instead
                // of an exception, and the object test below then skips it.
                Json body = Json::parse(reply->body.toStdString(), nullptr, false);
                if (body.is_object() && body["data"].is_object())
                    body["data"].erase("total");
                reply->body = QByteArray::fromStdString(body.dump());
                return reply;
            });
        }
        openSheet();
        // Removes the handler once page 1 is in. Earlier, the total would come through; later, the
        // next case would lose its total.
        dev().clearScripts();
        // Two entries for three stored: comment 3 is a reply and sits under comment 1. This is why
        // the title cannot be taken from the list's length.
        EXPECT_EQ(m_engine->comments().size(), 2u);
        EXPECT_EQ(m_sheet->title()->text(), c.title);
        EXPECT_EQ(itemTotal(), c.itemTotalAfter);
        closeAbove();
        m_nav->pop();
        // The next case opens a new sheet, so this one has to be deleted first.
        WAIT_TRUE(!m_sheet, 5000);
    }
}

TEST_P(CommentSheet, ARefreshShowsTheTotalOthersChanged)
{
    seed({stored(1, kStranger), stored(2, kStranger)}, 2);
    openSheet();
    ASSERT_EQ(m_sheet->title()->text(), QStringLiteral("共2条评论"));
    // Someone else comments and replies meanwhile.
    store({stored(1, kStranger), stored(2, kStranger), stored(3, kStranger), stored(4, kOwner, 1)});
    // Returns whether a refresh began; without one the waits below would just time out.
    ASSERT_TRUE(m_sheet->list()->startRefresh());
    // Three entries but a total of four, as number 4 is a reply to comment 1.
    WAIT_EQ(m_engine->comments().size(), 3u, 5000);
    WAIT_TRUE(!m_sheet->list()->isRefreshing(), 5000);
    EXPECT_EQ(m_sheet->title()->text(), QStringLiteral("共4条评论"));
    EXPECT_EQ(m_engine->count(), 4);
}

// Comments follow the user's font offset; replies stay at 14 pixels.
TEST_P(CommentSheet, RepliesKeepTheirTextSizeWhateverTheFontOffset)
{
    seed({stored(1, kStranger), stored(10, kOwner, 1)}, 2);
    openSheet();
    // Makes sure that row 10 is drawn as a reply, or the comparison below would measure two
    // comments.
    ASSERT_EQ(model()->kindAt(rowOf(10)), CommentThreadModel::RowKind::reply);
    // Sets the offset first and lays both rows out afterwards, since a layout keeps the sizes it
    // was made with.
    const auto contentHeights = [this](double offset) {
        FStyle::applyFontOffset(offset);
        return std::pair(layoutOf(rowOf(1)).rect("content").height(),
                         layoutOf(rowOf(10)).rect("content").height());
    };
    const auto [comment0, reply0] = contentHeights(0);
    const auto [comment6, reply6] = contentHeights(6);
    // The offset is application-wide, so it goes back to 0 for the tests that follow.
    FStyle::applyFontOffset(0);
    EXPECT_GT(comment6, comment0);
    EXPECT_EQ(reply6, reply0);
    // Rules out two heights of zero, which would satisfy the equality above.
    EXPECT_GT(reply0, 0);
}

TEST_P(CommentSheet, RowsMarkTheOwnerAndMeAndShowPicturesOnlyWhenThereAreSome)
{
    seed({stored(1, kOwner, 0, Json{{"isTop", true}}), stored(2, kViewer, 0, Json{{"images", "a/p.png"}}),
          stored(3, kStranger)},
         3);
    struct Case {
        QString viewer;
        std::int64_t id;
        QString badge; // empty: none
        bool picture;
    };
    // The owner's badge has priority: the owner looking at comment 1 sees "作者" and not "我". "我" is
    // for one's own comment on somebody else's item, so comment 2 loses it once the owner looks.
    const Case cases[] = {
        {kViewer, 1, "作者", false}, {kViewer, 2, "我", true}, {kViewer, 3, "", false},
        {kOwner, 1, "作者", false},  {kOwner, 2, "", true},    {kOwner, 3, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewer.toStdString() + " views " + std::to_string(c.id));
        signInAs(c.viewer);
        // Opened once and kept while the viewer changes, so the badges have to follow the
        // signed-in user without a reload.
        if (!m_sheet)
            openSheet();
        const RowLayout row = layoutOf(rowOf(c.id));
        // The badge's text is read only if the row has one; otherwise an empty string stands for
        // none.
        EXPECT_EQ(row.contains("badge") ? row.text("badge") : QString(), c.badge);
        EXPECT_EQ(row.contains("picture"), c.picture);
        EXPECT_EQ(row.contains("pinned"), c.id == 1);
    }
}

TEST_P(CommentSheet, MenusOfferWhatTheViewerMayDo)
{
    seed({stored(1, kOwner), stored(2, kViewer), stored(3, kStranger), stored(30, kStranger, 3)}, 4);
    const QString cancel = S::current()->cancel();
    // "删除" is the difference between the two lists; the order of the rows is compared as well.
    const QStringList mine = {"回复", "复制", "删除", cancel};
    const QStringList others = {"回复", "复制", cancel};
    // Only the episode's owner sees "置顶", greyed, first.
    const QStringList ownersComment = episode() ? QStringList{"置顶", "回复", "复制", "删除", cancel} : mine;
    struct Case {
        QString viewer;
        std::int64_t id;
        QStringList rows;
    };
    // Deleting is offered to a comment's author and to the item's owner. The owner gets it on the
    // stranger's comment 3 and reply 30, the stranger on their own reply 30. "置顶" is for top-level
    // comments, so even the episode's owner does not see it on reply 30.
    const Case cases[] = {
        {kViewer, 1, others},       {kViewer, 2, mine}, {kViewer, 3, others},  {kViewer, 30, others},
        {kOwner, 3, ownersComment}, {kOwner, 30, mine}, {kStranger, 30, mine},
    };
    openSheet();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewer.toStdString() + " opens " + std::to_string(c.id));
        signInAs(c.viewer);
        CommentMenuSheet *menu = menuOf(c.id);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->rows(), c.rows);
        if (c.rows.first() == QStringLiteral("置顶"))
            EXPECT_FALSE(menu->row(QStringLiteral("置顶"))->isEnabled());
        closeAbove();
    }
}

TEST_P(CommentSheet, TheExpandRowPagesRepliesAndIsInertWhileLoading)
{
    // One comment with 22 replies, ids 100 to 121: more than page 1 embeds and more than one page
    // of replies holds.
    QList<Json> comments = {stored(1, kStranger)};
    for (int i = 0; i < 22; ++i)
        comments << stored(100 + i, kOwner, 1);
    seed(comments, 23);
    openSheet();
    ASSERT_GE(moreRowOf(1), 0);
    // Read from the engine, so the steps below are counted from whatever number page 1 brought
    // along.
    const int embedded = int(m_engine->comments()[0].replies.size());
    EXPECT_EQ(layoutOf(moreRowOf(1)).text("more"),
              QStringLiteral("— 展开%1条回复").arg(m_engine->comments()[0].comment.hasMoreReplies));

    struct Step {
        int replies;
        QString after; // empty: no expand row
    };
    // The first tap adds ten replies and the second the remaining nine, after which the expand row
    // goes. With 22 stored this fits three embedded ones: 3, then 13, then 22.
    for (const Step &step :
         {Step{embedded + 10, QStringLiteral("—— 展开更多 ——")}, Step{embedded + 19, QString()}}) {
        SCOPED_TRACE(step.replies);
        // Held before the tap; otherwise the answer could arrive before the loading row is looked
        // at.
        dev().holdPath(m_pagePath);
        m_sheet->onRegionClicked(moreRowOf(1), QStringLiteral("more"));
        WAIT_EQ(dev().heldCount(), 1, 5000);
        const RowLayout loading = layoutOf(moreRowOf(1));
        EXPECT_EQ(loading.text("more:loading"), QStringLiteral("—— 正在加载 ——"));
        EXPECT_FALSE(loading.contains("more"));
        // The loading row takes no tap.
        const int asked = requests(m_pagePath);
        // Taps the region under its loading name, the one the row has at this moment.
        m_sheet->onRegionClicked(moreRowOf(1), QStringLiteral("more:loading"));
        test_wait::drain();
        EXPECT_EQ(requests(m_pagePath), asked);
        // The hold is lifted before the waiting request is let go, so requests from here on pass.
        dev().unholdPath(m_pagePath);
        dev().releaseHeld(m_pagePath);
        WAIT_TRUE(!m_engine->comments()[0].loading, 5000);
        // The engine is done at this point; draining lets the model and the list catch up before
        // the rows are read.
        test_wait::drain();
        EXPECT_EQ(int(m_engine->comments()[0].replies.size()), step.replies);
        if (step.after.isEmpty())
            EXPECT_EQ(moreRowOf(1), -1);
        else
            EXPECT_EQ(layoutOf(moreRowOf(1)).text("more"), step.after);
    }
}

TEST_P(CommentSheet, AReplysAvatarPausesThePlayerAndOpensItsAuthorsPage)
{
    seed({stored(1, kStranger), stored(10, kOwner, 1)}, 2);
    openSheet();
    ASSERT_GE(rowOf(10), 0);
    ASSERT_EQ(model()->kindAt(rowOf(10)), CommentThreadModel::RowKind::reply);
    m_sheet->onRegionClicked(rowOf(10), QStringLiteral("avatar"));
    // Checked right after the tap: the player is paused before the profile page has appeared.
    EXPECT_EQ(m_pauses, 1);
    OtherDynamicsPeopleInfo *profile = nullptr;
    // The assignment is part of the awaited condition, so profile holds the page found by the last
    // attempt.
    WAIT_TRUE((profile = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(profile->userId(), kOwner);

    // Signed out the avatar only asks for the login.
    UserInfoVm::instance().logout();
    const int prompts = m_loginPrompts;
    m_sheet->onRegionClicked(rowOf(10), QStringLiteral("avatar"));
    // Still 1: the login comes before the pause, so playback is not disturbed for a page that does
    // not open.
    EXPECT_EQ(m_pauses, 1);
    WAIT_EQ(m_loginPrompts, prompts + 1, 5000);
}

TEST_P(CommentSheet, ALikeTurnsAtOnceTheSameRequestUnlikesAndARefusalTurnsItBack)
{
    seed({stored(1, kStranger, 0, Json{{"likes", 4}})}, 1);
    openSheet();
    struct Step {
        bool refused;
        int isLike;
        std::int64_t likes;
    };
    // Values after the answer. The count goes from 4 to 5, back to 4, and in the refused step
    // returns to 4 after the heart had turned.
    const Step steps[] = {{false, 1, 5}, {false, 0, 4}, {true, 0, 4}};
    int asked = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.refused);
        // Copied before the tap, because the tap changes the comment at once.
        const int before = commentOf(1).isLike;
        dev().holdPath(m_likePath);
        if (step.refused)
            dev().queueReply(m_likePath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
        m_sheet->onRegionClicked(rowOf(1), QStringLiteral("like"));
        // The heart turns before the service answers.
        EXPECT_EQ(commentOf(1).isLike, before == 1 ? 0 : 1);
        // The request is on its way but unanswered here, so the turned heart seen above cannot
        // come from the service.
        WAIT_EQ(dev().heldCount(), 1, 5000);
        dev().unholdPath(m_likePath);
        dev().releaseHeld(m_likePath);
        ++asked;
        WAIT_EQ(requests(m_likePath), asked, 5000);
        // A refusal turns the heart back once its answer is in.
        WAIT_EQ(commentOf(1).isLike, step.isLike, 5000);
        WAIT_EQ(commentOf(1).likes, step.likes, 5000);
    }
    // Both directions send the same request for the same comment.
    const auto sent = dev().requestsFor(m_likePath);
    ASSERT_EQ(sent.size(), 3);
    // The request does not say which way the heart goes; it just names the comment, and the
    // service switches the state.
    EXPECT_EQ(sent[0].params(), sent[1].params());
    EXPECT_EQ(json_util::integer(sent[0].params(), "commentId"), 1);

    // While the heart animates a second tap does nothing.
    CommentBottomSheet::likeAnimationMs = 60000;
    // Starts from an unliked heart, so the first tap turns it to 1. The long duration keeps the
    // animation running through the rest of the test; TearDown restores it.
    m_sheet->onRegionClicked(rowOf(1), QStringLiteral("like"));
    EXPECT_TRUE(m_sheet->isLikeAnimating(1));
    m_sheet->onRegionClicked(rowOf(1), QStringLiteral("like"));
    // A second tap that counted would have turned it back to 0.
    EXPECT_EQ(commentOf(1).isLike, 1);
    WAIT_EQ(requests(m_likePath), 4, 5000);
    test_wait::drain();
    // Counted again after draining, so that a late fifth request would show up.
    EXPECT_EQ(requests(m_likePath), 4);
}

TEST_P(CommentSheet, ReplyingFromMenusAndTheBar)
{
    seed({stored(1, kStranger), stored(10, kOwner, 1)}, 2);
    openSheet();
    UserInfoVm::instance().logout();

    // Signed out, the comment menu's "回复" opens the composer beneath which the menu stays.
    CommentMenuSheet *menu = menuOf(1);
    ASSERT_TRUE(menu);
    menu->row(QStringLiteral("回复"))->click();
    ASSERT_TRUE(CommentComposerSheet::current(m_engine));
    EXPECT_EQ(m_engine->parentId(), QStringLiteral("1"));
    EXPECT_TRUE(m_nav->widgets().contains(menu));
    closeAbove();

    // The reply menu's "回复" asks for the sign-in first.
    const int prompts = m_loginPrompts;
    // A new menu for each step; the pointer from the step before belongs to a closed one.
    menu = menuOf(10);
    ASSERT_TRUE(menu);
    menu->row(QStringLiteral("回复"))->click();
    WAIT_EQ(m_loginPrompts, prompts + 1, 5000);
    // The prompt takes the composer's place, so the reply is not kept open behind it.
    EXPECT_FALSE(CommentComposerSheet::current(m_engine));
    closeAbove();

    // Signed in, the reply is answered under its top-level comment, naming its author.
    signInAs(kViewer);
    menu = menuOf(10);
    menu->row(QStringLiteral("回复"))->click();
    ASSERT_TRUE(CommentComposerSheet::current(m_engine));
    // The parent is comment 1 and not reply 10: threads have two levels, and whom the reply
    // addresses is carried by the target.
    EXPECT_EQ(m_engine->parentId(), QStringLiteral("1"));
    // The target is JSON text. If it could not be read, the null value has no matching id and the
    // comparison fails instead of throwing.
    EXPECT_EQ(json_util::parse(m_engine->replyTarget()).value_or(Json())["id"], kOwner.toStdString());
    closeAbove();

    // The bar opens a top-level comment, signed out too.
    UserInfoVm::instance().logout();
    // The click aims at the bar's centre, so the sheet gets its proper size first.
    m_sheet->resize(420, CommentBottomSheet::kHeight);
    QTest::mouseClick(m_sheet->composerBar(), Qt::LeftButton);
    ASSERT_TRUE(CommentComposerSheet::current(m_engine));
    // Both have to be empty again after the reply above; leftovers would attach the new comment to
    // that thread.
    EXPECT_TRUE(m_engine->parentId().isEmpty());
    EXPECT_TRUE(m_engine->replyTarget().isEmpty());
}

// Signed out, a tap on a comment's body or a reply's text asks for the login; elsewhere on a reply's body
// it answers the reply at once. A long press and a right click open the row's menu.
TEST_P(CommentSheet, TapsOnTheBodyAndPressesOnARow)
{
    seed({stored(1, kStranger), stored(10, kOwner, 1)}, 2);
    openSheet();
    UserInfoVm::instance().logout();
    struct Case {
        std::int64_t id;
        QString region;
        bool asksLogin;
    };
    // On comment 1 each region asks for the login. On reply 10 just the text does; its name and
    // info line open the composer.
    const Case cases[] = {
        {1, "content", true},  {1, "name", true},   {1, "info", true},
        {10, "content", true}, {10, "name", false}, {10, "info", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.region.toStdString());
        const int prompts = m_loginPrompts;
        m_sheet->onRegionClicked(rowOf(c.id), c.region);
        if (c.asksLogin) {
            WAIT_EQ(m_loginPrompts, prompts + 1, 5000);
            EXPECT_FALSE(CommentComposerSheet::current(m_engine));
        } else {
            ASSERT_TRUE(CommentComposerSheet::current(m_engine));
            // Again the thread's comment is the parent, although reply 10 was tapped.
            EXPECT_EQ(m_engine->parentId(), QStringLiteral("1"));
            EXPECT_EQ(m_loginPrompts, prompts);
        }
        closeAbove();
    }

    // Taken from the layout, so the press lands on the text of reply 10 in the viewport's own
    // coordinates.
    const QPoint content = layoutOf(rowOf(10)).rect("content").center();
    const int longPress = CommentBottomSheet::longPressMs;
    // With no delay the press counts as long as soon as events run. The value is static and is put
    // back below.
    CommentBottomSheet::longPressMs = 0;
    QTest::mousePress(m_sheet->list()->viewport(), Qt::LeftButton, {}, content);
    // The button is still down here: the menu opens by the press alone, before the release.
    WAIT_TRUE(qobject_cast<CommentMenuSheet *>(m_nav->topWidget()) != nullptr, 5000);
    QTest::mouseRelease(m_sheet->list()->viewport(), Qt::LeftButton, {}, content);
    CommentBottomSheet::longPressMs = longPress;
    // Gives a tap caused by the release the chance to act before the next check.
    test_wait::drain();
    EXPECT_FALSE(CommentComposerSheet::current(m_engine)) << "the long press's release taps nothing";
    closeAbove();

    QContextMenuEvent right(QContextMenuEvent::Mouse, content,
                            m_sheet->list()->viewport()->mapToGlobal(content));
    // sendEvent delivers at once and leaves ownership with the caller, so the event may live on
    // the stack.
    QCoreApplication::sendEvent(m_sheet->list()->viewport(), &right);
    WAIT_TRUE(qobject_cast<CommentMenuSheet *>(m_nav->topWidget()) != nullptr, 5000);
}

TEST_P(CommentSheet, CopyTakesThePlainFormAndDeleteClosesItsDialogBeforeTheAnswer)
{
    // The stored form of an answer to a reply: a marker naming the author, then the text. Copying
    // has to yield readable text instead.
    const QString marked = CommentEngine::withReplyMarker(QStringLiteral("回复"), kOwner,
                                                          QStringLiteral("导演"), QStringLiteral("谢谢"));
    seed({stored(1, kViewer), stored(2, kStranger), stored(10, kStranger, 1, Json{{"content", marked}})}, 3);
    openSheet();
    // A known content first, so that a copy which did nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CommentMenuSheet *menu = menuOf(10);
    ASSERT_TRUE(menu);
    menu->row(QStringLiteral("复制"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("回复 导演: 谢谢"));
    EXPECT_EQ(toastText(), S::current()->general_copied());
    WAIT_TRUE(m_nav->topWidget() == m_sheet, 5000);

    menu = menuOf(1);
    ASSERT_TRUE(menu);
    menu->row(QStringLiteral("删除"))->click();
    ConfirmDialog *dialog = nullptr;
    WAIT_TRUE((dialog = qobject_cast<ConfirmDialog *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定删除该评论？"));
    // Only the pointer is compared here; the menu may already be deleted and is not used again.
    EXPECT_FALSE(m_nav->widgets().contains(menu));
    dev().holdPath(m_deletePath);
    dialog->confirmButton()->click();
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // The path is held, so the dialog closes on the click and does not wait for the service.
    EXPECT_EQ(m_nav->topWidget(), m_sheet) << "the dialog closed before the deletion was answered";
    // Unlike a like, a deletion is not shown ahead: the row stays until the service has answered.
    EXPECT_GE(rowOf(1), 0);
    dev().unholdPath(m_deletePath);
    dev().releaseHeld(m_deletePath);
    WAIT_EQ(rowOf(1), -1, 5000);
    // The total falls by one, from 3 to 2, although reply 10 sat under the deleted comment.
    EXPECT_EQ(m_sheet->title()->text(), QStringLiteral("共2条评论"));
}

TEST_P(CommentSheet, IndicatorsOfRefreshAndLoadMore)
{
    QList<Json> comments;
    // Twelve comments with ten to a page: page 1 is full and the second brings the last two.
    for (int i = 1; i <= 12; ++i)
        comments << stored(i, kStranger);
    seed(comments, 12);
    openSheet();
    ASSERT_EQ(m_engine->comments().size(), 10u);

    // Load more: the episode's indicator ends at once, the post's stays until the page arrived.
    dev().holdPath(m_pagePath);
    ASSERT_TRUE(m_sheet->loadMore());
    WAIT_EQ(dev().heldCount(), 1, 5000);
    EXPECT_EQ(m_sheet->isLoadMoreIndicatorShown(), !episode());
    // The indicator is part of the model's last row, so it is looked up in that row's layout.
    EXPECT_EQ(layoutOf(model()->rowCount() - 1).contains("footer:loading"), !episode());
    EXPECT_FALSE(layoutOf(model()->rowCount() - 1).contains("footer")) << "the sheet's footer has no text";
    dev().unholdPath(m_pagePath);
    dev().releaseHeld(m_pagePath);
    WAIT_EQ(m_engine->comments().size(), 12u, 5000);
    WAIT_TRUE(!m_sheet->isLoadMoreIndicatorShown(), 5000);

    // Refresh: the episode's ends at once with the list empty until page 1 lands; the post's waits for it.
    dev().holdPath(m_pagePath);
    ASSERT_TRUE(m_sheet->list()->startRefresh());
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // Lets the episode's indicator end before it is checked; the post's has to survive this.
    test_wait::drain();
    EXPECT_EQ(m_sheet->list()->isRefreshing(), !episode());
    if (episode())
        EXPECT_TRUE(m_engine->comments().empty());
    dev().unholdPath(m_pagePath);
    dev().releaseHeld(m_pagePath);
    // Back to ten: a refresh starts over with page 1 and drops what load more had added.
    WAIT_EQ(m_engine->comments().size(), 10u, 5000);
    WAIT_TRUE(!m_sheet->list()->isRefreshing(), 5000);
}

// The sheet as a viewer sees it, light and dark: marks, a picture box, the pinned chip, a marked reply and
// each text of the expand row; then the comment menu and the delete dialog over it. The pictures are kept in
// the build tree (screenshots/).
TEST_P(CommentSheet, ShotsOfTheSheetItsMenuAndTheDeleteDialogInLightAndDark)
{
    const QString marked = CommentEngine::withReplyMarker(
        QStringLiteral("回复"), kViewer, QStringLiteral("Ann"), QStringLiteral("同意 [微笑]"));
    // The pinned comment of the owner and mine with a picture come first (newest).
    QList<Json> comments = {
        stored(1, kOwner, 0, Json{{"isTop", true}, {"createTime", "2024-05-15 10:02:00"}}),
        stored(2, kViewer, 0, Json{{"images", "a/p.png"}, {"createTime", "2024-05-15 10:01:00"}}),
        stored(3, kStranger), stored(4, kStranger)};
    // The replies alternate between two authors, so the shots show answers with and without the
    // owner's badge.
    for (int i = 0; i < 14; ++i)
        comments << stored(100 + i, i % 2 ? kOwner : kStranger, 1, Json{{"content", marked.toStdString()}});
    for (int i = 0; i < 14; ++i)
        comments << stored(200 + i, kStranger, 3);
    for (int i = 0; i < 14; ++i)
        comments << stored(300 + i, kStranger, 4);
    seed(comments, 46);
    // Falls back to the temporary directory when the variable is not set.
    const QString dir = QDir(qEnvironmentVariable("TELVI_TEST_BIN_DIR", QDir::tempPath()))
                            .filePath(QStringLiteral("screenshots"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString sheet = episode() ? QStringLiteral("episode") : QStringLiteral("post");
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    QHash<QString, double> lightness;
    // The sheet is opened anew in each mode, so both passes go through the same steps.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        m_nav->setPalette(themes.currentTheme().palette());
        m_nav->setAutoFillBackground(true);
        openSheet();
        // Comment 3 shows "展开更多" after one reply page; comment 4 is loading its first; 1 offers its own.
        m_sheet->onRegionClicked(moreRowOf(3), QStringLiteral("more"));
        // Looks the entry up on each call and returns a copy; a kept result would not follow the
        // loading.
        const auto entryOf = [&](std::int64_t id) {
            return m_engine->comments()[std::size_t(model()->entryAt(rowOf(id)))];
        };
        WAIT_TRUE(!entryOf(3).loading && entryOf(3).page == 2, 5000);
        // Held only after comment 3 has its page, or that request would be caught as well.
        dev().holdPath(m_pagePath);
        m_sheet->onRegionClicked(moreRowOf(4), QStringLiteral("more"));
        WAIT_EQ(dev().heldCount(), 1, 5000);
        test_wait::drain();
        QStringList expandTexts;
        for (const std::int64_t id : {1, 3, 4}) {
            const RowLayout more = layoutOf(moreRowOf(id));
            // A loading row carries its text under another name, so both are tried.
            expandTexts << (more.contains("more") ? more.text("more") : more.text("more:loading"));
        }
        EXPECT_EQ(expandTexts.mid(1), QStringList({"—— 展开更多 ——", "—— 正在加载 ——"}));
        EXPECT_TRUE(expandTexts[0].startsWith(QStringLiteral("— 展开")));

        // Saves what the navigator shows and notes its mean lightness from 0 to 1, keyed by shot
        // and mode, for the comparison at the end.
        const auto save = [&](const QString &what) {
            const QImage shot = m_nav->grab().toImage();
            const QString name =
                QStringLiteral("comment-sheet-%1-%2-%3.png")
                    .arg(sheet, what, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
            double sum = 0;
            // 6000 pixels are enough for a mean and much quicker to walk than the full picture.
            const QImage small = shot.scaled(60, 100);
            for (int y = 0; y < small.height(); ++y)
                for (int x = 0; x < small.width(); ++x)
                    sum += small.pixelColor(x, y).lightnessF();
            lightness[what + (dark ? "-dark" : "-light")] = sum / (small.width() * small.height());
        };
        m_sheet->list()->scrollTo(model()->index(rowOf(2)), QAbstractItemView::PositionAtTop);
        test_wait::drain();
        save(QStringLiteral("thread"));
        m_sheet->list()->scrollTo(model()->index(moreRowOf(4)), QAbstractItemView::PositionAtBottom);
        test_wait::drain();
        save(QStringLiteral("expand"));
        // Released after the shot, which needs comment 4 still loading.
        dev().unholdPath(m_pagePath);
        dev().releaseHeld(m_pagePath);

        // The owner may delete the stranger's comment, which the viewer could not, so the delete
        // dialog can be reached.
        signInAs(kOwner);
        CommentMenuSheet *menu = menuOf(3);
        ASSERT_TRUE(menu);
        test_wait::drain();
        save(QStringLiteral("menu"));
        menu->row(QStringLiteral("删除"))->click();
        WAIT_TRUE(qobject_cast<ConfirmDialog *>(m_nav->topWidget()) != nullptr, 5000);
        test_wait::drain();
        save(QStringLiteral("delete"));
        // Leaves the dialog without confirming, so comment 3 is still there for the dark pass.
        closeAbove();
        m_nav->pop();
        WAIT_TRUE(!m_sheet, 5000);
        // The dark pass has to start with the same viewer as the light one.
        signInAs(kViewer);
    }
    // Each dark shot must be darker by more than 0.2: a light mean of 0.9 needs a dark one below
    // 0.7. A view that ignores the theme would give nearly equal means.
    for (const QString &what : {"thread", "expand", "menu", "delete"})
        EXPECT_LT(lightness.value(what + "-dark") + 0.2, lightness.value(what + "-light"))
            << what.toStdString();
}

// Without this line the cases above would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(BothSheets, CommentSheet, ::testing::Values(Sheet::episode, Sheet::post), sheetName);

} // namespace comment_sheet_test
