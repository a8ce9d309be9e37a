#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

class CommentEngine;
class CommentMenuSheet;
class CommentRowDelegate;
class CommentThreadModel;
class QLabel;
class QVariantAnimation;
class RefreshListView;
struct Comment;

// What a comment sheet asks of the view-model whose comments it shows (an episode pager's, a video feed's).
struct CommentSheetSource {
    CommentEngine *engine = nullptr;
    // The user id of the item's owner ("作者"; the owner may delete every comment).
    std::function<QString()> ownerUid;
    // Page 1 anew; a pull's indicator runs until the task ends.
    std::function<QCoro::Task<void>()> refresh;
    std::function<QCoro::Task<void>()> loadMore;
    // The load-more indicator stays until the page arrived; off, it ends at once.
    bool loadMoreWaits = false;
    // The next reply page under the top-level comment whose id, as text, is given.
    std::function<QCoro::Task<void>(QString parentId)> loadReplies;
    std::function<void(const QString &target, const QString &parentId, const QString &repliedId)>
        judgeSameReply;
    std::function<QCoro::Task<void>(int index, std::int64_t commentId, int level, int level2Index)>
        deleteComment;
    // Opens the composer over the given widget.
    std::function<void(QWidget *context)> showComposer;
    // Pauses the page's player before a profile opens.
    std::function<void()> pausePlayer;
    // The comment menu offers "置顶" (greyed: the service has no pin operation) to the owner.
    bool offersPin = false;
    // The sheet's top corners are rounded.
    bool roundedTop = false;
};

// The comments of an episode or a video post in a bottom sheet of fixed height: the title ("共N条评论" or
// "暂无评论"), the two-level thread with pull to refresh and load more at its end, and the bar that opens the
// composer. The sheet keeps no comment state of its own: it shows the engine's and follows its signals.
class CommentBottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 560;
    // How long a press is held to open a row's menu, and how long a like's animation ignores taps; tests
    // set them.
    static inline int longPressMs = 500;
    static inline int likeAnimationMs = 400;

    explicit CommentBottomSheet(CommentSheetSource source, QWidget *parent = nullptr);

    // Starts page 1 without waiting and shows a new sheet over `context` as a modal bottom sheet.
    static CommentBottomSheet *open(CommentSheetSource source, QWidget *context);

    QLabel *title() const { return m_title; }
    RefreshListView *list() const { return m_list; }
    CommentThreadModel *threadModel() const { return m_model; }
    CommentRowDelegate *rowDelegate() const { return m_delegate; }
    QWidget *composerBar() const { return m_composerBar; }
    bool isLoadMoreIndicatorShown() const { return m_loadMoreIndicator; }
    bool isLikeAnimating(std::int64_t commentId) const { return m_likeAnimations.contains(commentId); }

    // The next top-level page, as reaching the end asks it; false when nothing is asked.
    bool loadMore();
    // A click on a region of a row, as the delegate reports it.
    void onRegionClicked(int row, const QString &region);
    // Opens the menu of the comment or reply at `row`; answers the menu (null for other rows).
    CommentMenuSheet *openMenu(int row);
    // Answers the comment or reply at `row` in the composer; `checkSignIn` first asks for a signed-in user.
    void replyTo(int row, bool checkSignIn);
    // Toggles the like of the comment or reply at `row`; a tap while its heart animates does nothing.
    void toggleLike(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString me() const;
    bool ownerIsMe() const;
    bool mayDelete(const Comment &comment) const;
    void syncTitle();
    void maybeLoadMore();
    QCoro::Task<void> runLoadMore();
    void askDelete(int entry, std::int64_t commentId, int level, int replyIndex);

    CommentSheetSource m_source;
    QLabel *m_title = nullptr;
    RefreshListView *m_list = nullptr;
    CommentThreadModel *m_model = nullptr;
    CommentRowDelegate *m_delegate = nullptr;
    QWidget *m_composerBar = nullptr;
    bool m_loadMoreIndicator = false;
    QHash<std::int64_t, QVariantAnimation *> m_likeAnimations;
    QTimer m_longPress;
    QPersistentModelIndex m_longPressIndex;
};
