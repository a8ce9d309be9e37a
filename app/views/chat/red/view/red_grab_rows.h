#pragma once

#include <QAbstractListModel>
#include <QList>

#include "app/components/list/row_delegate.h"
#include "app/views/chat/red/model/red_grab_list_model.h"

class RowAvatarCache;

// The rows of the red-packet lists share one look: the avatar, "name" over the grey "time" on the left,
// "amount" on the right with "note" under it.
namespace red_rows {

void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const RowLayout &layout,
              RowAvatarCache *avatars, const QColor &noteColour);

} // namespace red_rows

// The claims of a red packet as list rows.
class RedGrabRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(const QList<RedGrabListModel> &records);
    const QList<RedGrabListModel> &records() const { return m_records; }
    static const RedGrabListModel *recordAt(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<RedGrabListModel> m_records;
};

// One claim: the claimer's avatar, nickname over the grey claim time, the amount with "元" on the right
// and, for the best luck, the mark and "手气最佳" under it.
class RedGrabRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;
    static constexpr int kAvatarSide = 42;
    static constexpr const char *kLuckIcon = ":/assets/images/chat/icon_red_luck.png";

    explicit RedGrabRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    RowAvatarCache *avatars() const { return m_avatars; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};
