#pragma once

#include <memory>

#include "app/components/list/row_delegate.h"

class DrawnPictures;
class RowAvatarCache;

// The card of a topic in the picker's list and search results (a PagedRecordModel<TopicEntity>): the
// picture at the left (a failed one shows the error view), and beside it the topic mark with the name, the
// description and the grey post count ("n条动态"). Absent texts are empty, an absent count 0.
//
// Regions: "picture" (text: the address loaded), "picture.error" ("加载失败了"), "mark", "name",
// "description", "count". The whole card is one tap target.
class TopicCardDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    static constexpr int kPicture = 60;
    static constexpr int kPadding = 12;

    explicit TopicCardDelegate(QObject *parent = nullptr);
    ~TopicCardDelegate() override;

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    RowAvatarCache *pictures() const { return m_pictures; }

signals:
    void picturesChanged();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_pictures = nullptr;
    std::unique_ptr<DrawnPictures> m_drawn;
};
