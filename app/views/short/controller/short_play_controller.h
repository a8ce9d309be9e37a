#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/event/event_bus.h"
#include "app/http/base_response.h"
#include "app/utils/json_util.h"
#include "app/views/short/entity/short_episode_detail_entity.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"

#include "app/components/vertical_pager.h"

class CommentEngine;

// The view-model of one open episode pager: the episodes (fetched once), the current episode, the watch
// records, and the next episodes' files fetched ahead into the media file cache.
class ShortPlayController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreloadAhead = 2;

    explicit ShortPlayController(QObject *parent = nullptr);
    ~ShortPlayController() override;

    // Keeps the drama, the page (to close it) and its pager; the comment count becomes the drama's; sends the
    // current episode's watch record (none is current yet); listens to deletion notices until the page
    // closes (endSubscription).
    void init(ShortHomeListDetailEntity drama, QWidget *context, VerticalPager *pageController,
              std::function<void()> callback);
    // Appends the drama's episodes; with at least one, runs `callback` and fetches the next files ahead.
    // A failed request leaves the list as it is; an unreadable reply goes to the diagnostics log.
    QCoro::Task<void> loadVideos(std::function<void()> callback);
    // Makes episode `index` current (comment count from it, comment page 1) and sends its watch record.
    void setCurrentVideoBean(int index);
    // Remembers the index and fetches the next episodes' files ahead.
    void onPageChanged(int index);
    void preloadNextVideos();
    QCoro::Task<void> _preloadVideo(QString url);
    QCoro::Task<QString> getCachedVideoFile(QString url);
    // The current episode's watch record; nothing without one or for the one recorded last.
    QCoro::Task<void> addBrowse(std::function<void()> callback);
    // Animates the pager to the episode (the more sheet's choice), as long as any page move.
    void changeVideo(int index);
    // Likes or unlikes the episode with `episodeId` (the tapped page's own, not always the current one while
    // the pager moves). Once the service agrees the episode's flag turns over and its total follows (never
    // below 0); a failure changes nothing.
    QCoro::Task<void> favorite(std::int64_t episodeId);
    // Collects the drama of the current episode, or takes the collect back: collecting is per drama, so once
    // the service agrees every episode takes the current one's new flag and total. Nothing without a current
    // episode or on failure.
    QCoro::Task<void> favoritePost();
    // Follows or unfollows the drama's author; on success the drama's follow state turns over for every page.
    QCoro::Task<void> subscribe(QString authorId);
    void dispose();

    // --- the current episode's comments (see CommentEngine)
    CommentEngine *comments() const { return m_comments; }
    // Page 1 anew; not awaited, the list stays empty until the page lands.
    void onRefreshComments();
    QCoro::Task<void> loadCommentNew();
    QCoro::Task<void> loadSecondComment(QString parentId);
    // A deletion lowers the count and the current episode's total by one.
    QCoro::Task<void> deleteComment(int index, std::int64_t commentId, int level, int level2Index = -1);
    void judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId);
    // Opens the composer over `context` (the emoji panel off).
    void showBottomInput(QWidget *context);
    // The episode at the current index, else the one made current last; none before any.
    ShortEpisodeDetailEntity *currentEpisode();
    // Stops listening to deletion notices (the page closes).
    void endSubscription();

    // State, read by the page and its items.
    int currentIndex = 0;
    QHash<QString, QString> fileMap;
    QStringList preloadQueue;
    std::vector<ShortEpisodeDetailEntity> episodes;
    std::optional<ShortEpisodeDetailEntity> currentVideoBean;
    std::int64_t lastRecordedId = 0;
    ShortHomeListDetailEntity drama;

    QWidget *context() const { return m_context; }
    VerticalPager *pageController() const { return m_pager; }
    bool isSubscribed() const { return m_subscription != 0; }

signals:
    void changed();
    // The episode list lost an episode and the pager should show `index` next (the page counts anew).
    void moveToPage(int index);

private:
    std::function<QCoro::Task<BaseResponse>(int, QString)> episodeCommentPages();
    void onDeleted(std::int64_t id);
    // Drops every episode with `id` and asks for the page of the episode that followed the current one.
    void dropAndMoveOn(std::int64_t id, bool onlyFirst);
    void closePage();

    CommentEngine *m_comments;
    QPointer<QWidget> m_context;
    QPointer<VerticalPager> m_pager;
    EventBus::SubscriptionId m_subscription = 0;
    bool m_disposed = false;
};
