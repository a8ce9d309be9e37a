// The comments of the two pagers, an episode's and a video post's, through one engine: the same table of
// cases runs over both owners against the stand-in service.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/permission_apply_utils.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/select_friend_return_info.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/short/controller/short_play_controller.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "engine/services/permission_service.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/short/pager_comment_item.h"
#include "tests/support/http_test_support.h"

namespace pager_comments_test {

namespace {

// The tests run signed in as kMe, who does not own the item, unless they switch user themselves.
const QString kMe = QStringLiteral("30101");
const QString kOwner = QStringLiteral("30102");
const QString kOther = QStringLiteral("30103");

enum class Kind { episode, post };

// The request paths by which tests count, hold or answer requests. Top-level pages and reply pages
// share `page`, so an answer queued there goes to whichever is asked for next.
struct Paths {
    QString page, send, remove;
};

Paths pathsOf(Kind kind)
{
    if (kind == Kind::episode)
        return {QStringLiteral("io-note/api/shortplay/comment/page"),
                QStringLiteral("io-note/api/shortplay/comment"),
                QStringLiteral("io-note/api/shortplay/delComment")};
    return {QStringLiteral("io-note/api/post/getCommentPageList"), QStringLiteral("io-note/api/post/comment"),
            QStringLiteral("io-note/api/post/delComment")};
}

// Content and time follow from the id: id 14 gives "c14" at 09:00:24. The seconds are 10 + id %
// 50, so they keep two digits, and a higher id is newer only until the remainder wraps: 49 gives
// 59 but 50 gives 10. A parent of 0 makes a top-level comment.
Json comment(std::int64_t id, const QString &user, std::int64_t parent = 0,
             const Json &extra = Json::object())
{
    Json c = Json{{"id", id},
                  {"userId", user.toStdString()},
                  {"nickName", user == kOwner ? "导演"
                               : user == kMe  ? "Ann"
                                              : "Cy"},
                  {"content", "c" + std::to_string(id)},
                  {"parentId", parent},
                  {"createTime", "2024-05-15 09:00:" + QString::number(10 + id % 50).toStdString()}};
    // Copied last, so a key in `extra` replaces the default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// The flag is set only once the task has run to its end; a task that throws leaves it false.
QCoro::Task<void> finish(std::shared_ptr<bool> flag, QCoro::Task<void> task)
{
    co_await std::move(task);
    *flag = true;
}

// Starts a task without waiting for it, which lets a test act while the task's request is held.
// The flag is shared because the coroutine may outlive a test body that returned early.
std::shared_ptr<bool> started(QCoro::Task<void> task)
{
    auto flag = std::make_shared<bool>(false);
    startDetached(finish(flag, std::move(task)), "pager comments test");
    return flag;
}

// The platform's answer for stored pictures: `granted` or restricted, never asked about twice.
class StorageAnswer : public PermissionService {
public:
    explicit StorageAnswer(bool granted) : m_status(granted ? Status::Granted : Status::Restricted) {}
    // Kind is the permission service's own type here, found through the base class ahead of the
    // enum that parameterises the tests.
    QCoro::Task<Status> check(Kind) override { co_return m_status; }
    QCoro::Task<Status> request(Kind) override { co_return m_status; }
    bool openSettings() override { return false; }

private:
    Status m_status;
};

// Each test runs once per Kind. The helpers below hide which view-model is called, so a test body
// branches only where the two pagers differ.
class PagerComments : public pager_comment_item::PagerCommentItem,
                      public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        // The base comes first because addUsers needs its service; signing in then needs the
        // users' tokens.
        HttpTestBase::SetUp();
        addUsers({{{kMe, QStringLiteral("Ann")},
                   {kOwner, QStringLiteral("导演")},
                   {kOther, QStringLiteral("Cy")}}},
                 QStringLiteral("1380000005"));
        LoginRouter::setDialogBuilder([] { return new QLabel(QStringLiteral("请先登录")); });
        signInAs(kMe);
        m_paths = pathsOf(GetParam());
        makeItem(GetParam() == Kind::episode, kOwner);
    }

    void TearDown() override
    {
        // The window goes before the view-models, since a composer still open in it works on their
        // engine.
        m_host.reset();
        // The picture test installs a provider that refers to a local object, and a failed
        // assertion there returns before its own reset.
        PermissionApplyUtils::serviceProvider = nullptr;
        PagerCommentItem::TearDown();
    }

