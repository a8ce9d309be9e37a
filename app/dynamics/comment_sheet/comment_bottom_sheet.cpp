/*
 * Builds the comment sheet and turns taps, holds and scrolling into calls on the functions of its
 * source. Comments flow one way: the engine holds them, the model gives them as rows, the delegate
 * paints them, and the engine's change signal keeps the title in step. Clicks arrive from the
 * delegate as named regions, while long presses, context menus and taps on the composer bar come
 * through one event filter. Requests run as detached tasks, so no handler here waits for a page.
 * Answering takes two steps in a fixed order: judgeSameReply names the target, then the composer
 * is shown.
 */
#include "app/dynamics/comment_sheet/comment_bottom_sheet.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/widgets/comment_entry_box.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/comment_row_actions.h"
#include "app/dynamics/widgets/comment_row_delegate.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// Distance from the end of the scroll range at which the sheet asks the next page.
constexpr int kSheetLoadMoreZone = 60;

} // namespace

// The source is moved into the member first, so the body reads m_source; the parameter may already
// be empty.
CommentBottomSheet::CommentBottomSheet(CommentSheetSource source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("CommentBottomSheet"));
    // A QWidget subclass does not paint a style sheet background without this attribute, so colour
    // and corners depend on it.
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QString radius = m_source.roundedTop ? QStringLiteral("12px") : QStringLiteral("0px");
    // %2 stands twice and one argument fills both places, so the two top corners share a radius.
    setStyleSheet(QStringLiteral("#CommentBottomSheet { background: %1; border-top-left-radius: %2; "
                                 "border-top-right-radius: %2; }"
                                 "#comment-sheet-title { color: %3; }"
                                 "#comment-sheet-list { background: transparent; }")
                      .arg(theme.dark ? QStringLiteral("#1C1C1E") : QStringLiteral("#FFFFFF"), radius,
                           theme.onSurface.name()));
    setFixedHeight(kHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("comment-sheet-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedHeight(46);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(int(SpecialTextLayout::pixelSizeOf(14)));
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("comment-sheet-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    // The sheet finds the end of the list itself, in maybeLoadMore, so the list's own paging stays
    // off.
    m_list->setLoadMoreEnabled(false);
    // The rows of page 1 arrive above the footer, the only row there was: held in place, the footer would
    // scroll the list to its end and ask the next page at once.
    m_list->setKeepsReadingPosition(false);
    m_model = new CommentThreadModel(m_source.engine, this);
    m_delegate = new CommentRowDelegate(m_model, this);
    m_delegate->setOwnerUid(m_source.ownerUid);
    m_delegate->setFixedSizeReplies(true);
    // The delegate gets functions, not values, so a change shows only after a repaint is asked
    // for: runLoadMore does that with dataChanged, a like by updating the viewport.
    m_delegate->setQuietFooter([this] { return m_loadMoreIndicator; });
    // A comment that is not animating has no entry, so value() gives null and the answer is -1; a
    // running animation gives 0 to 1.
    m_delegate->setLikeProgress([this](std::int64_t commentId) {
        const QVariantAnimation *animation = m_likeAnimations.value(commentId);
        return animation ? animation->currentValue().toReal() : -1.0;
    });
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_list->setRefreshAction(m_source.refresh);
    column->addWidget(m_list, 1);
    connect(m_delegate, &CommentRowDelegate::imagesChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(
        m_delegate, &RowDelegate::regionClicked, this,
        [this](const QModelIndex &index, const QString &region) { onRegionClicked(index.row(), region); });
    // Mouse and context menu events of a scroll area go to its viewport, not to the view, so the
    // filter sits there.
    m_list->viewport()->installEventFilter(this);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;")
                               .arg(theme.dark ? QStringLiteral("#333333") : QStringLiteral("#EEEEEE")));
    column->addWidget(divider);

    auto *bar = new QWidget(this);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(16, 8, 16, 8);
    m_composerBar = makeCommentEntryBox(QStringLiteral("comment-sheet-composer"), bar);
    m_composerBar->installEventFilter(this);
    barLine->addWidget(m_composerBar);
    column->addWidget(bar);

    m_longPress.setSingleShot(true);
    // The index is taken out before the menu opens, so one hold opens at most one menu. Being
    // persistent, it follows its comment when rows are inserted above it during the hold, and
    // turns invalid when the row is removed.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        const QPersistentModelIndex index = std::exchange(m_longPressIndex, QPersistentModelIndex());
        if (!index.isValid())
            return;
        // The press became a long press: its release taps nothing.
        m_delegate->cancelPendingClick();
        openMenu(index.row());
    });

    if (m_source.engine)
        connect(m_source.engine, &CommentEngine::changed, this, &CommentBottomSheet::syncTitle);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CommentBottomSheet::maybeLoadMore);
    // The signal reports later changes only, so the first title is set by hand. Without an engine
    // the count is taken as 0.
    syncTitle();
}

