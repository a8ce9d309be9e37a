/*
 * Shows video posts as vertically paged, full-screen items and keeps playback on the current one.
 * VideoFeedVm owns the list; its `changed` signal leads to onListChanged, which realigns the
 * pager's pages with the posts, and the pager's page changes lead to onPageChanged, which tells
 * the view-model. Both paths end in resumeCurrentOnly. m_currentId, not an index, says which post
 * is current, because indexes shift when posts come or go. Taps on a page are routed to the
 * view-model, a sheet or another route, and publish() runs separately as a detached task.
 */
#include "app/video_feed/video_feed_view.h"

#include <QFileInfo>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "app/components/confirm_dialog.h"
#include "app/components/vertical_pager.h"
#include "app/components/visibility_watcher.h"
#include "app/dynamics/comment_sheet/pager_comment_sheets.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/event/home_tab_refresh_event.h"
#include "app/main.h"
#include "app/my_app.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/video_compress_helper.h"
#include "app/utils/video_utils.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/video_feed/widgets/short_video_item.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/shop/shop_address.h"
#include "app/views/shop/shop_web_view.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

constexpr int kPublishSize = 40;
constexpr int kPublishMargin = 12;

// A white "+" in a rounded frame: the publish glyph, drawn at its size.
QIcon videoFeedPublishIcon()
{
    // The 9..39 square and the strokes crossing at 24,24 are centred in these 48 pixels; the
    // button then scales the icon down to 28.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawRoundedRect(QRectF(9, 9, 30, 30), 7, 7);
    painter.drawLine(QPointF(24, 17), QPointF(24, 31));
    painter.drawLine(QPointF(17, 24), QPointF(31, 24));
    return QIcon(pixmap);
}

} // namespace

