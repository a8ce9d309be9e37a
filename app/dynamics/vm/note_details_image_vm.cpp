/*
 * Drives one post detail page: onInit shows the opener's record, replaces it with the service's
 * detail, records the view, then starts the comments and the event subscriptions. Comment paging,
 * sending and deleting run in CommentEngine, which reaches the service, the page and the held post
 * through the policy built here. Likes and collects change the held post before the request and
 * are undone on refusal. Each wait is followed by a check that this object still lives, since the
 * page may close meanwhile.
 */
#include "app/dynamics/vm/note_details_image_vm.h"

#include <QWidget>

#include <utility>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/date_show_util.h"
#include "app/event/dynamics_all_event.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_edit_event.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/http/http_api_request.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/pane_scope.h"
#include "app/utils/utils.h"
#include "app/views/contact/router/friend_info_router.h"
#include "l10n/s.h"

namespace {

// Either status in the view-record reply ends onInit early: the page is closed, and neither
// comments nor subscriptions are started.
constexpr std::int64_t kPostRemovedStatus = 61001;
constexpr std::int64_t kPostUnknownStatus = 61002;
} // namespace

NoteDetailsImageVm::NoteDetailsImageVm(QObject *parent) : NoteDetailsImageVm(Flavour{}, parent) {}

NoteDetailsImageVm::NoteDetailsImageVm(Flavour flavour, QObject *parent)
    : QObject(parent), m_flavour(flavour), m_engine(new CommentEngine(commentPolicy(), this))
{
    connect(m_engine, &CommentEngine::changed, this, &NoteDetailsImageVm::changed);
}

void NoteDetailsImageVm::eventBusRes()
{
    // The event carries a JSON copy of the post made at this moment, so the count must be written
    // into m_post before this is called.
    if (m_post)
        app_main::eventBus().fire(
            DynamicsAllEvent{std::make_shared<Json>(m_post->toJson()),
                             DynamicsAllEvent::DynamicsActionType::refreshCommentTotal});
}

// ---- The post -------------------------------------------------------------------------------------------

void NoteDetailsImageVm::setSwiperHeight(double height, double width)
{
    // Scales by the pane's width: 900 high by 1200 wide in a 600 wide pane gives 900 * (600 /
    // 1200) = 450. The width must not be zero; applyMediaHeight checks that before calling.
    const double paneWidth = pane_scope::screenSize(m_page).width();
    m_mediaHeight = height * (paneWidth / width);
}

void NoteDetailsImageVm::applyMediaHeight()
{
    const double paneWidth = pane_scope::screenSize(m_page).width();
    // The fallback is a 3:4 portrait, so a 600 wide pane gets 800. It stays when the post has no
    // size, the size does not parse, or either side is missing or not positive.
    m_mediaHeight = paneWidth / 3 * 4;
    if (!m_post || Utils::isEmpty(m_post->size))
        return;
    const std::optional<Json> parsed = json_util::parse(*m_post->size);
    const std::optional<ImgSize> size = parsed ? ImgSize::fromJson(*parsed) : std::nullopt;
    if (size && size->width.value_or(0) > 0 && size->height.value_or(0) > 0)
        setSwiperHeight(double(*size->height), double(*size->width));
}

std::optional<DynamicsDetailEntity> NoteDetailsImageVm::readDetail(const Json &data)
{
    std::optional<DynamicsDetailEntity> post = DynamicsDetailEntity::fromJson(data);
    if (!post)
        return std::nullopt;
    // A createTime that does not convert is left as the service sent it. The opener's record does
    // not pass through here, so its time is shown as given.
    if (const std::optional<qint64> moment = comment_util::dateStringToTimestamp(post->createTime))
        post->createTime = DateShowUtil::showDateWithTime(*moment);
    return post;
}

void NoteDetailsImageVm::showPost(DynamicsDetailEntity post)
{
    // The post is stored first because the steps below read it, and the signals come last so that
    // listeners find text, count and media height already matching the new record.
    m_post = std::move(post);
    ++m_postGeneration;
    m_content = m_post->content.value_or(QString());
    m_engine->setCount(m_post->commentTotal.value_or(0));
    applyMediaHeight();
    emit postChanged();
    emit changed();
}