CommentBottomSheet *CommentBottomSheet::open(CommentSheetSource source, QWidget *context)
{
    // This must come before the move below, which may leave the function empty.
    if (source.refresh)
        startDetached(source.refresh(), "comment sheet: page 1");
    auto *sheet = new CommentBottomSheet(std::move(source));
    startDetached(Navigator::showBottomSheet(context, sheet), "comment sheet");
    return sheet;
}

void CommentBottomSheet::syncTitle()
{
    const std::int64_t count = m_source.engine ? m_source.engine->count() : 0;
    m_title->setText(count != 0 ? S::current()->dynamics_note_comment_count(int(count))
                                : S::current()->dynamics_note_no_comment());
}

bool CommentBottomSheet::loadMore()
{
    const CommentEngine *engine = m_source.engine;
    // Several scroll steps can fall inside the load zone, so repeated calls are normal and these
    // tests hold them back. For a source that waits, the indicator blocks until its task ends; for
    // one that does not, the engine's isLoading has to do it.
    if (!engine || !m_source.loadMore || !engine->hasMore() || engine->isLoading() || m_loadMoreIndicator)
        return false;
    startDetached(runLoadMore(), "comment sheet: next page");
    return true;
}

QCoro::Task<void> CommentBottomSheet::runLoadMore()
{
    // The sheet may be destroyed while the page is on its way. After the wait no member may be
    // touched before this pointer is tested.
    QPointer<CommentBottomSheet> self(this);
    QCoro::Task<void> page = m_source.loadMore();
    if (!m_source.loadMoreWaits) {
        // The indicator ends at once; the rows follow when the page lands.
        startDetached(std::move(page), "comment sheet: next page");
        co_return;
    }
    m_loadMoreIndicator = true;
    // The last row is the footer. Reporting it as changed makes the view repaint it with the
    // indicator, although no data of the model changed.
    m_model->dataChanged(m_model->index(m_model->rowCount() - 1), m_model->index(m_model->rowCount() - 1));
    co_await std::move(page);
    if (!self)
        co_return;
    m_loadMoreIndicator = false;
    // The row count is read again because the page may have pushed the footer down: with 21 rows
    // before and 41 after, index 20 was repainted above and index 40 is now.
    m_model->dataChanged(m_model->index(m_model->rowCount() - 1), m_model->index(m_model->rowCount() - 1));
}

void CommentBottomSheet::maybeLoadMore()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // A list that fits has a maximum of 0, and 0 >= 0 - 60 holds, so without the first test it
    // would ask for pages with no scrolling. With a maximum of 1000, the next page is asked from
    // 940 on.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - kSheetLoadMoreZone)
        loadMore();
}

QString CommentBottomSheet::me() const
{
    // Signed out gives an empty text, which callers must rule out before they compare it with
    // another id.
    return UserInfoVm::instance().isSignedIn() ? UserInfoVm::instance().currentUser().uid() : QString();
}

