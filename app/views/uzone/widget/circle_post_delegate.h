#pragma once

#include <QCache>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "app/components/list/row_delegate.h"

class DrawnPictures;
class LaidLabels;
class RowAvatarCache;
class SpecialTextLayout;
struct DynamicsDetailEntity;
struct SpecialTextStyle;

// How one circle post card is drawn besides its record.
struct CirclePostCardState {
    bool expanded = false;     // a pinned home card unfolded
    bool detail = false;       // the feed card at the top of the detail page
    bool titleCovered = false; // a selectable view shows the title over its region
};

// Paints the circle posts of a list as cards, laid out into named regions; no widget per row.
//
// Two variants. feed (the circle feeds, moments, search results, topic page): avatar, name row with the more
// button, the text folded to three lines, the media, the time with the distance and the comment and like
// counters. home (one circle's home): avatar, nickname (red for VIP authors), role label, VIP badge, level
// picture, title, text or the quote of a source post, the media, the circle chip or the topic chips and a
// bar with the display time, like, comment and share; a pinned post is tinted, carries "置顶" and folds.
//
// Regions: "avatar" (text: the author's id), "name", "more", "role", "vip" (text: the badge's asset),
// "level" (text: the level picture's asset), "top" ("置顶"), "fold" ("down" folded, "up" unfolded),
// "title" and "text" (the shown text, lines joined), "text.more" ("查看更多") under folded text,
// "token:title:N" / "token:text:N" over the tappable tokens (N is the span), "quote.label" ("原贴："),
// "quote", "grid:N" (text: the tile's address), "cover" (text: the cover's address) with "play", and over
// the cover "cover.loading" or "cover.error" while it loads or when it failed, "circle" (the circle's name),
// "tag:N" ("#" and the tag), "time", "comment" and "like" (the totals; the home bar's buttons), "heart"
// ("liked" or "unliked"), "share" ("分享"). A tap anywhere else reports the row.
//
// The detail card (the post at the top of its detail page) is the feed card without the more button and
// with the whole text; the widget that shows it (CircleItem) puts a selectable text view over "text".
//
// manage (a circle's post management): avatar, name, "vip" (text: the badge's asset), "impression" (the
// author's impression score on a badge), "time" under the name (creation time and distance), title, folded
// text, the media, the like and comment totals, and the pills of the shown tab: "pill:top" ("置顶" or
// "取消置顶") and "pill:remove" ("删除") for the current posts, "pill:restore" ("恢复") and "pill:delete"
// ("彻底删除") for the removed ones. The page puts a selectable view over the title under the pointer and
// names that row (setCoveredTitle), whose card then leaves its title to the view.
class CirclePostDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Variant { feed, home, manage };
    // What a tap on the card (or its text, title or comment button) opens.
    enum class Opens { nothing, circleDetails, videoFeed };

    using CardState = CirclePostCardState;

    static constexpr int kPadding = 15;
    static constexpr int kAvatar = 40;
    static constexpr int kVideoWidth = 150;
    static constexpr int kVideoHeight = 240;
    static constexpr int kPlay = 40;
    static constexpr int kFoldedLines = 3;
    // The feed card's video cover asks the image CDN for a rendition this wide.
    static constexpr int kVideoRequestWidth = 480;
    // The author whose posts are drawn bare.
    static inline const QString kBareAuthor = QStringLiteral("10004");
    static inline const QColor kPinnedBackground = QColor(0xEA, 0xF3, 0xFF);
    static inline const QColor kPinnedBackgroundDark = QColor(0x1B, 0x2A, 0x3F);
    static inline const QColor kAccent = QColor(0x00, 0x63, 0xFF);
    static inline const QColor kGrey = QColor(0x99, 0x99, 0x99);

    explicit CirclePostDelegate(Variant variant, QObject *parent = nullptr);
    ~CirclePostDelegate() override;

    Variant variant() const { return m_variant; }
    // The manage cards carry the pills of the removed posts' tab.
    void setRemovedTab(bool removed) { m_removedTab = removed; }
    bool removedTab() const { return m_removedTab; }
    // The row whose title a selectable view covers, so its card leaves the title to that view.
    void setCoveredTitle(const QPersistentModelIndex &row) { m_coveredTitle = row; }

    // The card of `post` laid out in `rect` (its height is what the card needs; the height it took is
    // written to `height`).
    RowLayout layoutPost(const DynamicsDetailEntity &post, const QRect &rect, CardState state,
                         int *height = nullptr) const;
    void paintPost(QPainter *painter, const QRect &rect, const DynamicsDetailEntity &post, CardState state,
                   const RowLayout &layout) const;

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static Opens opens(const DynamicsDetailEntity &post, Variant variant, CardState state = {});
    // A web address of a picture: "http://" or "https://" and one of the picture endings, case as written.
    static bool _isValidUrl(const QString &url);
    // Whether one of the media URLs passes _isValidUrl.
    static bool _isValidCoverPicture(const QStringList &urls);
    // The address the card's video cover loads, empty for none.
    static QString coverUrl(const DynamicsDetailEntity &post, Variant variant);
    static bool isPinned(const DynamicsDetailEntity &post);
    // The text styles of the card's title, text and quote.
    static SpecialTextStyle textStyle();

    RowAvatarCache *pictures() const { return m_pictures; }

signals:
    // An avatar, tile or cover arrived or failed: the list repaints.
    void picturesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    CardState stateOf(const QModelIndex &index) const;
    // The text laid out at `width`, at most `maxLines` lines (0: all); cached, as rows are laid out often.
    SpecialTextLayout textLayout(const QString &raw, int width, int maxLines, bool bold, bool grey) const;
    bool needsFold(const QString &raw, int width) const;
    int layoutText(RowLayout &l, const QString &name, const QString &raw, const QPoint &at, int width,
                   bool fold, bool bold) const;
    int layoutMedia(RowLayout &l, const DynamicsDetailEntity &post, const QPoint &at, int width) const;
    void layoutFeed(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect, CardState state,
                    int *height) const;
    void layoutHome(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect, CardState state,
                    int *height) const;
    void layoutManage(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect, int *height) const;
    void paintPicture(QPainter *painter, const QRect &box, const QString &url, bool spinner) const;
    // Short single-line texts (names, times, totals, chips) keep their shaped form: a scroll draws the same
    // few again and again.
    int labelWidth(const QString &text, const QFont &font) const;
    void drawLabel(QPainter *painter, const QRect &box, const QString &text, const QFont &font,
                   const QColor &color, Qt::Alignment align, bool elide = false) const;
    void paintChip(QPainter *painter, const QRect &box, const QString &text, const QColor &fill,
                   const QColor &color, const QFont &font) const;

    Variant m_variant;
    bool m_removedTab = false;
    QPersistentModelIndex m_coveredTitle;
    RowAvatarCache *m_avatars = nullptr;
    RowAvatarCache *m_pictures = nullptr;
    mutable QCache<QString, SpecialTextLayout> m_texts;
    mutable QHash<QString, bool> m_folds;
    // Pictures as drawn: a scroll draws the same few tiles and covers again and again.
    std::unique_ptr<DrawnPictures> m_drawn;
    std::unique_ptr<LaidLabels> m_labels;
    QPixmap m_moreMark;
};