    // Page 1 anew, to its end.
    void refresh()
    {
        if (episode()) {
            // This call gives no task to wait for, so the end of the refresh is read from the
            // engine's loading flag. The post's refresh is a task and is run to its end.
            m_drama->onRefreshComments();
            WAIT_TRUE(!m_engine->isLoading(), 5000);
        } else {
            run(m_feed->onRefreshComments(m_postId));
        }
    }
    // Starts a refresh without waiting. For an episode the returned task is already finished and
    // says nothing about the refresh, so callers must also wait on the engine's state.
    QCoro::Task<void> refreshTask()
    {
        if (episode()) {
            m_drama->onRefreshComments();
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return m_feed->onRefreshComments(m_postId);
    }
    QCoro::Task<void> nextPage()
    {
        return episode() ? m_drama->loadCommentNew() : m_feed->loadComment(m_postId);
    }
    QCoro::Task<void> replyPage(std::int64_t parent)
    {
        return episode() ? m_drama->loadSecondComment(QString::number(parent))
                         : m_feed->loadSecondComment(m_postId, QString::number(parent));
    }
    // `index` is the position in the shown list and `id` the comment's own id; level 1 is a
    // top-level comment, which needs no level2Index.
    QCoro::Task<void> remove(int index, std::int64_t id, int level, int level2Index = -1)
    {
        return episode() ? m_drama->deleteComment(index, id, level, level2Index)
                         : m_feed->deleteComment(index, id, level, level2Index);
    }
    // Chooses what the next send answers: `target` is a JSON object with the user's id and name,
    // `parent` the id of the top-level comment. Three empty strings choose a new top-level
    // comment.
    void judge(const QString &target, const QString &parent, const QString &replied)
    {
        if (episode())
            m_drama->judgeSameReply(target, parent, replied);
        else
            m_feed->judgeSameReply(target, parent, replied);
    }

    // A window whose navigator holds one page, for the composer and the pickers to open over.
    QWidget *hostPage()
    {
        // Built on first use and kept for the test, so a composer opened later lies over the same
        // page.
        if (!m_host) {
            // Without transitions a page is pushed or popped with no animation to wait for.
            Navigator::setTransitionDurationMs(0);
            m_host = std::make_unique<Navigator>();
            m_host->setRoot(true);
            m_host->resize(420, 700);
            m_hostPage = new QWidget;
            m_host->pushPage(m_hostPage, Navigator::Transition::none);
            m_host->show();
            m_host->activateWindow();
        }
        return m_hostPage;
    }
    // The pager's composer over the host page, as the pager's comment prompt opens it.
    CommentComposer *showComposer()
    {
        QWidget *page = hostPage();
        if (episode())
            m_drama->showBottomInput(page);
        else
            m_feed->showBottomInput(page);
        // May be null when no composer opened, so callers assert on the result before using it.
        CommentComposer *composer = CommentComposerSheet::current(m_engine);
        if (composer)
            test_wait::until([&] { return composer->isVisible(); });
        return composer;
    }
    // What the last comment request carried (the episode's deciphered).
    Json lastSent() const
    {
        // dev() cannot be called on a const object, hence the cast. With no request sent yet the
        // result is a null Json.
        const auto request = const_cast<PagerComments *>(this)->dev().lastRequest(m_paths.send);
        return request ? request->params() : Json();
    }

    // Counts the requests recorded so far, so a test that sends several compares with an earlier
    // reading.
    int requests(const QString &path) const
    {
        return int(const_cast<PagerComments *>(this)->dev().requestsFor(path).size());
    }
    // The ids in the order shown, newest first when the service sorted them; a comment without an
    // id reads as 0.
    QList<std::int64_t> ids() const
    {
        QList<std::int64_t> out;
        for (const CommentVO &vo : m_engine->comments())
            out << vo.comment.id.value_or(0);
        return out;
    }

    Paths m_paths;
    std::unique_ptr<Navigator> m_host;
    QWidget *m_hostPage = nullptr;
};

// Ids rise from `firstId`, so the last one built is the newest and is shown first: of 15 comments,
// id 15 leads the list.
QList<Json> topLevel(int count, std::int64_t firstId = 1)
{
    QList<Json> out;
    for (int i = 0; i < count; ++i)
        out << comment(firstId + i, kOther);
    return out;
}

} // namespace

TEST_P(PagerComments, PagesOfTenKeepPagingUntilAShortOneAndOnlyARefreshAsksAgain)
{
    // Ten stored comments fill page one exactly, so the engine cannot tell yet that nothing
    // follows. page() is the next page to ask for, hence 2 after the first.
    seed(topLevel(10), 10);
    refresh();
    EXPECT_EQ(m_engine->comments().size(), 10u);
    EXPECT_TRUE(m_engine->hasMore()) << "exactly 10 may have more";
    EXPECT_EQ(m_engine->page(), 2);

    run(nextPage());
    EXPECT_EQ(m_engine->comments().size(), 10u);
    EXPECT_FALSE(m_engine->hasMore()) << "an empty page ends the paging";
    // Taken after the empty page, so the next call must leave the count as it is, while a refresh
    // must add one.
    const int asked = requests(m_paths.page);
    run(nextPage());
    EXPECT_EQ(requests(m_paths.page), asked) << "no request once the last page came";

    refresh();
    EXPECT_EQ(requests(m_paths.page), asked + 1);
    EXPECT_EQ(m_engine->comments().size(), 10u);
    EXPECT_EQ(m_engine->count(), 10);
}

TEST_P(PagerComments, ReplyPagesOfTenThenNineAndAFailedOneKeepsItsPage)
{
    QList<Json> stored = {comment(1, kOther)};
    for (int i = 0; i < 22; ++i)
        stored << comment(100 + i, kOther, 1);
    // The total of 23 is the one comment and its 22 replies.
    seed(stored, 23);
    refresh();
    ASSERT_EQ(m_engine->comments().size(), 1u);
    // Read from the answer instead of being fixed, because the service decides how many replies
    // page one carries.
    const std::size_t embedded = m_engine->comments()[0].replies.size();

    // Answers the next request in place of the service's own data, with a code other than the
    // 10000 of a good answer. The page number must stay at 1, or the next call would skip ten
    // replies.
    dev().queueReply(m_paths.page, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    run(replyPage(1));
    EXPECT_EQ(m_engine->comments()[0].page, 1) << "a failed reply page is asked again";
    EXPECT_FALSE(m_engine->comments()[0].loading);
    EXPECT_EQ(m_engine->comments()[0].replies.size(), embedded);

    struct Step {
        std::size_t replies;
        bool hasMore;
    };
    // The second page is one short of ten, which ends the paging. If page one carries 3 replies,
    // 10 and then 9 more make up the 22 stored.
    const Step steps[] = {{embedded + 10, true}, {embedded + 19, false}};
    for (const Step &step : steps) {
        run(replyPage(1));
        EXPECT_EQ(m_engine->comments()[0].replies.size(), step.replies);
        EXPECT_EQ(m_engine->comments()[0].hasMore, step.hasMore);
    }
    // Two good pages moved the number from 1 to 3; the failed one did not count.
    EXPECT_EQ(m_engine->comments()[0].page, 3);
    const int asked = requests(m_paths.page);
    run(replyPage(1));
    EXPECT_EQ(requests(m_paths.page), asked);
}

TEST_P(PagerComments, RepliesNamingATargetAreMarkedTopLevelCommentsNever)
{
    struct Case {
        Json nickname;
        QString content;
    };
    // A reply that names a target gets a marker holding a JSON object with the user's id and name.
    // An empty name and the text "null" both count as no name, so the content stays bare. The last
    // name holds a quote and a bracket, which must come out escaped.
    const Case cases[] = {
        {Json("小明"), QStringLiteral(u"回复 \u27EC{\"userId\":\"30101\",\"name\":\"小明\"}\u27ED: c11")},
        {Json(""), QStringLiteral("c12")},
        {Json("null"), QStringLiteral("c13")},
        {Json("a\"]b"), QStringLiteral(u"回复 \u27EC{\"userId\":\"30101\",\"name\":\"a\\\"]b\"}\u27ED: c14")},
    };
    // The top-level comment names a target too, yet its content must stay "c1".
    QList<Json> stored = {comment(1, kOther, 0, Json{{"targetReplyNickname", "不标"}})};
    // Ids start at 11 in the order of the table, which is why the cases expect c11 to c14.
    std::int64_t id = 11;
    for (const Case &c : cases)
        stored << comment(id++, kOther, 1,
                          Json{{"targetReplyUid", kMe.toStdString()}, {"targetReplyNickname", c.nickname}});
    seed(stored, 5);
    refresh();
    ASSERT_EQ(m_engine->comments().size(), 1u);
    EXPECT_EQ(m_engine->comments()[0].comment.content, QStringLiteral("c1"));
    // Page one may embed fewer than all four replies, so a reply page is asked for as well.
    run(replyPage(1));
    // Looked up by id, so the order of the replies does not matter; a missing reply reads as empty
    // text, which no case expects.
    QHash<QString, QString> byId;
    for (const Comment &reply : m_engine->comments()[0].replies)
        byId[QString::number(reply.id.value_or(0))] = reply.content.value_or(QString());
    id = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nickname.dump());
        EXPECT_EQ(byId.value(QString::number(id++)), c.content);
    }
    // The marker's object reads back whatever the name holds.
    const QString marked = byId.value(QStringLiteral("14"));
    const qsizetype open = marked.indexOf(QChar(0x27EC));
    const qsizetype close = marked.indexOf(QChar(0x27ED));
    // Takes what lies between the two brackets, without them, and parses it; the name must come
    // back with its quote unescaped.
    const std::optional<Json> object = json_util::parse(marked.mid(open + 1, close - open - 1));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->value("name", std::string()), "a\"]b");
}

