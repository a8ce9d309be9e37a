/*
 * Shows one circle post over its comments and keeps the card and the bottom bar in step with the
 * view model, which holds the post and the comment count. The constructor builds the widgets,
 * connects the signals, fills the page once and then starts the loading; from there postChanged
 * refreshes the card and the bar, while changed refreshes the bar and touches the card when its
 * counts differ. User actions go to the view model or to the shared post helpers, and their
 * results come back through the same refresh. The menu and the composer open as bottom sheets on
 * the navigator that desktop_workspace picks.
 */
#include "app/views/uzone/circle_details_image.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/views/post_page_parts.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/dynamics/widgets/like_button.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/uzone/vm/circle_details_image_vm.h"
#include "app/views/uzone/widget/circle_item.h"
#include "l10n/s.h"

namespace {

const QColor kCircleDetailStar(0xFB, 0xD2, 0x6B);

// An icon and its count; a count of 0 shows no number.
// A count beside its picture: none for 0.
QString circleDetailCount(long long count)
{
    return count != 0 ? QString::number(count) : QString();
}

} // namespace

// The view model is a child of the page and so lives as long as it does. The order in the body
// matters: the card and the bar's buttons must exist before syncPost, which uses them without a
// null check, and the signals are connected before onInit starts, so that a change made during
// loading is not missed.
CircleDetailsImage::CircleDetailsImage(std::int64_t id, std::optional<DynamicsDetailEntity> entity,
                                       QWidget *parent)
    : QWidget(parent), m_id(id), m_vm(new CircleDetailsImageVm(this))
{
    setObjectName(QStringLiteral("CircleDetailsImage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->circle_detail(), this);
    m_more = post_page_parts::barButton(QStringLiteral("circlePostMore"), bar);
    m_more->setText(QStringLiteral("⋯"));
    QFont big = m_more->font();
    big.setPixelSize(24);
    m_more->setFont(big);
    connect(m_more, &QToolButton::clicked, this, [this] { openPostMenu(); });
    bar->setActions({m_more});
    column->addWidget(bar);

    NoteCommentSection::Flavour flavour;
    // The flavour is filled in before the section is built, since it is handed over in the
    // constructor.
    flavour.commentLikes = false;
    flavour.bodyReplyNamesNoTarget = true;
    m_section = new NoteCommentSection(m_vm, this, flavour);
    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    // value_or copies the entity here, because the same optional is moved into onInit at the end;
    // moving it earlier would leave the view model without it. Without an entity the card starts
    // on an empty post.
    m_card = new CircleItem(entity.value_or(DynamicsDetailEntity{}), true, 0, header);
    headerColumn->addWidget(m_card);
    auto *divider = new QFrame(header);
    divider->setFixedHeight(1);
    // The theme's colour is read once, while the page is built.
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(ThemeManager::currentOrFallbackTheme().divider.name()));
    headerColumn->addWidget(divider);
    m_section->setPostHeader(header);
    // The section takes all the height that is left, which keeps the bar below it at the bottom
    // edge.
    column->addWidget(m_section, 1);
    column->addWidget(buildBottomBar());

    connect(m_vm->commentEngine(), &CommentEngine::composerRequested, this,
            &CircleDetailsImage::openComposer);
    connect(m_vm, &NoteDetailsImageVm::postChanged, this, &CircleDetailsImage::syncPost);
    connect(m_vm, &NoteDetailsImageVm::changed, this, &CircleDetailsImage::syncBar);
    syncPost();
    startDetached(m_vm->onInit(id, std::move(entity), this), "CircleDetailsImage.onInit");
}

CircleDetailsImage::~CircleDetailsImage() = default;

CommentComposer *CircleDetailsImage::composer() const
{
    return CommentComposerSheet::current(m_vm->commentEngine());
}

// Returns a copy, so changes to it do not reach the view model. An empty record has no id, which
// callers have to allow for.
DynamicsDetailEntity CircleDetailsImage::record() const
{
    return m_vm->post().value_or(DynamicsDetailEntity{});
}

// Gives the card the same comment count as the bar. If the held post says 3 comments and the view
// model counts 4, the card shows 4; the held post keeps its 3.
DynamicsDetailEntity CircleDetailsImage::cardRecord() const
{
    DynamicsDetailEntity post = record();
    // The card's comment count is the page's.
    post.commentTotal = m_vm->commentCount();
    return post;
}

// Sets m_prompt, m_like, m_collect and m_comment as it builds the bar, so it must run before the
// first syncBar. The returned bar is already a child of the page; the caller adds it to the
// layout.
QWidget *CircleDetailsImage::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("circlePostBottomBar"));
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    m_prompt = post_page_parts::commentPrompt(QStringLiteral("✎ ") +
                                                  S::current()->dynamics_note_edit_comment_hit_2(),
                                              QStringLiteral("circlePostPrompt"), bar);
    connect(m_prompt, &QPushButton::clicked, this, &CircleDetailsImage::openComposerForPost);
    row->addWidget(m_prompt, 1);

    // The button hands the wanted state to the view model and gets its answer back through the
    // callback; once answered, syncBar draws the button from the held post again.
    m_like = new LikeButton([this](bool liked) { return m_vm->likePost(liked); }, bar);
    connect(m_like, &LikeButton::answered, this, &CircleDetailsImage::syncBar);
    row->addWidget(m_like);

    m_collect = post_page_parts::barButton(QStringLiteral("circlePostCollect"), bar);
    connect(m_collect, &QToolButton::clicked, this, [this] {
        // The bar is drawn twice: at once, from what the view model holds right after the call,
        // and again whenever toggleCollect runs the callback. The callback captures the page
        // itself, without a guard.
        post_page_parts::toggleCollect(this, m_vm, [this] { syncBar(); });
        syncBar();
    });
    row->addWidget(m_collect);

    m_comment = post_page_parts::barButton(QStringLiteral("circlePostComments"), bar);
    connect(m_comment, &QToolButton::clicked, this, &CircleDetailsImage::openComposerForPost);
    row->addWidget(m_comment);
    return bar;
}

