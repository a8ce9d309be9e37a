/*
 * Drives NoteDetailsImageVm against a controllable service and checks three things together: the
 * view-model's state, the signals it sends to its list, and the requests that went out. Most tests
 * seed posts and comments through notes(), open a page, act through m_vm, then compare. Where the
 * moment before a reply matters, the path is held with holdPath, the call is started without
 * waiting, and the reply is released after the intermediate state has been checked. Checks that
 * something did not happen come after a drain or a finished call, so that late work has had its
 * chance to show. One test talks to ApiDynamics directly and one calls the marker function alone.
 */
#include "tests/dynamics/note_details_fixture.h"

namespace note_details_vm_test {

using namespace note_details_support;

// The edge cases of the comment thread, each on a post of its own with its own page.
TEST_F(NoteDetails, TheThreadsEdgeCasesThroughTheService)
{
    // The name goes into the trace of a failure. An ASSERT inside run leaves only that lambda, so
    // the later cases still run and the name is what tells them apart.
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    // Builds the text a reply is expected to show with the view-model's own marker function, so
    // these cases do not depend on the marker's exact form; the literal form is checked in the
    // case of comments 701 and 702.
    auto reply = [](const QString &uid, const QString &name, const QString &text) {
        return NoteDetailsImageVm::withReplyMarker(QStringLiteral("回复"), uid, name, text);
    };
    const std::vector<Case> cases = {
        {"nine top-level comments end the paging; a further load sends nothing",
         [&] {
             const std::int64_t post = seedPost();
             // Nine is one below the page size of ten, so the first page already proves that
             // nothing follows.
             notes().setComments(post, topLevel(9));
             open(post);
             EXPECT_EQ(m_vm->comments().size(), 9u);
             EXPECT_FALSE(m_vm->hasMoreComments());
             // Opening the page has sent comment requests of its own, so the check compares with
             // the count taken here and not with zero.
             const int asked = commentRequests();
             run(m_vm->loadComment(post));
             test_wait::drain();
             EXPECT_EQ(commentRequests(), asked);
             EXPECT_FALSE(m_vm->isLoadingComments());
         }},
        {"ten top-level comments lead to one more request, newest first",
         [&] {
             const std::int64_t post = seedPost();
             // A full page cannot tell whether more follows: with exactly ten stored, the flag
             // stays true until page 2 comes back empty.
             notes().setComments(post, topLevel(10));
             open(post);
             ASSERT_EQ(m_vm->comments().size(), 10u);
             // The ten ids run from 100 to 109 and the newest comes first, so 109 leads.
             EXPECT_EQ(m_vm->comments().front().comment.id, 109);
             EXPECT_TRUE(m_vm->hasMoreComments());
             const int asked = commentRequests();
             run(m_vm->loadComment(post));
             EXPECT_EQ(commentRequests(), asked + 1);
             EXPECT_EQ(json_util::idText(lastParams(kCommentsPath), "pageNo"), QStringLiteral("2"));
             EXPECT_EQ(m_vm->comments().size(), 10u);
             EXPECT_FALSE(m_vm->hasMoreComments());
             // The empty second page has cleared the flag, so this third call must send nothing
             // and the count stays at asked + 1.
             run(m_vm->loadComment(post));
             EXPECT_EQ(commentRequests(), asked + 1);
         }},
        {"a reply under a comment without replies shows first and ends its expanding",
         [&] {
             const std::int64_t post = seedPost();
             notes().setComments(post, {storedComment(200, kAuthor, 0)});
             open(post);
             ASSERT_EQ(m_vm->comments().size(), 1u);
             const std::int64_t count = m_vm->commentCount();
             // The log starts after the open, so it holds only the signals of the reply. Entries
             // read as the comment's index, then the first row, then the number of rows.
             SignalLog log(m_vm);
             replyTo(m_vm->comments()[0].comment, QStringLiteral("好"));
             run(m_vm->sendComment());
             // The reference is taken after the send because it points into the view-model's own
             // list, which the send changes.
             const CommentVO &entry = m_vm->comments()[0];
             ASSERT_EQ(entry.replies.size(), 1u);
             // The shown reply carries the marker with the target's name although the request did
             // not: the view-model adds it locally for display.
             EXPECT_EQ(entry.replies[0].content, reply(kAuthor, QStringLiteral("Ann"), QStringLiteral("好")));
             EXPECT_EQ(entry.replies[0].userId, kReader);
             // The two fields part here: the counter goes from 0 to 1 with the new reply, yet
             // hasMore is false because that one reply is already visible.
             EXPECT_EQ(entry.comment.hasMoreReplies, 1);
             EXPECT_FALSE(entry.hasMore);
             EXPECT_EQ(m_vm->commentCount(), count + 1);
             EXPECT_EQ(log.take(), QStringList({"comment 0", "replies+ 0 0 1"}));
             // The service names the target; the request carries the bare text.
             const Json sent = lastParams(kCommentPath);
             EXPECT_EQ(json_util::text(sent, "content"), QStringLiteral("好"));
             EXPECT_EQ(sent.at("parentId"), Json(200));
             EXPECT_EQ(sent.at("targetReplyUid"), Json(1001));
             EXPECT_EQ(toastText(), QStringLiteral("评论成功"));
             EXPECT_TRUE(m_vm->inputText().isEmpty());
             EXPECT_TRUE(m_vm->parentId().isEmpty());
             EXPECT_TRUE(m_vm->replyTarget().isEmpty());
         }},
        {"ten replies shown and never expanded, three more: the reply joins the hidden ones",
         [&] {
             const std::int64_t post = seedPost();
             // Of the 13 replies ten come embedded with the comment, which leaves a counter of 3.
             // Ten visible replies must not be mistaken for an expanded list.
             notes().setEmbeddedReplies(10);
             notes().setComments(post, QList<Json>{storedComment(300, kAuthor, 0)} + repliesTo(300, 13, 301));
             open(post);
             ASSERT_EQ(m_vm->comments().size(), 1u);
             ASSERT_EQ(m_vm->comments()[0].replies.size(), 10u);
             ASSERT_EQ(m_vm->comments()[0].comment.hasMoreReplies, 3);
             SignalLog log(m_vm);
             replyTo(m_vm->comments()[0].comment, QStringLiteral("我也是"));
             run(m_vm->sendComment());
             // The new reply is not inserted, since hidden replies remain and the list was not
             // expanded: the visible rows stay at 10 and the counter goes from 3 to 4. The only
             // signal is the update of the comment itself.
             EXPECT_EQ(m_vm->comments()[0].replies.size(), 10u);
             EXPECT_EQ(m_vm->comments()[0].comment.hasMoreReplies, 4);
             EXPECT_EQ(log.take(), QStringList({"comment 0"}));
             // One comment, its 13 replies and the new one make 15, so the reply did reach the
             // service although the page does not show it.
             EXPECT_EQ(notes().storedComments(post).size(), 15);
         }},
        {"no reply shown, two more: the reply joins the hidden ones",
         [&] {
             const std::int64_t post = seedPost();
             // With nothing embedded the reply list is empty just as for a comment without
             // replies; only the counter of 2 tells the cases apart, and it must decide that the
             // new reply stays hidden.
             notes().setEmbeddedReplies(0);
             notes().setComments(post, QList<Json>{storedComment(400, kAuthor, 0)} + repliesTo(400, 2, 401));
             open(post);
             ASSERT_EQ(m_vm->comments()[0].replies.size(), 0u);
             ASSERT_EQ(m_vm->comments()[0].comment.hasMoreReplies, 2);
             replyTo(m_vm->comments()[0].comment, QStringLiteral("嗯"));
             run(m_vm->sendComment());
             EXPECT_TRUE(m_vm->comments()[0].replies.empty());
             EXPECT_EQ(m_vm->comments()[0].comment.hasMoreReplies, 3);
         }},
        {"replies expanded on demand: the reply goes on top of them",
         [&] {
             const std::int64_t post = seedPost();
             notes().setComments(post, QList<Json>{storedComment(500, kAuthor, 0)} + repliesTo(500, 5, 501));
             open(post);
             // Replies 505, 504 and 503 are embedded. Expanding adds 502 and 501 below them
             // without repeating the first three.
             ASSERT_EQ(m_vm->comments()[0].replies.size(), 3u);
             run(m_vm->loadSecondComment(post, QStringLiteral("500")));
             ASSERT_EQ(m_vm->comments()[0].replies.size(), 5u);
             EXPECT_EQ(m_vm->comments()[0].page, 2);
             EXPECT_FALSE(m_vm->comments()[0].hasMore);
             // Newest first: the embedded three, then the two older ones.
             EXPECT_EQ(m_vm->comments()[0].replies[3].id, 502);
             EXPECT_EQ(m_vm->comments()[0].replies[4].id, 501);
             replyTo(m_vm->comments()[0].comment, QStringLiteral("顶"));
             run(m_vm->sendComment());
             // After expanding, the reply is inserted at the top, so 5 rows become 6. Compare the
             // cases above, where unexpanded replies only raise the counter.
             ASSERT_EQ(m_vm->comments()[0].replies.size(), 6u);
             EXPECT_EQ(m_vm->comments()[0].replies[0].content,
                       reply(kAuthor, QStringLiteral("Ann"), QStringLiteral("顶")));
         }},
        {"a new top-level comment comes first with the count up; deleting it keeps the count",
         [&] {
             const std::int64_t post = seedPost();
             notes().setComments(post, topLevel(2, 600));
             open(post);
             ASSERT_EQ(m_vm->commentCount(), 2);
             // Three empty arguments leave the composer without a parent or target, so the send
             // makes a top-level comment and the request has no parentId at all.
             m_vm->judgeSameReply(QString(), QString(), QString());
             m_vm->setInputText(QStringLiteral("新评论"));
             SignalLog log(m_vm);
             run(m_vm->sendComment());
             ASSERT_EQ(m_vm->comments().size(), 3u);
             const Comment &mine = m_vm->comments()[0].comment;
             EXPECT_EQ(mine.content, QStringLiteral("新评论"));
             EXPECT_EQ(mine.userId, kReader);
             EXPECT_EQ(mine.nickName, QStringLiteral("Bo"));
             EXPECT_EQ(m_vm->commentCount(), 3);
             EXPECT_FALSE(lastParams(kCommentPath).contains("parentId"));
             // The id is copied before the delete, because mine refers to the list entry that the
             // delete removes.
             const std::int64_t id = mine.id.value_or(0);
             run(m_vm->deleteComment(0, id, 1));
             ASSERT_EQ(m_vm->comments().size(), 2u);
             EXPECT_EQ(m_vm->comments()[0].comment.id, 601);
             // The count rose from 2 to 3 with the comment and stays at 3 after the delete, while
             // both the list and the service are back to two comments.
             EXPECT_EQ(m_vm->commentCount(), 3);
             EXPECT_EQ(log.take(), QStringList({"comments+ 0 1", "comments- 0 1"}));
             EXPECT_EQ(notes().storedComments(post).size(), 2);
         }},
        {"an embedded reply shows the reply marker only when it names its target",
         [&] {
             const std::int64_t post = seedPost();
             // Both replies carry a target uid, but only 701 carries the nickname too. The uid
             // alone is not enough for the marker, so 702 shows its plain text.
             notes().setComments(post,
                                 {storedComment(700, kAuthor, 0),
                                  storedComment(701, kThird, 1, 700,
                                                {{"targetReplyUid", kReader}, {"targetReplyNickname", "Bo"}}),
                                  storedComment(702, kThird, 2, 700, {{"targetReplyUid", kReader}})});
             open(post);
             const std::vector<Comment> &replies = m_vm->comments()[0].replies;
             ASSERT_EQ(replies.size(), 2u);
             EXPECT_EQ(replies[0].content, QStringLiteral("c702"));
             // Spelled out in full to pin the format: the two special brackets enclose a JSON
             // object whose userId is text, even though the service sent a number, and a colon and
             // a space follow.
             EXPECT_EQ(replies[1].content,
                       QStringLiteral(u"回复 \u27EC{\"userId\":\"1002\",\"name\":\"Bo\"}\u27ED: c701"));
         }},
        {"a text of exactly \"null\" is refused like an empty one",
         [&] {
             const std::int64_t post = seedPost();
             open(post);
             m_vm->setInputText(QStringLiteral("null"));
             // The refusal happens before any request is sent, and the typed text stays in the
             // composer so that the user can correct it.
             run(m_vm->sendComment());
             EXPECT_EQ(toastText(), QStringLiteral("请填写评论"));
             EXPECT_TRUE(dev().requestsFor(kCommentPath).isEmpty());
             EXPECT_EQ(m_vm->inputText(), QStringLiteral("null"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases change the number of embedded replies, so it goes back to 3 before each one.
        // The request log is emptied too, since cases count requests or read the last one sent.
        notes().setEmbeddedReplies(3);
        dev().clearRequests();
        c.run();
    }
}

// Sending a picture takes two steps, the upload and then the comment that names its result. A
// failed first step must stop the second and keep the whole draft for another try.
TEST_F(NoteDetails, APictureGoesOutAsItsUploadedUrlAndARefusedUploadSendsNothing)
{
    // The directory deletes its contents when it goes out of scope, so it has to live until the
    // second send has read the picture.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("pic.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    open(m_postId);

    dev().setUploadRefused(true, QStringLiteral("图片上传失败"));
    m_vm->setInputText(QStringLiteral("看图"));
    m_vm->setPictureUrl(picture);
    run(m_vm->sendComment());
    EXPECT_EQ(dev().requestsFor(kUploadPath).size(), 1);
    EXPECT_TRUE(dev().requestsFor(kCommentPath).isEmpty());
    EXPECT_EQ(toastText(), QStringLiteral("图片上传失败"));
    // Text and picture are both still in the composer, and the second send below relies on that:
    // it sets neither of them again.
    EXPECT_EQ(m_vm->inputText(), QStringLiteral("看图"));
    EXPECT_EQ(m_vm->pictureUrl(), picture);
    EXPECT_TRUE(m_vm->comments().empty());

    // Accepted now: the comment carries the URL the upload gave, never the local path.
    dev().setUploadRefused(false);
    run(m_vm->sendComment());
    const Json sent = lastParams(kCommentPath);
    const QString url = json_util::text(sent, "images");
    // The service is asked for the file behind the URL, which proves that the comment points to a
    // real upload. The size comparison below then shows that the whole file arrived.
    ASSERT_TRUE(dev().uploadedFile(url).has_value()) << url.toStdString();
    EXPECT_EQ(dev().uploadedFile(url)->content.size(), QFileInfo(picture).size());
    ASSERT_EQ(m_vm->comments().size(), 1u);
    EXPECT_EQ(m_vm->comments()[0].comment.images, url);
    EXPECT_TRUE(m_vm->pictureUrl().isEmpty());
}

// Twelve comments make a full first page and a second page of two. The second page fails once, and
// the page number must not move on, or comments 11 and 12 would be skipped.
TEST_F(NoteDetails, AFailedCommentPageClearsTheFlagAndTheSamePageIsAskedAgain)
{
    notes().setComments(m_postId, topLevel(12));
    open(m_postId);
    ASSERT_EQ(m_vm->comments().size(), 10u);

    // The refusal is queued for the next comment request and the path is held, so
    // isLoadingComments can be observed while that request is still waiting.
    dev().queueReply(kCommentsPath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    dev().holdPath(kCommentsPath);
    const int asked = commentRequests();
    // The load runs on its own from here; loaded turns true when it has ended, which cannot happen
    // before the release below.
    const auto loaded = started(m_vm->loadComment(m_postId));
    WAIT_EQ(dev().heldCount(), 1, 5000);
    EXPECT_TRUE(m_vm->isLoadingComments());
    // One page at a time.
    run(m_vm->loadComment(m_postId));
    EXPECT_EQ(commentRequests(), asked + 1);

    // The hold is lifted before the release, so that later requests on this path pass straight
    // through.
    dev().unholdPath(kCommentsPath);
    dev().releaseHeld(kCommentsPath);
    WAIT_TRUE(*loaded, 5000);
    EXPECT_FALSE(m_vm->isLoadingComments());
    EXPECT_EQ(m_vm->comments().size(), 10u);
    // The page number is the next page to ask for: 2 after the first page, and still 2 after the
    // failure.
    EXPECT_EQ(m_vm->commentPage(), 2);

    run(m_vm->loadComment(m_postId));
    const auto pages = dev().requestsFor(kCommentsPath);
    ASSERT_EQ(pages.size(), asked + 2);
    // The earlier requests fill the indexes 0 to asked - 1, so asked is the index of the failed
    // request and asked + 1 that of its repetition.
    EXPECT_EQ(json_util::idText(pages[asked].params(), "pageNo"), QStringLiteral("2"));
    EXPECT_EQ(json_util::idText(pages[asked + 1].params(), "pageNo"), QStringLiteral("2"));
    EXPECT_EQ(m_vm->comments().size(), 12u);
    EXPECT_FALSE(m_vm->hasMoreComments());
}

TEST_F(NoteDetails, ARemovedPostSaysSoAndClosesWithoutAskingForComments)
{
    // The record has to be read before the post is deleted. It plays the part of a list that still
    // shows a post which is already gone.
    const DynamicsDetailEntity record = listRecord(m_postId);
    signInAs(kAuthor);
    ASSERT_TRUE(run(ApiDynamics::instance().deleteDynamics(m_postId)).isSuccess());
    signInAs(kReader);
    // Listening starts and the request log is cleared only after the delete above, so what is
    // counted below comes from opening the page.
    EventLog<DynamicsDelEvent> deleted;
    dev().clearRequests();

    newPage();
    // The page closes itself during the open, and a plain pointer would dangle afterwards. The
    // QPointer becomes null once the widget is destroyed.
    QPointer<QWidget> page = m_page;
    run(m_vm->onInit(m_postId, record, m_page));
    WAIT_TRUE(!deleted.events.empty(), 5000);
    // The wait ends with the first event; draining before the count makes a second one visible.
    test_wait::drain();
    ASSERT_EQ(deleted.events.size(), 1u);
    EXPECT_EQ(deleted.events[0].id, m_postId);
    EXPECT_EQ(toastText(), QStringLiteral("该动态已被删除"));
    EXPECT_FALSE(m_nav->widgets().contains(page.data()));
    EXPECT_EQ(dev().requestsFor(kBrowsePath).size(), 1);
    EXPECT_EQ(json_util::idText(lastParams(kBrowsePath), "postId"), QString::number(m_postId));
    EXPECT_TRUE(dev().requestsFor(kCommentsPath).isEmpty());
}

TEST_F(NoteDetails, TheOpenersRecordShowsAtOnceAndTheServicesDetailReplacesIt)
{
    notes().setComments(m_postId, topLevel(2));
    signInAs(kReader);
    // The follow is made at the service so that the detail comes back with isFollowerAuthor set to
    // 1.
    ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kAuthor)).isSuccess());
    DynamicsDetailEntity record = listRecord(m_postId);
    // The text and count differ from what the service holds, 7 against 2 comments for one, so each
    // check tells which of the two records is showing.
    record.content = QStringLiteral("列表里的正文");
    record.commentTotal = 7;
    record.size = QStringLiteral(R"({"width":1080,"height":1440})");
    dev().holdPath(kDetailPath);

    newPage();
    // Nothing is waited for between this call and the checks below, so onInit has to apply the
    // record before it first suspends. The height is 1440 * 400 / 1080, about 533.3.
    startDetached(m_vm->onInit(m_postId, record, m_page), "test open");
    // Before any reply: the opener's record, its height for a 400 wide window.
    EXPECT_EQ(m_vm->content(), QStringLiteral("列表里的正文"));
    EXPECT_EQ(m_vm->commentCount(), 7);
    EXPECT_DOUBLE_EQ(m_vm->mediaHeight(), 1440.0 * 400 / 1080);

    dev().unholdPath(kDetailPath);
    dev().releaseHeld(kDetailPath);
    // The comment page becomes 2 once the first page of comments is in, which comes after the
    // detail and so marks the end of the loading.
    WAIT_EQ(m_vm->commentPage(), 2, 5000);
    ASSERT_TRUE(m_vm->post().has_value());
    EXPECT_EQ(m_vm->content(), QStringLiteral("正文"));
    EXPECT_EQ(m_vm->commentCount(), 2);
    EXPECT_EQ(m_vm->post()->isFollowerAuthor, 1);
    // Without a size in the service's record: four thirds of the window's width.
    EXPECT_DOUBLE_EQ(m_vm->mediaHeight(), 400.0 / 3 * 4);
    const auto moment = comment_util::dateStringToTimestamp(QStringLiteral("2024-05-15 09:30:00"));
    ASSERT_TRUE(moment.has_value());
    // The post holds the time already formatted for display, not as the service sent it, so the
    // expected text goes through the same conversion.
    EXPECT_EQ(m_vm->post()->createTime, DateShowUtil::showDateWithTime(*moment));
}

TEST_F(NoteDetails, TheMediaHeightFollowsTheFirstMediaSizeAndThePaneWidth)
{
    struct Case {
        const char *name;
        std::optional<QString> size;
        bool inPane;
        double expected;
    };
    // The window is 400 wide; a detail pane inside it 300.
    const std::vector<Case> cases = {
        {"a readable size", QStringLiteral(R"({"width":800,"height":600})"), false, 600.0 * 400 / 800},
        {"no size", std::nullopt, false, 400.0 / 3 * 4},
        {"the text null", QStringLiteral("null"), false, 400.0 / 3 * 4},
        {"not JSON", QStringLiteral("{width"), false, 400.0 / 3 * 4},
        {"a zero width", QStringLiteral(R"({"width":0,"height":600})"), false, 400.0 / 3 * 4},
        {"a negative height", QStringLiteral(R"({"width":800,"height":-1})"), false, 400.0 / 3 * 4},
        {"a readable size in the detail pane", QStringLiteral(R"({"width":600,"height":900})"), true,
         900.0 * 300 / 600},
        {"no size in the detail pane", std::nullopt, true, 300.0 / 3 * 4},
    };
    // The pane is a child of the navigator but lives on the stack, so it has to be destroyed
    // before its parent, which would otherwise delete it. Being local to the test ensures that, as
    // the navigator belongs to the fixture.
    QWidget pane(m_nav.get());
    pane.setGeometry(0, 0, 300, 600);
    // The mark makes the view-model measure against the pane; the pages with inPane set are
    // created inside it.
    desktop_workspace::markDetailPane(&pane);
    const DynamicsDetailEntity listed = listRecord(m_postId);
    // The service's detail would replace the record and its size, so it is held back until all
    // heights have been checked.
    dev().holdPath(kDetailPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DynamicsDetailEntity record = listed;
        record.size = c.size;
        QWidget page(c.inPane ? &pane : m_nav.get());
        NoteDetailsImageVm vm;
        startDetached(vm.onInit(m_postId, record, &page), "test open");
        EXPECT_DOUBLE_EQ(vm.mediaHeight(), c.expected);
    }
    dev().unholdPath(kDetailPath);
    dev().releaseHeld(kDetailPath);
}

// Events travel on a bus shared by all pages, so the view-model has to compare the post id before
// it reacts. Both halves of the test fire for another post first and for its own post afterwards.
TEST_F(NoteDetails, EventsOfOtherPostsChangeNothingAnEditReloadsAndKeepsTheText)
{
    const std::int64_t other = seedPost();
    DynamicsDetailEntity record = listRecord(m_postId);
    record.size = QStringLiteral(R"({"width":100,"height":100})");
    open(m_postId, record);
    // The service's record has no size: the page shows four thirds of its width from now on.
    const double height = m_vm->mediaHeight();
    QSignalSpy changed(m_vm, &NoteDetailsImageVm::changed);

    app_main::eventBus().fire(DynamicsLikeEvent{other, 1, 50});
    // Without draining, a count of zero could only mean that the event has not been delivered yet.
    test_wait::drain();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_vm->post()->likeTotal, 0);

    // An event without a total changes the like state alone: isLike becomes 1 and likeTotal keeps
    // its 0.
    app_main::eventBus().fire(DynamicsLikeEvent{m_postId, 1, std::nullopt});
    WAIT_EQ(changed.count(), 1, 5000);
    EXPECT_EQ(m_vm->post()->isLike, 1);
    EXPECT_EQ(m_vm->post()->likeTotal, 0);

    // The author edits the post elsewhere.
    QList<Json> posts = notes().posts(kAuthor);
    for (Json &p : posts) {
        if (json_util::integer(p, "id") == m_postId) {
            p["content"] = "改过的正文";
            // This size would give a height of 300 * 400 / 100 = 1200 if it were taken over, and
            // the four comments set below would give a count of 4. Both would show in the last
            // checks.
            p["size"] = R"({"width":100,"height":300})";
        }
    }
    notes().setPosts(kAuthor, posts);
    notes().setComments(m_postId, topLevel(4));
    const auto details = dev().requestsFor(kDetailPath).size();
    app_main::eventBus().fire(DynamicsEditEvent{other});
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kDetailPath).size(), details);
    app_main::eventBus().fire(DynamicsEditEvent{m_postId});
    // The edit reaches the post's own content, while content(), the height and the comment count
    // keep what the page showed before.
    WAIT_EQ(m_vm->post()->content, std::optional<QString>(QStringLiteral("改过的正文")), 5000);
    EXPECT_EQ(dev().requestsFor(kDetailPath).size(), details + 1);
    EXPECT_EQ(m_vm->content(), QStringLiteral("正文"));
    EXPECT_DOUBLE_EQ(m_vm->mediaHeight(), height);
    EXPECT_EQ(m_vm->commentCount(), 0);
}

