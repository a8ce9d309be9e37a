#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/http/base_response.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/operate_group_entity.h"

// The client of the group endpoints: every group request goes through it. It holds no state; the signed-in
// user's uid and names are read when a request is built (the uid is null when nobody is signed in). None of
// the operations throws and none reads the reply: every outcome is the pipeline's BaseResponse, as it came.
class ApiGroup {
public:
    static ApiGroup &instance();

    // The user's groups: ciphertext of a list of group records. Its "newData" is the bare uid enciphered.
    QCoro::Task<BaseResponse> queryGroupList();
    // One group record (ciphertext); `isRefresh` shows the loading overlay. Status 50015: refused to the
    // user.
    QCoro::Task<BaseResponse> queryGroupInfo(QString gId, bool isRefresh = false);
    // The members of `gId` (ciphertext of a list of member records); `isRefresh` shows the loading overlay.
    QCoro::Task<BaseResponse> queryGroupMemberList(QString gId, bool isRefresh = false);
    // The group with that number (ciphertext; "" or "null" when none). Failures show no toast.
    QCoro::Task<BaseResponse> queryGroupInfoByGroupNumber(QString groupNumber);
    // A new group of `members`, the creator first.
    QCoro::Task<BaseResponse> createGroup(QList<CreateGroupEntity> members);
    // `srcFrom`: "0" a member's invitation, "3" from a post's or circle's group card, "4" from the group
    // card.
    QCoro::Task<BaseResponse> inviteGroup(QString gId, QList<CreateGroupEntity> members, QString srcFrom,
                                          QString desc);
    // The pending invitation requests (plain data, a list of request records).
    QCoro::Task<BaseResponse> queryGroupInviteList(QString groupId);
    // `srcFrom`: the request's status as listed, sent back as a number (null when the request had none).
    QCoro::Task<BaseResponse> agreeGroupInvite(QString gId, QString inviteUid, QString inviteNickName,
                                               QString uid, QString nickName, std::optional<qint64> srcFrom);
    QCoro::Task<BaseResponse> quitGroup(QString gId);
    QCoro::Task<BaseResponse> deleteGroupPerson(QString gId, QList<CreateGroupEntity> members);
    QCoro::Task<BaseResponse> modifyGroupNickName(QString gId, QString nickname);
    QCoro::Task<BaseResponse> modifyGroupName(QString gId, QString name);
    QCoro::Task<BaseResponse> modifyGroupDesc(QString gId, QString desc);
    QCoro::Task<BaseResponse> modifyGroupNotice(QString gId, QString notice);
    QCoro::Task<BaseResponse> dissolutionGroup(QString groupName, QString gId);
    // Goes on the wire as the text "1" (on) or "2".
    QCoro::Task<BaseResponse> setPrivacyGroups(QString gId, bool on);
    // `value`: the integer 1 (approval needed) or 2.
    QCoro::Task<BaseResponse> setVerification(QString gId, int value);
    // `isAdmin`: "1" makes the persons admins, "2" takes it back.
    QCoro::Task<BaseResponse> setGroupAdmin(QString groupName, QString gId, QString isAdmin,
                                            QList<OperateGroupEntity> persons);
    // Sent as plain JSON (the service reads it so).
    QCoro::Task<BaseResponse> muteMember(QString gId, QList<OperateGroupEntity> persons,
                                         QString allPersonProhibitMsg, QString prohibitMsg);
    QCoro::Task<BaseResponse> transferGroup(QString groupName, QString gId, QString oldOwnerUid,
                                            QString oldOwnerNickname, QString newOwnerUid,
                                            QString newOwnerNickname);
    // Uploads the file as the group's avatar (multipart). A file that cannot be read answers the pipeline's
    // unknown-error response without a request.
    QCoro::Task<BaseResponse> groupAvatarUploader(QString groupId, QString filePath);
    // Records who a mention message named; plain JSON, nothing shown.
    QCoro::Task<BaseResponse> setGroupAtUserList(QString groupId, bool isAll, QStringList userIds);

private:
    ApiGroup() = default;
};
