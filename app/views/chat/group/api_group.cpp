/*
 * Sends the group requests of the chat: a table of constant endpoint rows fixes path, method, body
 * form, error toast and overlay, and the methods only fill in parameters and pass them to
 * api_call::call with a row. The methods are plain functions that return a task, so the user's uid
 * and nicknames are read at the call, not when the task is awaited. Parameter names and member
 * formats differ from endpoint to endpoint and must be kept as they are.
 */
#include "app/views/chat/group/api_group.h"

#include <QFile>
#include <QFileInfo>

#include "app/http/api_call.h"
#include "app/http/http_request.h"
#include "app/http/my_uid_param.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/aes_util.h"
#include "app/views/chat/group/group_vm.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// path, method, how the params travel, error toast, loading overlay.
#define GROUP_PATH(name) "io-im/api/group/" name

// The bare-uid row is plain here because its one "newData" value is built by hand (not a JSON object).
constexpr ApiEndpoint kList{GROUP_PATH("queryGroupList"), Method::post, Body::plain, false, false};
// Group info and member list each have two rows that differ only in the last flag, the loading
// overlay. The isRefresh argument picks between them.
constexpr ApiEndpoint kInfo{GROUP_PATH("queryGroupInfo"), Method::post, Body::envelope, false, false};
constexpr ApiEndpoint kInfoWithOverlay{GROUP_PATH("queryGroupInfo"), Method::post, Body::envelope, false,
                                       true};
constexpr ApiEndpoint kMembers{GROUP_PATH("queryGroupPersonList"), Method::post, Body::envelope, false,
                               false};
constexpr ApiEndpoint kMembersWithOverlay{GROUP_PATH("queryGroupPersonList"), Method::post, Body::envelope,
                                          false, true};
// A lookup with the loading overlay but without the error toast.
constexpr ApiEndpoint kByNumber{GROUP_PATH("queryGroupInfoByGroupNumber"), Method::post, Body::envelope,
                                false, true};
