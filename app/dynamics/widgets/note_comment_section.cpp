/*
 * Connects a post's view-model to a scrolling comment thread. The constructor builds the model,
 * the delegate and the leading area; after that, clicks arrive from the delegate at
 * onRegionClicked, which likes, opens, loads replies or goes on to replyToRow. A long press and a
 * context menu event both end in openMenu, whose actions call back into replyToRow and askDelete.
 * Scroll bar signals drive paging through maybeLoadMore, and the view-model's changed signal
 * refreshes the count line. Row numbers belong to the model, while an entry is an index into the
 * view-model's comments(), so handlers translate one to the other before they call the view-model.
 */
#include "app/dynamics/widgets/note_comment_section.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_entry_box.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_actions.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// Distance from the end of the scroll range at which the next page is asked for.
constexpr int kLoadMoreZone = 60;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

NoteCommentSection::NoteCommentSection(NoteDetailsImageVm *vm, QWidget *parent, Flavour flavour)
    : RefreshListView(parent), m_vm(vm), m_flavour(flavour),
      m_model(new CommentThreadModel(vm->commentEngine(), this)),
      m_delegate(new CommentRowDelegate(m_model, this))
{
    m_delegate->setShowsLikes(flavour.commentLikes);
    // The owner is read at each call, so a post that arrives after construction is picked up. With
    // the view-model gone or no post yet, the uid is empty.
    m_delegate->setOwnerUid([vm = QPointer<NoteDetailsImageVm>(vm)] {
        return vm && vm->post() ? vm->post()->userId : QString();
    });
    setObjectName(QStringLiteral("NoteCommentSection"));
    // Paging runs from the scroll bar signals connected below, through maybeLoadMore, and not
    // through the base list's own load-more.
    setRefreshEnabled(false);
    setLoadMoreEnabled(false);
    setResizeMode(QListView::Adjust);
    setItemDelegate(m_delegate);
    setModel(m_model);
    setMouseTracking(true);
    // A finished picture asks for a repaint of the viewport. qOverload picks the update() without
    // arguments, since QWidget has several.
    connect(m_delegate, &CommentRowDelegate::imagesChanged, viewport(), qOverload<>(&QWidget::update));
    connect(
        m_delegate, &RowDelegate::regionClicked, this,
        [this](const QModelIndex &index, const QString &region) { onRegionClicked(index.row(), region); });

    m_leading = new QWidget;
    m_leading->setObjectName(QStringLiteral("note-comment-leading"));
    auto *column = new QVBoxLayout(m_leading);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The slot is the first item of the column, so a header set much later still lands above the
    // count and the entry row.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);

    m_count = plainLabel(QString(), m_leading);
    m_count->setObjectName(QStringLiteral("note-comment-count"));
    m_count->setContentsMargins(16, 14, 16, 6);
    QFont countFont = m_count->font();
    countFont.setPixelSize(int(SpecialTextLayout::pixelSizeOf(14)));
    m_count->setFont(countFont);
    column->addWidget(m_count);

    auto *entryRow = new QWidget(m_leading);
    auto *entryLine = new QHBoxLayout(entryRow);
    entryLine->setContentsMargins(16, 6, 16, 10);
    entryLine->setSpacing(10);
    entryLine->addWidget(
        new HttpHeaderNetWorkImage(UserInfoVm::instance().currentUser().uid(), 33, 33, {}, entryRow));
    m_entryBox = makeCommentEntryBox(QStringLiteral("note-comment-entry"), entryRow);
    // The entry box's mouse events reach eventFilter, which opens the composer on a click.
    m_entryBox->installEventFilter(this);
    entryLine->addWidget(m_entryBox, 1);
    column->addWidget(entryRow);
    setLeadingWidget(m_leading);

    m_longPress.setSingleShot(true);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Taking the index out before the menu opens leaves nothing behind for a later timeout.
        // The index is persistent: it follows its row when others are inserted above during the
        // press, and turns invalid if the row is removed.
        const QPersistentModelIndex index = std::exchange(m_longPressIndex, QPersistentModelIndex());
        if (!index.isValid())
            return;
        // The press became a long press: its release clicks nothing.
        m_delegate->cancelPendingClick();
        openMenu(index.row());
    });

    connect(vm, &NoteDetailsImageVm::changed, this, &NoteCommentSection::syncCount);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &NoteCommentSection::maybeLoadMore);
    // The range also changes without a scroll, when rows arrive or the view is resized. This lets
    // a first page too short to scroll ask for the next one.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &NoteCommentSection::maybeLoadMore);
    syncCount();
}