TEST_P(PagerComments, DeletingTheOnlyCommentCountsOneLessOnceEvenWithReplies)
{
    // The total counts the reply too, as page 1 says.
    seed({comment(1, kMe), comment(2, kOther, 1)}, 2);
    refresh();
    ASSERT_EQ(m_engine->count(), 2);
    // Removes the comment at position 0 with id 1. The total goes from 2 to 1 and not to 0,
    // although the reply disappears from view with its parent.
    run(remove(0, 1, 1));
    EXPECT_TRUE(m_engine->comments().empty());
    EXPECT_EQ(m_engine->count(), 1);
    EXPECT_EQ(itemTotal(), 1);
}

TEST_P(PagerComments, AReplyDraftReplacesTheTextAndEveryChoiceDropsThePicture)
{
    // The hint expected further down is made from the name in this object.
    const QString target = QStringLiteral(R"({"id":"30103","name":"小明"})");
    m_engine->setInputText(QStringLiteral("草稿"));
    m_engine->setPictureUrl(QStringLiteral("/tmp/a.png"));
    judge(target, QStringLiteral("7"), QStringLiteral("7"));
    EXPECT_EQ(m_engine->replyTarget(), target);
    EXPECT_EQ(m_engine->parentId(), QStringLiteral("7"));
    EXPECT_TRUE(m_engine->inputText().isEmpty());
    EXPECT_TRUE(m_engine->pictureUrl().isEmpty());
    EXPECT_EQ(m_engine->inputHint(), QStringLiteral("回复 小明:"));

    m_engine->setInputText(QStringLiteral("新的"));
    m_engine->setPictureUrl(QStringLiteral("/tmp/b.png"));
    // With no target the text typed since then survives, while the picture is dropped as it was
    // for the reply.
    judge(QString(), QString(), QString());
    EXPECT_TRUE(m_engine->replyTarget().isEmpty());
    EXPECT_TRUE(m_engine->parentId().isEmpty());
    EXPECT_EQ(m_engine->inputText(), QStringLiteral("新的")) << "a draft is kept for a new comment";
    EXPECT_TRUE(m_engine->pictureUrl().isEmpty());
    EXPECT_TRUE(m_engine->inputHint().isEmpty());
}

