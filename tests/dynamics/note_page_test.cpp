/*
 * Drives the post page through its widgets against a local devservice, and checks both what the
 * page shows and which requests reach the service. Most tests seed a post, open it on the
 * navigator and then click through menu, dialogs, editor or bottom bar. The helpers share the open
 * page and the navigator: a page must be open before the menu is, and the menu must be on top
 * before a row is looked up. Answers arrive asynchronously, so steps that depend on one wait for a
 * condition first. The report body and the bare picture pager are checked without opening a page.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/components/cached_network_image.h"
#include "app/components/confirm_dialog.h"
#include "app/components/elided_label.h"
#include "app/components/image_viewer.h"
#include "app/components/picture_pager.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/dynamics/widgets/like_button.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/dynamics/widgets/post_header.h"
#include "app/styles/f_style.h"
#include "app/views/chat/report_select_view.h"
#include "tests/dynamics/note_details_fixture.h"
#include "l10n/s.h"

namespace note_page_test {

using namespace note_details_support;

// The tests count recorded requests by these paths. A path that no longer matched the route the
// app calls would count zero each time, and a check that nothing new was sent would then pass
// without proving anything.
inline const QString kFollowPath = QStringLiteral("io-note/api/post/subscribe");
inline const QString kRemovePath = QStringLiteral("io-note/api/post/remove");
inline const QString kLikePath = QStringLiteral("io-note/api/post/like");

// The post page as the app opens it, over the devservice.
class NotePage : public NoteDetails {
protected:
    void SetUp() override
    {
        NoteDetails::SetUp();
        // With no turn time a test can read the pager's index straight after a key press, without
        // waiting for an animation.
        PicturePager::turnDurationMs = 0;
    }
    void TearDown() override
    {
        // The duration is static and shared by all pagers in the process, so a 0 left here would
        // carry over into tests that run later.
        PicturePager::turnDurationMs = 300;
        NoteDetails::TearDown();
    }

    // Returns once the header exists and the view model's comment page stands at 2, so a test
    // starts from a loaded page. On a time-out it only records a failure and still returns the
    // page, which is why callers that need the header assert it themselves.
    NoteDetailsImage *openPage(std::int64_t id)
    {
        // Takes off the page of an earlier call, so one test can open several posts, or the same
        // post under another account. Pointers into the old page must not be used afterwards.
        if (m_page)
            m_nav->removeRoute(m_page);
        auto *page = new NoteDetailsImage(id, std::nullopt);
        m_page = page;
        m_nav->pushPage(page, Navigator::Transition::none);
        m_vm = page->vm();
        EXPECT_TRUE(test_wait::until([&] { return page->header() != nullptr && m_vm->commentPage() == 2; }));
        return page;
    }
    // An address on the devservice that answers no picture.
    std::string picture(const char *name) const
    {
        // The name only keeps the addresses apart. The result is a std::string because it goes
        // straight into a Json literal.
        return (dev().baseUrl() + QStringLiteral("/nowhere/%1.png").arg(QLatin1String(name))).toStdString();
    }
    // Null when no page is open or the page has been destroyed, since the cast passes null
    // through.
    NoteDetailsImage *page() const { return qobject_cast<NoteDetailsImage *>(m_page.data()); }

    // The rows of the open post menu, top to bottom.
    QStringList menuRows()
    {
        // The page gives no sheet while it has no post. The check records that, and the early
        // return keeps a null sheet from being searched.
        QWidget *sheet = page()->openPostMenu();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return {};
        // menuRow searches whatever widget is on top, so the sheet has to have arrived there
        // before this returns.
        EXPECT_TRUE(test_wait::until([&] { return m_nav->topWidget() == sheet; }));
        QStringList rows;
        for (QPushButton *row : sheet->findChildren<QPushButton *>())
            rows << row->text();
        return rows;
    }
    // Matches the exact text and gives null when no row has it. Callers click the result directly,
    // so menuRows must have run just before and its sheet must still be open.
    QPushButton *menuRow(const QString &text)
    {
        for (QPushButton *row : m_nav->topWidget()->findChildren<QPushButton *>())
            if (row->text() == text)
                return row;
        return nullptr;
    }
    // The cast is tried again on each poll, because the dialog becomes the top widget only some
    // time after the click. After a time-out the result is null, so callers assert it before use.
    ConfirmDialog *waitDialog()
    {
        ConfirmDialog *dialog = nullptr;
        EXPECT_TRUE(
            test_wait::until([&] { return (dialog = qobject_cast<ConfirmDialog *>(m_nav->topWidget())); }));
        return dialog;
    }
};

// Pushes the page by hand, because openPage would wait past the empty state that is checked here.
TEST_F(NotePage, OpenedWithAnIdItIsEmptyUntilTheDetailComes)
{
    m_postId = seedPost(Json{{"userNickName", "一二三四五六七八九"}});
    auto *page = new NoteDetailsImage(m_postId, std::nullopt);
    m_page = page;
    m_nav->pushPage(page, Navigator::Transition::none);
    // Nothing has answered yet.
    EXPECT_EQ(page->header(), nullptr);
    EXPECT_FALSE(page->menuButton()->isEnabled());
    EXPECT_FALSE(page->followButton()->isVisible());
    // The refusal is a null sheet, the case menuRows guards against.
    EXPECT_EQ(page->openPostMenu(), nullptr);
    WAIT_TRUE(page->header() != nullptr, 5000);
    EXPECT_EQ(page->header()->body()->text(), QStringLiteral("正文"));
    // Nine characters come in; the page keeps the first eight and adds three dots.
    EXPECT_EQ(page->authorName()->text(), QStringLiteral("一二三四五六七八..."));
    EXPECT_TRUE(page->menuButton()->isEnabled());
}

// Pictures, title, cards and the time line follow the record; "null" and "" link nothing.
TEST_F(NotePage, TheHeaderShowsWhatThePostHas)
{
    // The extra keys go to seedPost; the other members say how many pictures the header must hold
    // and which optional widgets must exist at all.
    struct Case {
        const char *name;
        Json extra;
        int pictures;
        bool title, group, goods;
    };
    const Case cases[] = {
        {"bare", Json::object(), 0, false, false, false},
        {"null links", Json{{"groupId", "null"}, {"productId", "null"}}, 0, false, false, false},
        {"empty links", Json{{"groupId", ""}, {"productId", ""}, {"title", ""}}, 0, false, false, false},
        {"full",
         Json{{"title", "标题"},
              {"fileUrls", Json::array({picture("a"), picture("b")})},
              {"groupId", "g1"},
              {"groupName", "读书会"},
              {"productId", "p1"},
              {"productName", "书签"},
              {"locationStr", "杭州"}},
         2, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the page of the case before, so the header has to be fetched anew
        // every time round.
        NoteDetailsImage *p = openPage(seedPost(c.extra));
        PostHeader *header = p->header();
        ASSERT_TRUE(header);
        // A post without pictures may have no pager at all, which counts as 0.
        EXPECT_EQ(header->pager() ? header->pager()->count() : 0, c.pictures);
        EXPECT_EQ(header->titleLabel() != nullptr, c.title);
        EXPECT_EQ(header->groupCard() != nullptr, c.group);
        EXPECT_EQ(header->goodsCard() != nullptr, c.goods);
        // The card's name is read only where a card is expected; without one there is no widget to
        // search.
        if (c.group)
            EXPECT_EQ(header->groupCard()->findChild<QLabel *>(QStringLiteral("cardName"))->text(),
                      QStringLiteral("读书会"));
        if (c.title)
            EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("标题"));
        // The time itself varies, so only the ending is compared: three spaces and the place, as
        // in "   杭州". Without a place the text must still end in the three spaces.
        EXPECT_TRUE(header->timeLabel()->text().endsWith(
            QStringLiteral("   ") + QString::fromStdString(c.extra.value("locationStr", ""))));
    }
}

// A peer's title, nickname, place and card names are drawn as typed, markup and all.
TEST_F(NotePage, APeersMarkupShowsAsTypedOnEveryLabelOfThePost)
{
    // Plain text shows every character of this, while rich text would show a bold x and an image,
    // so the two readings draw differently.
    const std::string hostile = R"(<b>x</b><img src="file:///etc/passwd">)";
    NoteDetailsImage *p = openPage(seedPost(Json{{"title", hostile},
                                                 {"userNickName", hostile},
                                                 {"locationStr", hostile},
                                                 {"groupId", "g1"},
                                                 {"groupName", hostile},
                                                 {"productId", "p1"},
                                                 {"productName", hostile}}));
    PostHeader *header = p->header();
    ASSERT_TRUE(header && header->titleLabel() && header->groupCard() && header->goodsCard());
    const QString typed = QString::fromStdString(hostile);
    struct Label {
        const char *kind;
        QLabel *label;
        QString shown; // the text as typed, cut where the page cuts it
    };
    // Author and time take their expected text from the labels themselves, because the page cuts
    // the nickname and puts a time before the place. The two checks after the table tie those
    // texts back to what was typed.
    const Label labels[] = {
        {"title", header->titleLabel(), typed},
        {"author", p->authorName(), p->authorName()->text()},
        {"time and place", header->timeLabel(), header->timeLabel()->text()},
        {"group card", header->groupCard()->findChild<QLabel *>(QStringLiteral("cardName")), typed},
        {"goods card", header->goodsCard()->findChild<QLabel *>(QStringLiteral("cardName")), typed},
    };
    // The nickname is cut after eight characters, and "<b>x</b>" is exactly eight long, so the
    // whole tag pair must survive as text.
    EXPECT_TRUE(p->authorName()->text().startsWith(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(header->timeLabel()->text().endsWith(typed));
    for (const Label &l : labels) {
        SCOPED_TRACE(l.kind);
        ASSERT_TRUE(l.label);
        // Applies the style first, so that both pictures are taken of the label in the same look
        // and differ only by text format.
        l.label->ensurePolished();
        EXPECT_EQ(l.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(l.label->text(), l.shown);
        // Drawn otherwise than the same text read as rich text.
        const QImage plain = l.label->grab().toImage();
        // The format is switched for the second picture only and put back at once, leaving the
        // page as it was.
        l.label->setTextFormat(Qt::RichText);
        const QImage rich = l.label->grab().toImage();
        l.label->setTextFormat(Qt::PlainText);
        // The cards' names are elided lines that draw their own text, plain whatever the format.
        if (!dynamic_cast<ElidedLabel *>(l.label))
            EXPECT_NE(plain, rich);
    }
}

TEST_F(NotePage, APictureTapOpensTheViewerAtThatPicture)
{
    // The test reads only counts and indexes, so none of these pictures has to load.
    Json urls =
        Json::array({"http://127.0.0.1:1/a.png", "http://127.0.0.1:1/b.png", "http://127.0.0.1:1/c.png"});
    NoteDetailsImage *p = openPage(seedPost(Json{{"fileUrls", urls}}));
    PicturePager *pager = p->header()->pager();
    ASSERT_TRUE(pager);
    pager->setFocus();
    QTest::keyClick(pager, Qt::Key_Right);
    QTest::keyClick(pager, Qt::Key_Right);
    QTest::keyClick(pager, Qt::Key_Right); // stays on the last
    // Three presses over three pictures go 1, 2, 2.
    EXPECT_EQ(pager->currentIndex(), 2);
    QTest::mouseClick(pager, Qt::LeftButton, {}, pager->rect().center());
    ImageViewer *viewer = nullptr;
    WAIT_TRUE((viewer = m_nav->window()->findChild<ImageViewer *>()) != nullptr, 5000);
    EXPECT_EQ(viewer->count(), 3);
    // The viewer must start at the picture that was tapped, not at the first one.
    EXPECT_EQ(viewer->currentIndex(), 2);
}

TEST_F(NotePage, TheMenuOffersWhatTheReaderMayDo)
{
    // The fixture's post belongs to kAuthor while kReader is signed in, so this is the view of
    // somebody else's post.
    openPage(m_postId);
    EXPECT_TRUE(page()->followButton()->isVisible());
    EXPECT_EQ(menuRows(),
              (QStringList{QStringLiteral("不感兴趣"), QStringLiteral("举报"), S::current()->cancel()}));
    menuRow(S::current()->cancel())->click();
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);

    // "举报" opens the work report about this post and its author.
    menuRows();
    // The row is found on the sheet that the menuRows call above has just opened; that call is
    // made for its effect, and its list is dropped.
    menuRow(QStringLiteral("举报"))->click();
    ReportSelectView *report = nullptr;
    WAIT_TRUE((report = qobject_cast<ReportSelectView *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(report->reportType(), 3);
    ASSERT_TRUE(report->reportModel().has_value());
    const Json body = report->reportModel()->toJson();
    EXPECT_EQ(body.value("toUserId", ""), kAuthor.toStdString());
    EXPECT_EQ(body.value("userId", ""), kReader.toStdString());
    EXPECT_EQ(body.value("workType", 0), 2);
    // The work id goes out as text although the post id is a number.
    EXPECT_EQ(body.value("workId", ""), std::to_string(m_postId));
    EXPECT_EQ(body.value("id", ""), "0");
    EXPECT_EQ(body.size(), 13u);
    // Clears the report from the top, so the next page is opened over a clean stack.
    m_nav->removeRoute(report);

    // The page is opened again after the change of account. On the author's own post the follow
    // button goes away and the rows for deleting and editing appear.
    signInAs(kAuthor);
    openPage(m_postId);
    EXPECT_FALSE(page()->followButton()->isVisible());
    EXPECT_EQ(menuRows(),
              (QStringList{QStringLiteral("删除"), QStringLiteral("不感兴趣"), QStringLiteral("举报"),
                           QStringLiteral("编辑"), S::current()->cancel()}));

    // "不感兴趣" only tells the reader; nothing goes out.
    const int before = int(dev().requests().size());
    menuRow(QStringLiteral("不感兴趣"))->click();
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);
    EXPECT_EQ(toastText(), QStringLiteral("已经减少推荐该类型"));
    // Lets pending work run before the count is compared; a request sent slightly late would
    // otherwise be missed.
    test_wait::drain();
    EXPECT_EQ(int(dev().requests().size()), before);

    // The page stays open across the logout. The rows shrink to the cancel row all the same, so
    // they are worked out when the menu opens and not when the page loads.
    UserInfoVm::instance().logout();
    EXPECT_EQ(menuRows(), (QStringList{S::current()->cancel()}));
}

// "编辑" puts the editor in the sheet's place over the page; the saved edit shows on the page.
TEST_F(NotePage, EditingFromTheMenuShowsTheSavedTextOnThePage)
{
    signInAs(kAuthor);
    // Title, category and picture are filled in so that the editor's validation can come out empty
    // without further input.
    const std::int64_t id = seedPost(Json{{"title", "标题"},
                                          {"categoryId", 1},
                                          {"categoryStr", "美食"},
                                          {"fileUrls", Json::array({"http://127.0.0.1:1/a.png"})}});
    NoteDetailsImage *p = openPage(id);
    // The log has to exist before the edit is published, or the event would go unrecorded.
    EventLog<DynamicsEditEvent> edits;
    menuRows();
    menuRow(QStringLiteral("编辑"))->click();
    PublishNotes *editor = nullptr;
    WAIT_TRUE((editor = qobject_cast<PublishNotes *>(m_nav->topWidget())) != nullptr, 5000);
    const QList<QWidget *> stack = m_nav->widgets();
    // The stack runs from bottom to top, so the page lies at size - 2 and the editor above it.
    // With fewer than two widgets that index would be out of range.
    ASSERT_GE(stack.size(), 2);
    EXPECT_EQ(stack[stack.size() - 2], p);                     // the sheet is gone, the page beneath
    WAIT_TRUE(editor->vm().validationError().isEmpty(), 5000); // the post's picture is in
    EXPECT_EQ(editor->vm().content(), QStringLiteral("正文"));
    EXPECT_EQ(editor->vm().editorType(), PublicVm::kNote);

    editor->vm().setContent(QStringLiteral("改过的正文"));
    editor->publishButton()->click();
    WAIT_EQ(edits.events.size(), 1u, 5000);
    EXPECT_EQ(edits.events[0].id, id);
    // The page is not opened again: the one already open has to take over the new text by itself.
    WAIT_EQ(p->header()->body()->text(), QStringLiteral("改过的正文"), 5000);
    EXPECT_EQ(m_nav->topWidget(), p);
}

TEST_F(NotePage, FollowingGoesAtOnceUnfollowingAsksFirst)
{
    NoteDetailsImage *p = openPage(m_postId);
    EXPECT_EQ(p->followButton()->text(), QStringLiteral("关注"));
    p->followButton()->click();
    WAIT_TRUE(notes().follows(kReader, kAuthor), 5000);
    WAIT_EQ(p->followButton()->text(), QStringLiteral("已关注"), 5000);
    // No dialog has come up, as following needs no confirmation.
    EXPECT_EQ(m_nav->topWidget(), m_page);

    // Taken before the dialog opens, so that cancelling can be shown to send nothing.
    const int sent = int(dev().requestsFor(kFollowPath).size());
    p->followButton()->click();
    ConfirmDialog *dialog = waitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定取消关注？"));
    EXPECT_FALSE(dialog->titleLabel()->isVisible());
    dialog->cancelButton()->click();
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);
    EXPECT_EQ(int(dev().requestsFor(kFollowPath).size()), sent);

    p->followButton()->click();
    dialog = waitDialog();
    ASSERT_TRUE(dialog);
    dialog->confirmButton()->click();
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);
    WAIT_TRUE(!notes().follows(kReader, kAuthor), 5000);
    // Compared without a wait: once the dialog is gone and the service has dropped the follow, the
    // label must already have changed back.
    EXPECT_EQ(p->followButton()->text(), QStringLiteral("关注"));
}

TEST_F(NotePage, DeletingClosesDialogAndPageARefusalKeepsTheDialog)
{
    signInAs(kAuthor);
    // Opened as the author, since only then does the menu have the row for deleting.
    openPage(m_postId);
    EventLog<DynamicsDelEvent> deletions;

    // The service refuses (the page was opened by the author, the request goes as another user).
    menuRows();
    menuRow(QStringLiteral("删除"))->click();
    ConfirmDialog *dialog = waitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("是否删除词条笔记？"));
    // The account changes while the dialog is open, so the request goes out for a user who does
    // not own the post.
    signInAs(kReader);
    dialog->confirmButton()->click();
    WAIT_EQ(int(dev().requestsFor(kRemovePath).size()), 1, 5000);
    // The request is counted when it reaches the service, before the dialog has dealt with the
    // answer. Waiting for the dialog to stop running makes the checks below see the outcome of the
    // refusal.
    WAIT_TRUE(!dialog->isRunning(), 5000);
    EXPECT_EQ(m_nav->topWidget(), dialog);
    EXPECT_TRUE(deletions.events.empty());

    signInAs(kAuthor);
    // The second try uses the same dialog, so a refusal has to leave its confirm button working.
    dialog->confirmButton()->click();
    WAIT_TRUE(m_page.isNull(), 5000);
    // Only the pointer's value is compared. The dialog may be destroyed by now and must not be
    // dereferenced.
    EXPECT_FALSE(m_nav->widgets().contains(dialog));
    WAIT_EQ(deletions.events.size(), 1u, 5000);
    // Runs what is still pending and counts again, so that a second event for the same deletion
    // would show up.
    test_wait::drain();
    ASSERT_EQ(deletions.events.size(), 1u);
    EXPECT_EQ(deletions.events[0].id, m_postId);
}

TEST_F(NotePage, TheBarTogglesLikeAndCollectAndSignedOutOnlyAsksForTheLogin)
{
    NoteDetailsImage *p = openPage(m_postId);
    EXPECT_FALSE(p->likeButton()->isLiked());
    p->likeButton()->tap();
    WAIT_TRUE(p->likeButton()->isLiked(), 5000);
    EXPECT_EQ(p->likeButton()->count(), 1);
    p->collectButton()->click();
    WAIT_EQ(p->collectButton()->text(), QStringLiteral("1"), 5000);
    // Drawn, not a symbol character: a filled star once collected.
    EXPECT_EQ(p->collectButton()->property("glyph").toInt(), int(FStyle::glyphStarFilled));
    EXPECT_FALSE(p->collectButton()->icon().isNull());

    UserInfoVm::instance().logout();
    const int likes = int(dev().requestsFor(kLikePath).size());
    // The post is already liked here, so a toggle made before the login check would show as not
    // liked and a count of 0.
    p->likeButton()->tap();
    WAIT_EQ(loginPrompts, 1, 5000);
    test_wait::drain();
    EXPECT_TRUE(p->likeButton()->isLiked());
    EXPECT_EQ(p->likeButton()->count(), 1);
    EXPECT_EQ(int(dev().requestsFor(kLikePath).size()), likes);
    p->commentBox()->click();
    // The counter runs on from the like button's prompt, so 2 means that the comment box raised
    // exactly one more.
    WAIT_EQ(loginPrompts, 2, 5000);
    EXPECT_EQ(p->composer(), nullptr);
}

} // namespace note_page_test

namespace note_page_test {

// The report body keeps the service's key order; the reporter is "0" when nobody is signed in.
TEST_F(NotePage, AWorkReportNamesTheReporterAndKeepsTheKeyOrder)
{
    const ReportModel signedIn =
        ReportModel::createWithCurrentUser(kAuthor, ReportWorkType::tz, QStringLiteral("7"));
    // A vector and not a set, because the order of the keys is the thing under test; here they
    // come alphabetically.
    std::vector<std::string> keys;
    const Json body = signedIn.toJson();
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"concreteProblem", "content", "createTime", "description",
                                              "gid", "id", "img", "toUserId", "type", "userId",
                                              "violationType", "workId", "workType"}));
    EXPECT_EQ(body.value("userId", ""), kReader.toStdString());
    EXPECT_EQ(body.value("workId", ""), "7");

    UserInfoVm::instance().logout();
    const Json out = ReportModel::createWithCurrentUser(QString(), ReportWorkType::yh).toJson();
    EXPECT_EQ(out.value("userId", ""), "0");
    // The fallback "x" differs from the expected empty text, so a body that lacks the key fails
    // instead of passing.
    EXPECT_EQ(out.value("workId", "x"), "");
    EXPECT_EQ(out.value("workType", 0), 1);
}

} // namespace note_page_test

namespace note_page_test {

// A drag past a fifth of the width turns one page, a shorter one springs back; the ends hold; a drag is
// not a tap. An empty address shows the waiting ring, never a fetch.
TEST(PicturePagerTest, DragsTurnPagesAndTapsReportThePicture)
{
    // This test has no fixture, so it sets the turn time itself and restores it at the end.
    PicturePager::turnDurationMs = 0;
    PicturePager pager;
    pager.resize(300, 200);
    pager.setUrls({QString(), QString(), QString()});
    EXPECT_EQ(pager.imageAt(0)->url(), QString());
    EXPECT_EQ(pager.imageAt(0)->state(), CachedNetworkImage::State::empty);
    int taps = 0, lastTap = -1;
    QObject::connect(&pager, &PicturePager::tapped, [&](int i) {
        ++taps;
        lastTap = i;
    });
    // Sends press, move and release straight to the pager, starting at the middle of its 300
    // pixels. As in real Qt events, the move names no button but reports the left one as held, and
    // the release names the left one with none held.
    const auto drag = [&pager](int dx) {
        const QPointF from(150, 100), to(150 + dx, 100);
        QMouseEvent press(QEvent::MouseButtonPress, from, pager.mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QMouseEvent move(QEvent::MouseMove, to, pager.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, to, pager.mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QCoreApplication::sendEvent(&pager, &press);
        QCoreApplication::sendEvent(&pager, &move);
        QCoreApplication::sendEvent(&pager, &release);
    };
    struct Step {
        int dx;
        int index;
    };
    // A fifth of 300 is 60. So -40 springs back to 0 and -80 turns to 1; -250 still turns only one
    // page, to 2, and the next -250 finds the end. Then 70 goes back to 1, 300 to 0, and the last
    // 300 stays there.
    const Step steps[] = {{-40, 0}, {-80, 1}, {-250, 2}, {-250, 2}, {70, 1}, {300, 0}, {300, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.dx);
        drag(s.dx);
        EXPECT_EQ(pager.currentIndex(), s.index);
        // The current picture must sit flush at the left edge, whether the drag turned the page,
        // sprang back or met an end.
        EXPECT_EQ(pager.imageAt(s.index)->geometry().x(), 0);
    }
    // None of the seven drags may count as a tap, including those that left the page unchanged.
    EXPECT_EQ(taps, 0);
    drag(3); // within the slop: a tap
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(lastTap, 0);
    PicturePager::turnDurationMs = 300;
}

} // namespace note_page_test