TEST_F(NoteDetails, TogglesAnswerAtOnceAndARefusalIsTurnedBack)
{
    open(m_postId);
    // The logs cover the whole test, the refused like included, so the single like event found at
    // the end also proves that the refusal sent none.
    EventLog<DynamicsLikeEvent> likes;
    EventLog<DynamicsCollectEvent> collects;
    EventLog<DynamicsFollowEvent> follows;

    // Signed out: the login dialog, false, nothing changed or sent.
    UserInfoVm::instance().logout();
    dev().clearRequests();
    // The argument is the state before the tap, so false asks for a like and true asks to take the
    // collect back. Each of these three calls adds one login prompt.
    EXPECT_FALSE(run(m_vm->likePost(false)));
    EXPECT_FALSE(run(m_vm->collectPost(true)));
    EXPECT_FALSE(m_vm->likeComment(1, false));
    EXPECT_EQ(loginPrompts, 3);
    EXPECT_EQ(m_vm->post()->isLike, 0);
    EXPECT_EQ(m_vm->post()->likeTotal, 0);
    EXPECT_EQ(m_vm->post()->collectTotal, 0);
    EXPECT_TRUE(dev().requests().isEmpty());

    // A refused like: the count moved at the tap and comes back; the button keeps its state.
    signInAs(kReader);
    dev().queueReply(QStringLiteral("io-note/api/post/like"),
                     DevService::plainReply(10001, nullptr, QStringLiteral("操作太频繁")));
    dev().holdPath(QStringLiteral("io-note/api/post/like"));
    const auto refused = started(m_vm->likePost(false));
    // Checked while the request is still unanswered: state and count move before the service has
    // agreed.
    EXPECT_EQ(m_vm->post()->isLike, 1);
    EXPECT_EQ(m_vm->post()->likeTotal, 1);
    WAIT_EQ(dev().heldCount(), 1, 5000);
    dev().unholdPath(QStringLiteral("io-note/api/post/like"));
    dev().releaseHeld();
    WAIT_TRUE(refused->has_value(), 5000);
    // The handle points to an optional that is filled when the call ends, hence the two
    // dereferences to reach the returned bool.
    EXPECT_FALSE(**refused);
    EXPECT_EQ(m_vm->post()->isLike, 0);
    EXPECT_EQ(m_vm->post()->likeTotal, 0);
    EXPECT_EQ(toastText(), QStringLiteral("操作太频繁"));

    // Accepted like and collect: their events, the service's state.
    EXPECT_TRUE(run(m_vm->likePost(false)));
    EXPECT_TRUE(run(m_vm->collectPost(false)));
    EXPECT_EQ(m_vm->post()->collectTotal, 1);
    EXPECT_EQ(m_vm->post()->isCollect, 1);
    EXPECT_TRUE(notes().likes(m_postId, kReader));
    EXPECT_TRUE(notes().collects(m_postId, kReader));
    test_wait::drain();
    ASSERT_EQ(likes.events.size(), 1u);
    EXPECT_EQ(likes.events[0].id, m_postId);
    EXPECT_EQ(likes.events[0].isLike, 1);
    EXPECT_EQ(likes.events[0].likeTotal, 1);
    EXPECT_EQ(collects.events.size(), 1u);

    // Follow twice: followed, then not, at the service and on the post.
    run(m_vm->subscribe(kAuthor));
    EXPECT_TRUE(notes().follows(kReader, kAuthor));
    EXPECT_EQ(m_vm->post()->isFollowerAuthor, 1);
    run(m_vm->subscribe(kAuthor));
    EXPECT_FALSE(notes().follows(kReader, kAuthor));
    EXPECT_EQ(m_vm->post()->isFollowerAuthor, 0);
    test_wait::drain();
    EXPECT_EQ(follows.events.size(), 2u);
}

