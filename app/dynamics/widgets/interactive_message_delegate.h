#pragma once

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/components/list/row_delegate.h"
#include "app/dynamics/widgets/markup_text_layout.h"

class InteractiveMessageVm;
class RowAvatarCache;
struct MyCommentEntity;

// Paints the rows of the interaction notices (InteractiveMessageVm's list) into named regions:
// "avatar", "name" (the nickname); on the likes tab "like" (the icon and "赞了你的动态" / "赞了你的评论");
// on the others "content" (the shown text, folded to three lines when it needs four or more), "token:N" over
// each tappable token of it and "more" ("查看更多" / "收起") under a text that folds; then the quoted post
// "quote" with "cover" (or "cover:placeholder" when the picture failed), "play" for a video post and
// "quoteText"; last "time". Rows vary in height; a height is worked out from the layout that paints.
class InteractiveMessageDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatar = 40;
    static constexpr int kSide = 15;
    static constexpr int kGap = 10;
    static constexpr int kCover = 60;
    static constexpr int kFoldedLines = 3;
    static constexpr int kContentSize = 15;
    static constexpr int kQuoteSize = 13;
    static inline const QColor kGrey = QColor(0x99, 0x99, 0x99);

    explicit InteractiveMessageDelegate(const InteractiveMessageVm *vm, QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The first non-empty URL of a comma-separated list, converted for display; "" when there is none.
    static QString firstValidImageUrl(const QString &urls);
    // The first value that is not blank, trimmed; "" when there is none.
    static QString firstNonEmptyText(const QStringList &values);
    // Whether the text holds the start of a mention or of a reply marker: its tokens act, the text does not.
    static bool hasUserMention(const QString &text);
    // The line of a like: "赞了你的动态" for a liked post, else "赞了你的评论".
    static QString likeText(const MyCommentEntity &message);
    // The text a comment or mention row shows: the comment, else the post's text, else "".
    static QString contentText(const MyCommentEntity &message);
    // The quoted post's text: its title, else its text, trimmed.
    static QString quoteText(const MyCommentEntity &message);
    // "" when createTime is missing or no date-time.
    static QString timeText(const MyCommentEntity &message);

    // Opens or folds the text of `row` again.
    void toggleExpanded(int row);
    bool isExpanded(int row) const { return m_expanded.contains(row); }

    RowAvatarCache *avatars() const { return m_avatars; }
    RowAvatarCache *covers() const { return m_covers; }

signals:
    // Avatars or covers arrived: the view repaints.
    void imagesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    SpecialTextLayout contentLayout(const QString &text, int width, int maxLines) const;
    SpecialTextLayout quoteLayout(const QString &text, int width) const;
    // A laid-out text of the rows on screen: sizing, hit tests and paints of a row ask for the same texts.
    SpecialTextLayout cachedLayout(const QString &text, int width, int maxLines, int size,
                                   const QColor &color) const;
    int foldMeasure(const QString &text, int width) const;
    bool likesTab() const;

    const InteractiveMessageVm *m_vm;
    RowAvatarCache *m_avatars;
    RowAvatarCache *m_covers;
    QSet<int> m_expanded;
    mutable QHash<QString, SpecialTextLayout> m_layouts;
    mutable QHash<QString, int> m_lineCounts;
};