void NoteCommentSection::setPostHeader(QWidget *header)
{
    if (m_postHeader)
        m_postHeader->deleteLater();
    // Adding the header to the nested layout makes m_leading its parent, which is how the section
    // comes to own it. The previous one is deleted later, from the event loop, so the call may
    // come from one of its own handlers. A null header leaves the slot empty.
    m_postHeader = header;
    if (header)
        m_headerSlot->addWidget(header);
}

std::int64_t NoteCommentSection::postId() const
{
    // 0 stands both for "no post yet" and for a post without an id.
    return m_vm->post() ? m_vm->post()->id.value_or(0) : 0;
}

void NoteCommentSection::syncCount()
{
    const std::int64_t count = m_vm->commentCount();
    m_count->setText(count != 0 ? S::current()->dynamics_note_comment_count(int(count))
                                : S::current()->dynamics_note_no_comment());
}

void NoteCommentSection::maybeLoadMore()
{
    // The signals come many times during one scroll, so a page that is still loading holds back
    // further requests.
    if (!m_vm->hasMoreComments() || m_vm->isLoadingComments() || !m_vm->post())
        return;
    const QScrollBar *bar = verticalScrollBar();
    // With a maximum of 1000 the next page is asked for from 940 on. With nothing to scroll the
    // maximum is 0, and 0 >= -60 asks at once.
    if (bar->value() >= bar->maximum() - kLoadMoreZone)
        startDetached(m_vm->loadComment(postId()), "NoteCommentSection.loadComment");
}

bool NoteCommentSection::postIsMine() const
{
    const QString me = UserInfoVm::instance().currentUser().uid();
    // A signed-out user has an empty uid, which must not match a post whose own user id is empty.
    return !me.isEmpty() && m_vm->post() && m_vm->post()->userId == me;
}

bool NoteCommentSection::isMine(const Comment &comment) const
{
    const QString me = UserInfoVm::instance().currentUser().uid();
    // Without the isEmpty test a comment lacking a user id would count as the signed-out user's
    // own, since both sides would be empty.
    return !me.isEmpty() && comment.userId.value_or(QString()) == me;
}

void NoteCommentSection::openComposerForPost()
{
    if (!LoginRouter::ensureSignedIn(this))
        return;
    // The reply state is set before the input is shown, in the same order as in replyToRow.
    m_vm->judgeSameReply(QString(), QString(), QString());
    m_vm->showBottomInput();
}

void NoteCommentSection::replyToRow(int row, bool namesTarget)
{
    const Comment *c = m_model->commentAt(row);
    const int entry = m_model->entryAt(row);
    // The sign-in check stands last, so a row that can't be answered returns before the login is
    // asked for.
    if (!c || entry < 0 || !LoginRouter::ensureSignedIn(this))
        return;
    // The parent is the top-level comment of the thread, even when the row is a reply: answering
    // reply 57 under comment 12 passes "12" as parent and "57" as the answered id.
    const QString parent = QString::number(m_vm->comments()[std::size_t(entry)].comment.id.value_or(0));
    m_vm->judgeSameReply(comment_row_actions::replyTarget(*c), parent, QString::number(c->id.value_or(0)));
    // Runs after judgeSameReply, which is handed the target first. Replies keep their target
    // whatever namesTarget says.
    if (!namesTarget && m_model->kindAt(row) == CommentThreadModel::RowKind::comment)
        m_vm->forgetReplyTarget();
    m_vm->showBottomInput();
}

void NoteCommentSection::onRegionClicked(int row, const QString &region)
{
    const auto kind = m_model->kindAt(row);
    if (kind == CommentThreadModel::RowKind::moreReplies) {
        // Such a row holds no comment of its own, so it is dealt with before commentAt; clicks on
        // it outside "more" do nothing.
        if (region != QStringLiteral("more") || !LoginRouter::ensureSignedIn(this))
            return;
        const int entry = m_model->entryAt(row);
        const QString parent = QString::number(m_vm->comments()[std::size_t(entry)].comment.id.value_or(0));
        startDetached(m_vm->loadSecondComment(postId(), parent), "NoteCommentSection.loadSecondComment");
        return;
    }
    const Comment *c = m_model->commentAt(row);
    if (!c)
        return;
    if (region == QStringLiteral("avatar")) {
        if (LoginRouter::ensureSignedIn(this))
            m_vm->goToUserDetails(this, c->userId);
    } else if (region == QStringLiteral("like") && m_flavour.commentLikes) {
        // Passes the state the comment has now; a value other than 1 counts as not liked.
        m_vm->likeComment(c->id.value_or(0), c->isLike == 1);
    } else if (region.startsWith(QStringLiteral("picture"))) {
        comment_row_actions::openPicture(this, *c);
    } else if (region.startsWith(QStringLiteral("token:"))) {
        // A token that tapToken does not handle is treated like the plain text around it, and the
        // tap becomes a reply. The named regions must be tested before the catch-all branch below.
        if (!comment_row_actions::tapToken(this, *c, region))
            replyToRow(row);
    } else if (region != RowDelegate::rowRegion()) {
        // The text column: name, badge, content, info line.
        replyToRow(row);
    } else if (m_flavour.bodyReplyNamesNoTarget) {
        // The bare row answers in this flavour alone; in the other, a tap beside the text does
        // nothing.
        replyToRow(row, false);
    }
}