TEST_P(PagerComments, ARefreshOverAHeldPageShowsPageOneOnce)
{
    seed(topLevel(15), 15);
    refresh();
    ASSERT_EQ(m_engine->comments().size(), 10u);
    // Both requests are held so that they are under way together: the old second page, with ids 5
    // to 1, and the refresh.
    dev().holdPath(m_paths.page);
    const auto stale = started(nextPage());
    WAIT_EQ(dev().heldCount(), 1, 5000);
    const auto fresh = started(refreshTask());
    // Both must have arrived before either is let go, or the two would not overlap.
    WAIT_EQ(dev().heldCount(), 2, 5000);
    // Unholding lets later requests through; the two already waiting need the separate release.
    dev().unholdPath(m_paths.page);
    dev().releaseHeld(m_paths.page);
    WAIT_TRUE(*stale && *fresh, 5000);
    // For an episode `fresh` is true at once, since refreshTask returns a finished task, so the
    // engine's page is waited for as well.
    WAIT_EQ(m_engine->page(), 2, 5000);
    // Had the stale page been added, 15 comments would be shown.
    EXPECT_EQ(m_engine->comments().size(), 10u) << "the stale second page is dropped";
    EXPECT_EQ(ids().first(), 15);
    EXPECT_FALSE(m_engine->isLoading());
}

TEST_P(PagerComments, ADeletionConfirmedAfterARefreshRemovesTheSameComment)
{
    seed({comment(1, kMe), comment(2, kMe)}, 2);
    refresh();
    ASSERT_EQ(ids(), QList<std::int64_t>({2, 1}));
    // Holds the deletion so that the list can change between the request and its answer.
    dev().holdPath(m_paths.remove);
    // Deleting the older comment, at position 1 now.
    const auto deleted = started(remove(1, 1, 1));
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // The new comment 3 pushes comment 1 from position 1 to position 2. Removing by the old
    // position would take out comment 2 and leave 3 and 1.
    seed({comment(1, kMe), comment(2, kMe), comment(3, kOther)}, 3);
    refresh();
    ASSERT_EQ(ids(), QList<std::int64_t>({3, 2, 1}));
    dev().unholdPath(m_paths.remove);
    dev().releaseHeld(m_paths.remove);
    WAIT_TRUE(*deleted, 5000);
    EXPECT_EQ(ids(), QList<std::int64_t>({3, 2}));
    // Seeding set the total to 3, and the confirmed deletion takes one off.
    EXPECT_EQ(m_engine->count(), 2);
}

