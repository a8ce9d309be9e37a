/*
 * Shows the user's likes, comments and mentions in one list under three tabs, with unread badges
 * taken from the shared FriendVm. A tab change clears that tab's counter, sets the type on
 * InteractiveMessageVm and refreshes its model. Clicks come from the delegate as region names, and
 * onRegionClicked() turns them into a profile, a post, an expanded text or a token's action. A
 * right click on quoted text is handled apart, in contextMenuEvent().
 */
#include "app/dynamics/views/interactive_message_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/my_comment_entity.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/interactive_message_delegate.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/uzone/circle_details_image.h"
#include "l10n/s.h"

InteractiveMessageView::InteractiveMessageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InteractiveMessageView"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    palette.setColor(QPalette::Base, theme.scaffoldBackground);
    setPalette(palette);

    const S &s = *S::current();
    m_vm = new InteractiveMessageVm(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(s.dynamics_interaction_title(), this);
    m_navBar->setLeading(FNavBar::backButton());
    layout->addWidget(m_navBar);
    // The order of the tabs is relied on elsewhere: rebuildBadges() lists its counts in it, and
    // onTabChanged() derives the counter and the type from the index.
    m_tabs = new InteractionTabBar(
        {s.dynamics_interaction_tab_1(), s.dynamics_interaction_tab_2(), s.dynamics_interaction_tab_3()},
        this);
    layout->addWidget(m_tabs);

    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("interactiveMessageList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_delegate = new InteractiveMessageDelegate(m_vm, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm->model());
    layout->addWidget(m_list, 1);

    connect(m_delegate, &InteractiveMessageDelegate::imagesChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this, &InteractiveMessageView::onRegionClicked);
    connect(m_tabs, &InteractionTabBar::currentChanged, this, &InteractiveMessageView::onTabChanged);
    // FriendVm is shared and lives on its own, so its signal may come at any time; having this
    // page as the receiver ends the connection when the page is destroyed.
    connect(&FriendVm::instance(), &FriendVm::changed, this, &InteractiveMessageView::rebuildBadges);
    // Shows counts that were known before the page opened, for which no further signal needs to
    // come.
    rebuildBadges();
    m_vm->init();
}

InteractiveMessageView::~InteractiveMessageView() = default;

void InteractiveMessageView::rebuildBadges()
{
    const auto &counts = FriendVm::instance().interactionCounts();
    // Counts that are not there yet clear the badges, which is different from three counts of
    // zero.
    if (!counts) {
        m_tabs->setBadges({});
        return;
    }
    m_tabs->setBadges({counts->likes, counts->comment, counts->point});
}

// Only the counter of the chosen tab is set to zero in the change; the other two fields are left
// as they were constructed.
void InteractiveMessageView::onTabChanged(int index)
{
    InteractionCounterChange change;
    if (index == 0)
        change.like = 0;
    else if (index == 1)
        change.comment = 0;
    else
        change.point = 0;
    // Only the local counter: the service learns of the reading when the page is fetched.
    startDetached(FriendVm::instance().updateInteractionMsgCount(false, change),
                  "InteractiveMessageView.clearCounter");
    // Types start at 1 while tabs start at 0, so tabs 0, 1 and 2 ask for types 1, 2 and 3. The
    // type must be set before the refresh that uses it.
    m_vm->setType(index + 1);
    m_vm->onRefresh(true);
}

void InteractiveMessageView::_openUserProfile(const QString &userId)
{
    // An id of spaces only counts as empty and opens nothing.
    const QString uid = userId.trimmed();
    if (uid.isEmpty())
        return;
    startDetached(FriendInfoRouter::goToFriendInfo(this, uid), "InteractiveMessageView.openProfile");
}

// Opens the page that fits the post: type "2" is fetched first and shown in the video feed, a post
// with a blank title opens as a circle post, and any other as a note. The message is taken by
// value because the coroutine can outlive the caller's copy while it waits.
QCoro::Task<void> InteractiveMessageView::_openPostDetail(MyCommentEntity message)
{
    // A missing, zero or negative id ends the task before any request or page.
    if (!message.postId || *message.postId <= 0)
        co_return;
    const std::int64_t id = *message.postId;
    QWidget *page = nullptr;
    if (message.postType == QStringLiteral("2")) {
        // The page can be closed while the request runs. The guard is checked right after the
        // wait, before this is used again for the navigation.
        QPointer<InteractiveMessageView> guard(this);
        QCoro::Task<BaseResponse> request = ApiDynamics::instance().getDynamicsDetail(id);
        const BaseResponse response = co_await std::move(request);
        if (!guard || !response.isSuccess())
            co_return;
        // An answer that cannot be read as a post ends the task without opening a page.
        const auto post = response.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no);
        if (!post)
            co_return;
        page = new VideoFeedView({*post.value}, 1);
    } else if (message.postTitle.value_or(QString()).trimmed().isEmpty()) {
        // The title is blank when it is missing, empty or made of spaces only.
        page = new CircleDetailsImage(id, DynamicsDetailEntity());
    } else {
        page = new NoteDetailsImage(id, std::nullopt);
    }
    QCoro::Task<std::optional<QVariant>> opened = RouterManager::navigateTo(this, page);
    co_await std::move(opened);
}