TEST_F(NoteDetails, ACommentLikeFlipsAtOnceAndARefusedOneComesBack)
{
    notes().setComments(m_postId, QList<Json>{storedComment(800, kAuthor, 0)} + repliesTo(800, 1, 801));
    open(m_postId);
    SignalLog log(m_vm);
    // The comment is looked up by id among the top-level comments and their replies alike, so the
    // same call serves 801, a reply, and 800, its parent.
    EXPECT_TRUE(m_vm->likeComment(801, false));
    EXPECT_EQ(m_vm->comments()[0].replies[0].isLike, 1);
    EXPECT_EQ(m_vm->comments()[0].replies[0].likes, 1);
    // The first like must have reached the service before the refusal is queued, or that refusal
    // could answer the wrong request.
    WAIT_TRUE(notes().likesComment(801, kReader), 5000);

    dev().queueReply(QStringLiteral("io-note/api/post/comment/like"),
                     DevService::plainReply(10001, nullptr, QStringLiteral("评论不存在")));
    // The call returns true although the service refuses later: the result says that the tap was
    // accepted, and the refusal shows only when the count falls back to 0.
    EXPECT_TRUE(m_vm->likeComment(800, false));
    EXPECT_EQ(m_vm->comments()[0].comment.likes, 1);
    WAIT_EQ(m_vm->comments()[0].comment.likes, 0, 5000);
    EXPECT_EQ(m_vm->comments()[0].comment.isLike, 0);
    // One signal for the accepted like of the reply and two for the refused one: the flip and its
    // return.
    EXPECT_EQ(log.take(), QStringList({"reply 0 0", "comment 0", "comment 0"}));
}

