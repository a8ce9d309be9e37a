/*
 * Checks the page of received notices, from the reading of a single record up to the service that
 * keeps them. The plain tests cover the records and the texts made from them. Those on the fixture
 * mostly queue replies, open the page and read the result from the view model, the row layouts,
 * the tab badges and the recorded requests; the last ones call the API as several users and look
 * at what the service stores and counts. Replies must be queued before the page opens or a tab is
 * chosen, since both ask at once. The unread counters sit in a process-wide singleton, which the
 * fixture empties before and after each test.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/interaction_msg_count.h"
#include "app/dynamics/entity/my_comment_entity.h"
#include "app/dynamics/views/interactive_message_view.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/interactive_message_delegate.h"
#include "app/utils/oss_image_util.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/uzone/circle_details_image.h"
#include "devservice/contact_endpoints.h"
#include "tests/dynamics/note_details_fixture.h"
#include "l10n/s.h"

namespace interactive_messages_test {

using namespace note_details_support;

inline const QString kLikesPath = QStringLiteral("io-note/api/post/getLikesRecordPageList");
inline const QString kCommentsReceivedPath = QStringLiteral("io-note/api/post/getReceiveCommentPageList");
inline const QString kAtMePath = QStringLiteral("io-note/api/post/getPointMePageList");

// One notice from the third user about post `postId`, with `extra` keys over the usual ones.
Json notice(std::int64_t postId, const Json &extra = Json::object())
{
    Json n = Json{{"postId", postId},
                  {"commentId", 7},
                  {"userId", kThird.toStdString()},
                  {"userNickName", "Cy"},
                  {"createTime", "2024-05-15 09:30:00"},
                  {"likeType", 1},
                  {"postTitle", "标题"},
                  {"postImage", ""},
                  {"postContent", "正文"},
                  {"postType", "1"}};
    // Keys in `extra` win over the usual ones. A null value stays in the record as an explicit
    // null, which is not the same as a missing key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        n[it.key()] = it.value();
    return n;
}

// The post ids count up from the first one: ten notices from 500 end at 509, so a second page
// starting at 600 shares no post with the first.
Json notices(int count, std::int64_t firstPostId = 500)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(notice(firstPostId + i));
    return list;
}

DevService::Reply page(const Json &list)
{
    return DevService::plainReply(200, list);
}

// The page over the navigator, as the contact page opens it, with the reader signed in.
class InteractiveMessages : public NoteDetails {
protected:
    void SetUp() override
    {
        NoteDetails::SetUp();
        FriendVm::instance().clearAll();
    }
    void TearDown() override
    {
        FriendVm::instance().clearAll();
        NoteDetails::TearDown();
    }

    // Opens the page; its first likes page (queued beforehand, or held) is asked for at once.
    InteractiveMessageView *openPage()
    {
        m_view = new InteractiveMessageView();
        m_nav->pushPage(m_view, Navigator::Transition::none);
        return m_view;
    }
    // Only useful once a request has begun, because a model that is not loading yet passes at
    // once. Opening the page, choosing a new tab and refreshing each start loading within the
    // call.
    void waitIdle() { WAIT_EQ(m_view->vm()->model()->isLoading(), false, 5000); }
    RowLayout rowLayout(int row)
    {
        // The row's rectangles depend on the list's geometry, so a pending layout is carried out
        // before they are computed.
        m_view->list()->doItemsLayout();
        return m_view->delegate()->layoutInView(m_view->list(), m_view->vm()->model()->index(row));
    }
    void setCounters(const Json &counts)
    {
        // The service's counts alone change nothing on the page; the fetch that follows brings
        // them into FriendVm, whose counters the badges show.
        ContactEndpoints::of(dev()).setInteractionCounts(counts);
        run(FriendVm::instance().updateInteractionMsgCount(true));
    }
    int requests(const QString &path) const { return int(dev().requestsFor(path).size()); }

    QPointer<InteractiveMessageView> m_view;
};

TEST(InteractiveRecords, NoticesReadTheirKeysAndRefuseAValueOfAnotherKind)
{
    const Json full = notice(12, {{"commentContent", "好"},
                                  {"commentImage", Json::array({"a"})},
                                  {"userAvatar", "av"},
                                  {"gender", "1"},
                                  {"parentCommentVo", Json{{"id", 3}}},
                                  {"timeDiffStr", "1分钟前"},
                                  {"postContent", Json{{"x", 1}}}});
    const auto read = MyCommentEntity::fromJson(full);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->postId, 12);
    EXPECT_EQ(read->likeType, 1);
    EXPECT_EQ(read->postContentText(), QString()); // kept as sent, shown only as a text
    const Json written = read->toJson();
    // Each key that was sent has to come back with the same value, including the post content,
    // which is an object here and which the page does not show as text.
    for (auto it = full.begin(); it != full.end(); ++it)
        EXPECT_EQ(written.at(it.key()), it.value()) << it.key();
    EXPECT_TRUE(written.contains("likeType") && written.contains("timeDiffStr"));

    const auto empty = MyCommentEntity::fromJson(Json::object());
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->postId.has_value());
    // A key that was missing on reading is written as an explicit null, not left out.
    EXPECT_TRUE(empty->toJson().at("postId").is_null());

    struct Case {
        const char *name;
        Json json;
    };
    // Each of the first three cases spoils one key and leaves the rest valid, so the refusal can
    // only come from that key. A number sent as text is refused too, not converted.
    for (const Case &c : {Case{"postId as text", notice(1, {{"postId", "x"}})},
                          Case{"likeType as text", notice(1, {{"likeType", "1"}})},
                          Case{"userId as number", notice(1, {{"userId", 5}})}, Case{"no object", Json(3)}}) {
        QString error;
        EXPECT_FALSE(MyCommentEntity::fromJson(c.json, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(InteractiveRecords, CountersThatAreNoWholeNumberCountAsZero)
{
    struct Case {
        Json value;
        int expected;
    };
    // Whole numbers count whether sent as text or as numbers. Fractions, words and a missing key
    // give zero, and so does 99999999999, which is too large for a 32-bit integer and must not be
    // cut down to some other number.
    for (const Case &c : {Case{"3", 3}, Case{"x", 0}, Case{Json(), 0}, Case{4, 4}, Case{"2.5", 0},
                          Case{1.5, 0}, Case{"99999999999", 0}}) {
        Json counts = Json{{"point", "1"}, {"likes", "2"}};
        // The null case stands for a counter the service did not send, so the key is left out
        // altogether.
        if (!c.value.is_null())
            counts["comment"] = c.value;
        const auto read = InteractionMsgCount::fromJson(counts);
        ASSERT_TRUE(read.has_value()) << counts.dump();
        EXPECT_EQ(read->comment, c.expected) << counts.dump();
        // The other two counters add up to 1 + 2 = 3, so a comment counter of "3" gives a total of
        // 6 and an unreadable one leaves 3.
        EXPECT_EQ(read->total(), c.expected + 3) << counts.dump();
    }
    EXPECT_FALSE(InteractionMsgCount::fromJson(Json::array()).has_value());
    EXPECT_EQ((InteractionMsgCount{1, 2, 3}.toJson()), (Json{{"comment", 1}, {"point", 2}, {"likes", 3}}));
}

TEST(InteractiveRecords, RowTextsFollowTheNotice)
{
    // The result is dereferenced without a check, so the extra keys passed here must form a
    // readable notice.
    auto read = [](const Json &extra) { return *MyCommentEntity::fromJson(notice(1, extra)); };
    EXPECT_EQ(InteractiveMessageDelegate::likeText(read({{"likeType", 1}})), QStringLiteral("赞了你的动态"));
    EXPECT_EQ(InteractiveMessageDelegate::likeText(read({{"likeType", 2}})), QStringLiteral("赞了你的评论"));
    // Without a like type the text is the one for a comment; only type 1 speaks of the post
    // itself.
    EXPECT_EQ(InteractiveMessageDelegate::likeText(read({{"likeType", nullptr}})),
              QStringLiteral("赞了你的评论"));

    // The images come as one comma-separated text. Empty entries are skipped, and the first real
    // address is returned in its converted form.
    EXPECT_EQ(InteractiveMessageDelegate::firstValidImageUrl(QStringLiteral(",,https://a/x.jpg")),
              OssImageUtil::convertUrl(QStringLiteral("https://a/x.jpg")));
    EXPECT_EQ(InteractiveMessageDelegate::firstValidImageUrl(QString()), QString());
    EXPECT_EQ(InteractiveMessageDelegate::firstValidImageUrl(QStringLiteral(" , ,")), QString());
    // A text of spaces counts as empty, and the one chosen is returned without its outer spaces.
    EXPECT_EQ(
        InteractiveMessageDelegate::firstNonEmptyText({QStringLiteral("  "), QStringLiteral("  标题 ")}),
        QStringLiteral("标题"));
    // The title is only a space, so the quote falls back to the post's content, trimmed.
    EXPECT_EQ(InteractiveMessageDelegate::quoteText(read({{"postTitle", " "}, {"postContent", " 正文 "}})),
              QStringLiteral("正文"));
    // With no comment text the row's content falls back to that of the post.
    EXPECT_EQ(InteractiveMessageDelegate::contentText(read({{"commentContent", nullptr}})),
              QStringLiteral("正文"));

    struct Mention {
        const char *text;
        bool mentions;
    };
    // Both ways of marking a mention count, with the keys in either order. A mail address, a "#"
    // token and an object that is cut off do not.
    for (const Mention &m : {Mention{"看 @{\"name\":\"Bo\",\"userId\":\"1002\"} 好", true},
                             Mention{"\u27EC{\"userId\":\"1002\",\"name\":\"Bo\"}\u27ED 回复", true},
                             Mention{"mail a@b.c #{\"name\":\"t\"}", false}, Mention{"@ {\"x\"", false}}) {
        EXPECT_EQ(InteractiveMessageDelegate::hasUserMention(QString::fromUtf8(m.text)), m.mentions)
            << m.text;
    }

    EXPECT_FALSE(InteractiveMessageDelegate::timeText(read({})).isEmpty());
    // A missing time and one that cannot be read both give an empty text and no error.
    EXPECT_TRUE(InteractiveMessageDelegate::timeText(read({{"createTime", nullptr}})).isEmpty());
    EXPECT_TRUE(InteractiveMessageDelegate::timeText(read({{"createTime", "昨天"}})).isEmpty());
}

TEST_F(InteractiveMessages, TenRecordsKeepLoadMoreNineEndIt)
{
    dev().queueReply(kLikesPath, page(notices(10)));
    openPage();
    waitIdle();
    InteractiveMessageVm *vm = m_view->vm();
    EXPECT_EQ(vm->messageList().size(), 10u);
    EXPECT_TRUE(vm->hasMore());
    // The page number already names the page to ask for next, which is why it is 2 after the first
    // page has arrived.
    EXPECT_EQ(vm->pageNo(), 2);
    const Json params = lastParams(kLikesPath);
    EXPECT_EQ(params.value("pageNo", Json()), Json(1));
    EXPECT_EQ(params.value("pageSize", Json()), Json(10));
    EXPECT_EQ(params.value("userId", Json()), Json(kReader.toStdString()));

    dev().queueReply(kLikesPath, page(notices(9, 600)));
    // Nine records are fewer than the page size of ten, so this page is taken as the last. The
    // list grows to 10 + 9 = 19 rows.
    vm->onRefresh(false);
    waitIdle();
    EXPECT_EQ(vm->messageList().size(), 19u);
    EXPECT_EQ(lastParams(kLikesPath).value("pageNo", Json()), Json(2));
    EXPECT_FALSE(vm->hasMore());

    // With nothing left to load the signal comes within the call, so the count is checked without
    // waiting, and the number of requests stays at two.
    QSignalSpy ended(vm, &InteractiveMessageVm::loadMoreEnded);
    vm->onRefresh(false);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.first().first().toBool());
    EXPECT_EQ(requests(kLikesPath), 2);
}

TEST_F(InteractiveMessages, AnUnreadableNoticeIsLeftOutButTheFullPageKeepsLoadMore)
{
    Json list = notices(9);
    // The tenth record has a text as its post id and is dropped on reading. Whether more can
    // follow is judged by the ten records sent, not the nine kept; otherwise one bad record would
    // end the paging early.
    list.push_back(notice(1, {{"postId", "x"}}));
    dev().queueReply(kLikesPath, page(list));
    openPage();
    waitIdle();
    EXPECT_EQ(m_view->vm()->messageList().size(), 9u);
    EXPECT_TRUE(m_view->vm()->hasMore());
}

TEST_F(InteractiveMessages, AFailedPageChangesNothing)
{
    dev().queueReply(kLikesPath, page(notices(10)));
    openPage();
    waitIdle();
    dev().queueReply(kLikesPath, DevService::plainReply(10010, nullptr, QStringLiteral("忙")));
    m_view->vm()->onRefresh(false);
    waitIdle();
    EXPECT_EQ(m_view->vm()->messageList().size(), 10u);
    // The page number stays at 2 after the failure, so the next attempt asks for the same page
    // again and no rows are skipped.
    EXPECT_EQ(m_view->vm()->pageNo(), 2);
    EXPECT_TRUE(m_view->vm()->hasMore());
    // A failed refresh leaves the list empty.
    dev().queueReply(kLikesPath, DevService::plainReply(10010, nullptr, QStringLiteral("忙")));
    m_view->vm()->onRefresh(true);
    EXPECT_TRUE(m_view->vm()->messageList().empty()); // at once, before the reply
    waitIdle();
    EXPECT_TRUE(m_view->vm()->messageList().empty());
}

TEST_F(InteractiveMessages, ChoosingATabZeroesOnlyItsCounterAndLoadsItsKind)
{
    // The 150 likes exceed what a badge shows: its text stops at 99 while the counter keeps the
    // full number.
    setCounters(Json{{"comment", "2"}, {"point", "1"}, {"likes", "150"}});
    dev().queueReply(kLikesPath, page(notices(1)));
    openPage();
    waitIdle();
    InteractionTabBar *tabs = m_view->tabBar();
    EXPECT_EQ(tabs->titles(), (QStringList{"收到的赞", "所有评论", "@我"}));
    EXPECT_EQ(tabs->badgeText(0), QStringLiteral("99"));
    EXPECT_EQ(tabs->badgeText(1), QStringLiteral("2"));
    EXPECT_EQ(tabs->badgeText(2), QStringLiteral("1"));

    dev().queueReply(kCommentsReceivedPath, page(notices(3)));
    tabs->setCurrentIndex(1);
    // The type changes within the call, before the new list has arrived.
    EXPECT_EQ(m_view->vm()->type(), InteractiveMessageVm::comments);
    waitIdle();
    EXPECT_EQ(tabs->badgeText(1), QString());
    EXPECT_EQ(tabs->badgeText(0), QStringLiteral("99"));
    EXPECT_EQ(tabs->badgeText(2), QStringLiteral("1"));
    EXPECT_EQ(FriendVm::instance().interactionCounts()->comment, 0);
    // Only the comments fell to zero, leaving 150 likes and 1 mention: 151.
    EXPECT_EQ(FriendVm::instance().interactionTotal(), 151);
    EXPECT_EQ(m_view->vm()->messageList().size(), 3u);
    EXPECT_EQ(requests(kCommentsReceivedPath), 1);
    EXPECT_EQ(requests(QStringLiteral("io-note/api/post/getUnreadMessageNumber")),
              1); // the service is not told

    // Choosing the current tab again must not load its list a second time.
    tabs->setCurrentIndex(1); // chosen already
    EXPECT_EQ(requests(kCommentsReceivedPath), 1);

    // Without counters no badge shows.
    FriendVm::instance().clearAll();
    // Changes the likes locally while no counters are held, and the badges stay empty.
    run(FriendVm::instance().updateInteractionMsgCount(false, {.like = 0}));
    EXPECT_EQ(tabs->badgeText(0), QString());
    EXPECT_EQ(tabs->badgeText(2), QString());
}

TEST_F(InteractiveMessages, APageAskedBeforeATabChangeNeverLandsInTheList)
{
    // The held page has ten notices. Were it to land later, both the number of rows and the
    // load-more state would differ from those of the single mention.
    DevService::Reply held = page(notices(10));
    held.hold = true;
    dev().queueReply(kLikesPath, held);
    openPage();
    // The request must have reached the service before the tab changes, or there would be no old
    // page still on its way.
    WAIT_EQ(dev().heldCount(), 1, 5000);

    Json mentions =
        Json::array({notice(900, {{"commentContent", "@{\"name\":\"Bo\",\"userId\":\"1002\"} 看"}})});
    dev().queueReply(kAtMePath, page(mentions));
    m_view->tabBar()->setCurrentIndex(2);
    waitIdle();
    ASSERT_EQ(m_view->vm()->messageList().size(), 1u);
    dev().releaseHeld();
    // The released reply has to be finished in the client and its follow-up work done; only then
    // does an unchanged list show that the page was dropped.
    test_wait::until([&] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    ASSERT_EQ(m_view->vm()->messageList().size(), 1u);
    EXPECT_EQ(m_view->vm()->messageList().front().postId, 900);
    // The one mention makes a short page. The ten old likes would have left this true.
    EXPECT_FALSE(m_view->vm()->hasMore());
}

// A pull shows an empty list until its page arrives, then that page alone.
TEST_F(InteractiveMessages, APullEmptiesTheListThenFillsIt)
{
    dev().queueReply(kLikesPath, page(notices(10)));
    openPage();
    waitIdle();
    ASSERT_EQ(m_view->vm()->model()->rowCount(), 10);

    // Holding the reply stretches the time between the pull and its page, so the empty list in
    // between can be observed.
    DevService::Reply held = page(notices(2, 700));
    held.hold = true;
    dev().queueReply(kLikesPath, held);
    ASSERT_TRUE(m_view->list()->startRefresh());
    EXPECT_EQ(m_view->vm()->model()->rowCount(), 0);
    WAIT_EQ(dev().heldCount(), 1, 5000);
    EXPECT_EQ(m_view->vm()->model()->rowCount(), 0);
    dev().releaseHeld();
    waitIdle();
    ASSERT_EQ(m_view->vm()->messageList().size(), 2u);
    EXPECT_EQ(m_view->vm()->messageList().front().postId, 700);
    // The list stood at page 2, so this shows that a pull starts again from the first page.
    EXPECT_EQ(lastParams(kLikesPath).value("pageNo", Json()), Json(1));
    EXPECT_FALSE(m_view->list()->isRefreshing());
}

TEST_F(InteractiveMessages, RowsShowTheirKindAndTheQuotedPost)
{
    // The second notice has neither title nor content, and its image text is empty by default, so
    // nothing remains to quote.
    Json likes = Json::array({notice(501, {{"likeType", 1}, {"postImage", ",,https://a/x.jpg"}}),
                              notice(502, {{"likeType", 2}, {"postTitle", nullptr}, {"postContent", ""}})});
    dev().queueReply(kLikesPath, page(likes));
    openPage();
    waitIdle();
    RowLayout first = rowLayout(0);
    EXPECT_EQ(first.text(QStringLiteral("name")), QStringLiteral("Cy"));
    EXPECT_EQ(first.text(QStringLiteral("like")), QStringLiteral("赞了你的动态"));
    EXPECT_TRUE(first.contains(QStringLiteral("quote")));
    EXPECT_EQ(first.text(QStringLiteral("quoteText")), QStringLiteral("标题"));
    // Either form will do: whether the cover's picture has been loaded by now is not what this
    // test is about.
    EXPECT_TRUE(first.contains(QStringLiteral("cover")) ||
                first.contains(QStringLiteral("cover:placeholder")));
    EXPECT_FALSE(first.contains(QStringLiteral("play")));
    EXPECT_FALSE(first.text(QStringLiteral("time")).isEmpty());
    const RowLayout second = rowLayout(1);
    EXPECT_EQ(second.text(QStringLiteral("like")), QStringLiteral("赞了你的评论"));
    EXPECT_FALSE(second.contains(QStringLiteral("quote"))); // no cover, no title, no text
    EXPECT_FALSE(second.contains(QStringLiteral("content")));

    // Ten characters repeated 40 times make 400, enough for the row to fold the text and offer the
    // rest behind a link.
    const QString longText = QStringLiteral("一二三四五六七八九十").repeated(40);
    Json comments = Json::array({notice(
        503,
        {{"commentContent", longText.toStdString()}, {"postType", "2"}, {"postImage", "https://a/v.jpg"}})});
    dev().queueReply(kCommentsReceivedPath, page(comments));
    m_view->tabBar()->setCurrentIndex(1);
    waitIdle();
    RowLayout row = rowLayout(0);
    EXPECT_FALSE(row.contains(QStringLiteral("like")));
    EXPECT_EQ(row.text(QStringLiteral("more")), S::current()->circle_read_more());
    EXPECT_TRUE(row.contains(QStringLiteral("play")));
    const int folded = row.rect(QStringLiteral("content")).height();
    m_view->onRegionClicked(m_view->vm()->model()->index(0), QStringLiteral("more"));
    // The old layout describes the folded row, so it is computed again after the click before the
    // heights are compared.
    row = rowLayout(0);
    EXPECT_EQ(row.text(QStringLiteral("more")), S::current()->dynamics_fold());
    EXPECT_GT(row.rect(QStringLiteral("content")).height(), folded);
}

TEST_F(InteractiveMessages, TapsOpenThePostOnlyWhereTheyShould)
{
    const std::int64_t video = seedPost({{"type", 2}, {"title", "v"}});
    const std::int64_t titled = seedPost({{"title", "有标题"}});
    // One row for each outcome: no post id, a video post, a post with a title under a comment
    // holding a mention, and a post whose title is blank.
    Json list = Json::array({
        notice(0),
        notice(video, {{"postType", "2"}}),
        notice(titled,
               {{"postTitle", "有标题"}, {"commentContent", "@{\"name\":\"Bo\",\"userId\":\"1002\"} 看"}}),
        notice(m_postId, {{"postTitle", "  "}}),
    });
    dev().queueReply(kCommentsReceivedPath, page(list));
    // The page opens on the likes, so that list gets an empty reply of its own before the comments
    // tab is chosen.
    dev().queueReply(kLikesPath, page(Json::array()));
    openPage();
    waitIdle();
    m_view->tabBar()->setCurrentIndex(1);
    waitIdle();
    ASSERT_EQ(m_view->vm()->messageList().size(), 4u);
    // Measured with the notices page already open. Each page opened by a tap is removed again, so
    // the taps that follow can be compared with the same depth.
    const int depth = m_nav->depth();
    auto tap = [&](int row, const char *region) {
        m_view->onRegionClicked(m_view->vm()->model()->index(row), QString::fromLatin1(region));
    };

    tap(0, "quote"); // postId 0
    test_wait::drain();
    EXPECT_EQ(m_nav->depth(), depth);

    tap(2, "content"); // a text with a mention: its tokens act, the text does not
    test_wait::drain();
    EXPECT_EQ(m_nav->depth(), depth);
    tap(2, "quote");
    WAIT_EQ(m_nav->depth(), depth + 1, 5000);
    auto *note = qobject_cast<NoteDetailsImage *>(m_nav->topPage());
    ASSERT_NE(note, nullptr);
    m_nav->removeRoute(note);

    // A blank title counts as none: this post opens in the circle page, whereas the titled one
    // opened in the note page. The comment has no mention, so here a tap on the text itself opens
    // the post.
    tap(3, "content");
    WAIT_EQ(m_nav->depth(), depth + 1, 5000);
    auto *circle = qobject_cast<CircleDetailsImage *>(m_nav->topPage());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->id(), m_postId);
    m_nav->removeRoute(circle);

    // Counts the detail requests for the video alone, whether its id was sent as a number or as
    // text.
    const auto videoDetails = [&] {
        int n = 0;
        for (const auto &r : dev().requestsFor(kDetailPath))
            n += r.params().value("id", Json()) == Json(video) ||
                 r.params().value("id", Json()) == Json(std::to_string(video));
        return n;
    };
    tap(1, "quote");
    WAIT_EQ(m_nav->depth(), depth + 1, 5000);
    // One request is enough to open the video: the pager that comes up already holds the post.
    EXPECT_EQ(videoDetails(), 1);
    auto *pager = qobject_cast<VideoFeedView *>(m_nav->topPage());
    ASSERT_NE(pager, nullptr);
    ASSERT_EQ(pager->posts().size(), 1);
    EXPECT_EQ(pager->posts().first().id, video);
    EXPECT_EQ(pager->mode(), 1);
}

TEST_F(InteractiveMessages, TheQuotedTextsMenuCopiesItsPlainForm)
{
    const Json quoted = notice(501, {{"postTitle", "看 @{\"name\":\"Bo\",\"userId\":\"1002\"} 海"}});
    dev().queueReply(kLikesPath, page(Json::array({quoted})));
    openPage();
    waitIdle();
    const RowLayout row = rowLayout(0);
    ASSERT_TRUE(row.contains(QStringLiteral("quoteText")));
    EXPECT_EQ(row.text(QStringLiteral("quoteText")), QStringLiteral("看 @Bo 海"));
    // Emptied first, so a text left over from before cannot pass for the copied one.
    QApplication::clipboard()->clear();
    // The event is sent to the page, while the layout's rectangles belong to the list's viewport,
    // so the point has to be mapped from one to the other.
    const QPoint at =
        m_view->list()->viewport()->mapTo(m_view, row.rect(QStringLiteral("quoteText")).center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, m_view->mapToGlobal(at));
    QApplication::sendEvent(m_view, &menuEvent);
    auto *menu = m_view->findChild<QMenu *>(QStringLiteral("quoteMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("复制"));
    menu->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("看 @Bo 海"));
    menu->close();

    // Elsewhere in the row there is no menu.
    const QPoint name = m_view->list()->viewport()->mapTo(m_view, row.rect(QStringLiteral("name")).center());
    QContextMenuEvent other(QContextMenuEvent::Mouse, name, m_view->mapToGlobal(name));
    // The first menu may still exist after closing, so the test compares the number of menus
    // before and after instead of expecting none.
    const int menus = int(m_view->findChildren<QMenu *>().size());
    QApplication::sendEvent(m_view, &other);
    EXPECT_EQ(int(m_view->findChildren<QMenu *>().size()), menus);
}

TEST_F(InteractiveMessages, ARefusedVideoPostOpensNothing)
{
    dev().queueReply(kLikesPath, page(Json::array({notice(123456, {{"postType", "2"}})})));
    openPage();
    waitIdle();
    const int depth = m_nav->depth();
    dev().queueReply(kDetailPath, DevService::plainReply(61002, nullptr, QStringLiteral("不存在")));
    // Calls the opening step directly and runs it to its end, so the refusal has been handled when
    // the depth is checked.
    run(m_view->_openPostDetail(m_view->vm()->messageList().front()));
    EXPECT_EQ(m_nav->depth(), depth);
}

// The service's own notices: a like, a comment and a mention by the reader become the others' records.
TEST_F(InteractiveMessages, TheServiceKeepsEachUsersNoticesAndCountsTheUnread)
{
    ApiDynamics &api = ApiDynamics::instance();
    const std::int64_t circlePost = seedPost({{"fileUrls", Json::array({"", "https://a/c.jpg"})}});
    ASSERT_TRUE(run(api.dynamicsLike(Json(m_postId))).isSuccess());
    const QString mention = QStringLiteral("看 @{\"name\":\"Cy\",\"userId\":\"%1\"} ").arg(kThird);
    ASSERT_TRUE(run(api.comment(circlePost, QStringLiteral("好看"))).isSuccess());
    ASSERT_TRUE(run(api.comment(m_postId, mention)).isSuccess());
    // Another's page is not the reader's to read.
    EXPECT_FALSE(run(api.getMyLikeList(1, kAuthor)).isSuccess());

    signInAs(kAuthor);
    run(FriendVm::instance().updateInteractionMsgCount(true));
    ASSERT_TRUE(FriendVm::instance().interactionCounts().has_value());
    // The comment with the mention counts among the author's two comments. It names the third
    // user, so it adds nothing to the author's own mentions.
    EXPECT_EQ(FriendVm::instance().interactionCounts()->likes, 1);
    EXPECT_EQ(FriendVm::instance().interactionCounts()->comment, 2);
    EXPECT_EQ(FriendVm::instance().interactionCounts()->point, 0);

    const BaseResponse likes = run(api.getMyLikeList(1, kAuthor));
    ASSERT_TRUE(likes.isSuccess());
    ASSERT_EQ(likes.data.size(), 1u);
    EXPECT_EQ(likes.data[0].value("userId", Json()), Json(kReader.toStdString()));
    EXPECT_EQ(likes.data[0].value("likeType", Json()), Json(1));
    const BaseResponse comments = run(api.getMyCommentPageList(1, kAuthor));
    ASSERT_EQ(comments.data.size(), 2u);
    // Newest first; the media of the post as one text.
    EXPECT_EQ(comments.data[1].value("commentContent", Json()), Json("好看"));
    EXPECT_EQ(comments.data[1].value("postImage", Json()), Json(",https://a/c.jpg"));
    // Reading the two lists marked their notices as read, so a fresh count gives zero although the
    // notices are still kept.
    run(FriendVm::instance().updateInteractionMsgCount(true));
    EXPECT_EQ(FriendVm::instance().interactionCounts()->likes, 0);
    EXPECT_EQ(FriendVm::instance().interactionCounts()->comment, 0);

    signInAs(kThird);
    const BaseResponse points = run(api.getMyAtMeList(1, kThird));
    ASSERT_EQ(points.data.size(), 1u);
    EXPECT_EQ(points.data[0].value("postId", Json()), Json(m_postId));

    // An unlike takes the notice back.
    signInAs(kReader);
    // The same call as the first like: made a second time by the same user, it takes the like
    // back.
    ASSERT_TRUE(run(api.dynamicsLike(Json(m_postId))).isSuccess());
    signInAs(kAuthor);
    EXPECT_EQ(run(api.getMyLikeList(1, kAuthor)).data.size(), 0u);
}

// A post's own mentions are news to each user named in it, never to its author.
TEST_F(InteractiveMessages, APostsMentionsNoticeEachNamedUserButItsAuthor)
{
    signInAs(kAuthor);
    ApiDynamics::PublishInput in;
    in.type = 0;
    // The content names the third user twice and the author once, which puts both rules to the
    // test: one notice for each named user, none for the author.
    in.title = "题";
    in.content =
        QStringLiteral("见 @{\"name\":\"Cy\",\"userId\":\"%1\"} 与 @{\"name\":\"Ann\",\"userId\":\"%2\"} "
                       "再 @{\"name\":\"Cy\",\"userId\":\"%1\"}")
            .arg(kThird, kAuthor)
            .toStdString();
    in.categoryId = "1";
    const BaseResponse published = run(ApiDynamics::instance().publish(in));
    ASSERT_TRUE(published.isSuccess());
    const std::int64_t id = json_util::integer(published.data, "id");
    EXPECT_EQ(notes().unreadCounts(kAuthor).value("point", Json()), Json("0"));
    EXPECT_EQ(notes().unreadCounts(kThird).value("point", Json()), Json("1"));
    EXPECT_EQ(notes().unreadCounts(kReader).value("point", Json()), Json("0"));

    signInAs(kThird);
    const BaseResponse points = run(ApiDynamics::instance().getMyAtMeList(1, kThird));
    ASSERT_EQ(points.data.size(), 1u);
    EXPECT_EQ(points.data[0].value("postId", Json()), Json(id));
    EXPECT_EQ(points.data[0].value("userId", Json()), Json(kAuthor.toStdString()));
    // This mention stands in the post itself, so its notice carries a null where a comment's text
    // would be.
    EXPECT_EQ(points.data[0].value("commentContent", Json()), Json(nullptr));
    EXPECT_EQ(points.data[0].value("postTitle", Json()), Json("题"));
}

// The notices and what each user has read of them outlive a restart of the service with its data file.
TEST_F(InteractiveMessages, NoticesAndTheirReadMarksOutliveTheService)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("notes.json"));
    QString error;
    // Set before the likes and comments are made, so that what follows is kept in the file.
    ASSERT_TRUE(notes().useDataFile(file, &error)) << error.toStdString();
    ApiDynamics &api = ApiDynamics::instance();
    ASSERT_TRUE(run(api.dynamicsLike(Json(m_postId))).isSuccess());
    const QString mention = QStringLiteral("@{\"name\":\"Cy\",\"userId\":\"%1\"} 看").arg(kThird);
    ASSERT_TRUE(run(api.comment(m_postId, mention)).isSuccess());
    signInAs(kAuthor);
    ASSERT_EQ(run(api.getMyCommentPageList(1, kAuthor)).data.size(), 1u); // marks the comments read
    const Json authorCounts = notes().unreadCounts(kAuthor);
    const Json thirdCounts = notes().unreadCounts(kThird);
    // The author has read the comment but not the like, and the third user has not read the
    // mention. The file must therefore carry both the notices and the read marks.
    EXPECT_EQ(authorCounts, (Json{{"comment", "0"}, {"point", "0"}, {"likes", "1"}}));
    EXPECT_EQ(thirdCounts, (Json{{"comment", "0"}, {"point", "1"}, {"likes", "0"}}));

    // A second service on the same file stands for the restarted one. If the read marks were lost,
    // the author's comment would count as unread again.
    DevService again;
    NotesEndpoints &reloaded = NotesEndpoints::of(again);
    ASSERT_TRUE(reloaded.useDataFile(file, &error)) << error.toStdString();
    EXPECT_EQ(reloaded.unreadCounts(kAuthor), authorCounts);
    EXPECT_EQ(reloaded.unreadCounts(kThird), thirdCounts);

    // A like taken back takes its kept notice with it.
    signInAs(kReader);
    ASSERT_TRUE(run(api.dynamicsLike(Json(m_postId))).isSuccess()); // unlike: the like's notice goes
    // Another fresh service reads the file after the unlike, so the zero comes from what was saved
    // and not from the memory of the first one.
    DevService third;
    ASSERT_TRUE(NotesEndpoints::of(third).useDataFile(file, &error)) << error.toStdString();
    EXPECT_EQ(NotesEndpoints::of(third).unreadCounts(kAuthor).value("likes", Json()), Json("0"));
}

} // namespace interactive_messages_test