// Maps the region names that the delegate reports to actions; a name not listed here does nothing.
void InteractiveMessageView::onRegionClicked(const QModelIndex &index, const QString &region)
{
    const MyCommentEntity *found = InteractiveMessageListModel::recordAt(index);
    if (!found)
        return;
    // A copy, because the record belongs to the model and may be replaced while an action is under
    // way.
    const MyCommentEntity message = *found;
    // Capturing by reference is enough, as the lambda is called only within this function and
    // _openPostDetail() takes its own copy of the message.
    const auto openPost = [&] { startDetached(_openPostDetail(message), "InteractiveMessageView.openPost"); };
    if (region == QStringLiteral("avatar")) {
        _openUserProfile(message.userId.value_or(QString()));
    } else if (region == QStringLiteral("like") || region == QStringLiteral("quote") ||
               region.startsWith(QStringLiteral("cover")) || region == QStringLiteral("play") ||
               region == QStringLiteral("quoteText")) {
        openPost();
    } else if (region == QStringLiteral("content")) {
        // A text with a mention or a reply marker acts through its tokens only.
        if (!InteractiveMessageDelegate::hasUserMention(InteractiveMessageDelegate::contentText(message)))
            openPost();
    } else if (region == QStringLiteral("more")) {
        // Expansion is kept by row number in the delegate, not in the record.
        m_delegate->toggleExpanded(index.row());
        // The row's height changes with it.
        m_list->doItemsLayout();
    } else if (region.startsWith(QStringLiteral("token:"))) {
        SpecialTextStyle style = SpecialTextView::defaultStyle();
        style.size = InteractiveMessageDelegate::kContentSize;
        const auto spans =
            MySpecialTextSpanBuilder::build(InteractiveMessageDelegate::contentText(message), style);
        // The number after the six characters of "token:" is an index into the spans, so "token:2"
        // means the third one. It fits only if the spans are built here from the same text as the
        // delegate's. The range check drops an index beyond the end.
        const int span = region.mid(6).toInt();
        if (span >= 0 && span < spans.size())
            MySpecialTextSpanBuilder(this).onTap(spans[span]);
    }
}

// Offers a copy menu over quoted text only; elsewhere in a row, or where there is no row, it
// returns without one.
void InteractiveMessageView::contextMenuEvent(QContextMenuEvent *event)
{
    // The quoted post's text is painted, not selectable: its menu copies its plain form.
    const QPoint pos = m_list->viewport()->mapFrom(this, event->pos());
    const QModelIndex index = m_list->indexAt(pos);
    const MyCommentEntity *message = InteractiveMessageListModel::recordAt(index);
    if (!message)
        return;
    // The region is looked up by the point in viewport coordinates, the same that indexAt() used.
    const QString region = m_delegate->regionAt(RowDelegate::optionInView(m_list, index), index, pos);
    if (region != QStringLiteral("quoteText"))
        return;
    // Worked out before the menu opens and captured by value, since popup() returns at once and
    // the record may change before the user chooses.
    const QString plain =
        text_field_config::parseSpecialText(InteractiveMessageDelegate::quoteText(*message));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quoteMenu"));
    // The menu is a child of the page, so without this each right click would leave one more
    // behind until the page closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(S::current()->long_click_msg_copy(),
                    [plain] { QApplication::clipboard()->setText(plain); });
    menu->popup(event->globalPos());
    event->accept();
}
