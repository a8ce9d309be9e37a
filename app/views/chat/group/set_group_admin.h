#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct GroupMemberInfoEntity;
class GroupAddRow;
class GroupMemberRowDelegate;
class GroupMemberRowModel;
class QLabel;
class QListView;

// The admins of the open group (the group id): the add row leads to the member picker, each admin's row
// removes that admin at once. The rows are GroupVm's adminList and follow its notifications; for a group that
// is not the open one the page shows its title only and sends nothing.
class SetGroupAdmin : public QWidget {
    Q_OBJECT
public:
    // `argument` is the route argument (the group id), absent when the route carried none.
    explicit SetGroupAdmin(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    GroupAddRow *addRow() const { return m_addRow; }
    QListView *adminView() const { return m_view; }
    GroupMemberRowModel *adminModel() const { return m_model; }
    GroupMemberRowDelegate *adminDelegate() const { return m_delegate; }
    QWidget *content() const { return m_content; }

    void removeAdmin(const GroupMemberInfoEntity &member);

private:
    void rebuild();
    QCoro::Task<void> sendRemoval(GroupMemberInfoEntity member);

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QWidget *m_content = nullptr;
    GroupAddRow *m_addRow = nullptr;
    QListView *m_view = nullptr;
    GroupMemberRowModel *m_model = nullptr;
    GroupMemberRowDelegate *m_delegate = nullptr;
};