TEST_P(PagerComments, BlankTextsAreRefusedByTheDramaAndSentByTheFeedNullByNeither)
{
    struct Case {
        QString text;
        bool sentByDrama;
        bool sentByFeed;
    };
    // The two pagers differ only on blank text: the drama refuses it and the feed sends it. The
    // word "null" is refused by both, as is empty text.
    const Case cases[] = {{QStringLiteral(" \n "), false, true},
                          {QStringLiteral("null"), false, false},
                          {QStringLiteral(""), false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The count runs on across the cases, so each is judged by its own difference.
        const int before = requests(m_paths.send);
        m_engine->setInputText(c.text);
        run(m_engine->sendComment());
        EXPECT_EQ(requests(m_paths.send) - before, (episode() ? c.sentByDrama : c.sentByFeed) ? 1 : 0);
    }
}

TEST_P(PagerComments, ACommentAndAReplySentAppearAtTheTopAndAtTheService)
{
    seed({comment(1, kOther)}, 1);
    refresh();
    // Connected before the send, since a spy records only the signals emitted after it was made.
    QSignalSpy closed(m_engine, &CommentEngine::composerCloseRequested);
    m_engine->setInputText(QStringLiteral("好看"));
    run(m_engine->sendComment());
    ASSERT_EQ(m_engine->comments().size(), 2u);
    // Refers into the engine's list, so it is used only before the next send changes that list.
    const Comment &mine = m_engine->comments()[0].comment;
    EXPECT_EQ(mine.content, QStringLiteral("好看"));
    EXPECT_EQ(mine.userId, kMe);
    EXPECT_EQ(m_engine->count(), 2);
    EXPECT_EQ(itemTotal(), 2);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_engine->inputText().isEmpty());
    if (episode()) {
        // The exact text fixes the order of the fields, and shows that a plain comment carries
        // neither a parent nor a picture.
        EXPECT_EQ(dev().lastRequest(m_paths.send)->newDataPlain,
                  QStringLiteral(R"({"shortId":"42","episodesId":"e0","content":"好看"})"));
    }

    judge(QStringLiteral(R"({"id":"30103","name":"Cy"})"), QStringLiteral("1"), QStringLiteral("1"));
    m_engine->setInputText(QStringLiteral("同意"));
    run(m_engine->sendComment());
    // Comment 1 now lies at position 1, below the comment just sent.
    const CommentVO &entry = m_engine->comments()[1];
    ASSERT_FALSE(entry.replies.empty());
    // The text typed was only the last two characters; the marker in front comes from the target
    // chosen above.
    EXPECT_EQ(entry.replies.front().content,
              QStringLiteral(u"回复 \u27EC{\"userId\":\"30103\",\"name\":\"Cy\"}\u27ED: 同意"));
    EXPECT_EQ(m_engine->count(), 3);

    // The service holds both; a fresh first page shows them at the top.
    refresh();
    ASSERT_GE(m_engine->comments().size(), 2u);
    EXPECT_EQ(m_engine->comments()[0].comment.content, QStringLiteral("好看"));
    bool replyStored = false;
    // Compares the end of the text only, as a marker naming the target may come before it.
    for (const Comment &r : m_engine->comments()[1].replies)
        replyStored = replyStored || r.content.value_or(QString()).endsWith(QStringLiteral("同意"));
    EXPECT_TRUE(replyStored);
}

TEST_P(PagerComments, ASecondSendWhileOneRunsSendsNothing)
{
    m_engine->setInputText(QStringLiteral("一次"));
    dev().holdPath(m_paths.send);
    const auto first = started(m_engine->sendComment());
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // Runs to its end while the first send is still held, so a refused send returns without
    // waiting for the other.
    run(m_engine->sendComment());
    EXPECT_EQ(requests(m_paths.send), 1);
    dev().unholdPath(m_paths.send);
    dev().releaseHeld(m_paths.send);
    WAIT_TRUE(*first, 5000);
    // One comment, not two, once the held request has been answered.
    EXPECT_EQ(m_engine->comments().size(), 1u);
}

