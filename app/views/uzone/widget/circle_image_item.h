#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

class QWidget;

// The picture grid of a circle post, as regions of the card that paints it: one picture in a box 120 wide
// and 250 high, or up to nine square tiles of 120 in three columns 5 apart (narrower squares when the card's
// column is narrower than three tiles, so the grid never runs past the card). A tap opens the full-screen
// viewer on the shown pictures at the tapped one.
class CircleImageItem {
public:
    static constexpr int kTile = 120;
    static constexpr int kSingleHeight = 250;
    static constexpr int kSpacing = 5;
    static constexpr int kColumns = 3;
    static constexpr int kMaxShown = 9;
    // Tiles ask the image CDN for a rendition this wide.
    static constexpr int kRequestWidth = 720;

    // The pictures shown: the first nine.
    static QStringList imgList(const QStringList &urls);
    // The side of a grid's square tiles in a column `width` wide (0: no limit).
    static int tileSide(int width);
    // The tiles of `count` shown pictures, their grid's top-left at `topLeft`, in a column `width` wide (0:
    // no limit); none for none.
    static QList<QRect> tiles(int count, const QPoint &topLeft, int width = 0);
    // The grid's height, 0 for none.
    static int height(int count, int width = 0);
    // The address a tile loads.
    static QString tileUrl(const QString &url);
    // Opens the viewer on imgList(urls) at `index`, fading in on the navigator of `context`.
    static void open(QWidget *context, const QStringList &urls, int index);
};