// Follows the exact rows through paging, expanding, adding and deleting. A wrong index would make
// the list show or remove the wrong row.
TEST_F(NoteDetails, ListChangesArriveAsRowInsertsAndRemovalsNeverAsAReset)
{
    notes().setComments(m_postId, topLevel(15) + repliesTo(100, 14, 200));
    open(m_postId);
    SignalLog log(m_vm);
    QSignalSpy changed(m_vm, &NoteDetailsImageVm::changed);

    run(m_vm->loadComment(m_postId));
    // Ten comments are already shown, so the second page inserts five rows starting at row 10.
    EXPECT_EQ(log.take(), QStringList({"comments+ 10 5"}));
    EXPECT_EQ(changed.count(), 1);

    // The oldest comment (100, at the end) has 3 replies shown and 11 more: a page of 10, then 1.
    run(m_vm->loadSecondComment(m_postId, QStringLiteral("100")));
    run(m_vm->loadSecondComment(m_postId, QStringLiteral("100")));
    // Each page first shows the entry loading ("comment 14").
    EXPECT_EQ(log.take(), QStringList({"comment 14", "replies+ 14 3 10", "comment 14", "comment 14",
                                       "replies+ 14 13 1"}));
    EXPECT_EQ(m_vm->comments()[14].replies.size(), 14u);

    m_vm->setInputText(QStringLiteral("新的"));
    run(m_vm->sendComment());
    EXPECT_EQ(log.take(), QStringList({"comments+ 0 1"}));

    // The reply at row 2 of what is now entry 15, asked for with the position it had before the new comment
    // came in above it: the id finds it.
    const std::int64_t doomed = m_vm->comments()[15].replies[2].id.value_or(0);
    const std::int64_t kept = m_vm->comments()[15].replies[3].id.value_or(0);
    // The service lets only the commenter or the post's author delete, so the test signs in as the
    // user who wrote the replies.
    signInAs(kThird);
    // Position 14 is out of date, since the new comment moved the entry to 15. The removal has to
    // be reported for 15, and the entry now at 14 must stay as it was.
    run(m_vm->deleteComment(14, doomed, 2, 2));
    EXPECT_EQ(log.take(), QStringList({"replies- 15 2 1"}));
    EXPECT_EQ(m_vm->comments()[15].replies.size(), 13u);
    EXPECT_EQ(m_vm->comments()[15].replies[2].id, kept);
    EXPECT_EQ(m_vm->comments()[14].replies.size(), 0u);
}

