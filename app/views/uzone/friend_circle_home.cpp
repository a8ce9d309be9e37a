/*
 * Shows a feed of circle posts in a refreshable list, either one user's or everybody's, and lets
 * the second kind start a new post. The constructor wires model, delegate and list, then starts a
 * detached coroutine that hands the stored position to the model before the first refresh. Model
 * signals drive the empty label, and a published post reloads the feed. Publishing runs through a
 * sign-in check and a storage step to a bottom sheet whose rows open the editors. Coroutines and
 * sheet rows hold guarded pointers, because the page may be closed while they wait.
 */
#include "app/views/uzone/friend_circle_home.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/components/choice_sheet.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/event/event_bus.h"
#include "app/event/post_published_event.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/utils/circle_publish.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "l10n/s.h"

namespace {
constexpr int kMomentsPublishSize = 56;
constexpr int kMomentsPublishMargin = 24;
} // namespace

FriendCircleHome::FriendCircleHome(QString userId, const QString &title, int srcFrom, QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId)),
      m_title(title.isEmpty() ? S::current()->contact_info_circle_tip() : title), m_srcFrom(srcFrom)
{
    setObjectName(QStringLiteral("FriendCircleHome"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(m_title, this);
    column->addWidget(m_navBar);
    m_list = new RefreshListView(this);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::feed, m_list);
    // An empty user id becomes no user at all, which selects the feed of everybody; the same test
    // decides further down whether there is a publish button.
    m_vm = new CircleVm(2, m_userId.isEmpty() ? std::nullopt : std::optional<QString>(m_userId), this);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    CirclePostActions::attach(m_list, m_vm, m_delegate, m_srcFrom);
    column->addWidget(m_list, 1);
    CirclePage::useCardColours(m_list->viewport());
    // An empty feed says so, over the list, once a load has answered.
    m_empty = new QLabel(S::current()->moments_empty(), this);
    m_empty->setObjectName(QStringLiteral("moments-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;background:transparent;"));
    m_empty->hide();
    // Row changes alone are not enough: a load that brings nothing inserts no row, so the end of
    // loading has to trigger this check too. Before the first answer and during a reload the label
    // stays hidden even with zero rows.
    const auto emptiness = [this] {
        m_empty->setVisible(m_vm->size() == 0 && m_vm->hasLoaded() && !m_vm->isLoading());
        placeEmpty();
    };
    connect(m_vm, &QAbstractItemModel::rowsInserted, this, emptiness);
    connect(m_vm, &QAbstractItemModel::rowsRemoved, this, emptiness);
    connect(m_vm, &QAbstractItemModel::modelReset, this, emptiness);
    connect(m_vm, &PagedListModel::loadingChanged, this, emptiness);
    // A post published from anywhere (this page's editors included) shows at once: the feed starts again.
    app_main::eventBus().on<PostPublishedEvent>(this, [this](const PostPublishedEvent &) { m_vm->reload(); });
    // Only the feed of everybody publishes: a user's moments are read, not written to.
    if (m_userId.isEmpty()) {
        m_publish = new QPushButton(QStringLiteral("+"), this);
        m_publish->setObjectName(QStringLiteral("moments-publish"));
        m_publish->setToolTip(S::current()->dynamics_publish_circle());
        m_publish->setCursor(Qt::PointingHandCursor);
        m_publish->setFixedSize(kMomentsPublishSize, kMomentsPublishSize);
        // Half of 56 gives a radius of 28, which makes the square button a circle.
        m_publish->setStyleSheet(
            QStringLiteral("QPushButton{border:none;border-radius:%1px;background:#F5443B;"
                           "color:white;font-size:28px;}")
                .arg(kMomentsPublishSize / 2));
        connect(m_publish, &QPushButton::clicked, this,
                [this] { startDetached(publish(), "moments publish"); });
        placePublishButton();
    }
    startDetached(start(), "moments feed");
}

void FriendCircleHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button and the label lie outside the layout, so each resize has to place them again.
    placePublishButton();
    placeEmpty();
}

void FriendCircleHome::placeEmpty()
{
    // List and label are both children of the page, so the list's geometry applies unchanged.
    // Raising the label would cover the button, which is therefore raised after it.
    m_empty->setGeometry(m_list->geometry());
    m_empty->raise();
    if (m_publish)
        m_publish->raise();
}

void FriendCircleHome::placePublishButton()
{
    if (!m_publish)
        return;
    // In a page 400 wide and 800 high the button's corner lands at 320, 720, leaving 24 free to
    // the right and below.
    m_publish->move(width() - kMomentsPublishSize - kMomentsPublishMargin,
                    height() - kMomentsPublishSize - kMomentsPublishMargin);
    m_publish->raise();
}

QCoro::Task<void> FriendCircleHome::publish()
{
    QPointer<FriendCircleHome> guard(this);
    if (!LoginRouter::ensureSignedIn(this))
        co_return;
    // The sheet opens from the callback rather than after the await, and the page may be gone by
    // the time it runs.
    co_await PermissionApplyUtils::storage(this, [guard] {
        if (guard)
            guard->openPublishSheet();
    });
}

void FriendCircleHome::openPublishSheet()
{
    auto *sheet = new ChoiceSheet();
    sheet->setObjectName(QStringLiteral("MomentsPublishSheet"));
    // The rows act from the page, not from the sheet, which is gone by then.
    QPointer<FriendCircleHome> page(this);
    sheet->addRow(S::current()->moments_publish_text(), QStringLiteral("publishText"), [page] {
        if (page)
            startDetached(RouterManager::navigateTo(page, new PublishNotesFriend(2)), "text moment");
    });
    sheet->addDivider(1);
    sheet->addRow(S::current()->moments_publish_album(), QStringLiteral("publishAlbum"), [page] {
        if (page)
            startDetached(circle_publish::pickAndPublish(page), "moment from album");
    });
    sheet->addDivider(8);
    sheet->addRow(S::current()->cancel(), QStringLiteral("publishCancel"), nullptr, true);
    startDetached(Navigator::showBottomSheet(this, sheet), "moments publish sheet");
}

QCoro::Task<void> FriendCircleHome::start()
{
    QPointer<FriendCircleHome> guard(this);
    // No position is asked here: the feed of everybody uses the one the circle page stored last.
    const std::optional<QString> stored = co_await SpUtil::getLocation();
    if (!guard)
        co_return;
    // Must come before the refresh, so the position is in place when the first load begins; with
    // none stored an empty text is set.
    m_vm->setLocation(stored.value_or(QString()));
    m_list->startRefresh();
}
