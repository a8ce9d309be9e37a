#pragma once

#include "app/views/chat/group/my_group.h"

class QLabel;

// The group a group good number is bought for or bound to: the user's groups in MyGroup's two tabs, those
// the user neither owns nor administers marked "无权限". A tap on a group the user runs closes the chooser
// with its GroupInfoEntity; back closes it with nothing. Which groups qualify is only a hint here: the
// service checks the rights again.
class SelectGroupForGoodNumber : public MyGroup {
    Q_OBJECT
public:
    explicit SelectGroupForGoodNumber(QWidget *parent = nullptr);

    QLabel *emptyLabel() const { return m_empty; }

    void openRow(int row) override;

private:
    void refilter();
    void showRowsOrEmpty();

    QLabel *m_empty = nullptr;
    bool m_filtering = false;
};
