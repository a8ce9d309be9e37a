#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QPainterPath;
class QRectF;

// The like button of posts and comments as one drawing: a heart, filled blue when liked and outlined in
// the text colour otherwise, with the count centred below it (no count at 0). The post page's button,
// the post cells and the comment rows all draw it through here.
class LikeButtonPainter {
public:
    static constexpr int kHeart = 20;
    static constexpr int kCountHeight = 14;
    static inline const QColor kLiked = QColor(0x00, 0x63, 0xFF);

    // A heart filling `box`, its point at the bottom centre.
    static QPainterPath heartPath(const QRectF &box);
    // The count as shown: empty at 0 (and below).
    static QString countText(long long likes);
    // The box the heart and its count take, its heart centred in `area` horizontally and at its top.
    static QRect heartRect(const QRect &area);
    static QRect countRect(const QRect &area);
    static void paint(QPainter &painter, const QRect &area, bool liked, long long likes,
                      const QColor &outline, const QColor &countColor);
    // The heart alone in `box`: filled blue when liked, else outlined.
    static void paintHeart(QPainter &painter, const QRectF &box, bool liked, const QColor &outline);
    // The count's font on the painter's family.
    static QFont countFont(const QFont &base);
};