TEST_P(PagerComments, AFailedUploadSendsNoCommentAndKeepsTheDraft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes are no real picture, which is enough here because the upload is answered with a
    // failure whatever it carries.
    file.write("png");
    file.close();
    dev().queueReply(QStringLiteral("io-user/api/common/file/uploadBatch"),
                     DevService::textReply("boom", "text/plain", 500));
    m_engine->setInputText(QStringLiteral("看图"));
    m_engine->setPictureUrl(picture);
    // The upload comes before the comment, so its failure ends the send early. The text and the
    // local path stay for another try, and the sending flag must be cleared, since a send is
    // refused while another runs.
    run(m_engine->sendComment());
    EXPECT_EQ(requests(m_paths.send), 0);
    EXPECT_EQ(m_engine->inputText(), QStringLiteral("看图"));
    EXPECT_EQ(m_engine->pictureUrl(), picture);
    EXPECT_FALSE(m_engine->isSending());
}

TEST_P(PagerComments, TheItemsOwnerDeletesAnotherUsersComment)
{
    seed({comment(1, kOther), comment(2, kOther)}, 2);
    signInAs(kOwner);
    refresh();
    // Position 0 holds id 2, the newer one, written by another user; the owner of the item may
    // delete it all the same.
    run(remove(0, 2, 1));
    EXPECT_EQ(ids(), QList<std::int64_t>({1}));
    EXPECT_EQ(itemTotal(), 1);
    // Back to a user who owns neither the item nor comment 1, so the deletion must leave the list
    // and its size alone.
    signInAs(kMe);
    const int before = int(ids().size());
    run(remove(0, 1, 1));
    EXPECT_EQ(int(ids().size()), before) << "a reader may not delete another user's comment";
}

TEST_P(PagerComments, TheComposerOpensOverThePageOnceAndClosesWhenTheCommentIsSent)
{
    Navigator::setTransitionDurationMs(0);
    Navigator nav;
    nav.setRoot(true);
    nav.resize(400, 600);
    auto *page = new QWidget;
    nav.pushPage(page, Navigator::Transition::none);
    nav.show();
    // Switched on beforehand, so that the check below shows opening the composer turns it off.
    m_engine->setShowEmoji(true);
    if (episode())
        m_drama->showBottomInput(page);
    else
        m_feed->showBottomInput(page);
    // A QPointer turns null when the composer is deleted, which is how the test sees it close
    // after the send.
    QPointer<CommentComposer> composer = CommentComposerSheet::current(m_engine);
    ASSERT_TRUE(composer);
    EXPECT_FALSE(m_engine->showEmoji());
    WAIT_TRUE(composer->isVisible(), 5000);
    EXPECT_EQ(CommentComposerSheet::open(m_engine, page), composer.data()) << "one composer at a time";

    m_engine->setInputText(QStringLiteral("写好了"));
    run(m_engine->sendComment());
    WAIT_TRUE(composer.isNull(), 5000);
    EXPECT_EQ(CommentComposerSheet::current(m_engine), nullptr);
    EXPECT_EQ(m_engine->comments().size(), 1u);
}

