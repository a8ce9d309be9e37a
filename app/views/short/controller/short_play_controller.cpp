/*
 * Drives one open episode pager. Loading fills `episodes`; a page move sets `currentIndex` and
 * fetches the files ahead, while making an episode current copies it into `currentVideoBean` and
 * sends its watch record. As the copy and the list entry are separate objects, likes and collects
 * have to be written to both. Comments are left to a CommentEngine that reaches the service and
 * the current episode through the policy built in the constructor. Deleted episodes, told by the
 * event bus or by a watch record's answer, leave the list and the pager is asked to move.
 * Coroutines hold a QPointer to the controller, since it can be destroyed while they wait.
 */
#include "app/views/short/controller/short_play_controller.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

#include "app/components/vertical_pager.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/event/dynamics_del_event.h"
#include "app/main.h"
#include "app/router/navigator.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/media_file_cache.h"
#include "app/utils/utils.h"
#include "app/views/short/api_short.h"
#include "app/views/short/entity/short_home_list_entity.h"

namespace short_play_controller_detail {

// The drama composer refuses a text that is only blanks.
bool blankEpisodeComment(const QString &text)
{
    // Works on a copy, so the text that is sent later keeps its blanks. For example " \n\t"
    // shrinks to "" and counts as blank, while " a b " shrinks to "ab" and passes.
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    return Utils::isEmpty(compact);
}

// The service answers an episode comment with the new comment enciphered.
std::optional<Comment> readEpisodeComment(const BaseResponse &sent)
{
    // Decrypts first and parses second; a decrypted text that is not JSON gives an empty optional,
    // not a half-filled comment.
    const QString plain = AesUtil::decrypt(BaseResponse::textOf(sent.data));
    const std::optional<Json> parsed = json_util::parse(plain);
    return parsed ? Comment::fromJson(*parsed) : std::nullopt;
}

} // namespace short_play_controller_detail

ShortPlayController::ShortPlayController(QObject *parent) : QObject(parent)
{
    using namespace short_play_controller_detail;
    // The policy is what makes the shared comment engine work on drama episodes. Its lambdas look
    // up currentEpisode() when they run, so a comment or like goes to the episode current at that
    // time, not to the one current at construction.
    CommentEngine::Policy policy;
    policy.deleteRequest = [](std::int64_t id) { return ApiShort::deleteComment(id); };
    policy.sendRequest = [this](QString text, QString images, QString parentId, QString targetUid) {
        const ShortEpisodeDetailEntity *episode = currentEpisode();
        return ApiShort::comment(episode ? episode->shortId.value_or(QString()) : QString(),
                                 episode ? episode->episodesId.value_or(QString()) : QString(),
                                 std::move(text), std::move(images), std::move(parentId),
                                 std::move(targetUid));
    };
    policy.likeRequest = [this](std::int64_t id) {
        const ShortEpisodeDetailEntity *episode = currentEpisode();
        return ApiShort::shortPlayEpisodeLike(episode ? episode->shortId.value_or(QString()) : QString(),
                                              episode ? episode->episodesId.value_or(QString()) : QString(),
                                              ApiShort::kLikeComment, id);
    };
    policy.readSent = readEpisodeComment;
    policy.isBlank = blankEpisodeComment;
    // Carries the engine's count into the list entry with the current episode's id. The search by
    // id is needed because currentEpisode() may return the separate copy in currentVideoBean,
    // which is not an element of `episodes`.
    policy.counted = [this] {
        const ShortEpisodeDetailEntity *current = currentEpisode();
        if (!current)
            return;
        const auto same =
            std::find_if(episodes.begin(), episodes.end(),
                         [&](const ShortEpisodeDetailEntity &e) { return e.id == current->id; });
        if (same != episodes.end())
            same->commentTotal = m_comments->count();
        emit changed();
    };
    policy.deleted = [this] {
        if (ShortEpisodeDetailEntity *current = currentEpisode())
            current->commentTotal -= 1;
        emit changed();
    };
    // Read through the QPointer at each call, so the engine gets null once the page's widget is
    // destroyed.
    policy.context = [this]() -> QWidget * { return m_context; };
    // Made with this controller as its QObject parent, which owns and deletes it.
    m_comments = new CommentEngine(std::move(policy), this);
}