TEST_F(NoteDetails, AClosedPageStopsItsStepsQuietly)
{
    // The view-model outlives its page here: only the page's end stops it.
    NoteDetailsImageVm vm;
    QSignalSpy changed(&vm, &NoteDetailsImageVm::changed);
    dev().holdPath(kDetailPath);
    newPage();
    QPointer<QWidget> page = m_page;
    // Opened without a record, so the view-model has nothing to show until the detail arrives, and
    // a post found later could only come from the released reply.
    const auto done = started(vm.onInit(m_postId, std::nullopt, m_page));
    WAIT_EQ(dev().heldCount(), 1, 5000);
    m_nav->removeRoute(m_page);
    // Removing the route does not have to destroy the page at once. The reply is released only
    // after the page is gone, so the open resumes without one.
    WAIT_TRUE(page.isNull(), 5000);
    dev().unholdPath(kDetailPath);
    dev().releaseHeld();
    // The open has to finish and not stay suspended, yet it must not go on to the browse and
    // comment requests that normally follow the detail.
    WAIT_TRUE(*done, 5000);
    EXPECT_EQ(dev().requestsFor(kDetailPath).size(), 1);
    EXPECT_TRUE(dev().requestsFor(kBrowsePath).isEmpty());
    EXPECT_TRUE(dev().requestsFor(kCommentsPath).isEmpty());
    EXPECT_FALSE(vm.post().has_value());
    EXPECT_EQ(changed.count(), 0);

    // Nor does an event reach it any more.
    app_main::eventBus().fire(DynamicsLikeEvent{m_postId, 1, 3});
    test_wait::drain();
    EXPECT_EQ(changed.count(), 0);
}