VideoFeedView::VideoFeedView(QList<DynamicsDetailEntity> posts, int mode, QWidget *parent)
    : QWidget(parent), m_posts(std::move(posts)), m_mode(mode)
{
    // The style sheet below selects by this name, so the two must change together; the selector
    // keeps the black background off child widgets.
    setObjectName(QStringLiteral("VideoFeedView"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VideoFeedView { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new VerticalPager(this);
    layout->addWidget(m_pager);
    m_vm = new VideoFeedVm(this);
    m_watcher = new VisibilityWatcher(this);
    m_pager->setBuilder([this](int index) { return buildPage(index); });
    // A page change shows the page that left for the post that comes: no page is built after the first three.
    m_pager->setRebinder([this](QWidget *page, int index) { return rebindPage(page, index); });
    connect(m_pager, &VerticalPager::pageChanged, this, &VideoFeedView::onPageChanged);
    // A tap anywhere on the pager toggles the current item, and does nothing when the current post
    // has no built page.
    connect(m_pager, &VerticalPager::tapped, this, [this] {
        if (ShortVideoItem *item = currentItem())
            item->clickPlay();
    });
    connect(m_vm, &VideoFeedVm::changed, this, &VideoFeedView::onListChanged);
    m_publish = new QToolButton(this);
    m_publish->setObjectName(QStringLiteral("videoFeedPublish"));
    m_publish->setCursor(Qt::PointingHandCursor);
    m_publish->setIcon(videoFeedPublishIcon());
    m_publish->setIconSize(QSize(28, 28));
    m_publish->setFixedSize(kPublishSize, kPublishSize);
    m_publish->setToolTip(S::current()->release());
    m_publish->setAccessibleName(S::current()->release());
    m_publish->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 8px; background: rgba(0, 0, 0, 96); }"));
    // The task is detached, so it may outlive the widget; publish() guards itself against that.
    connect(m_publish, &QToolButton::clicked, this,
            [this] { startDetached(publish(), "VideoFeedView: publish"); });
    connect(m_watcher, &VisibilityWatcher::visibilityChanged, this, &VideoFeedView::onVisibilityChanged);
    if (MyApp *app = MyApp::instance())
        connect(app, &MyApp::lifecycleStateChanged, this, &VideoFeedView::didChangeAppLifecycleState);
    // Started last, when the builder, the rebinder and the connections are in place for whatever
    // the view-model emits. With no posts the feed is never initialised and stays empty.
    if (!m_posts.isEmpty())
        startDetached(m_vm->init(m_posts.first(), m_mode, this), "VideoFeedView: opening");
}

// The child widgets are deleted by the QWidget base destructor, after this class's members are
// gone. Signals and callbacks that capture `this` are therefore cut here, before the pager can
// call into a half-destroyed view.
VideoFeedView::~VideoFeedView()
{
    if (MyApp *app = MyApp::instance())
        disconnect(app, nullptr, this, nullptr);
    m_vm->endSubscription();
    disconnect(m_pager, nullptr, this, nullptr);
    m_pager->setRebinder({});
    m_pager->setBuilder({});
}

// Pages are reused through rebindPage, so the handlers below capture the item and ask it for its
// post at tap time. A post id captured here would go stale after the first rebind.
QWidget *VideoFeedView::buildPage(int index)
{
    if (index < 0 || index >= int(m_vm->posts.size()))
        return nullptr;
    auto *item = new ShortVideoItem(m_vm->posts[size_t(index)], index == m_vm->currentIndex);
    connect(item, &ShortVideoItem::backRequested, this, &VideoFeedView::close);
    // Like and collect act on the page's own post, which is not the current one while the pager moves.
    connect(item, &ShortVideoItem::likeTapped, this, [this, item] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_vm->favorite(item->postId()), "VideoFeedView: like");
    });
    connect(item, &ShortVideoItem::collectTapped, this, [this, item] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_vm->favoritePost(item->postId()), "VideoFeedView: collect");
    });
    connect(item, &ShortVideoItem::followTapped, this, [this, item] {
        if (LoginRouter::ensureSignedIn(this))
            startDetached(m_vm->subscribe(item->post()->userId), "VideoFeedView: follow");
    });
    // The goods link needs no sign-in: the shop page only says where to buy.
    connect(item, &ShortVideoItem::goodsTapped, this, [this, item] {
        const QString productId =
            m_vm->currentPost ? m_vm->currentPost->productId.value_or(QString()) : QString();
        // Paused by hand, as a route pushed over the feed is not a page change and nothing in this
        // class would stop the player.
        item->pause();
        if (Navigator *navigator = Navigator::of(this))
            startDetached(navigator->push(new ShopWebView(
                              shop_address::build(shop_address::Target::goodDetail, productId))),
                          "VideoFeedView: shop");
    });
    connect(item, &ShortVideoItem::avatarTapped, this, [this, item] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        item->pause();
        startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, item->post()->userId),
                      "VideoFeedView: author's page");
    });
    connect(item, &ShortVideoItem::commentTapped, this, [this, item] {
        // The callback handed to the sheet may run after the page is gone, hence the QPointer in
        // place of the raw item.
        if (LoginRouter::ensureSignedIn(this))
            VideoFeedCommentBottomSheet::open(m_vm, item->postId(), this,
                                              [shown = QPointer<ShortVideoItem>(item)] {
                                                  if (shown)
                                                      shown->pause();
                                              });
    });
    // Unlike the other taps, this one is not tied to the item: the sheet is built for the
    // view-model's current post.
    connect(item, &ShortVideoItem::moreTapped, this, [this] {
        if (LoginRouter::ensureSignedIn(this))
            openMoreSheet();
    });
    item->showState(m_vm->currentPost.get());
    return item;
}

// Answers false when the widget is no ShortVideoItem or the index has no post, in which case the
// page is left untouched.
bool VideoFeedView::rebindPage(QWidget *page, int index)
{
    auto *item = qobject_cast<ShortVideoItem *>(page);
    if (!item || index < 0 || index >= int(m_vm->posts.size()))
        return false;
    item->bind(m_vm->posts[size_t(index)], index == m_vm->currentIndex);
    item->showState(m_vm->currentPost.get());
    return true;
}

// Covers only the pages the pager has built, so a post can be in the list and have no item here.
QList<ShortVideoItem *> VideoFeedView::items() const
{
    QList<ShortVideoItem *> out;
    for (const int index : m_pager->builtPages()) {
        if (auto *item = qobject_cast<ShortVideoItem *>(m_pager->pageAt(index)))
            out << item;
    }
    return out;
}

ShortVideoItem *VideoFeedView::itemFor(std::int64_t postId) const
{
    for (ShortVideoItem *item : items()) {
        if (item->postId() == postId)
            return item;
    }
    return nullptr;
}

// Goes by post id, so it stays right between a change of the list and the reindexing of the pages.
// Null while no post is current or its page is not built.
ShortVideoItem *VideoFeedView::currentItem() const
{
    return itemFor(m_currentId);
}