TEST_P(PagerComments, ASentCommentGoesWhereTheListShowsItsSiblings)
{
    struct Case {
        const char *name;
        bool topLevel;
        int embedded;        // replies the first page carries under comment 1
        int behind;          // its hasMoreReplies
        bool replyPageAsked; // a reply page of 10 came before the send
        std::size_t replies; // under comment 1 afterwards
        bool mineOnTop;
        int hasMoreReplies; // afterwards
        bool entryHasMore;  // afterwards
    };
    // A reply is put on top when none existed or when some are already on show. With 3 shown and 2
    // behind, 4 are shown and 2 stay behind. With none shown and 2 behind, it stays hidden and 3
    // are behind. Ten embedded replies with 5 behind also hide it, giving 6. After a reply page, 3
    // + 10 shown become 14 and the 12 stays.
    const Case cases[] = {
        {"a top-level comment", true, 2, 0, false, 2, false, 0, true},
        {"the first reply", false, 0, 0, false, 1, true, 1, false},
        {"first replies shown", false, 3, 2, false, 4, true, 2, true},
        {"none shown, some behind", false, 0, 2, false, 0, false, 3, true},
        {"ten shown, some behind", false, 10, 5, false, 10, false, 6, true},
        {"a reply page opened", false, 3, 12, true, 14, true, 12, true},
    };
    // Ids start at 100 for the embedded replies and at 200 for the reply page, so the two sets do
    // not overlap.
    const auto replies = [](int count, std::int64_t firstId) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(comment(firstId + i, kOther, 1));
        return list;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the service's comments and the total back to one for each case, whatever the
        // previous case sent.
        seed({comment(1, kOther)}, 1);
        Json parent = comment(1, kOther);
        parent["replies"] = replies(c.embedded, 100);
        parent["hasMoreReplies"] = c.behind;
        // Page one is written by hand, because each case needs its own number of embedded replies
        // and of replies behind them.
        dev().queueReply(m_paths.page, DevService::plainReply(10000, Json{{"lists", Json::array({parent})}}));
        refresh();
        ASSERT_EQ(m_engine->comments().size(), 1u);
        if (c.replyPageAsked) {
            dev().queueReply(m_paths.page, DevService::plainReply(10000, Json{{"lists", replies(10, 200)}}));
            run(replyPage(1));
            // One full reply page moves the entry's page from 1 to 2, which sets this case apart
            // from those with embedded replies alone.
            ASSERT_EQ(m_engine->comments()[0].page, 2);
        }
        // The top-level case runs first, while no reply target has been chosen; the later cases
        // choose one each.
        if (!c.topLevel)
            judge(QStringLiteral(R"({"id":"30103","name":"Cy"})"), QStringLiteral("1"), QStringLiteral("1"));
        m_engine->setInputText(QStringLiteral("我的"));
        run(m_engine->sendComment());
        ASSERT_EQ(m_engine->comments().size(), c.topLevel ? 2u : 1u);
        // Comment 1 is last in either case, since a new top-level comment goes above it.
        const CommentVO &entry = m_engine->comments().back();
        EXPECT_EQ(entry.comment.id, 1);
        if (c.topLevel)
            EXPECT_EQ(m_engine->comments()[0].comment.content, QStringLiteral("我的"));
        EXPECT_EQ(entry.replies.size(), c.replies);
        const bool mineOnTop =
            !entry.replies.empty() &&
            entry.replies.front().content.value_or(QString()).endsWith(QStringLiteral("我的"));
        EXPECT_EQ(mineOnTop, c.mineOnTop);
        EXPECT_EQ(entry.comment.hasMoreReplies, c.hasMoreReplies);
        EXPECT_EQ(entry.hasMore, c.entryHasMore);
        // The total rises from 1 to 2 in each case, even where the reply is not put on show.
        EXPECT_EQ(m_engine->count(), 2);
        EXPECT_EQ(itemTotal(), 2);
    }
}

TEST_P(PagerComments, TwoMentionsGoInInThePickersOrderEachWithASpaceAndALeftPickerAddsNone)
{
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", kMe.toStdString()}, {"nickname", "Ann"}});
    for (const auto &[uid, name] : {std::pair{"a1", "Amy"}, std::pair{"b2", "Bob"}}) {
        contacts.addUser(Json{{"user_uid", uid}, {"nickname", name}});
        contacts.addFriend(kMe, QString::fromLatin1(uid));
        contacts.addFriend(QString::fromLatin1(uid), kMe);
    }
    // The friends are loaded before the picker is opened, after both friendships were stored in
    // both directions.
    run(FriendVm::instance().getFriendList());
    QPointer<CommentComposer> composer = showComposer();
    ASSERT_TRUE(composer);
    composer->field()->insertText(QStringLiteral("看 "));

    // Clicks the mention button and waits until the picker is the top page and has its list. Null
    // means that no picker came up, which callers assert on.
    const auto openPicker = [&]() -> SelectFriendReturnInfo * {
        QTest::mouseClick(composer->mentionButton(), Qt::LeftButton);
        SelectFriendReturnInfo *picker = nullptr;
        test_wait::until([&] {
            picker = qobject_cast<SelectFriendReturnInfo *>(m_host->topPage());
            return picker && picker->isLoaded();
        });
        return picker;
    };
    SelectFriendReturnInfo *picker = openPicker();
    ASSERT_TRUE(picker);
    QStringList order;
    // The order is read from the list that the picker shows, so the test does not depend on how
    // friends are sorted.
    for (const SearchUserRecord &entry : SearchUserVm::instance().userList())
        order << entry->fakeUid;
    // Both positions are used below, so a list of another size has to stop the test here.
    ASSERT_EQ(order.size(), 2);
    // Ticked last row first: the mentions still come in the list's order.
    for (const QString &uid : {order.at(1), order.at(0)}) {
        FriendsCellList *list = picker->list();
        const QModelIndex index = list->cellModel()->index(int(order.indexOf(uid)));
        // An item view takes its mouse input through the viewport, so the click goes to the middle
        // of the row there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }
    picker->completeButton()->click();
    const auto mention = [](const QString &uid) {
        const QString name = uid == QLatin1String("a1") ? QStringLiteral("Amy") : QStringLiteral("Bob");
        // Each mention ends with a space. With Amy listed first, the text is the typed start,
        // Amy's mention, a space, Bob's mention and a space.
        return QStringLiteral("@{\"name\":\"%1\",\"userId\":\"%2\"} ").arg(name, uid);
    };
    const QString expected = QStringLiteral("看 ") + mention(order.at(0)) + mention(order.at(1));
    WAIT_EQ(m_engine->inputText(), expected, 5000);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->field()->text(), expected);

    picker = openPicker();
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker->backButton(), Qt::LeftButton);
    WAIT_TRUE(!qobject_cast<SelectFriendReturnInfo *>(m_host->topPage()), 5000);
    // Lets pending events run first, so that a late insertion would still be caught by the check.
    test_wait::drain();
    EXPECT_EQ(m_engine->inputText(), expected) << "leaving the picker inserts nothing";
}