// The notes service's comment routes on their own: what a stored comment holds, who may delete it, what is
// refused, and the detail's live counters.
TEST_F(NoteDetails, TheServiceStoresCommentsAndOnlyTheCommenterOrTheAuthorDeletes)
{
    ApiDynamics &api = ApiDynamics::instance();
    dev().setUserRecord(kReader,
                        Json{{"user_uid", kReader}, {"nickname", "Bo"}, {"userAvatarFileName", "bo.png"}});
    // Reads the record afresh on each call, because the counter it carries changes with each
    // comment stored or removed.
    const auto detail = [&] { return listRecord(m_postId); };

    signInAs(kReader);
    const BaseResponse top = run(api.comment(m_postId, QStringLiteral("第一")));
    ASSERT_TRUE(top.isSuccess()) << top.getMsg().toStdString();
    const std::optional<Comment> mine = Comment::fromJson(top.data);
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->userId, kReader);
    EXPECT_EQ(mine->nickName, QStringLiteral("Bo"));
    EXPECT_EQ(mine->userAvatarFileName, QStringLiteral("bo.png"));
    EXPECT_EQ(mine->parentId, 0);
    EXPECT_EQ(mine->likes, 0);
    EXPECT_EQ(mine->hasMoreReplies, 0);
    EXPECT_FALSE(mine->targetReplyUid.has_value());
    const QString topId = QString::number(mine->id.value_or(0));

    signInAs(kThird);
    // The empty third argument means no picture; the parent's id and the uid of the person
    // answered come after it.
    const BaseResponse answer = run(api.comment(m_postId, QStringLiteral("回你"), QString(), topId, kReader));
    ASSERT_TRUE(answer.isSuccess()) << answer.getMsg().toStdString();
    const std::optional<Comment> reply = Comment::fromJson(answer.data);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->parentId, mine->id);
    EXPECT_EQ(reply->targetReplyUid, kReader);
    // Only the uid was sent. The service looks up the nickname itself and stores the text without
    // any marker.
    EXPECT_EQ(reply->targetReplyNickname, QStringLiteral("Bo"));
    EXPECT_EQ(reply->nickName, QStringLiteral("Cy"));
    EXPECT_EQ(reply->content, QStringLiteral("回你"));
    // The total counts replies as well: one comment and one reply make 2.
    EXPECT_EQ(detail().commentTotal, 2);

    struct Refusal {
        const char *name;
        // A function and not a started task, so each request is made in its turn inside the loop,
        // under the sign-in of that moment, which is still the third user.
        std::function<QCoro::Task<BaseResponse>()> call;
        std::int64_t status;
        QString message;
    };
    const std::vector<Refusal> refusals = {
        {"an empty text", [&] { return api.comment(m_postId, QStringLiteral("  ")); },
         NotesEndpoints::kRefusedStatus, QStringLiteral("请填写评论")},
        {"a parent that is no top-level comment of the post",
         [&] {
             return api.comment(m_postId, QStringLiteral("x"), QString(),
                                QString::number(reply->id.value_or(0)));
         },
         NotesEndpoints::kRefusedStatus, QStringLiteral("评论不存在")},
        {"an unknown post", [&] { return api.comment(987654, QStringLiteral("x")); },
         NotesEndpoints::kUnknownStatus, QStringLiteral("该动态不存在")},
        {"someone else's comment on someone else's post",
         [&] { return api.deleteComment(mine->id.value_or(0)); }, NotesEndpoints::kRefusedStatus,
         QStringLiteral("只能删除自己的评论")},
        {"an unknown comment", [&] { return api.deleteComment(987654); }, NotesEndpoints::kRefusedStatus,
         QStringLiteral("评论不存在")},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const BaseResponse response = run(r.call());
        EXPECT_EQ(response.status, r.status);
        EXPECT_EQ(response.getMsg(), r.message);
    }
    // Still the comment and its reply: none of the five refused calls stored or deleted anything.
    EXPECT_EQ(notes().storedComments(m_postId).size(), 2);

    // Signed out, nothing is stored or followed.
    UserInfoVm::instance().logout();
    AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
    EXPECT_EQ(run(api.comment(m_postId, QStringLiteral("x"))).status, NotesEndpoints::kRefusedStatus);
    EXPECT_EQ(run(api.userFollow(kAuthor)).status, NotesEndpoints::kRefusedStatus);

    // The post's author removes the reader's comment, and its reply goes with it.
    signInAs(kAuthor);
    ASSERT_TRUE(run(api.deleteComment(mine->id.value_or(0))).isSuccess());
    EXPECT_TRUE(notes().storedComments(m_postId).isEmpty());
    EXPECT_EQ(detail().commentTotal, 0);

    // A commenter removes their own reply on someone else's post.
    signInAs(kReader);
    const BaseResponse again = run(api.comment(m_postId, QStringLiteral("再来")));
    signInAs(kThird);
    // Answers the reader's new comment, whose id comes from the response. The third user stays
    // signed in for the delete, so the right to it comes from having written the reply.
    const BaseResponse theirs = run(
        api.comment(m_postId, QStringLiteral("嗯"), QString(), json_util::idText(again.data, "id"), kReader));
    ASSERT_TRUE(theirs.isSuccess());
    ASSERT_TRUE(run(api.deleteComment(json_util::integer(theirs.data, "id"))).isSuccess());
    EXPECT_EQ(notes().storedComments(m_postId).size(), 1);
}