CommentMenuSheet *NoteCommentSection::openMenu(int row)
{
    const std::optional<comment_row_actions::MenuTarget> target =
        comment_row_actions::menuTarget(*m_model, row);
    if (!target)
        return nullptr;
    const S &s = *S::current();
    auto *sheet = new CommentMenuSheet;
    // Pinning is offered to the post's owner, and for top-level comments, not replies.
    if (!target->reply && postIsMine())
        comment_row_actions::addPinRow(sheet);
    const bool namesTarget = !m_flavour.bodyReplyNamesNoTarget;
    // Validity is tested when the action is chosen, as the thread may have changed while the menu
    // was open.
    sheet->addAction(target->reply ? s.long_click_msg_replay() : s.dynamics_note_replay_comment_hit(),
                     [this, at = target->at, namesTarget] {
                         if (at.isValid())
                             replyToRow(at.row(), namesTarget);
                     });
    comment_row_actions::addCopyRow(sheet, *target->comment);
    // The post's owner may delete every comment under it, other users just their own.
    if (postIsMine() || isMine(*target->comment))
        comment_row_actions::addDeleteRow(
            sheet, *m_model, *target, [this] { return LoginRouter::ensureSignedIn(this); },
            [this](int entry, std::int64_t id, int level, int replyIndex) {
                askDelete(entry, id, level, replyIndex);
            });
    startDetached(Navigator::showBottomSheet(this, sheet), "comment menu");
    return sheet;
}

void NoteCommentSection::askDelete(int entry, std::int64_t commentId, int level, int replyIndex)
{
    // The confirmation may come after the view-model is gone, so the callback holds a guarded
    // pointer and no `this`.
    const QPointer<NoteDetailsImageVm> vm(m_vm);
    comment_row_actions::askDelete(this, [vm, entry, commentId, level, replyIndex] {
        if (vm)
            startDetached(vm->deleteComment(entry, commentId, level, replyIndex), "delete comment");
    });
}

bool NoteCommentSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_entryBox && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the box is no click, so dragging off it cancels. Returning true keeps
        // the release from the box itself.
        if (mouse->button() == Qt::LeftButton && m_entryBox->rect().contains(mouse->position().toPoint())) {
            openComposerForPost();
            return true;
        }
    }
    return RefreshListView::eventFilter(watched, event);
}

void NoteCommentSection::mousePressEvent(QMouseEvent *event)
{
    m_longPressIndex = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // Rows without a comment, such as "more replies", and the empty area start no timer.
        if (m_model->commentAt(index.row()) && index.isValid()) {
            m_longPressIndex = index;
            m_longPress.start(longPressMs);
        }
    }
    // The base class still gets the press, so a short one ends as a normal click; the timer's
    // handler cancels that click when the press lasts.
    RefreshListView::mousePressEvent(event);
}

void NoteCommentSection::mouseMoveEvent(QMouseEvent *event)
{
    // Small movements within the row keep the press alive; reaching another row ends it.
    if (m_longPress.isActive() && indexAt(event->position().toPoint()) != m_longPressIndex)
        m_longPress.stop();
    RefreshListView::mouseMoveEvent(event);
}

void NoteCommentSection::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.stop();
    m_longPressIndex = QPersistentModelIndex();
    RefreshListView::mouseReleaseEvent(event);
}

void NoteCommentSection::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // openMenu returns null for rows that have no menu, and the event then goes on to the base
    // class.
    if (index.isValid() && openMenu(index.row())) {
        event->accept();
        return;
    }
    RefreshListView::contextMenuEvent(event);
}
