/*
 * Checks a post's comment thread from the comments seeded in the service to the rows, menus,
 * dialogs and composer on the page. Tests seed the comments before openPage, because the page
 * loads its first batch as it opens, then act through clicks or named row regions. Results are
 * read from the row layouts, the thread model, the view-model and the navigator's top widget.
 * Loads and route changes finish later and are waited for. Several tests also count model resets,
 * to show that rows change in place once the first batch is in.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/components/confirm_dialog.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/styles/f_style.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "l10n/s.h"
#include "tests/dynamics/note_details_fixture.h"

namespace comment_thread_test {

using namespace note_details_support;
using Kind = CommentThreadModel::RowKind;

// Post pages opened as the app opens them, over the devservice.
class CommentThread : public NoteDetails {
protected:
    // Replaces any page opened earlier, so a test can change the viewer or the post by calling
    // this again. It returns a value and so cannot use ASSERT; a load that times out is recorded
    // as a failure and the test goes on.
    NoteDetailsImage *openPage(std::int64_t id)
    {
        if (m_page)
            m_nav->removeRoute(m_page);
        auto *page = new NoteDetailsImage(id, std::nullopt);
        m_page = page;
        // Pushed without a transition, so there is no animation to wait out before the page can be
        // used.
        m_nav->pushPage(page, Navigator::Transition::none);
        m_vm = page->vm();
        // The view-model's page counter reaches 2 once the first batch of comments is in; before
        // that, rows looked up by id might not exist.
        EXPECT_TRUE(test_wait::until([&] { return m_vm->commentPage() == 2; }, 5000));
        // Zeroed after the first load, so whatever resets it made are not counted and m_resets
        // covers what the test itself causes. Each openPage starts the count again.
        m_resets = 0;
        // The page is the context object, so the connection ends with it and a removed page no
        // longer adds to the count.
        QObject::connect(page->section()->threadModel(), &QAbstractItemModel::modelReset, page,
                         [this] { ++m_resets; });
        return page;
    }

    // Null before openPage. section() and model() dereference it unchecked, so a page must be open
    // before any of the row helpers is used.
    NoteDetailsImage *page() const { return qobject_cast<NoteDetailsImage *>(m_page.data()); }
    NoteCommentSection *section() const { return page()->section(); }
    CommentThreadModel *model() const { return section()->threadModel(); }

    // The row of the comment or reply with this id; -1 when none shows it.
    int rowOf(std::int64_t id) const
    {
        // Rows that hold no comment give null from commentAt, which is why the pointer is tested
        // before the id. Row numbers move as replies load, so callers look the row up again after
        // each change.
        for (int r = 0; r < model()->rowCount(); ++r)
            if (const Comment *c = model()->commentAt(r); c && c->id == id)
                return r;
        return -1;
    }
    int moreRowOf(std::int64_t commentId) const
    {
        const int row = rowOf(commentId);
        const int entry = model()->entryAt(row);
        // The rows of one comment stand together and share an entry, so the search ends at the
        // first row of the next entry. The comment itself must be showing, as its row is where the
        // search starts.
        for (int r = row + 1; r < model()->rowCount() && model()->entryAt(r) == entry; ++r)
            if (model()->kindAt(r) == Kind::moreReplies)
                return r;
        return -1;
    }
    // Returned by value: a layout taken before a change does not follow it, so the tests ask again
    // each time.
    RowLayout layoutOf(int row) const
    {
        return section()->rowDelegate()->layoutInView(section(), model()->index(row));
    }
    // The kinds of the rows, in order, one letter each: c comment, r reply, m more replies, f footer.
    QString shape() const
    {
        QString out;
        // The kind's number picks the letter, so this relies on the enumerators running from 0 in
        // the order comment, reply, more replies, footer. A comment with three replies and more to
        // load, alone in the thread, gives "crrrmf".
        for (int r = 0; r < model()->rowCount(); ++r)
            out += QLatin1Char("crmf"[int(model()->kindAt(r))]);
        return out;
    }
    // The flattening the view-model's entries call for.
    QString expectedShape() const
    {
        QString out;
        // Built from the view-model's entries and not from the rows. An entry with three replies
        // and more to come, then one with none, gives "crrrmcf". The "more" rule is the thread
        // model's own moreStateOf, so comparing with shape() tests where rows stand, not when that
        // row is due.
        for (const CommentVO &e : m_vm->comments()) {
            out += QLatin1Char('c') + QString(int(e.replies.size()), QLatin1Char('r'));
            if (CommentThreadModel::moreStateOf(e) != CommentThreadModel::MoreState::none)
                out += QLatin1Char('m');
        }
        return out + QLatin1Char('f');
    }

    // Waits until the sheet is the top route, so that its rows can be clicked. It cannot ASSERT,
    // since it returns a value, so callers check the pointer themselves before using it.
    CommentMenuSheet *menuOf(std::int64_t id)
    {
        CommentMenuSheet *sheet = section()->openMenu(rowOf(id));
        EXPECT_TRUE(sheet);
        if (sheet)
            EXPECT_TRUE(test_wait::until([&] { return m_nav->topWidget() == sheet; }, 5000));
        return sheet;
    }

    // Null while no composer is open, which is how the tests tell that one has closed.
    CommentComposer *composer() const { return page()->composer(); }

    int m_resets = 0;
};

TEST_F(CommentThread, MenusOfferWhatTheViewerMayDo)
{
    // The last argument makes 310 a reply to comment 300; the other two are comments on the post.
    notes().setComments(m_postId, {storedComment(300, kThird, 0), storedComment(301, kReader, 1),
                                   storedComment(310, kThird, 2, 300)});
    // "取消" comes from the catalogue of the running language, as every dialog's.
    const QString cancel = S::current()->cancel();
    const QStringList replyCopyCancel = {"回复", "复制", cancel};
    const QStringList withDelete = {"回复", "复制", "删除", cancel};
    const QStringList authorsComment = {"置顶", "回复", "复制", "删除", cancel};
    struct Case {
        QString viewer;
        std::int64_t id;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {kReader, 300, replyCopyCancel},                             // another's comment on another's post
        {kReader, 310, replyCopyCancel},                             // another's reply on another's post
        {kReader, 301, withDelete},                                  // my own comment
        {kAuthor, 300, authorsComment},                              // the post's author on every comment
        {kAuthor, 301, authorsComment},  {kAuthor, 310, withDelete}, // and on every reply, with no pin row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewer.toStdString() + " on " + std::to_string(c.id));
        // The viewer is changed before the page is opened, so the menus are those of a page loaded
        // under that account.
        signInAs(c.viewer);
        openPage(m_postId);
        CommentMenuSheet *sheet = menuOf(c.id);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->rows(), c.rows);
        // The pin row is listed for the post's author but cannot be used, so it must be present
        // and disabled.
        if (QPushButton *pin = sheet->row(QStringLiteral("置顶")))
            EXPECT_FALSE(pin->isEnabled());
        sheet->row(cancel)->click();
        // The next case removes the page, so the sheet has to be gone from above it first.
        WAIT_TRUE(m_nav->topWidget() == m_page, 5000);
    }

    // "回复" opens the composer over the sheet, which stays beneath it.
    CommentMenuSheet *sheet = menuOf(310);
    ASSERT_TRUE(sheet);
    sheet->row(QStringLiteral("回复"))->click();
    ASSERT_TRUE(composer());
    WAIT_TRUE(m_nav->topWidget() == composer(), 5000);
    EXPECT_TRUE(m_nav->widgets().contains(sheet));
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("回复 Cy:"));
    // The hint names who wrote reply 310, but the answer is filed under comment 300: the thread
    // has two levels, and a reply to a reply joins its parent's.
    EXPECT_EQ(m_vm->parentId(), QStringLiteral("300"));
}

TEST_F(CommentThread, RowsShowBadgesPicturesPinsInfoAndLikes)
{
    // An address on the running test service with no picture behind it, so the load fails without
    // any outside network.
    const QString missing = dev().baseUrl() + QStringLiteral("/nowhere/missing.png");
    notes().setComments(
        m_postId, {storedComment(400, kAuthor, 0, 0, Json{{"province", "广东"}, {"isTop", true}}),
                   storedComment(401, kReader, 1, 0, Json{{"images", missing}, {"likes", 2}, {"isLike", 1}}),
                   storedComment(402, kThird, 2), storedComment(410, kReader, 3, 400)});
    openPage(m_postId);

    struct Case {
        std::int64_t id;
        QString badge;
        bool pinned;
        QString likeCount;
    };
    // The viewer is the reader, so 401 and 410 are "mine" and 400 belongs to the post's author. No
    // badge means no badge region at all, while a comment without likes still has its heart, just
    // no number.
    for (const Case &c : std::vector<Case>{{400, "作者", true, ""},
                                           {401, "我", false, "2"},
                                           {402, "", false, ""},
                                           {410, "我", false, ""}}) {
        SCOPED_TRACE(c.id);
        const RowLayout l = layoutOf(rowOf(c.id));
        EXPECT_EQ(l.text("badge"), c.badge);
        EXPECT_EQ(l.contains("badge"), !c.badge.isEmpty());
        EXPECT_EQ(l.contains("pinned"), c.pinned);
        EXPECT_EQ(l.text("likeCount"), c.likeCount);
        EXPECT_TRUE(l.contains("like"));
    }
    EXPECT_EQ(layoutOf(rowOf(400)).text("pinned"), QStringLiteral("置顶评论"));
    const Comment &first = *model()->commentAt(rowOf(400));
    // The line is the time, the province and the reply word, with two spaces between each. Without
    // a province both gaps remain, which is why row 402 below expects four spaces.
    EXPECT_EQ(layoutOf(rowOf(400)).text("info"), first.displayTime + QStringLiteral("  广东  回复"));
    EXPECT_EQ(layoutOf(rowOf(402)).text("info"),
              model()->commentAt(rowOf(402))->displayTime + QStringLiteral("    回复"));
    // A reply is indented and its avatar smaller.
    EXPECT_EQ(layoutOf(rowOf(410)).rect("avatar").width(), CommentRowDelegate::kReplyAvatar);
    EXPECT_GT(layoutOf(rowOf(410)).rect("avatar").left(), layoutOf(rowOf(400)).rect("avatar").left());

    // The picture is fetched, fails, and shows the error in its place.
    EXPECT_FALSE(layoutOf(rowOf(402)).contains("picture"));
    EXPECT_TRUE(layoutOf(rowOf(401)).contains("picture"));
    // The layout is taken anew at each poll, since one taken earlier would never show the error.
    WAIT_EQ(layoutOf(rowOf(401)).text("picture:error"), QStringLiteral("加载失败了"), 5000);
    const QRect picture = layoutOf(rowOf(401)).rect("picture");
    EXPECT_LE(picture.width(), CommentRowDelegate::kPictureMax);
    EXPECT_LE(picture.height(), CommentRowDelegate::kPictureMax);

    // A tap on the heart likes the comment; the row shows it without a reset.
    section()->onRegionClicked(rowOf(402), QStringLiteral("like"));
    // Checked without a wait, so the count has to rise within the tap itself and not when the
    // service answers.
    EXPECT_EQ(layoutOf(rowOf(402)).text("likeCount"), QStringLiteral("1"));
    EXPECT_EQ(model()->commentAt(rowOf(402))->isLike, 1);
    EXPECT_EQ(m_resets, 0);
}

TEST_F(CommentThread, TheMoreRepliesRowFollowsTheEntrysPaging)
{
    QList<Json> stored = {storedComment(500, kAuthor, 0), storedComment(501, kAuthor, 1)};
    // A comment first shows three of its replies: 6 stored leave 3 to unfold, and 13 leave 10. One
    // further load completes the first comment, but not the second, whose row stays with a text
    // that gives no number.
    stored << repliesTo(500, 6, 600) << repliesTo(501, 13, 700);
    notes().setComments(m_postId, stored);
    openPage(m_postId);
    EXPECT_EQ(shape(), expectedShape());

    struct Case {
        std::int64_t comment;
        QString before;
        QString after; // empty: the row is gone
    };
    for (const Case &c :
         std::vector<Case>{{500, "— 展开3条回复", ""}, {501, "— 展开10条回复", "—— 展开更多 ——"}}) {
        SCOPED_TRACE(c.comment);
        ASSERT_GE(moreRowOf(c.comment), 0);
        EXPECT_EQ(layoutOf(moreRowOf(c.comment)).text("more"), c.before);

        // Held before the tap, or the answer could arrive before the loading row has been looked
        // at.
        dev().holdPath(kCommentsPath);
        section()->onRegionClicked(moreRowOf(c.comment), QStringLiteral("more"));
        // Exactly one request is waiting, so the tap asked once, and the loading state stays until
        // the release below.
        WAIT_EQ(dev().heldCount(), 1, 5000);
        EXPECT_EQ(layoutOf(moreRowOf(c.comment)).text("more:loading"), QStringLiteral("—— 正在加载 ——"));
        EXPECT_FALSE(layoutOf(moreRowOf(c.comment)).contains("more"));
        EXPECT_EQ(shape(), expectedShape());
        // The hold is lifted before the waiting request is let go, so later requests on this path
        // pass straight through.
        dev().unholdPath(kCommentsPath);
        dev().releaseHeld(kCommentsPath);
        // The loading flag belongs to the entry, not to the whole thread, so the wait looks up the
        // entry this comment is in.
        WAIT_TRUE(!m_vm->comments()[std::size_t(model()->entryAt(rowOf(c.comment)))].loading, 5000);
        test_wait::drain();
        EXPECT_EQ(shape(), expectedShape());
        if (c.after.isEmpty())
            EXPECT_EQ(moreRowOf(c.comment), -1);
        else
            EXPECT_EQ(layoutOf(moreRowOf(c.comment)).text("more"), c.after);
    }
    EXPECT_EQ(m_resets, 0);
}

TEST_F(CommentThread, HeaderAndFooterFollowTheCountAndThePaging)
{
    openPage(m_postId);
    EXPECT_EQ(section()->countLabel()->text(), QStringLiteral("暂无评论"));
    // The footer is the last row even of an empty thread, where it is the only one.
    EXPECT_EQ(layoutOf(model()->rowCount() - 1).text("footer"), QStringLiteral("没有更多了"));

    const std::int64_t post = seedPost();
    // Twelve comments are more than the first load brings, so the label already gives the full
    // number while the rest are still to be fetched.
    notes().setComments(post, topLevel(12));
    openPage(post);
    EXPECT_EQ(section()->countLabel()->text(), QStringLiteral("共12条评论"));
    const int footer = model()->rowCount() - 1;
    EXPECT_EQ(model()->kindAt(footer), Kind::footer);
    // More to come and nothing loading: the footer shows nothing.
    EXPECT_FALSE(layoutOf(footer).contains("footer"));
    EXPECT_FALSE(layoutOf(footer).contains("footer:loading"));

    dev().holdPath(kCommentsPath);
    // Reaching the end of the list is what asks for the next batch; the hold above keeps that
    // request waiting so the footer can be seen loading.
    section()->scrollToBottom();
    WAIT_EQ(dev().heldCount(), 1, 5000);
    // The row count is read again from here on, because the footer moves down as comments are
    // added and the index taken above would then point at another row.
    EXPECT_TRUE(layoutOf(model()->rowCount() - 1).contains("footer:loading"));
    dev().unholdPath(kCommentsPath);
    dev().releaseHeld(kCommentsPath);
    WAIT_TRUE(!m_vm->hasMoreComments(), 5000);
    EXPECT_EQ(m_vm->comments().size(), 12u);
    EXPECT_EQ(layoutOf(model()->rowCount() - 1).text("footer"), QStringLiteral("没有更多了"));
    EXPECT_EQ(shape(), expectedShape());
    EXPECT_EQ(m_resets, 0);
}

TEST_F(CommentThread, TheComposerKeepsOrClearsItsTextByHowItOpened)
{
    notes().setComments(m_postId, {storedComment(800, kThird, 0)});
    openPage(m_postId);

    section()->openComposerForPost();
    ASSERT_TRUE(composer());
    WAIT_TRUE(m_nav->topWidget() == composer(), 5000);
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("说点什么..."));
    // A field gets the keyboard focus when its window is active, so the window is activated before
    // the wait.
    m_nav->activateWindow();
    WAIT_TRUE(composer()->field()->hasFocus(), 5000);
    composer()->field()->insertText(QStringLiteral("留着"));
    // The text is copied to the view-model as it is typed. That copy outlives the composer, which
    // goes away on closing, and the next one is filled from it.
    EXPECT_EQ(m_vm->inputText(), QStringLiteral("留着"));

    // Closed by the barrier and opened from the box again: the text stays.
    m_nav->maybePop();
    WAIT_TRUE(!composer(), 5000);
    section()->openComposerForPost();
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->field()->text(), QStringLiteral("留着"));
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("说点什么..."));
    m_nav->maybePop();
    WAIT_TRUE(!composer(), 5000);

    // Opened for a reply: the text goes and the hint names the person answered.
    section()->onRegionClicked(rowOf(800), QStringLiteral("content"));
    ASSERT_TRUE(composer());
    // The kept text was still in the view-model until now, so this shows that opening for a reply
    // clears it and not that it was already empty.
    EXPECT_EQ(composer()->field()->text(), QString());
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("回复 Cy:"));

    // Empty: nothing is sent and the composer stays open.
    const int sent = int(dev().requestsFor(kCommentPath).size());
    composer()->sendButton()->click();
    WAIT_EQ(toastText(), QStringLiteral("请填写评论"), 5000);
    EXPECT_EQ(int(dev().requestsFor(kCommentPath).size()), sent);
    EXPECT_TRUE(composer());

    // A mention goes in at the caret, compact, with one space after it.
    composer()->field()->setValue({QStringLiteral("ab"), 1, 1});
    // The selection from 1 to 1 is a bare caret between a and b, so the text becomes a, the
    // mention as compact JSON, one space and b, with nothing replaced.
    composer()->insertMentions({SelectUserReturnEntity{QStringLiteral("Ann"), QStringLiteral("42")}});
    EXPECT_EQ(composer()->field()->text(), QStringLiteral("a@{\"name\":\"Ann\",\"userId\":\"42\"} b"));
    EXPECT_EQ(m_vm->inputText(), composer()->field()->text());
    // An empty choice adds nothing, not even the space that follows a mention.
    composer()->insertMentions({});
    EXPECT_EQ(composer()->field()->text(), QStringLiteral("a@{\"name\":\"Ann\",\"userId\":\"42\"} b"));
}

TEST_F(CommentThread, TheComposersEmojiPanelAndPicture)
{
    openPage(m_postId);
    section()->openComposerForPost();
    ASSERT_TRUE(composer());
    WAIT_TRUE(m_nav->topWidget() == composer(), 5000);
    // isVisibleTo asks whether the panel would show if the composer did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(composer()->emojiPanel()->isVisibleTo(composer()));
    // The button shows what a click will bring: a smile while the panel is closed, a keyboard
    // while it is open.
    EXPECT_EQ(composer()->emojiButton()->property("glyph").toInt(), int(FStyle::glyphSmile));
    EXPECT_FALSE(composer()->emojiButton()->icon().isNull());
    composer()->emojiButton()->click();
    EXPECT_TRUE(m_vm->showEmoji());
    EXPECT_TRUE(composer()->emojiPanel()->isVisibleTo(composer()));
    EXPECT_EQ(composer()->emojiPanel()->height(), 308);
    EXPECT_EQ(composer()->emojiButton()->property("glyph").toInt(), int(FStyle::glyphKeyboard));
    const QString first = composer()->emojiPanel()->cells().value(0);
    ASSERT_FALSE(first.isEmpty());
    // The panel's signal is emitted directly in place of a tap on a cell, so this covers what the
    // composer does with a choice.
    emit composer()->emojiPanel()->emojiChosen(first);
    EXPECT_EQ(m_vm->inputText(), first);
    // A picture chosen in the panel leaves the text alone; the file named here does not need to
    // exist for that.
    emit composer()->emojiPanel()->pictureChosen(QStringLiteral("/tmp/x.gif"));
    EXPECT_EQ(m_vm->inputText(), first);
    // A press in the field brings the keyboard back.
    emit composer()->field()->pressed();
    EXPECT_FALSE(m_vm->showEmoji());
    EXPECT_FALSE(composer()->emojiPanel()->isVisibleTo(composer()));

    // The directory and its file are deleted when this object goes out of scope, so it has to
    // outlive the preview checks below.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    // The preview's parent is what appears and disappears with the picture, so that widget is
    // tested and not the preview inside it.
    EXPECT_FALSE(composer()->preview()->parentWidget()->isVisibleTo(composer()));
    composer()->setPickedPicture(path);
    EXPECT_EQ(m_vm->pictureUrl(), path);
    EXPECT_TRUE(composer()->preview()->parentWidget()->isVisibleTo(composer()));
    // Closing the preview also drops the picture from the view-model, so it is no longer part of
    // the comment being written.
    composer()->previewClose()->click();
    EXPECT_TRUE(m_vm->pictureUrl().isEmpty());
    EXPECT_FALSE(composer()->preview()->parentWidget()->isVisibleTo(composer()));
}

TEST_F(CommentThread, CopyGivesPlainWordsAndDeleteAsksFirst)
{
    // The stored text carries a marker that names the person answered. The copy must give that
    // marker back as plain words, "回复 Bo: 谢谢".
    const QString marked = NoteDetailsImageVm::withReplyMarker(QStringLiteral("回复"), kReader,
                                                               QStringLiteral("Bo"), QStringLiteral("谢谢"));
    notes().setComments(m_postId, {storedComment(900, kReader, 0), storedComment(901, kReader, 1),
                                   storedComment(910, kThird, 2, 900, Json{{"content", marked}})});
    openPage(m_postId);

    // A known text goes in first, so a copy that does nothing cannot pass on something left over
    // in the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CommentMenuSheet *sheet = menuOf(910);
    ASSERT_TRUE(sheet);
    sheet->row(QStringLiteral("复制"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("回复 Bo: 谢谢"));
    EXPECT_EQ(toastText(), S::current()->general_copied());
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);

    // Deleting my comment: the sheet closes, the dialog asks, cancel keeps it, confirm takes it away.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        sheet = menuOf(901);
        ASSERT_TRUE(sheet);
        sheet->row(QStringLiteral("删除"))->click();
        ConfirmDialog *dialog = nullptr;
        // The assignment sits inside the condition on purpose: each poll casts the current top
        // widget again, and the result stays null until the dialog is on top.
        WAIT_TRUE((dialog = qobject_cast<ConfirmDialog *>(m_nav->topWidget())) != nullptr, 5000);
        EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定删除该评论？"));
        // The sheet may already be deleted here, so its pointer is compared with the navigator's
        // widgets but not followed.
        EXPECT_FALSE(m_nav->widgets().contains(sheet));
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        WAIT_TRUE(m_nav->topWidget() == m_page, 5000);
        // Cancel has to come first, as confirm removes the row. The removal is awaited after the
        // loop, since it may come later than the dialog's closing.
        if (!confirm)
            EXPECT_GE(rowOf(901), 0);
    }
    WAIT_EQ(rowOf(901), -1, 5000);
    EXPECT_EQ(shape(), expectedShape());

    // A reply of my comment's thread goes the same way, at level 2.
    signInAs(kThird);
    // The third account wrote reply 910 under the reader's comment, so the delete row is offered
    // for its own reply. The page is opened again for that viewer.
    openPage(m_postId);
    sheet = menuOf(910);
    ASSERT_TRUE(sheet);
    sheet->row(QStringLiteral("删除"))->click();
    ConfirmDialog *dialog = nullptr;
    WAIT_TRUE((dialog = qobject_cast<ConfirmDialog *>(m_nav->topWidget())) != nullptr, 5000);
    dialog->confirmButton()->click();
    WAIT_EQ(rowOf(910), -1, 5000);
    // Removing the reply must leave the comment it stood under.
    EXPECT_GE(rowOf(900), 0);
    EXPECT_EQ(shape(), expectedShape());
    EXPECT_EQ(m_resets, 0);
}

// The pointer as a user uses it: a click on the entry box, a click on a row's text, a long press and a right
// click on a row.
TEST_F(CommentThread, ClicksLongPressesAndRightClicksReachTheirActions)
{
    notes().setComments(m_postId, {storedComment(970, kThird, 0)});
    openPage(m_postId);
    // A fixed size keeps the comment in view, and the pending events are run first so that the
    // positions read below are those of the new layout.
    m_nav->resize(400, 700);
    test_wait::drain();

    QTest::mouseClick(section()->entryBox(), Qt::LeftButton);
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("说点什么..."));
    m_nav->maybePop();
    WAIT_TRUE(!composer(), 5000);

    // The point is in the viewport's coordinates and is used again for the long press and the
    // right click, so the list must not scroll or change size in between.
    const QPoint content = layoutOf(rowOf(970)).rect("content").center();
    QTest::mouseClick(section()->viewport(), Qt::LeftButton, {}, content);
    ASSERT_TRUE(composer());
    EXPECT_EQ(composer()->field()->placeholderText(), QStringLiteral("回复 Cy:"));
    m_nav->maybePop();
    WAIT_TRUE(!composer(), 5000);

    // Held past the long-press time, the press opens the menu and its release replies to nothing.
    const int longPress = NoteCommentSection::longPressMs;
    NoteCommentSection::longPressMs = 0;
    QTest::mousePress(section()->viewport(), Qt::LeftButton, {}, content);
    WAIT_TRUE(qobject_cast<CommentMenuSheet *>(m_nav->topWidget()) != nullptr, 5000);
    QTest::mouseRelease(section()->viewport(), Qt::LeftButton, {}, content);
    NoteCommentSection::longPressMs = longPress;
    // Lets a reply wrongly set off by the release open its composer, so that the check after it
    // means something.
    test_wait::drain();
    EXPECT_FALSE(composer());
    m_nav->maybePop();
    WAIT_TRUE(m_nav->topWidget() == m_page, 5000);

    // The event carries the same point in viewport and screen coordinates. It is built and sent by
    // hand, and sendEvent delivers it before returning, so the local object lives long enough.
    QContextMenuEvent right(QContextMenuEvent::Mouse, content, section()->viewport()->mapToGlobal(content));
    QCoreApplication::sendEvent(section()->viewport(), &right);
    WAIT_TRUE(qobject_cast<CommentMenuSheet *>(m_nav->topWidget()) != nullptr, 5000);
}

TEST_F(CommentThread, SignedOutTapsOnlyAskForTheLogin)
{
    notes().setComments(m_postId, {storedComment(950, kThird, 0)});
    openPage(m_postId);
    // The sign-out comes after the page has loaded, so the rows are there to be tapped and it is
    // the taps that meet the missing login.
    UserInfoVm::instance().logout();
    const int prompts = loginPrompts;
    section()->openComposerForPost();
    section()->replyToRow(rowOf(950));
    EXPECT_FALSE(composer());
    // The prompts are counted from the number before the taps, since the counter may not start at
    // zero. Each of the two ways to open the composer asks once, which makes two.
    WAIT_EQ(loginPrompts, prompts + 2, 5000);
}

} // namespace comment_thread_test