// Needs no page or service, as the marker is built by a static function. The name holds a quote
// and a closing brace, which would break an object pasted together without escaping.
TEST(NoteDetailsMarker, TheTargetIsWrittenAsAJsonObjectWhateverItsName)
{
    const QString marked = NoteDetailsImageVm::withReplyMarker(QStringLiteral("回复"), QStringLiteral("7"),
                                                               QStringLiteral("A\"B}"), QStringLiteral("好"));
    const qsizetype open = marked.indexOf(QChar(0x27EC));
    // Searched from the end for the bracket with its colon and space. These are three QChars, so
    // the reply's text begins at close + 3.
    const qsizetype close = marked.lastIndexOf(QStringLiteral(u"\u27ED: "));
    ASSERT_EQ(marked.left(open), QStringLiteral("回复 "));
    ASSERT_GT(close, open);
    EXPECT_EQ(marked.mid(close + 3), QStringLiteral("好"));
    // The length close - open - 1 leaves out both brackets, so only the JSON object is parsed.
    const std::optional<Json> target = json_util::parse(marked.mid(open + 1, close - open - 1));
    ASSERT_TRUE(target.has_value());
    // Comparing the dumped text checks the escaping and also that userId stays a string and
    // nothing else was added.
    EXPECT_EQ(json_util::dump(*target), QStringLiteral(R"({"userId":"7","name":"A\"B}"})"));
}