bool CommentBottomSheet::ownerIsMe() const
{
    const QString mine = me();
    // Signed out and with an unknown owner, both texts would be empty and equal; testing `mine`
    // first keeps that from counting as ownership.
    return !mine.isEmpty() && m_source.ownerUid && m_source.ownerUid() == mine;
}

bool CommentBottomSheet::mayDelete(const Comment &comment) const
{
    const QString mine = me();
    // A missing user id becomes an empty text, which cannot match because `mine` is tested for
    // being empty first.
    return ownerIsMe() || (!mine.isEmpty() && comment.userId.value_or(QString()) == mine);
}

void CommentBottomSheet::replyTo(int row, bool checkSignIn)
{
    const Comment *c = m_model->commentAt(row);
    const int entry = m_model->entryAt(row);
    // The sign-in test stands last, so a row that cannot be answered never brings up the login.
    if (!c || entry < 0 || !m_source.engine || (checkSignIn && !LoginRouter::ensureSignedIn(this)))
        return;
    // The parent is the top-level comment even when the row is a reply. Answering reply 25 under
    // comment 10 gives parent "10" and replied id "25"; answering comment 10 itself gives "10" for
    // both.
    const QString parent =
        QString::number(m_source.engine->comments()[std::size_t(entry)].comment.id.value_or(0));
    // The target is set before the composer opens. Both functions are called without a test, so a
    // source must supply them.
    m_source.judgeSameReply(comment_row_actions::replyTarget(*c), parent, QString::number(c->id.value_or(0)));
    m_source.showComposer(this);
}

void CommentBottomSheet::toggleLike(int row)
{
    const Comment *c = m_model->commentAt(row);
    if (!c || !m_source.engine)
        return;
    const std::int64_t id = c->id.value_or(0);
    // A second tap during the animation would toggle the like straight back, so it is dropped
    // while the entry exists.
    if (m_likeAnimations.contains(id))
        return;
    // Signed out the engine asks for the login and nothing turns, so nothing animates.
    const bool signedIn = UserInfoVm::instance().isSignedIn();
    // The second argument is the state before the tap: a comment already liked passes true.
    m_source.engine->likeComment(id, c->isLike == 1);
    if (!signedIn || likeAnimationMs <= 0)
        return;
    // The heart swells and settles in its new state; the rows repaint as it goes.
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(likeAnimationMs);
    connect(animation, &QVariantAnimation::valueChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    // The entry goes first, so the delegate can no longer reach an animation that is about to be
    // deleted; the last update then paints with progress -1. deleteLater is needed because the
    // animation is still emitting this signal.
    connect(animation, &QVariantAnimation::finished, this, [this, id, animation] {
        m_likeAnimations.remove(id);
        animation->deleteLater();
        m_list->viewport()->update();
    });
    m_likeAnimations.insert(id, animation);
    animation->start();
}

void CommentBottomSheet::onRegionClicked(int row, const QString &region)
{
    const auto kind = m_model->kindAt(row);
    const CommentEngine *engine = m_source.engine;
    // These rows are handled before the test for a comment; the entry leads to the top-level
    // comment whose replies are asked for.
    if (kind == CommentThreadModel::RowKind::moreReplies) {
        const int entry = m_model->entryAt(row);
        if (region != QStringLiteral("more") || !engine || entry < 0 || !m_source.loadReplies)
            return;
        const QString parent = QString::number(engine->comments()[std::size_t(entry)].comment.id.value_or(0));
        startDetached(m_source.loadReplies(parent), "comment sheet: replies");
        return;
    }
    const Comment *c = m_model->commentAt(row);
    if (!c)
        return;
    const bool reply = kind == CommentThreadModel::RowKind::reply;
    if (region == QStringLiteral("avatar")) {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        // Pausing waits until the sign-in is settled, so playback is not paused when the user
        // stays signed out.
        if (m_source.pausePlayer)
            m_source.pausePlayer();
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, c->userId.value_or(QString())),
                      "comment sheet: profile");
    } else if (region == QStringLiteral("like") || region == QStringLiteral("likeCount")) {
        toggleLike(row);
    } else if (region.startsWith(QStringLiteral("picture"))) {
        comment_row_actions::openPicture(this, *c);
    } else if (region.startsWith(QStringLiteral("token:"))) {
        // When tapToken does not take the tap, it counts as a tap on the text and starts a reply.
        if (!comment_row_actions::tapToken(this, *c, region))
            replyTo(row, true);
    } else if (!reply || region == QStringLiteral("content")) {
        replyTo(row, true);
    } else {
        // Elsewhere on a reply's body: the reply is answered without asking for the sign-in.
        replyTo(row, false);
    }
}

