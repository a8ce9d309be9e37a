#pragma once

#include <QCache>
#include <QFont>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/components/list/row_delegate.h"

class DrawnPictures;
class LaidLabels;
class RowAvatarCache;
struct PostCell;

// Paints one post of a post grid as a card: the cover (with a play badge on videos and, on person and
// search pages, the review pill), the title, the author's avatar and name, and the heart with its count.
//
// Two variants: dynamicsItem (topic page) shows the title as plain text on up to two lines; itemView
// (person page, search results) shows one line of the title's markup, or of the content when there is no
// title, and the review state. Every height follows from the post alone, so a grid is laid out before any
// picture arrives.
//
// Regions: "cover" (text: the picture's address), "cover.error" (text "加载失败了") when the picture
// failed, "play" on non-picture posts, "review" (text: the pill's) on itemView cells not yet approved,
// "title" (text: the shown lines joined by "\n"; absent when there is nothing to show), "avatar" (text: the
// user id), "name", "heart" (text "liked" or "unliked"), "count" (text: the total; absent at 0) and "like",
// the tap target over both.
class PostCellDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Variant { dynamicsItem, itemView };
    // What a tap outside the heart opens.
    enum class Opens { nothing, noteDetails, circleDetails, videoFeed };

    static constexpr int kCoverMaxHeight = 250;
    static constexpr int kRadius = 8;
    static constexpr int kPadding = 8;
    static constexpr int kBadgeInset = 5;
    static constexpr int kPlayBadge = 24;
    static constexpr int kAuthorRowHeight = 30;
    static constexpr int kLikeBoxSize = 30;
    static constexpr int kNameGap = 6;
    static constexpr unsigned kLikedRgba = 0xFF0063FF;

    explicit PostCellDelegate(Variant variant, QObject *parent = nullptr);
    ~PostCellDelegate() override;

    Variant variant() const { return m_variant; }

    // The cover's height in a column `columnWidth` wide: the width times the post's height over width, at
    // most kCoverMaxHeight; kCoverMaxHeight without a usable size.
    static int coverHeight(const PostCell &cell, int columnWidth);
    // The whole card's height in a column that wide.
    int cellHeight(const PostCell &cell, int columnWidth) const;

    static Opens opens(const PostCell &cell, Variant variant);
    // The pill's text, none when the post is approved ("auditStatus" 1).
    static std::optional<QString> reviewText(const PostCell &cell);
    QString shownName(const PostCell &cell) const;
    // The title's lines as the dynamicsItem variant draws them (two at most, the last elided).
    QStringList titleLines(const QString &title, int width) const;

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How far the like animation of a post has run (0 ... 1 for the heart, the count's half as fast), none
    // when it does not run. The grid answers it.
    using LikeProgress = std::function<std::optional<double>(qint64 id)>;
    void setLikeProgress(LikeProgress progress) { m_likeProgress = std::move(progress); }

    RowAvatarCache *covers() const { return m_covers; }
    // Covers are decoded at the drawn width times the device pixel ratio.
    void setCoverDecodeWidth(int pixels);

signals:
    // A cover or an avatar arrived or failed: the grid repaints.
    void picturesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QFont titleFont() const;
    // The cover of `url` ready to draw into `box`, null while it has not arrived.
    QImage drawnCover(const QString &url, const QSize &box, qreal dpr) const;
    int titleHeight(const PostCell &cell, int width) const;
    int avatarSide() const { return m_variant == Variant::dynamicsItem ? 20 : 22; }
    int likeTextSize() const { return m_variant == Variant::dynamicsItem ? 14 : 16; }

    Variant m_variant;
    LikeProgress m_likeProgress;
    RowAvatarCache *m_covers = nullptr;
    RowAvatarCache *m_avatars = nullptr;
    int m_coverDecodeWidth = 0;
    // Covers as drawn (cropped, scaled and rounded at the device's pixels) and titles as broken into lines:
    // a scroll repaints the same few cards many times.
    std::unique_ptr<DrawnPictures> m_drawnCovers;
    // Title lines by width and title, bounded in characters: a grid of ten thousand posts keeps them all, so
    // a scroll step after the layout pass finds its cards' lines instead of breaking the titles again.
    mutable QCache<QString, QStringList> m_titleLines;
    std::unique_ptr<LaidLabels> m_labels;
};
