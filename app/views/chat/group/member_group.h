#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>

#include <optional>

#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/widget/people_picker_page.h"

class ConfirmDialog;
class QLineEdit;

// The people of a group for one of eight jobs (MemberGroupArguments::useType): viewing them, inviting
// friends, removing members, adding admins, muting, handing over the ownership, choosing whom to mention
// and choosing the claimer of a red packet. The jobs that change the group send the request themselves;
// the mention answers a QList<CreateGroupEntity> and the red packet a RedEnvelopeSelectResult.
class MemberGroup : public PeoplePickerPage {
    Q_OBJECT
public:
    // `argument` is the route argument (a MemberGroupArguments); anything else views no group's members.
    explicit MemberGroup(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);
    ~MemberGroup() override;

    const std::optional<QVariant> &argument() const { return m_argument; }
    const MemberGroupArguments &arguments() const { return m_arguments; }

    // The page's title for a use.
    static QString titleFor(int useType);

    QCoro::Task<void> submit() override;
    // Invites the picks with `content` as the reason; on success (after reloading the open group when
    // `reload`) toasts and closes the page.
    QCoro::Task<void> inviteGroup(QList<CreateGroupEntity> picks, bool reload, QString content = QString());
    // The everyone row: closes the page with the one pick {"所有人", "-1"}.
    void atAllMember();

    // The dialogs while they are open (null otherwise).
    ConfirmDialog *reasonDialog() const;
    QLineEdit *reasonField() const;
    ConfirmDialog *transferDialog() const;

private:
    static Options optionsFor(const MemberGroupArguments &arguments, MemberGroup *page);
    // The ticked rows in list order: friend rows under their shown name, member rows under theirs.
    QList<CreateGroupEntity> picks() const;
    QCoro::Task<void> invite(QList<CreateGroupEntity> picks);
    QCoro::Task<void> remove(QList<CreateGroupEntity> picks);
    QCoro::Task<void> addAdmins(QList<CreateGroupEntity> picks);
    QCoro::Task<void> mute(QList<CreateGroupEntity> picks);
    void confirmTransfer(const CreateGroupEntity &pick);
    void showReasonDialog(const QList<CreateGroupEntity> &picks);
    QCoro::Task<void> reloadGroup();

    std::optional<QVariant> m_argument;
    MemberGroupArguments m_arguments;
    QPointer<ConfirmDialog> m_reasonDialog;
    QPointer<QLineEdit> m_reasonField;
    QPointer<ConfirmDialog> m_transferDialog;
};
