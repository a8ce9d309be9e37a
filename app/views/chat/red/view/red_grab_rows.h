#pragma once

#include <QColor>

#include "app/components/list/row_delegate.h"
#include "app/views/chat/red/model/red_grab_list_model.h"
#include "app/views/chat/red/view/red_rows_model.h"

class RowAvatarCache;

// The rows of the red-packet lists share one look: the avatar, "name" over the grey "time" on the left,
// "amount" on the right with "note" under it in the note colour. Subclasses lay the regions out.
class RedRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;
    static constexpr int kAvatarSide = 42;

    RedRowDelegate(const QColor &noteColour, QObject *parent = nullptr);
    RowAvatarCache *avatars() const { return m_avatars; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
    QColor m_noteColour;
};

// The claims of a red packet as list rows.
using RedGrabRowsModel = RedRowsModel<RedGrabListModel>;

// One claim: the claimer's avatar, nickname over the grey claim time, the amount with "元" on the right
// and, for the best luck, the mark and "手气最佳" under it.
class RedGrabRowDelegate : public RedRowDelegate {
    Q_OBJECT
public:
    static constexpr const char *kLuckIcon = ":/assets/images/chat/icon_red_luck.png";

    explicit RedGrabRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;
};
