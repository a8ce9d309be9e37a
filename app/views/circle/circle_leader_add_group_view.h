#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/uzone/entity/circle_group_entity.h"

class CircleGroupModel;
class CircleGroupRowDelegate;
class QLabel;
class QListView;
class QMenu;
class QPushButton;

// The group chats linked to one circle. For members (`manage` off) each row offers "加入" or "去聊天"; for
// the leader the bar links more groups ("添加", through the group picker) and a row hovered or right-clicked
// offers "删除", which unlinks at once. A tap on a row opens the chat of a group the user is in and asks
// to join any other.
class CircleLeaderAddGroupView : public QWidget {
    Q_OBJECT
public:
    CircleLeaderAddGroupView(std::int64_t circleId, bool manage, QWidget *parent = nullptr);
    ~CircleLeaderAddGroupView() override;

    std::int64_t circleId() const { return m_circleId; }
    bool manage() const { return m_manage; }

    QCoro::Task<void> getData();
    QCoro::Task<void> unbind(QString groupId);
    // Opens the picker and links what was picked.
    QCoro::Task<void> addGroups();
    // The row's action: the chat, or a join request.
    QCoro::Task<void> openGroup(CircleGroupEntity group);
    // The menu a right click on a manage row shows ("删除"); none elsewhere.
    QMenu *rowMenu(int row);

    const QList<CircleGroupEntity> &groups() const { return m_groups; }
    CircleGroupModel *model() const { return m_model; }
    CircleGroupRowDelegate *delegate() const { return m_delegate; }
    QListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }

signals:
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openChat(const CircleGroupEntity &group);

    std::int64_t m_circleId;
    bool m_manage;
    QList<CircleGroupEntity> m_groups;
    CircleGroupModel *m_model = nullptr;
    CircleGroupRowDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr;
    bool m_joining = false;
};

// The groups the signed-in user is in, as the group cache held them when the picker opened, to link to a
// circle. Taps choose and unchoose; "完成" closes with the chosen ids in the order chosen (a QStringList),
// back closes with nothing.
class CircleSelectGroupView : public QWidget {
    Q_OBJECT
public:
    explicit CircleSelectGroupView(QWidget *parent = nullptr);
    ~CircleSelectGroupView() override;

    void toggle(const QString &groupId);
    void finish();

    const QList<GroupInfoEntity> &offered() const { return m_offered; }
    const QStringList &chosen() const { return m_chosen; }
    QListView *list() const { return m_list; }
    CircleGroupRowDelegate *delegate() const { return m_delegate; }
    QPushButton *doneButton() const { return m_done; }

private:
    QList<GroupInfoEntity> m_offered;
    QStringList m_chosen;
    CircleGroupModel *m_model = nullptr;
    CircleGroupRowDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_done = nullptr;
};