// The list entry wins over the copy; the copy serves only while the index is outside the list, for
// instance before the episodes have loaded. The pointer leads into `episodes` or
// `currentVideoBean`, so it must not be kept across a co_await or a change of the list.
ShortEpisodeDetailEntity *ShortPlayController::currentEpisode()
{
    if (currentIndex >= 0 && currentIndex < int(episodes.size()))
        return &episodes[std::size_t(currentIndex)];
    return currentVideoBean ? &*currentVideoBean : nullptr;
}

// Fixes the two ids by value when the function is made. Pages asked for through it keep to that
// episode even if the viewer moves on before the request is built.
CommentEngine::PageRequest ShortPlayController::episodeCommentPages()
{
    const ShortEpisodeDetailEntity *episode = currentEpisode();
    const QString shortId = episode ? episode->shortId.value_or(QString()) : QString();
    const QString episodesId = episode ? episode->episodesId.value_or(QString()) : QString();
    return [shortId, episodesId](int page, QString parentId) {
        return ApiShort::shortPlayEpisodeComment(page, shortId, episodesId, std::move(parentId));
    };
}

void ShortPlayController::onRefreshComments()
{
    startDetached(m_comments->refresh(episodeCommentPages()), "ShortPlayController: comments");
}

QCoro::Task<void> ShortPlayController::loadCommentNew()
{
    return m_comments->loadNextPage(episodeCommentPages());
}

QCoro::Task<void> ShortPlayController::loadSecondComment(QString parentId)
{
    return m_comments->loadReplyPage(std::move(parentId), episodeCommentPages());
}

QCoro::Task<void> ShortPlayController::deleteComment(int index, std::int64_t commentId, int level,
                                                     int level2Index)
{
    return m_comments->deleteComment(index, commentId, level, level2Index);
}

void ShortPlayController::judgeSameReply(const QString &target, const QString &parentId,
                                         const QString &repliedId)
{
    m_comments->judgeSameReply(target, parentId, repliedId);
}

void ShortPlayController::showBottomInput(QWidget *context)
{
    CommentComposerSheet::open(m_comments, context);
}

ShortPlayController::~ShortPlayController()
{
    endSubscription();
}

// Stores the drama and page first, since the calls below read them. With no current episode
// addBrowse returns at once and `callback` is not run.
void ShortPlayController::init(ShortHomeListDetailEntity drama, QWidget *context,
                               VerticalPager *pageController, std::function<void()> callback)
{
    this->drama = std::move(drama);
    m_context = context;
    m_pager = pageController;
    m_comments->setCount(this->drama.commentTotal.value_or(0));
    startDetached(addBrowse(std::move(callback)), "ShortPlayController: watch record");
    emit changed();
    // An id of 0 means no subscription, so a second init keeps the existing one and a deletion is
    // not handled twice.
    if (!m_subscription) {
        m_subscription = app_main::eventBus().on<DynamicsDelEvent>(
            this, [this](const DynamicsDelEvent &event) { onDeleted(event.id); });
    }
}

void ShortPlayController::endSubscription()
{
    // std::exchange puts 0 in the member before cancel runs, which makes a second call do nothing;
    // both dispose() and the destructor come through here.
    if (m_subscription)
        app_main::eventBus().cancel(std::exchange(m_subscription, 0));
}