QCoro::Task<void> NoteDetailsImageVm::onInit(std::int64_t id, std::optional<DynamicsDetailEntity> record,
                                             QWidget *page)
{
    QPointer<NoteDetailsImageVm> self(this);
    // Set before anything is shown, because the media height is measured against this page. With a
    // null page pageAlive() is false, so the work stops after the detail reply.
    m_page = page;
    m_postId = id;
    if (page)
        connect(page, &QObject::destroyed, this, [this] {
            // The bus subscriptions end with the page even if this object outlives it. Exchanging
            // the vector for an empty one leaves no cancelled ids behind.
            for (const quint64 subscription : std::exchange(m_subscriptions, {}))
                app_main::eventBus().cancel(subscription);
        });
    const bool given = record.has_value();
    // The detail of the given post's own id, else of the page's.
    const std::int64_t detailId = record && record->id ? *record->id : id;
    if (record)
        showPost(std::move(*record));

    // A failed or unreadable detail does not end the opening: the opener's record stays on show
    // and the view is still recorded.
    const BaseResponse detail = co_await ApiDynamics::instance().getDynamicsDetail(detailId);
    if (!self || !pageAlive())
        co_return;
    if (detail.isSuccess()) {
        if (std::optional<DynamicsDetailEntity> post = readDetail(detail.data)) {
            showPost(std::move(*post));
            // Only a post the opener supplied is announced, and only after the fresh detail has
            // brought its current comment count.
            if (given && m_flavour.sharesCommentTotal)
                eventBusRes();
        }
    }

    const std::int64_t fallback = m_flavour.browsesPageIdWithoutPost ? id : 0;
    // The held post's own id comes first; the fallback serves when there is no post or it has no
    // id.
    const BaseResponse browse =
        co_await ApiDynamics::instance().addBrowse(m_post && m_post->id ? *m_post->id : fallback);
    if (!self || !pageAlive())
        co_return;
    if (browse.status == kPostRemovedStatus || browse.status == kPostUnknownStatus) {
        // The event names the held post's id where there is one, otherwise the id the page was
        // opened with.
        if (m_flavour.announcesGonePost)
            app_main::eventBus().fire(DynamicsDelEvent{m_post && m_post->id ? *m_post->id : id});
        if (const QString message = browse.serviceMsg(); !message.isEmpty())
            IMToast::showDetached(message);
        // The route goes last, after the event and the message; without a navigator the page is
        // left in place.
        if (Navigator *navigator = Navigator::maybeOf(m_page))
            navigator->removeRoute(m_page);
        co_return;
    }

    // Detached, so that subscribing to the post's events does not wait for the first comments to
    // arrive.
    startDetached(loadComment(id), "post detail comments");
    listenToPostEvents();
}

void NoteDetailsImageVm::listenToPostEvents()
{
    EventBus &bus = app_main::eventBus();
    m_subscriptions.push_back(bus.on<DynamicsLikeEvent>(this, [this](const DynamicsLikeEvent &event) {
        if (!pageAlive() || !m_post || m_post->id != event.id)
            return;
        // State and total are taken from the event, not flipped or counted up, so the event
        // togglePost fires itself does not count a like twice.
        m_post->isLike = event.isLike;
        m_post->likeTotal = event.likeTotal.value_or(0);
        emit postChanged();
        emit changed();
    }));
    m_subscriptions.push_back(bus.on<DynamicsEditEvent>(this, [this](const DynamicsEditEvent &event) {
        if (!pageAlive() || !m_post || m_post->id != event.id)
            return;
        startDetached(reloadAfterEdit(event.id), "post detail reload");
    }));
}

QCoro::Task<void> NoteDetailsImageVm::reloadAfterEdit(std::int64_t id)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse detail = co_await ApiDynamics::instance().getDynamicsDetail(id);
    if (!self || !pageAlive() || !detail.isSuccess())
        co_return;
    std::optional<DynamicsDetailEntity> post = readDetail(detail.data);
    if (!post)
        co_return;
    // The page keeps its body text, media height and comment count; only the record is new.
    m_post = std::move(*post);
    // Keeps a like or collect still in flight from being undone on this record if the service
    // refuses it.
    ++m_postGeneration;
    emit postChanged();
    emit changed();
}

// ---- Comments -------------------------------------------------------------------------------------------

CommentEngine::Policy NoteDetailsImageVm::commentPolicy()
{
    // Runs while m_engine is still being initialised, so the engine may be used inside the
    // lambdas, which run later, but not directly here.
    CommentEngine::Policy policy;
    policy.deleteRequest = [](std::int64_t id) { return ApiDynamics::instance().deleteComment(id); };
    policy.sendRequest = [this](QString text, QString images, QString parentId, QString targetUid) {
        // The id is looked up when a comment is sent, not when the policy is built, since no post
        // is held at that point. A post without an id falls back to the page's id.
        return ApiDynamics::instance().comment(m_post ? m_post->id.value_or(m_postId) : m_postId,
                                               std::move(text), std::move(images), std::move(parentId),
                                               std::move(targetUid));
    };
    policy.likeRequest = [](std::int64_t id) { return ApiDynamics::instance().commentLike(Json(id)); };
    policy.counted = [this] {
        if (m_flavour.sharesCommentTotal && m_post) {
            // The count goes into the post first because eventBusRes() sends a copy of it.
            m_post->commentTotal = m_engine->count();
            eventBusRes();
        }
    };
    policy.alive = [this] { return pageAlive(); };
    policy.context = [this]() -> QWidget * { return m_page; };
    return policy;
}