TEST_P(PagerComments, ThePictureWaitsForStorageAccessAndGoesOutAsTheUploadedUrl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));
    PickerHost files;
    // The fake picker gives this path to whoever asks, and records each request for the counts
    // below.
    files.picker->answer = {picture};

    struct Case {
        const char *name;
        bool granted;
    };
    // The restricted case has to come first, because the granted one leaves a picture in the
    // engine, where the first case expects none.
    for (const Case c : {Case{"restricted", false}, Case{"granted", true}}) {
        SCOPED_TRACE(c.name);
        StorageAnswer storage(c.granted);
        // The provider refers to the local `storage`, so it is reset before the loop body ends.
        PermissionApplyUtils::serviceProvider = [&storage] { return &storage; };
        QPointer<CommentComposer> composer = showComposer();
        ASSERT_TRUE(composer);
        // Moves the focus off the text field, so that its return marks the end of the picture
        // button's action, with or without access.
        composer->sendButton()->setFocus();
        QTest::mouseClick(composer->pictureButton(), Qt::LeftButton);
        WAIT_TRUE(composer->field()->hasFocus(), 5000);
        test_wait::drain();
        // The picker's requests add up over both cases: none after the first and one after the
        // second.
        EXPECT_EQ(files.picker->requests.size(), c.granted ? 1 : 0) << "no dialog without access";
        EXPECT_EQ(m_engine->pictureUrl(), c.granted ? picture : QString());
        EXPECT_EQ(composer->preview()->isVisibleTo(composer), c.granted);
        PermissionApplyUtils::serviceProvider = nullptr;
    }

    m_engine->setInputText(QStringLiteral("配图"));
    // Sent by a click, which gives no task to wait for, so the request and then the new comment
    // are each waited for.
    QTest::mouseClick(CommentComposerSheet::current(m_engine)->sendButton(), Qt::LeftButton);
    WAIT_EQ(requests(m_paths.send), 1, 5000);
    // Reads the picture from the request itself: the upload ran first, and its URL took the place
    // of the local path.
    const QString url = json_util::text(lastSent(), "images");
    EXPECT_TRUE(url.startsWith(QLatin1String("http"))) << url.toStdString();
    EXPECT_NE(url, picture) << "a local path never reaches the service";
    WAIT_EQ(m_engine->comments().size(), 1u, 5000);
    EXPECT_EQ(m_engine->comments()[0].comment.images, url);
}

TEST_P(PagerComments, AClosedComposerKeepsItsDraftAndANewCommentDropsOnlyThePicture)
{
    QPointer<CommentComposer> composer = showComposer();
    ASSERT_TRUE(composer);
    composer->field()->insertText(QStringLiteral("还没写完"));
    // Set on the engine directly, so the draft has both a text and a picture when the composer
    // closes.
    m_engine->setPictureUrl(QStringLiteral("/tmp/draft.png"));
    ASSERT_TRUE(m_host->maybePop());
    // Once the composer is gone, only the engine can still hold the draft, which is what the next
    // check reads.
    WAIT_TRUE(composer.isNull(), 5000);
    EXPECT_EQ(m_engine->inputText(), QStringLiteral("还没写完"));

    // The pager's comment prompt: a new top-level comment.
    judge(QString(), QString(), QString());
    composer = showComposer();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->field()->text(), QStringLiteral("还没写完"));
    EXPECT_TRUE(m_engine->pictureUrl().isEmpty());
    EXPECT_FALSE(composer->preview()->isVisibleTo(composer));
    // Choosing a new comment empties the engine's hint, and the field then shows its general
    // prompt.
    EXPECT_EQ(composer->field()->placeholderText(), QStringLiteral("说点什么..."));
}

INSTANTIATE_TEST_SUITE_P(BothPagers, PagerComments, ::testing::Values(Kind::episode, Kind::post),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             // These names end up in the full test name, where GoogleTest accepts
                             // only letters, digits and underscores and needs each to be unique.
                             return info.param == Kind::episode ? std::string("Episode")
                                                                : std::string("Post");
                         });

} // namespace pager_comments_test
