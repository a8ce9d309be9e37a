/*
 * Computes the layout of a post's picture grid and opens the viewer on it. tiles and height share
 * tileSide and the cap of nine, so the reserved height matches the tile regions.
 */
#include "app/views/uzone/widget/circle_image_item.h"

#include <algorithm>

#include "app/components/image_viewer.h"
#include "app/router/fade_route.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"

QStringList CircleImageItem::imgList(const QStringList &urls)
{
    return urls.mid(0, kMaxShown);
}

int CircleImageItem::tileSide(int width)
{
    if (width <= 0)
        return kTile;
    // A width of 300 gives (300 - 10) / 3 = 96; 400 gives 130, cut to 120. The lower bound keeps a
    // very narrow column from yielding a zero or negative side.
    return std::clamp((width - (kColumns - 1) * kSpacing) / kColumns, 1, kTile);
}

QList<QRect> CircleImageItem::tiles(int count, const QPoint &topLeft, int width)
{
    QList<QRect> out;
    count = std::min(count, kMaxShown);
    if (count <= 0)
        return out;
    if (count == 1) {
        out << QRect(topLeft, QSize(kTile, kSingleHeight));
        return out;
    }
    const int side = tileSide(width);
    for (int i = 0; i < count; ++i) {
        const int column = i % kColumns;
        const int row = i / kColumns;
        // Index 4 falls in column 1, row 1, at an offset of 125, 125 with full tiles.
        out << QRect(topLeft + QPoint(column * (side + kSpacing), row * (side + kSpacing)),
                     QSize(side, side));
    }
    return out;
}

int CircleImageItem::height(int count, int width)
{
    count = std::min(count, kMaxShown);
    if (count <= 0)
        return 0;
    if (count == 1)
        return kSingleHeight;
    // Rounds up: 4 pictures take (4 + 2) / 3 = 2 rows, 245 high with full tiles.
    const int rows = (count + kColumns - 1) / kColumns;
    return rows * tileSide(width) + (rows - 1) * kSpacing;
}

QString CircleImageItem::tileUrl(const QString &url)
{
    return OssImageUtil::convertUrl(url, kRequestWidth);
}

void CircleImageItem::open(QWidget *context, const QStringList &urls, int index)
{
    QStringList shown = imgList(urls);
    // Checked against the shown pictures, so an index of 9 is refused even if urls holds more.
    if (index < 0 || index >= shown.size())
        return;
    for (QString &url : shown)
        url = OtherUtils::peerPicture(url);
    startDetached(FadeRoute::push(context, new ImageViewer(shown, index)), "circle post pictures");
}