QCoro::Task<void> NoteDetailsImageVm::loadComment(std::int64_t id)
{
    return m_engine->loadNextPage([id](int page, QString parentId) {
        // A top-level page has an empty parent id, which is sent as JSON null instead of an empty
        // string.
        return ApiDynamics::instance().getCommentList(id, page, parentId.isEmpty() ? Json() : Json(parentId));
    });
}

QCoro::Task<void> NoteDetailsImageVm::loadSecondComment(std::int64_t id, QString parentId)
{
    return m_engine->loadReplyPage(std::move(parentId), [id](int page, QString parent) {
        return ApiDynamics::instance().getCommentList(id, page, Json(parent));
    });
}

// ---- Follow and toggles ---------------------------------------------------------------------------------

QCoro::Task<void> NoteDetailsImageVm::subscribe(QString uid)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().userFollow(uid);
    if (!self || !pageAlive() || !response.isSuccess())
        co_return;
    // Only 1 counts as following: 1 becomes 0, while 0 or an unset flag becomes 1.
    if (m_post)
        m_post->isFollowerAuthor = m_post->isFollowerAuthor == 1 ? 0 : 1;
    app_main::eventBus().fire(DynamicsFollowEvent{});
    emit postChanged();
    emit changed();
}

QCoro::Task<bool> NoteDetailsImageVm::likePost(bool liked)
{
    return togglePost(liked, false);
}

QCoro::Task<bool> NoteDetailsImageVm::collectPost(bool collected)
{
    return togglePost(collected, true);
}

QCoro::Task<bool> NoteDetailsImageVm::togglePost(bool passed, bool collect)
{
    if (!LoginRouter::ensureSignedIn(m_page))
        co_return false;
    // With no post there is nothing to toggle, so no request goes out and the button keeps the
    // state it passed in.
    if (!m_post)
        co_return passed;
    bool &running = m_toggling[collect ? 1 : 0];
    if (m_flavour.oneToggleAtATime && running)
        co_return passed;
    // Flips the flag and moves the total with it, so a second call undoes the first: 0 with 12
    // likes becomes 1 with 13, then 0 with 12 again. An unset flag counts as off and comes back as
    // 0.
    const auto flip = [collect](DynamicsDetailEntity &post) {
        std::optional<std::int64_t> &flag = collect ? post.isCollect : post.isLike;
        std::int64_t &total = collect ? post.collectTotal : post.likeTotal;
        flag = flag == 1 ? 0 : 1;
        total += flag == 1 ? 1 : -1;
    };
    flip(*m_post);
    // Taken after the flip and before the wait, so a refusal can tell whether m_post is still the
    // record that was changed.
    const quint64 generation = m_postGeneration;
    const std::int64_t id = m_post->id.value_or(m_postId);
    QPointer<NoteDetailsImageVm> self(this);
    ApiDynamics &api = ApiDynamics::instance();
    running = true;
    const BaseResponse response = co_await (collect ? api.dynamicsCollect(id) : api.dynamicsLike(id));
    if (!self)
        co_return passed;
    // Reached through the member once self is known to be alive; the reference above would dangle
    // if this object had been destroyed during the wait.
    m_toggling[collect ? 1 : 0] = false;
    if (response.isSuccess()) {
        // With the page gone no list is told, but the answer is still the new state because the
        // service accepted the change.
        if (pageAlive() && m_post) {
            if (collect)
                app_main::eventBus().fire(DynamicsCollectEvent{});
            else
                app_main::eventBus().fire(
                    DynamicsLikeEvent{id, int(m_post->isLike.value_or(0)), m_post->likeTotal});
        }
        co_return !passed;
    }
    // Refused or failed: the request has shown why; the post is as before (unless a fresh record of the
    // service has replaced it meanwhile, which never held the change).
    if (m_post && generation == m_postGeneration)
        flip(*m_post);
    co_return passed;
}

void NoteDetailsImageVm::goToUserDetails(QWidget *context, const std::optional<QString> &uid)
{
    startDetached(FriendInfoRouter::goToFriendInfo(context, uid.value_or(QString())), "friend info");
}