void VideoFeedView::onListChanged()
{
    const auto &posts = m_vm->posts;
    // Zero stands for "no current post yet", and is also what a post without an id yields.
    if (m_currentId == 0 && m_vm->currentPost)
        // The opened post, current from the start (the view-model records it itself).
        m_currentId = m_vm->currentPost->id.value_or(0);
    const int index = m_vm->indexOf(m_currentId);
    // When the current post has gone, its place is kept within the new list: on page 4 of five
    // posts, losing the last one gives clamp(4, 0, 3) = 3. The inner max keeps the upper bound at
    // 0 for an empty list, since std::clamp needs low <= high.
    const int page = index >= 0 ? index : std::clamp(m_pager->page(), 0, std::max(0, int(posts.size()) - 1));
    m_pager->setPageCount(int(posts.size()));
    // Pages follow their posts (found by id, so a page keeps its player); a post that went takes its page.
    m_pager->reindex(
        [this](QWidget *widget) {
            const auto *item = qobject_cast<ShortVideoItem *>(widget);
            // -1 marks a page whose post is no longer in the list.
            return item ? m_vm->indexOf(item->postId()) : -1;
        },
        page);
    if (posts.empty())
        return;
    if (index < 0)
        onPageChanged(page); // the current post went: the one now in its place is current
    else
        resumeCurrentOnly(); // also shows the toggles the list changed for
}

void VideoFeedView::onPageChanged(int index)
{
    const auto &posts = m_vm->posts;
    if (index < 0 || index >= int(posts.size()))
        return;
    // Set before the view-model is told, because a `changed` signal from it leads to
    // onListChanged, which looks up the current post by this id.
    m_currentId = posts[size_t(index)]->id.value_or(0);
    m_vm->currentIndex = index;
    startDetached(m_vm->onPageChanged(index), "VideoFeedView: page change");
    // Does not wait for the detached task above: playback moves over without depending on when
    // that task finishes.
    resumeCurrentOnly();
    emit pageChangeHandled(index);
}

CommentMenuSheet *VideoFeedView::openMoreSheet()
{
    // The post is held for the whole method, and the actions below capture copies of its ids. They
    // act on the post the sheet was opened for, even if the current one changes meanwhile.
    const VideoFeedVm::Post post = m_vm->currentPost;
    if (!post)
        return nullptr;
    auto *sheet = new CommentMenuSheet;
    sheet->setObjectName(QStringLiteral("videoPostMoreSheet"));
    // The sheet can be closed and deleted on its own, so the actions check this pointer before
    // closing it.
    const QPointer<CommentMenuSheet> guard(sheet);
    const std::int64_t postId = post->id.value_or(0);
    const QString me = UserInfoVm::instance().currentUser().uid();
    // The empty check matters when nobody is signed in: without it, a post with an empty userId
    // would pass as one's own and offer deletion.
    if (!me.isEmpty() && post->userId == me) {
        sheet->addAction(S::current()->contact_del(), [this, guard, postId] {
            if (guard)
                guard->close();
            askDelete(postId);
        });
    }
    sheet->addAction(S::current()->uninterested(), [this, guard] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        if (guard)
            guard->close();
        // Only the reader's wish: nothing goes to the service.
        IMToast::showDetached(S::current()->uninterested_tip());
    });
    const QString author = post->userId;
    const QString workId = post->id ? QString::number(*post->id) : QString();
    sheet->addAction(S::current()->long_click_msg_report(), [this, guard, author, workId] {
        if (!LoginRouter::ensureSignedIn(this))
            return;
        if (guard)
            guard->close();
        ReportSelectView::openWorkReport(this, author, ReportWorkType::tz, workId);
    });
    startDetached(Navigator::showBottomSheet(this, sheet), "VideoFeedView: more sheet");
    return sheet;
}

void VideoFeedView::askDelete(std::int64_t postId)
{
    // The task captures the id and not the view, so it does not depend on the feed still being
    // there. `deleted` turns true only through the success callback; a deletion that never calls
    // it answers false.
    QPointer<ConfirmDialog> dialog = ConfirmDialog::open(
        this, S::current()->dynamics_dialog_del_note_tip(), [postId]() -> QCoro::Task<bool> {
            bool deleted = false;
            // On success the service tells every list, this feed among them, that the post is gone.
            co_await MyDynamicPeopleInfoVm::instance().deleteDynamics(postId, [&deleted] { deleted = true; });
            co_return deleted;
        });
    // Set after opening and only if the dialog exists, since the pointer may be null.
    if (dialog)
        dialog->setTitle(S::current()->dynamics_dialog_prompt());
}

void VideoFeedView::refreshOverlays()
{
    for (ShortVideoItem *item : items())
        item->showState(m_vm->currentPost.get());
}

