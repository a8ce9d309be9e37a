#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/contact/entity/black_list_entity.h"

class ContactRowList;
class FNavBar;

// The users the signed-in user blocked, as the service lists them ("通讯录黑名单"): each row opens the
// user's profile from its avatar and unblocks the user from its button ("解除拉黑", after asking). The
// list loads when the page opens and again after each unblock.
class BlackList : public QWidget {
    Q_OBJECT
public:
    explicit BlackList(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    ContactRowList *list() const { return m_list; }
    const QList<BlackListEntity> &entries() const { return m_entries; }

    // Loads the list; a refused reply or one that is no list keeps the rows.
    QCoro::Task<void> load();

signals:
    // A load ended (whether or not it changed the rows).
    void loaded();

private:
    void onTap(int row, const QString &region);
    void confirmUnblock(int row);

    FNavBar *m_navBar = nullptr;
    ContactRowList *m_list = nullptr;
    QList<BlackListEntity> m_entries;
};