constexpr ApiEndpoint kCreate{GROUP_PATH("createGroup"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kInvite{GROUP_PATH("inviteToJoinTheGroup"), Method::post, Body::envelope, true, true};
// The one GET row here, so its parameters travel plain.
constexpr ApiEndpoint kInviteList{GROUP_PATH("inviteToGroupReqList"), Method::get, Body::plain, true, true};
constexpr ApiEndpoint kAgreeGroup{GROUP_PATH("agreeGroup"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kDeletePerson{GROUP_PATH("deleteGroupPerson"), Method::post, Body::envelope, true,
                                    true};
constexpr ApiEndpoint kNickName{GROUP_PATH("updateGroupUserNickName"), Method::post, Body::envelope, true,
                                true};
constexpr ApiEndpoint kName{GROUP_PATH("updateGroupName"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kDesc{GROUP_PATH("updateGroupDesc"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kNotice{GROUP_PATH("updateGroupNotice"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kDissolve{GROUP_PATH("dissolutionGroup"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kPrivacy{GROUP_PATH("setPrivacyGroups"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kVerification{GROUP_PATH("setGroupingVerification"), Method::post, Body::envelope, true,
                                    true};
constexpr ApiEndpoint kAdmin{GROUP_PATH("groupSetAdminPerson"), Method::post, Body::envelope, true, true};
// Plain, unlike kAdmin, although both requests carry the same kind of persons list.
constexpr ApiEndpoint kMute{GROUP_PATH("groupSetProhibitMsg"), Method::post, Body::plain, true, true};
constexpr ApiEndpoint kTransfer{GROUP_PATH("transferenceGroup"), Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kGroupAvatar{GROUP_PATH("groupAvatarUploader"), Method::multipart, Body::plain, true,
                                   true};
// This path lies outside the group prefix, so it is spelled out instead of using the macro.
constexpr ApiEndpoint kAt{"io-im/api/cloudMessagesRecord/at", Method::post, Body::plain, false, false};

#undef GROUP_PATH

using api_params::myUid;

// The nickname of the account, not the one used inside a group. Without one the result is an
// explicit null, so the key is still set in the parameters.
Json myNickname()
{
    const auto &nickname = UserInfoVm::instance().currentUser().nickname;
    return nickname ? Json(*nickname) : Json(nullptr);
}

// The user's nickname inside one group, as GroupVm holds it. Requests differ in which of the two
// nicknames they send, so this and myNickname() are not interchangeable.
QString myGroupNickname(const QString &gId)
{
    return GroupVm::instance().getMyNickNameInGroup(gId);
}

// [[gid, uid, nickname], ...] as JSON text: the service reads the members as a text inside the params.
QString memberTriples(const QString &gId, const QList<CreateGroupEntity> &members)
{
    // The values are known by position alone, so their order must stay. Group "7" with member "12"
    // called "Ann" gives [["7","12","Ann"]], and no members give [].
    Json triples = Json::array();
    for (const CreateGroupEntity &m : members)
        triples.push_back(Json::array({gId, m.userId, m.nickname}));
    return json_util::dump(triples);
}

// Returns a real JSON array of objects, in contrast to memberTriples(), whose result is a text.
Json personObjects(const QList<OperateGroupEntity> &persons)
{
    Json list = Json::array();
    for (const OperateGroupEntity &p : persons)
        list.push_back(p.toJson());
    return list;
}

// Wraps a finished response in a task, so that a method which is no coroutine can answer without
// sending a request. The response is taken by value and therefore lives in the coroutine's own
// frame.
QCoro::Task<BaseResponse> answeredNow(BaseResponse response)
{
    co_return response;
}

} // namespace

// One shared object, made on the first call.
ApiGroup &ApiGroup::instance()
{
    static ApiGroup api;
    return api;
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupList()
{
    Json params = Json::object();
    // The bare uid is encrypted as it is, with no JSON object around it.
    params["newData"] = AesUtil::encrypt(UserInfoVm::instance().currentUser().uid());
    return api_call::call(kList, params);
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupInfo(QString gId, bool isRefresh)
{
    Json params = Json::object();
    params["my_user_id"] = myUid();
    params["gid"] = gId;
    // The parameters are the same either way; a refresh only adds the loading overlay.
    return api_call::call(isRefresh ? kInfoWithOverlay : kInfo, params);
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupMemberList(QString gId, bool isRefresh)
{
    Json params = Json::object();
    // This endpoint names the user "userId" and the group "g_id", where queryGroupInfo uses
    // "my_user_id" and "gid".
    params["userId"] = myUid();
    params["g_id"] = gId;
    return api_call::call(isRefresh ? kMembersWithOverlay : kMembers, params);
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupInfoByGroupNumber(QString groupNumber)
{
    Json params = Json::object();
    params["my_user_id"] = myUid();
    params["group_number"] = groupNumber;
    return api_call::call(kByNumber, params);
}

// No group id is passed in, so the members go as the objects of their own toJson() rather than as
// triples, and the owner is named by the account nickname.
QCoro::Task<BaseResponse> ApiGroup::createGroup(QList<CreateGroupEntity> members)
{
    Json list = Json::array();
    for (const CreateGroupEntity &m : members)
        list.push_back(m.toJson());
    Json params = Json::object();
    params["owner_uid"] = myUid();
    params["owner_nickname"] = myNickname();
    // The list is sent as JSON text inside the parameters, not as a nested array.
    params["members"] = json_util::dump(list);
    return api_call::call(kCreate, params);
}

QCoro::Task<BaseResponse> ApiGroup::inviteGroup(QString gId, QList<CreateGroupEntity> members,
                                                QString srcFrom, QString desc)
{
    Json params = Json::object();
    params["invite_uid"] = myUid();
    params["desc"] = desc;
    // The inviter appears under the nickname used in this group.
    params["invite_nickname"] = myGroupNickname(gId);
    params["invite_to_gid"] = gId;
    params["src_from"] = srcFrom;
    params["members"] = memberTriples(gId, members);
    return api_call::call(kInvite, params);
}

QCoro::Task<BaseResponse> ApiGroup::queryGroupInviteList(QString groupId)
{
    Json params = Json::object();
    params["groupId"] = groupId;
    params["uid"] = myUid();
    return api_call::call(kInviteList, params);
}

// Both the inviter and the joining user come from the caller; the signed-in user's uid is not
// filled in here.
QCoro::Task<BaseResponse> ApiGroup::agreeGroupInvite(QString gId, QString inviteUid, QString inviteNickName,
                                                     QString uid, QString nickName,
                                                     std::optional<qint64> srcFrom)
{
    Json params = Json::object();
    params["gid"] = gId;
    params["inviteUid"] = inviteUid;
    params["inviteNickName"] = inviteNickName;
    params["uid"] = uid;
    params["nickName"] = nickName;
    // A missing source is sent as null, so the key is always there.
    params["srcFrom"] = srcFrom ? Json(*srcFrom) : Json();
    return api_call::call(kAgreeGroup, params);
}

// Leaving is sent as a removal in which the operator and the only removed member are the same
// user. It shares its endpoint with deleteGroupPerson().
QCoro::Task<BaseResponse> ApiGroup::quitGroup(QString gId)
{
    const QString nickname = myGroupNickname(gId);
    const QString me = UserInfoVm::instance().currentUser().uid();
    Json params = Json::object();
    params["del_opr_uid"] = myUid();
    params["del_opr_nickname"] = nickname;
    params["gid"] = gId;
    // The braces take the nickname first and the uid second, the reverse of their places in the
    // triple. User "12" called "Ann" leaving group "7" is sent as [["7","12","Ann"]].
    params["members"] = memberTriples(gId, {CreateGroupEntity{nickname, me}});
    return api_call::call(kDeletePerson, params);
}

// The operator is the signed-in user under the group nickname. The member list is not checked: an
// empty one still sends the request, with [] as its members.
QCoro::Task<BaseResponse> ApiGroup::deleteGroupPerson(QString gId, QList<CreateGroupEntity> members)
{
    Json params = Json::object();
    params["del_opr_uid"] = myUid();
    params["del_opr_nickname"] = myGroupNickname(gId);
    params["gid"] = gId;
    params["members"] = memberTriples(gId, members);
    return api_call::call(kDeletePerson, params);
}

QCoro::Task<BaseResponse> ApiGroup::modifyGroupNickName(QString gId, QString nickname)
{
    Json params = Json::object();
    params["nickname_ingroup"] = nickname;
    params["gid"] = gId;
    params["user_uid"] = myUid();
    return api_call::call(kNickName, params);
}

QCoro::Task<BaseResponse> ApiGroup::modifyGroupName(QString gId, QString name)
{
    Json params = Json::object();
    params["group_name"] = name;
    params["gid"] = gId;
    params["modify_by_uid"] = myUid();
    // The change is signed with the account nickname, not the one used in the group.
    params["modify_by_nickname"] = myNickname();
    return api_call::call(kName, params);
}

QCoro::Task<BaseResponse> ApiGroup::modifyGroupDesc(QString gId, QString desc)
{
    Json params = Json::object();
    params["group_desc"] = desc;
    params["gid"] = gId;
    params["desc"] = desc; // the service reads either key, depending on its version
    params["modify_by_uid"] = myUid();
    params["modify_by_nickname"] = myNickname();
    return api_call::call(kDesc, params);
}

QCoro::Task<BaseResponse> ApiGroup::modifyGroupNotice(QString gId, QString notice)
{
    Json params = Json::object();
    // The notice endpoint has its own "g_" names for the same uid, group and nickname that the
    // name and description requests send under other keys.
    params["g_notice_updateuid"] = myUid();
    params["g_notice"] = notice;
    params["g_id"] = gId;
    params["g_notice_updatename"] = myNickname();
    return api_call::call(kNotice, params);
}

QCoro::Task<BaseResponse> ApiGroup::dissolutionGroup(QString groupName, QString gId)
{
    Json params = Json::object();
    params["g_id"] = gId;
    params["owner_nickname"] = myNickname();
    params["owner_uid"] = myUid();
    params["groupName"] = groupName;
    return api_call::call(kDissolve, params);
}

QCoro::Task<BaseResponse> ApiGroup::setPrivacyGroups(QString gId, bool on)
{
    Json params = Json::object();
    params["ownerUid"] = myUid();
    params["groupId"] = gId;
    // The switch travels as text, with "2" rather than "0" for off.
    params["privacyGroups"] = on ? "1" : "2";
    return api_call::call(kPrivacy, params);
}

QCoro::Task<BaseResponse> ApiGroup::setVerification(QString gId, int value)
{
    Json params = Json::object();
    // Sent as a number, without a range check here.
    params["groupingVerification"] = value;
    params["groupId"] = gId;
    params["ownerNickName"] = myNickname();
    params["ownerUid"] = myUid();
    return api_call::call(kVerification, params);
}

QCoro::Task<BaseResponse> ApiGroup::setGroupAdmin(QString groupName, QString gId, QString isAdmin,
                                                  QList<OperateGroupEntity> persons)
{
    Json params = Json::object();
    params["groupName"] = groupName;
    // The flag is a text from the caller and is passed on unchanged.
    params["isAdmin"] = isAdmin;
    params["groupId"] = gId;
    // The same key holds the account nickname in setVerification(), but the group nickname here.
    params["ownerNickName"] = myGroupNickname(gId);
    params["ownerUid"] = myUid();
    params["persons"] = personObjects(persons);
    return api_call::call(kAdmin, params);
}

// Both mute texts are sent unchanged in each request, next to the persons list, so the caller has
// to supply a fitting value for the one it does not mean to change.
QCoro::Task<BaseResponse> ApiGroup::muteMember(QString gId, QList<OperateGroupEntity> persons,
                                               QString allPersonProhibitMsg, QString prohibitMsg)
{
    Json params = Json::object();
    params["allPersonProhibitMsg"] = allPersonProhibitMsg;
    params["prohibitMsg"] = prohibitMsg;
    params["groupId"] = gId;
    params["ownerNickName"] = myGroupNickname(gId);
    params["ownerUid"] = myUid();
    params["persons"] = personObjects(persons);
    return api_call::call(kMute, params);
}

// Neither side is filled in from the signed-in user; the caller supplies uid and nickname of both
// the old and the new owner.
QCoro::Task<BaseResponse> ApiGroup::transferGroup(QString groupName, QString gId, QString oldOwnerUid,
                                                  QString oldOwnerNickname, QString newOwnerUid,
                                                  QString newOwnerNickname)
{
    Json params = Json::object();
    params["g_id"] = gId;
    params["old_owner_uid"] = oldOwnerUid;
    params["new_owner_nickname"] = newOwnerNickname;
    params["old_owner_nickname"] = oldOwnerNickname;
    params["new_owner_uid"] = newOwnerUid;
    params["groupName"] = groupName;
    return api_call::call(kTransfer, params);
}

QCoro::Task<BaseResponse> ApiGroup::groupAvatarUploader(QString groupId, QString filePath)
{
    QFile file(filePath);
    // The tests run in this order so that a file is opened only once the path is known to be a
    // regular file; a directory, a missing file or one that cannot be opened is answered without a
    // request.
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        BaseResponse failed(-101, http_request::unknownErrorText());
        // No request ran, so the error flag is set by hand to let the caller treat this like any
        // failed response.
        failed.error = true;
        return answeredNow(std::move(failed));
    }
    HttpFormFile part;
    part.path = filePath;
    part.fileName = QFileInfo(filePath).fileName();
    // The whole file is read into memory before the call, so the QFile can close when this method
    // returns.
    part.content = file.readAll();
    Json fields = Json::object();
    fields["uid"] = myUid();
    fields["groupId"] = groupId;
    // The form part has to be named "file"; the uid and group id travel as fields beside it.
    return api_call::call(kGroupAvatar, fields, {{QStringLiteral("file"), std::move(part)}});
}

// Sends who is mentioned in a group. The ids are sent as given even when isAll is true, and an
// empty list is sent as [].
QCoro::Task<BaseResponse> ApiGroup::setGroupAtUserList(QString groupId, bool isAll, QStringList userIds)
{
    Json ids = Json::array();
    for (const QString &id : userIds)
        ids.push_back(id);
    Json params = Json::object();
    params["groupId"] = groupId;
    // A number, 1 or 0, unlike the text switch in setPrivacyGroups().
    params["isAll"] = isAll ? 1 : 0;
    params["userIds"] = std::move(ids);
    return api_call::call(kAt, params);
}