// The new episodes go behind those already there, so calling this twice lists them twice. An empty
// reply skips `callback` and the preloading but still emits changed().
QCoro::Task<void> ShortPlayController::loadVideos(std::function<void()> callback)
{
    QPointer<ShortPlayController> self(this);
    auto request = ApiShort::getShortPlayList(drama.id.value_or(0));
    const BaseResponse response = co_await std::move(request);
    if (!self || !response.isSuccess())
        co_return;
    const auto page = response.read<ShortEpisodeListEntity>(ReadMode::strict, Decrypt::no);
    if (!page) {
        DesktopDiagnostics::instance().record(QStringLiteral("short.episodes.unreadable"), page.detail);
        co_return;
    }
    for (const ShortEpisodeDetailEntity &episode :
         page->lists.value_or(std::vector<ShortEpisodeDetailEntity>()))
        episodes.push_back(episode);
    if (!episodes.empty()) {
        if (callback)
            callback();
        // The callback is foreign code that may have destroyed the controller, so the pointer is
        // tested again before members are touched.
        if (!self)
            co_return;
        preloadNextVideos();
    }
    emit changed();
}

void ShortPlayController::setCurrentVideoBean(int index)
{
    if (index < 0 || index >= int(episodes.size()))
        return;
    // The copy must be in place before addBrowse, which takes the ids to send from it.
    // `currentIndex` is not changed here; onPageChanged and changeVideo do that.
    currentVideoBean = episodes[size_t(index)];
    m_comments->setCount(currentVideoBean->commentTotal);
    startDetached(addBrowse([] {}), "ShortPlayController: watch record");
    emit changed();
}

void ShortPlayController::onPageChanged(int index)
{
    currentIndex = index;
    preloadNextVideos();
}

void ShortPlayController::preloadNextVideos()
{
    if (episodes.empty() || m_disposed)
        return;
    // With kPreloadAhead at 2 and index 3 of 10 episodes, the URLs of 4 and 5 are gathered; at
    // index 8 only that of 9. They are gathered before any task starts because a QCoro task runs
    // at once up to its first wait, and a file already in the cache can bring changed() to its
    // listeners inside the second loop.
    QStringList urls;
    for (int i = currentIndex + 1; i <= currentIndex + kPreloadAhead && i < int(episodes.size()); ++i)
        urls << episodes[size_t(i)].fileUrls.value_or(QString());
    for (const QString &url : std::as_const(urls)) {
        if (fileMap.contains(url) || preloadQueue.contains(url))
            continue;
        // Queued before the start: the task takes the URL out again when it ends, which may happen
        // within the next line. The other order could leave a finished URL in the queue and block
        // it from then on.
        preloadQueue << url;
        startDetached(_preloadVideo(url), "ShortPlayController: preload");
    }
}