// Runs after each page change, list change and return to the app. When no built page matches the
// current post, `current` is null and every page is paused.
void VideoFeedView::resumeCurrentOnly()
{
    refreshOverlays();
    ShortVideoItem *current = currentItem();
    for (ShortVideoItem *item : items()) {
        item->setActive(item == current);
        if (item == current)
            item->resume();
        else
            item->pause();
    }
}

void VideoFeedView::pauseAll()
{
    for (ShortVideoItem *item : items())
        item->pause();
}

void VideoFeedView::onVisibilityChanged(double fraction)
{
    // Strictly more than half: a fraction of exactly 0.5 counts as hidden. The flag only gates the
    // app lifecycle reactions; playback is neither started nor stopped here.
    m_feedVisible = fraction > kVisibleFraction;
    app_main::eventBus().fire(HomeTabRefreshEvent{});
}

void VideoFeedView::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool wasResumed = m_appResumed;
    // Recorded even while the feed is hidden, so the next change is compared with the true
    // previous state.
    m_appResumed = state == AppLifecycleState::resumed;
    if (!m_feedVisible)
        return;
    // Only crossings of the resumed state count. Going from resumed through inactive to paused
    // pauses once, at the first step, and coming back resumes once.
    if (!wasResumed && m_appResumed)
        resumeCurrentOnly();
    else if (wasResumed && !m_appResumed)
        pauseAll();
}

void VideoFeedView::resizeEvent(QResizeEvent *)
{
    // The button is outside the layout and must be placed by hand: at a width of 400 its left edge
    // is 400 - 40 - 12 = 348. Raising it keeps it above the pager, which fills the same area.
    m_publish->move(width() - kPublishSize - kPublishMargin, kPublishMargin);
    m_publish->raise();
}

QCoro::Task<void> VideoFeedView::publish()
{
    // The view can be deleted during any of the waits below, so `self` is checked after each one
    // before a member or `this` is used again.
    QPointer<VideoFeedView> self(this);
    bool granted = false;
    // `granted` lives in the coroutine's frame, which lets the callback set it by reference while
    // the task is awaited.
    auto asking = PermissionApplyUtils::storage(this, [&granted] { granted = true; });
    co_await std::move(asking);
    if (!self || !granted)
        co_return;
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    if (!picker)
        co_return;
    FileSelectionService::OpenRequest request;
    request.title = S::current()->picker_pick_videos();
    request.nameFilters = {S::current()->picker_video_filter(
        QStringLiteral("*.mp4 *.MP4 *.mov *.MOV *.m4v *.avi *.mkv *.webm"))};
    request.allowMultiple = true;
    QStringList picked;
    try {
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (const std::exception &) {
        // A picker that throws is treated like a cancelled choice: the task ends quietly.
        co_return;
    }
    if (!self || picked.isEmpty())
        co_return;
    // Files past the limit are dropped without a message: of 12 picked, the first 9 stay.
    picked = picked.mid(0, kMaxPicked);
    QList<ImgSize> sizes;
    for (const QString &file : std::as_const(picked)) {
        // One entry is added per file, readable or not, so that sizes[i] always belongs to
        // picked[i]. A probe that throws leaves 0 x 0 and does not stop the loop.
        ImgSize size{0, 0};
        try {
            auto probing = VideoCompressHelper::probe(file);
            const VideoProbe probe = co_await std::move(probing);
            size = ImgSize{probe.width, probe.height};
        } catch (const std::exception &) {
            // Unreadable: 0 x 0.
        }
        if (!self)
            co_return;
        sizes << size;
    }
    // The selection is judged only after every file has been probed. Two files, or a single
    // ".mov", end here even though the picker offers them.
    if (picked.size() != 1 ||
        !QFileInfo(picked.first()).fileName().endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        co_return;
    bool again = false;
    // The permission is asked for a second time before the file is read for its cover, and this
    // answer counts by itself: a refusal now stops the publishing.
    auto askingAgain = PermissionApplyUtils::storage(this, [&again] { again = true; });
    co_await std::move(askingAgain);
    if (!self || !again)
        co_return;
    auto extracting = VideoUtils::extractVideoFirstFrame(picked.first());
    const std::optional<QString> cover = co_await std::move(extracting);
    if (!self)
        co_return;
    PublishNotesArguments arguments;
    arguments.files = picked;
    arguments.sizes = sizes;
    arguments.editorType = 1;
    // A missing cover does not stop publishing; the editor opens with an empty path instead.
    arguments.file = cover.value_or(QString());
    auto opening = RouterManager::navigateTo(this, new PublishNotes(arguments));
    co_await std::move(opening);
}

// Asks for its own route to be removed, and does nothing when the view is not inside a navigator.
void VideoFeedView::close()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
