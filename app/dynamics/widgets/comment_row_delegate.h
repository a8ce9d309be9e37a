#pragma once

#include <QString>

#include <functional>

#include "app/components/list/row_delegate.h"

class CommentThreadModel;
class RowAvatarCache;
class SpecialTextLayout;
struct Comment;

// Lays out and paints the rows of a comment thread (CommentThreadModel) into named regions:
// - comment and reply rows: "avatar", "name", "badge" ("作者" / "我"), "content" (its shown text),
//   "token:N" over each tappable token of the content, "picture" (or "picture:loading" /
//   "picture:error" with "加载失败了"), "info", "pinned" ("置顶评论"), "like" and "likeCount", over
//   "text", the whole text column;
// - the more-replies row: "more" (tappable) or "more:loading";
// - the footer: "footer:loading" while a page loads, "footer" with "没有更多了" at the end (or, quiet,
//   "footer:loading" while its indicator runs, else "footer:idle").
// Rows vary in height with their content; a height is worked out from the same layout that paints.
class CommentRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kCommentAvatar = 33;
    static constexpr int kReplyAvatar = 25;
    static constexpr int kPictureMax = 120;
    static constexpr int kSidePadding = 16;
    static constexpr int kLikeWidth = 40;
    static inline const QColor kGrey = QColor(0x99, 0x99, 0x99);
    static inline const QColor kBlue = QColor(0x00, 0x63, 0xFF);
    static inline const QColor kLoadingBlue = QColor(0x89, 0xC3, 0xEB);

    explicit CommentRowDelegate(CommentThreadModel *model, QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The badge of a commenter: "作者" for the post's author, "我" for the current user, else none.
    static QString badgeOf(const QString &commenterUid, const QString &postAuthorUid, const QString &myUid);
    // The info line: display time, two spaces, province, "  回复".
    static QString infoOf(const Comment &comment);
    // The picture's address as rows load it.
    static QString pictureUrlOf(const Comment &comment);

    // The user id of the commented item's owner, whose comments carry "作者"; unset: nobody's.
    void setOwnerUid(std::function<QString()> owner) { m_ownerUid = std::move(owner); }
    // The footer says nothing at the end of the list and spins only while `spinning` answers true (the
    // comment sheets' load-more indicator); unset, it follows the engine with "没有更多了" at the end.
    void setQuietFooter(std::function<bool()> spinning) { m_quietFooter = std::move(spinning); }

    // How far the like animation of a comment or reply has run (0 to 1), below 0 when none runs.
    void setLikeProgress(std::function<qreal(std::int64_t commentId)> progress)
    {
        m_likeProgress = std::move(progress);
    }

    // Rows of a thread without comment likes have no "like" or "likeCount" and a wider text column.
    void setShowsLikes(bool shows) { m_showsLikes = shows; }
    bool showsLikes() const { return m_showsLikes; }

    // Reply texts at 14 pixels whatever the user's font offset (top-level comments keep following it).
    void setFixedSizeReplies(bool fixed) { m_fixedSizeReplies = fixed; }

    RowAvatarCache *avatars() const { return m_avatars; }
    RowAvatarCache *pictures() const { return m_pictures; }

signals:
    // Avatars or pictures arrived: the view repaints.
    void imagesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    SpecialTextLayout contentLayout(const Comment &comment, int width, bool reply) const;
    RowLayout layoutComment(const QRect &rect, int row, bool reply) const;
    RowLayout layoutMore(const QRect &rect, int row) const;
    RowLayout layoutFooter(const QRect &rect) const;

    CommentThreadModel *m_model;
    RowAvatarCache *m_avatars;
    RowAvatarCache *m_pictures;
    bool m_showsLikes = true;
    bool m_fixedSizeReplies = false;
    std::function<QString()> m_ownerUid;
    std::function<bool()> m_quietFooter;
    std::function<qreal(std::int64_t)> m_likeProgress;
};
