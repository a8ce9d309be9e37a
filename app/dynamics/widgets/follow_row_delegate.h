#pragma once

#include "app/components/list/row_delegate.h"

class RowAvatarCache;

// One user of a follow list: avatar, nickname (10 characters at most), the signature under it (20 at most,
// only when there is one), an outlined follow button at the right and a divider under the row. Regions:
// "avatar", "name", "sign", "follow" (its text), "divider". The follow lists label the button "已关注" or
// "关注"; their search page "已关注" or "回关".
class FollowRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum class Mode { list, search };
    static constexpr int kAvatar = 48;
    static constexpr int kRowHeight = 72;
    static constexpr int kNameChars = 10;
    static constexpr int kSignChars = 20;

    explicit FollowRowDelegate(Mode mode, QObject *parent = nullptr);

    static QString buttonText(Mode mode, bool followed);
    RowAvatarCache *avatars() const { return m_avatars; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    Mode m_mode;
    RowAvatarCache *m_avatars = nullptr;
};