CommentMenuSheet *CommentBottomSheet::openMenu(int row)
{
    const std::optional<comment_row_actions::MenuTarget> target =
        comment_row_actions::menuTarget(*m_model, row);
    if (!target)
        return nullptr;
    const bool reply = target->reply;
    auto *menu = new CommentMenuSheet;
    if (!reply && m_source.offersPin && ownerIsMe())
        comment_row_actions::addPinRow(menu);
    // A comment's "回复" asks for no sign-in and leaves the menu open beneath the composer; a reply's asks.
    menu->addAction(S::current()->long_click_msg_replay(), [this, at = target->at, reply] {
        if (at.isValid())
            replyTo(at.row(), reply);
    });
    comment_row_actions::addCopyRow(menu, *target->comment);
    if (mayDelete(*target->comment))
        comment_row_actions::addDeleteRow(menu, *m_model, *target, nullptr,
                                          [this](int entry, std::int64_t id, int level, int replyIndex) {
                                              askDelete(entry, id, level, replyIndex);
                                          });
    startDetached(Navigator::showBottomSheet(this, menu), "comment sheet: menu");
    return menu;
}

void CommentBottomSheet::askDelete(int entry, std::int64_t commentId, int level, int replyIndex)
{
    // The confirm handler carries its own copy of the function and touches no member of the sheet.
    const auto remove = m_source.deleteComment;
    if (!remove)
        return;
    comment_row_actions::askDelete(this, [remove, entry, commentId, level, replyIndex] {
        startDetached(remove(entry, commentId, level, replyIndex), "comment sheet: delete");
    });
}

bool CommentBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_composerBar) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A tap counts when the left button is released inside the box, so dragging off it
            // first cancels the tap.
            if (mouse->button() == Qt::LeftButton &&
                m_composerBar->rect().contains(mouse->position().toPoint())) {
                // The bar answers no particular comment, so empty texts replace the target of an
                // earlier reply.
                m_source.judgeSameReply(QString(), QString(), QString());
                m_source.showComposer(this);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Clearing the index first means that a press with another button, or off the comments,
        // leaves nothing for a timer still running to open.
        m_longPressIndex = QPersistentModelIndex();
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid() && m_model->commentAt(index.row())) {
            m_longPressIndex = index;
            m_longPress.start(longPressMs);
        }
        break;
    }
    case QEvent::MouseMove:
        // Moving within the pressed row keeps the hold alive; reaching another row or empty space
        // ends it.
        if (m_longPress.isActive() &&
            m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()) != m_longPressIndex)
            m_longPress.stop();
        break;
    case QEvent::MouseButtonRelease:
        m_longPress.stop();
        m_longPressIndex = QPersistentModelIndex();
        break;
    case QEvent::ContextMenu: {
        const QModelIndex index = m_list->indexAt(static_cast<QContextMenuEvent *>(event)->pos());
        // The event is consumed only when a menu opened; rows without one let it pass on.
        if (index.isValid() && openMenu(index.row()))
            return true;
        break;
    }
    default:
        break;
    }
    // Presses, moves and releases still reach the list, so ordinary clicks keep working. That is
    // why the long press has to cancel the pending click itself.
    return QWidget::eventFilter(watched, event);
}
