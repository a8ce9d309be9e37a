#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/utils/app_lifecycle_state.h"

class CommentMenuSheet;
class QToolButton;
class ShortVideoItem;
class VerticalPager;
class VideoFeedVm;
class VisibilityWatcher;

// The full-screen feed of video posts opened from a post: the opened post first, then video posts paged in 20
// at a time. Only the current post plays; pages are found by their post's id.
class VideoFeedView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kVisibleFraction = 0.5;

    // Only posts[0], the opened post, is used; `mode` 1 = opened from dynamics lists, 2 = from circle lists.
    VideoFeedView(QList<DynamicsDetailEntity> posts, int mode, QWidget *parent = nullptr);
    ~VideoFeedView() override;

    const QList<DynamicsDetailEntity> &posts() const { return m_posts; }
    int mode() const { return m_mode; }
    VideoFeedVm *vm() const { return m_vm; }
    VerticalPager *pager() const { return m_pager; }
    // The built page of the post, null when it is not built.
    ShortVideoItem *itemFor(std::int64_t postId) const;
    ShortVideoItem *currentItem() const;
    QList<ShortVideoItem *> items() const;
    bool isFeedVisible() const { return m_feedVisible; }
    QToolButton *publishButton() const { return m_publish; }

    // The publish button: storage permission, then up to 9 videos picked; exactly one ".mp4" (any letter
    // case) opens the post editor with it, its size and its first frame as the cover. Anything else does
    // nothing.
    QCoro::Task<void> publish();
    static constexpr int kMaxPicked = 9;

    // The more sheet of the current post: "删除" on one's own post (asked again in a dialog), "不感兴趣",
    // "举报" and cancel. Null without a current post.
    CommentMenuSheet *openMoreSheet();

    // Reactions, public so the app root and tests can drive them.
    void onVisibilityChanged(double fraction);
    void didChangeAppLifecycleState(AppLifecycleState state);

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    // A page change has run its steps.
    void pageChangeHandled(int index);

private:
    QWidget *buildPage(int index);
    bool rebindPage(QWidget *page, int index);
    void onPageChanged(int index);
    void onListChanged();
    void askDelete(std::int64_t postId);
    void refreshOverlays();
    // The current page resumed, every other built page paused.
    void resumeCurrentOnly();
    void pauseAll();
    void close();

    QList<DynamicsDetailEntity> m_posts;
    int m_mode;
    VideoFeedVm *m_vm = nullptr;
    VerticalPager *m_pager = nullptr;
    VisibilityWatcher *m_watcher = nullptr;
    QToolButton *m_publish = nullptr;
    std::int64_t m_currentId = 0;
    bool m_feedVisible = false;
    bool m_appResumed = true;
};
