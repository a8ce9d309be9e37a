#pragma once

#include <memory>

#include "app/components/list/row_delegate.h"

class DrawnPictures;
class RowAvatarCache;

// A circle's row in the circle square and its search results (a PagedRecordModel<TopicEntity>): the picture,
// the name (ten characters at most, then "..."), the grey counts "关注 n  帖子 m" and, when browsing, the
// pill "关注" (not followed) or "去看看" (followed or not said); a picker shows no pill. A divider closes it.
//
// Regions: "picture" (text: the address), "name", "counts", "pill" (browsing only). The rest of the row is
// one tap target.
class CircleSquareRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 76;
    static constexpr int kPicture = 52;
    static constexpr int kPadding = 14;

    explicit CircleSquareRowDelegate(bool picker, QObject *parent = nullptr);
    ~CircleSquareRowDelegate() override;

    // The name as the row shows it: ten characters at most, then "...".
    static QString shownName(const QString &name);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void picturesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    bool m_picker;
    RowAvatarCache *m_pictures = nullptr;
    std::unique_ptr<DrawnPictures> m_drawn;
};
