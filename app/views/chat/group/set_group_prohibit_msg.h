#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct GroupMemberInfoEntity;
class ChatSettingSwitch;
class GroupAddRow;
class GroupMemberRowDelegate;
class GroupMemberRowModel;
class QListView;

// Muting in the open group (the group id): the all-member mute switch, the add row to the member picker and
// a row per muted member with its unmute button. It shows GroupVm's record and muteList and follows its
// notifications; for a group that is not the open one the page shows its title only and sends nothing.
class SetGroupProhibitMsg : public QWidget {
    Q_OBJECT
public:
    // `argument` is the route argument (the group id), absent when the route carried none.
    explicit SetGroupProhibitMsg(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    ChatSettingSwitch *muteAllSwitch() const { return m_switch; }
    GroupAddRow *addRow() const { return m_addRow; }
    QListView *muteView() const { return m_view; }
    GroupMemberRowModel *muteModel() const { return m_model; }
    GroupMemberRowDelegate *muteDelegate() const { return m_delegate; }
    QWidget *content() const { return m_content; }

    // The switch turned: on stays shown off until the reloaded record holds "1"; off shows at once.
    void setPersonProhibitMsg(bool on);
    // Unmutes one member, without a confirmation.
    void prohibitMsg(const GroupMemberInfoEntity &member);

private:
    void rebuild();
    QCoro::Task<void> sendAllMute(bool on);
    QCoro::Task<void> sendUnmute(GroupMemberInfoEntity member);

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QWidget *m_content = nullptr;
    ChatSettingSwitch *m_switch = nullptr;
    GroupAddRow *m_addRow = nullptr;
    QListView *m_view = nullptr;
    GroupMemberRowModel *m_model = nullptr;
    GroupMemberRowDelegate *m_delegate = nullptr;
};
