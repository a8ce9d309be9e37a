#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/event/event_bus.h"

class CommentEngine;
class QWidget;

// The view-model of one open video feed: the opened post first, then video posts 20 a page; the current
// post (the very record the list holds) and its view record.
class VideoFeedVm : public QObject {
    Q_OBJECT
public:
    using Post = std::shared_ptr<DynamicsDetailEntity>;

    static constexpr int kPageSize = 20;
    // Opened from dynamics lists, and from circle lists.
    static constexpr int kModeDynamics = 1;
    static constexpr int kModeCircle = 2;

    explicit VideoFeedVm(QObject *parent = nullptr);
    ~VideoFeedVm() override;

    // The opened post's detail replaces it (a failure keeps it); it becomes page 0 and current; its view
    // record goes out and, once answered, the first list page is asked. From here on deletion notices
    // remove posts (until endSubscription). `context` is the page, closed when the opened post is gone.
    QCoro::Task<void> init(DynamicsDetailEntity opened, int mode, QWidget *context);
    // Asks list page `page`. Nothing on failure but the page number going back, so the same page is asked
    // next time. A page without posts (or a list left empty) ends the paging.
    QCoro::Task<void> loadVideos(std::function<void()> completion);
    // The current post's view record; nothing but the completion without a current post or for the post
    // recorded last.
    QCoro::Task<void> addBrowse(std::function<void()> completion);
    // Makes post `index` current, records it and, two pages before the end, asks the next list page.
    QCoro::Task<void> onPageChanged(int index);
    // Toggle the like or the collect of the post with that id (the one whose button was tapped, which is
    // not always the current post while the pager moves); a failure changes nothing. On success the post's
    // flag and total turn over (a total never goes below 0), the matching event goes out and changed().
    QCoro::Task<void> favorite(std::int64_t id);
    QCoro::Task<void> favoritePost(std::int64_t id);
    // Toggles following `userId`; on success the current post's follow state turns over (other posts of the
    // same author keep theirs until they are read again), the follow event goes out and changed().
    QCoro::Task<void> subscribe(QString userId);
    void endSubscription();
    bool isSubscribed() const { return m_subscription != 0; }

    int indexOf(std::int64_t postId) const;

    // --- the current post's comments (see CommentEngine)
    CommentEngine *comments() const { return m_comments; }
    // Page 1 anew for post `postId`, awaited to its end.
    QCoro::Task<void> onRefreshComments(std::int64_t postId);
    QCoro::Task<void> loadComment(std::int64_t postId);
    QCoro::Task<void> loadSecondComment(std::int64_t postId, QString parentId);
    // A deletion lowers the count and the current post's total by one.
    QCoro::Task<void> deleteComment(int index, std::int64_t commentId, int level, int level2Index = -1);
    void judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId);
    // Opens the composer over `context` (the emoji panel off).
    void showBottomInput(QWidget *context);
    // The post at the current index, else the current post; none before init.
    DynamicsDetailEntity *currentItem() const;

    std::vector<Post> posts;
    Post currentPost;
    int currentIndex = 0;
    std::int64_t openedPostId = 0;
    std::int64_t lastBrowsedId = 0;
    int page = 1;
    bool hasMore = true;
    bool isLoadingMore = false;
    int mode = kModeDynamics;

signals:
    void changed();

private:
    QCoro::Task<void> toggle(std::int64_t id, bool collect);
    void onDeleted(std::int64_t id);
    void closePage();

    CommentEngine *m_comments;
    QPointer<QWidget> m_context;
    EventBus::SubscriptionId m_subscription = 0;
};