// Fetches one file ahead of need. An exception derived from std::exception ends in the debug log,
// and the URL leaves the queue after success and failure alike, so a failed file can be tried
// again on a later page move.
QCoro::Task<void> ShortPlayController::_preloadVideo(QString url)
{
    QPointer<ShortPlayController> self(this);
    try {
        auto fetching = getCachedVideoFile(url);
        const QString file = co_await std::move(fetching);
        // After dispose() the maps are cleared and must stay so; a file that lands late is neither
        // stored nor announced.
        if (self && !m_disposed) {
            fileMap.insert(url, file);
            emit changed();
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error preloading video: ") + QString::fromStdString(e.what());
    }
    if (self)
        preloadQueue.removeAll(url);
}

// Looks in three places, cheapest first: the map of this controller, the file the media cache
// already has, then a fetch through the cache. The file is returned even if the controller is gone
// or disposed by then; only storing it in the map is skipped.
QCoro::Task<QString> ShortPlayController::getCachedVideoFile(QString url)
{
    if (const auto it = fileMap.constFind(url); it != fileMap.constEnd())
        co_return it.value();
    QPointer<ShortPlayController> self(this);
    MediaFileCache &cache = MediaFileCache::instance();
    QString file = cache.cachedFile(url);
    if (file.isEmpty()) {
        auto fetching = cache.getSingleFile(url);
        file = co_await std::move(fetching);
    }
    if (self && !m_disposed)
        fileMap.insert(url, file);
    co_return file;
}

// Sends nothing without a current episode or when its id equals lastRecordedId. As that starts at
// 0 and a missing id also reads as 0, an episode without an id is not recorded at first either.
QCoro::Task<void> ShortPlayController::addBrowse(std::function<void()> callback)
{
    if (!currentVideoBean || currentVideoBean->id.value_or(0) == lastRecordedId)
        co_return;
    QPointer<ShortPlayController> self(this);
    auto request = ApiShort::addShortPlayWatchRecord(currentVideoBean->shortId.value_or(QString()),
                                                     currentVideoBean->episodesId.value_or(QString()));
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    // Set before the result is looked at, so a refused record also counts as sent and is not
    // repeated for the same episode straight away.
    lastRecordedId = currentVideoBean ? currentVideoBean->id.value_or(0) : 0;
    if (response.isSuccess()) {
        if (callback)
            callback();
        co_return;
    }
    if (!ApiDynamics::reportsGone(response) || !currentVideoBean)
        co_return;
    const std::optional<std::int64_t> goneId = currentVideoBean->id;
    // When the gone episode is the first of the list, the deletion is announced on the event bus
    // for other listeners and the whole page closes; for a later one only that episode is dropped
    // and the pager moves on.
    if (!episodes.empty() && episodes.front().id == goneId) {
        app_main::eventBus().fire(DynamicsDelEvent{goneId.value_or(0)});
        closePage();
        co_return;
    }
    dropAndMoveOn(goneId.value_or(0), false);
}

// Notices come from the app-wide bus and may concern something else entirely, so an id that is not
// in the list is ignored. Only the first entry with the id is dropped on this path.
void ShortPlayController::onDeleted(std::int64_t id)
{
    const auto it = std::find_if(episodes.begin(), episodes.end(),
                                 [id](const ShortEpisodeDetailEntity &e) { return e.id == id; });
    if (it == episodes.end())
        return;
    dropAndMoveOn(id, true);
    emit changed();
}

// Works out the target page on the old list, then erases, then signals. Take ids 10, 11, 12, 13
// with page 1 shown and 11 going: `next` is 2, `gone` is 1, and after the erase page 1 holds 12.
// Neither `currentIndex` nor `currentVideoBean` is changed here.
void ShortPlayController::dropAndMoveOn(std::int64_t id, bool onlyFirst)
{
    const int shown = m_pager ? m_pager->page() : currentIndex;
    const auto matches = [id](const ShortEpisodeDetailEntity &e) { return e.id == id; };
    // Equals the list's size when nothing matches; then no index counts as going and the erase
    // below is skipped.
    const int firstMatch = int(std::find_if(episodes.begin(), episodes.end(), matches) - episodes.begin());
    const auto goes = [&](int i) { return onlyFirst ? i == firstMatch : matches(episodes[size_t(i)]); };
    // The episode one page on from the one shown, passing over what goes; its place in the list after.
    int next = -1;
    for (int i = shown + 1; i < int(episodes.size()) && next < 0; ++i) {
        if (!goes(i))
            next = i;
    }
    // Entries erased before `next` shift it to the left. With ids 10, 11, 11, 12, page 1 shown and
    // every 11 going, `next` is 3 and `gone` is 2, so 12 ends up at 1.
    int gone = 0;
    for (int i = 0; i < next; ++i)
        gone += goes(i) ? 1 : 0;
    if (onlyFirst) {
        if (firstMatch < int(episodes.size()))
            episodes.erase(episodes.begin() + firstMatch);
    } else {
        std::erase_if(episodes, matches);
    }
    // Without a next episode the pager stays on the last one left.
    const int target = next >= 0 ? next - gone : std::min(shown, int(episodes.size()) - 1);
    // If the last of four pages goes, min(3, 2) gives page 2. An emptied list would give -1, which
    // is raised to 0.
    emit moveToPage(std::max(0, target));
}

void ShortPlayController::changeVideo(int index)
{
    if (index < 0 || index >= int(episodes.size()))
        return;
    // The index changes before the animation runs, so currentEpisode() answers with the chosen
    // episode at once; a missing pager leaves just the index changed.
    currentIndex = index;
    if (m_pager)
        m_pager->animateToPage(index);
}

namespace {

// Turns a flag over and moves its total with it; a total never goes below 0.
void shortPlayToggle(std::optional<bool> &flag, std::int64_t &total)
{
    // An unset flag counts as off, so the first toggle turns it on and adds one. Turning off with
    // a total of 0 leaves 0, not -1.
    if (flag.value_or(false)) {
        flag = false;
        total = std::max<std::int64_t>(0, total - 1);
    } else {
        flag = true;
        total += 1;
    }
}

} // namespace

// The local flag and total change only after the service has agreed. The lookup by id is done
// before and after the wait because an iterator into `episodes` would not survive a change of the
// list.
QCoro::Task<void> ShortPlayController::favorite(std::int64_t episodeId)
{
    const auto byId = [episodeId](const ShortEpisodeDetailEntity &e) { return e.id == episodeId; };
    const auto found = std::find_if(episodes.begin(), episodes.end(), byId);
    if (found == episodes.end())
        co_return;
    QPointer<ShortPlayController> self(this);
    auto request = ApiShort::shortPlayEpisodeLike(
        found->shortId.value_or(QString()), found->episodesId.value_or(QString()), ApiShort::kLikeEpisode);
    const BaseResponse response = co_await std::move(request);
    if (!self || !response.isSuccess())
        co_return;
    // Found again: the list may have changed while the request ran.
    const auto liked = std::find_if(episodes.begin(), episodes.end(), byId);
    if (liked == episodes.end())
        co_return;
    shortPlayToggle(liked->isLike, liked->likeTotal);
    // The current episode's copy takes the values of the list entry; toggling it on its own could
    // drift from the list.
    if (currentVideoBean && currentVideoBean->id == episodeId) {
        currentVideoBean->isLike = liked->isLike;
        currentVideoBean->likeTotal = liked->likeTotal;
    }
    emit changed();
}

QCoro::Task<void> ShortPlayController::favoritePost()
{
    if (!currentVideoBean)
        co_return;
    QPointer<ShortPlayController> self(this);
    auto request = ApiShort::collectShortPlay(currentVideoBean->shortId.value_or(QString()));
    const BaseResponse response = co_await std::move(request);
    if (!self || !response.isSuccess() || !currentVideoBean)
        co_return;
    // The toggle runs once, on the copy, and the result is assigned to the list. Toggling each
    // entry separately would turn entries with differing flags in opposite directions.
    shortPlayToggle(currentVideoBean->isCollect, currentVideoBean->collectTotal);
    for (ShortEpisodeDetailEntity &episode : episodes) {
        episode.isCollect = currentVideoBean->isCollect;
        episode.collectTotal = currentVideoBean->collectTotal;
    }
    emit changed();
}

QCoro::Task<void> ShortPlayController::subscribe(QString authorId)
{
    QPointer<ShortPlayController> self(this);
    auto request = ApiDynamics::instance().userFollow(authorId);
    const BaseResponse response = co_await std::move(request);
    if (!self || !response.isSuccess())
        co_return;
    // The same request serves both directions, so the new state is derived by turning the old one
    // over; an unset state counts as not following.
    drama.isFollowerAuthor = !drama.isFollowerAuthor.value_or(false);
    emit changed();
}

// Ends the work of the page while the object may live on. The flag keeps running downloads from
// filling the cleared map and stops new preloads; the destructor can follow without harm.
void ShortPlayController::dispose()
{
    m_disposed = true;
    preloadQueue.clear();
    fileMap.clear();
    endSubscription();
}

void ShortPlayController::closePage()
{
    // The widget is held by a QPointer, so this is null once the page has been destroyed and there
    // is no route left to remove.
    if (!m_context)
        return;
    if (Navigator *navigator = Navigator::maybeOf(m_context))
        navigator->removeRoute(m_context);
}
