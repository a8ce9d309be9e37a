#pragma once

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class ChatSettingSwitch;
class GroupSwitchRow;
class QAbstractButton;
class QLabel;
class SettingsRow;

// The management page of one group (the group id): join approval and the approval list, the mute page, and
// for the owner member management, the ban on adding each other, ownership transfer and dissolution. It
// shows GroupVm's open group and follows its notifications; for a group that is not the open one it shows
// its title only and sends nothing.
class ManageGroup : public SettingsScrollPage {
    Q_OBJECT
public:
    // `argument` is the route argument (the group id), absent when the route carried none.
    explicit ManageGroup(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    ChatSettingSwitch *approvalSwitch() const;
    ChatSettingSwitch *privacySwitch() const;
    SettingsRow *approvalRequestsRow() const { return m_requestsRow; }
    SettingsRow *muteRow() const { return m_muteRow; }
    SettingsRow *setAdminRow() const { return m_adminRow; }
    SettingsRow *removeMembersRow() const { return m_removeRow; }
    SettingsRow *transferRow() const { return m_transferRow; }
    QAbstractButton *disbandRow() const { return m_disbandRow; }

    // The switches' actions: the new position at once, then the request; a refusal puts the switch back.
    void setVerify(bool on);
    void setPrivacyGroups(bool on);
    // The confirmation dialog of the dissolution.
    void dissolutionGroup();

private:
    void rebuild();
    QCoro::Task<void> sendVerify(bool on);
    QCoro::Task<void> sendPrivacyGroups(bool on);
    QCoro::Task<bool> dissolve();
    void openPage(QWidget *page, const char *what);

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QWidget *m_adminPart = nullptr; // owner and admins
    QWidget *m_ownerPart = nullptr; // owner only
    GroupSwitchRow *m_approval = nullptr;
    QWidget *m_requestsDivider = nullptr;
    SettingsRow *m_requestsRow = nullptr;
    SettingsRow *m_muteRow = nullptr;
    SettingsRow *m_adminRow = nullptr;
    SettingsRow *m_removeRow = nullptr;
    GroupSwitchRow *m_privacy = nullptr;
    SettingsRow *m_transferRow = nullptr;
    QAbstractButton *m_disbandRow = nullptr;
};