bool CircleDetailsImage::postIsMine() const
{
    return post_page_parts::isOwnPost(m_vm->post());
}

void CircleDetailsImage::openComposerForPost()
{
    post_page_parts::composeNewComment(this, m_vm);
}

// The full refresh: it hands the card the whole post, so that changes to texts or pictures show
// too, which the comparison in syncBar would not notice.
void CircleDetailsImage::syncPost()
{
    m_card->setPost(cardRecord());
    syncBar();
}

// Redraws the bar from the view model. While no post is held, the page shows neither a like nor a
// collection, and both totals are 0, which leaves the collect count blank.
void CircleDetailsImage::syncBar()
{
    const std::optional<DynamicsDetailEntity> &post = m_vm->post();
    m_like->setState(post && post->isLike == 1, post ? post->likeTotal : 0);
    const bool collected = post && post->isCollect == 1;
    post_page_parts::setCollectCount(m_collect, collected, kCircleDetailStar,
                                     circleDetailCount(post ? post->collectTotal : 0));
    post_page_parts::setBarCount(m_comment, FStyle::glyphComment, std::nullopt,
                                 circleDetailCount(m_vm->commentCount()));
    // Sets the card again only if one of three values differs, so a signal that changes nothing
    // visible on it does not rebuild it. Going from 4 likes to 5 passes the test; a change in the
    // collect count alone does not.
    const DynamicsDetailEntity shown = cardRecord();
    if (m_card->post().commentTotal != shown.commentTotal || m_card->post().likeTotal != shown.likeTotal ||
        m_card->post().isLike != shown.isLike)
        m_card->setPost(shown);
}

// Builds a fresh sheet for each opening, so the choice of actions follows who owns the post at
// that moment: delete comes first and edit last, both for the user's own post. The sheet is
// returned while its opening runs detached, so a caller should not rely on it staying alive.
CommentMenuSheet *CircleDetailsImage::openPostMenu()
{
    auto *sheet = new CommentMenuSheet;
    // The actions run later, when the sheet or the page may be gone; both are held by QPointer and
    // tested before use.
    const QPointer<CommentMenuSheet> guard(sheet);
    const QPointer<CircleDetailsImage> page(this);
    const auto close = [guard] {
        if (guard)
            guard->close();
    };
    const S &s = *S::current();
    if (postIsMine())
        sheet->addAction(s.contact_del(), [page, close] {
            // The menu closes before the question about deleting appears, and does so even if the
            // page no longer exists.
            close();
            if (page)
                page->askDelete();
        });
    sheet->addAction(s.uninterested(), [page, close] {
        // A user who is not signed in leaves here, before the close, so the menu stays open.
        if (!page || !LoginRouter::ensureSignedIn(page))
            return;
        close();
        // Only the reader's wish: nothing goes to the service.
        IMToast::showDetached(S::current()->uninterested_tip());
    });
    sheet->addAction(s.long_click_msg_report(), [page, close] {
        if (!page || !LoginRouter::ensureSignedIn(page))
            return;
        close();
        const DynamicsDetailEntity post = page->record();
        // An author id stored as the text "null" counts as no author and is passed on as an empty
        // text, as is a missing post id.
        const QString author = post.userId == QLatin1String("null") ? QString() : post.userId;
        ReportSelectView::openWorkReport(page, author, ReportWorkType::tz,
                                         post.id ? QString::number(*post.id) : QString());
    });
    if (postIsMine())
        sheet->addAction(s.edit(), [page, guard] {
            // The post is copied into the editor's arguments, so one must be held at the time of
            // the tap. The sheet is not closed here, since it is the context the editor is opened
            // from.
            if (!page || !guard || !page->m_vm->post())
                return;
            PublishNotesArguments arguments;
            arguments.editorType = 2;
            arguments.post = *page->m_vm->post();
            // The editor takes the sheet's place; closing it comes back here.
            startDetached(RouterManager::navigateTo(guard, new PublishNotes(std::move(arguments)), true),
                          "circle post editor");
        });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showBottomSheet(this, sheet, options), "circle post menu");
    return sheet;
}

void CircleDetailsImage::askDelete()
{
    // The id of the held post comes first; the id the page was opened with steps in both when no
    // post is held and when the held one has no id.
    NoteDetailsImage::askDeletePost(this, m_vm->post() ? m_vm->post()->id.value_or(m_id) : m_id);
}

// Runs when the comment engine asks for a composer. The sheet is tied to that engine, which is
// also how composer() finds it.
void CircleDetailsImage::openComposer()
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    CommentComposerSheet::show(m_vm->commentEngine(), this, options);
}