TEST_F(NoteDetails, TheComposerIsPreparedForACommentOrAReply)
{
    newPage();
    // The composer is opened by a signal of the comment engine, so the request can be counted here
    // without any input widget.
    QSignalSpy asked(m_vm->commentEngine(), &CommentEngine::composerRequested);
    m_vm->setShowEmoji(true);
    m_vm->showBottomInput();
    EXPECT_FALSE(m_vm->showEmoji());
    EXPECT_EQ(asked.count(), 1);

    m_vm->setInputText(QStringLiteral("草稿"));
    m_vm->setPictureUrl(QStringLiteral("/tmp/a.png"));
    // The target given to the composer names its user under "id", unlike the marker in a text,
    // which uses "userId". Changing to this new target drops the draft and the picture, so words
    // meant for one person do not go to another.
    m_vm->judgeSameReply(QStringLiteral(R"({"id":"1003","name":"Cy"})"), QStringLiteral("9"),
                         QStringLiteral("12"));
    EXPECT_EQ(m_vm->inputHint(), QStringLiteral("回复 Cy:"));
    EXPECT_EQ(m_vm->parentId(), QStringLiteral("9"));
    EXPECT_TRUE(m_vm->inputText().isEmpty());
    EXPECT_TRUE(m_vm->pictureUrl().isEmpty());

    m_vm->setInputText(QStringLiteral("留着"));
    m_vm->setPictureUrl(QStringLiteral("/tmp/b.png"));
    // Returning to a plain comment clears the hint, parent and target and drops the picture, but
    // keeps the typed text, unlike the change to a new target above.
    m_vm->judgeSameReply(QString(), QString(), QString());
    EXPECT_TRUE(m_vm->inputHint().isEmpty());
    EXPECT_TRUE(m_vm->parentId().isEmpty());
    EXPECT_TRUE(m_vm->replyTarget().isEmpty());
    EXPECT_EQ(m_vm->inputText(), QStringLiteral("留着"));
    EXPECT_TRUE(m_vm->pictureUrl().isEmpty());
}

} // namespace note_details_vm_test
