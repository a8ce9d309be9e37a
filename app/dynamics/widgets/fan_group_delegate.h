#pragma once

#include "app/components/list/row_delegate.h"

class RowAvatarCache;

// One fan group on a person's page: the group's avatar, its name (10 characters at most) and " (members) "
// in grey, and under them a full-width "去聊天" button. Regions: "avatar" (the group id), "name", "count",
// "chat".
class FanGroupDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatar = 48;
    static constexpr int kRowHeight = 120;
    static constexpr int kNameChars = 10;

    explicit FanGroupDelegate(QObject *parent = nullptr);

    RowAvatarCache *avatars() const { return m_avatars; }
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};
