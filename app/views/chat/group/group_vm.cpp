/*
 * Keeps what the client knows of the user's chat groups: cached records, learnt owners, admins and
 * member names, mute flags, and the state of the group whose chat is open. Requests go through
 * ApiGroup, the local read helpers turn reply text into entities, and changed() tells listeners to
 * read the state again. The user id and m_generation are noted before a request and compared
 * afterwards through stillFor, because the user or the cache may change during the wait. Opening a
 * group applies the stored mute flag, then the record, then the members, since the member handling
 * needs the owner from the record. Mute decisions go through resolveMuteState, which separates the
 * state in effect from the flag that is stored.
 */
#include "app/views/chat/group/group_vm.h"

#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/server_resource_access_help.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/group/api_group.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

// The chat type under which ChatVM holds a group conversation; isCurrentGroup compares against it
// and applyOpenGroupMembers passes it on.
constexpr int kGroupChat = 2;
// The service refuses the group's record to this user (banned from it, or no longer a member).
constexpr std::int64_t kGroupRefused = 50015;

// Read afresh at each call, so comparing a value noted earlier with a new call reveals a change of
// user. Ownership checks treat an empty result as nobody being signed in.
QString myUidText()
{
    return UserInfoVm::instance().currentUser().uid();
}

// None means the text is not a readable JSON array, while an empty array gives an empty list, so
// callers can tell a broken reply from a user without groups.
std::optional<QList<GroupInfoEntity>> readGroups(const QString &text)
{
    const std::optional<Json> decoded = json_util::parse(text);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<GroupInfoEntity> groups;
    for (const Json &element : *decoded) {
        auto group = GroupInfoEntity::fromJson(element);
        if (!group)
            return std::nullopt; // one unreadable record makes the whole reply unreadable
        groups.append(std::move(*group));
    }
    return groups;
}

// All or nothing, like readGroups: with one unreadable member out of 50 the result is none, so a
// partial list cannot replace the members already held.
std::optional<QList<GroupMemberInfoEntity>> readMembers(const QString &text)
{
    const std::optional<Json> decoded = json_util::parse(text);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<GroupMemberInfoEntity> members;
    members.reserve(qsizetype(decoded->size()));
    for (const Json &element : *decoded) {
        auto member = GroupMemberInfoEntity::fromJson(element);
        if (!member)
            return std::nullopt;
        members.append(std::move(*member));
    }
    return members;
}

// Members without a uid are skipped. The owner is included here if the service marks the owner as
// admin, which is why knownRole tests ownership before it looks in this set.
QSet<QString> adminIdsOf(const QList<GroupMemberInfoEntity> &members)
{
    QSet<QString> admins;
    for (const GroupMemberInfoEntity &member : members) {
        if (member.isAdmin == 1 && member.user_uid)
            admins.insert(*member.user_uid);
    }
    return admins;
}

// Members lacking a uid or a nickname get no entry, so a lookup reports such a name as unknown
// rather than as empty text.
QHash<QString, QString> namesOf(const QList<GroupMemberInfoEntity> &members)
{
    QHash<QString, QString> names;
    for (const GroupMemberInfoEntity &member : members) {
        if (member.user_uid && member.nickname)
            names.insert(*member.user_uid, *member.nickname);
    }
    return names;
}

std::optional<GroupInfoEntity> readGroup(const QString &text)
{
    const std::optional<Json> decoded = json_util::parse(text);
    if (!decoded)
        return std::nullopt;
    return GroupInfoEntity::fromJson(*decoded);
}

// Flags in these records are optional text. Absent, empty and any text other than "1" all count as
// off.
bool isOne(const std::optional<QString> &text)
{
    return text && *text == QLatin1String("1");
}

} // namespace

// ---- GroupMap ----

const GroupInfoEntity *GroupMap::find(const QString &gId) const
{
    const auto it = m_records.constFind(gId);
    return it == m_records.constEnd() ? nullptr : &*it;
}

// The pointer leads into the hash itself, so writes through it change the cached record. Do not
// keep it across an insert, a remove, a clear or a co_await, since the hash may move or drop the
// record.
GroupInfoEntity *GroupMap::find(const QString &gId)
{
    const auto it = m_records.find(gId);
    return it == m_records.end() ? nullptr : &*it;
}

void GroupMap::insert(const QString &gId, GroupInfoEntity record)
{
    // The id must be tested before the record is stored; afterwards contains would be true and a
    // new id would never reach m_order. Storing a, b, a leaves the order a, b with the newer
    // record for a.
    if (!m_records.contains(gId))
        m_order.append(gId);
    m_records.insert(gId, std::move(record));
}

bool GroupMap::remove(const QString &gId)
{
    // QHash::remove reports whether the id was there, so an unknown id leaves both containers
    // untouched. Both must hold the same ids, because values and filterGroupListByGroupId look up
    // each listed id in the hash.
    if (!m_records.remove(gId))
        return false;
    m_order.removeOne(gId);
    return true;
}

void GroupMap::clear()
{
    m_order.clear();
    m_records.clear();
}

QList<GroupInfoEntity> GroupMap::values() const
{
    QList<GroupInfoEntity> out;
    out.reserve(m_order.size());
    for (const QString &gId : m_order)
        out.append(m_records.value(gId));
    return out;
}

// ---- GroupVm ----

GroupVm &GroupVm::instance()
{
    // Created on the first call and not deleted here, so no static destructor runs for it at exit.
    // The icon resource is registered before the object exists.
    static GroupVm *vm = [] {
        Q_INIT_RESOURCE(group_icons);
        return new GroupVm;
    }();
    // A function-local static, so the reset hook is registered once, however often instance is
    // called.
    static const bool reset = process_state::registerReset("GroupVm", [] { vm->clearAll(); });
    (void)reset;
    return *vm;
}

bool GroupVm::stillFor(const QString &uid, quint64 generation) const
{
    // Both parts are needed. If the same user signs out and in again, the uid matches, but a
    // clearAll in between has moved the generation, say from 3 to 4, and the old reply is dropped.
    return generation == m_generation && uid == myUidText();
}

bool GroupVm::isCurrentGroup(const QString &gId) const
{
    const ChatVM &chat = ChatVM::instance();
    // The empty check keeps an empty id from matching when ChatVM's target id is empty too.
    return !gId.isEmpty() && chat.targetChatType() == kGroupChat && chat.targetId() == gId;
}

GroupMemberInfoEntity GroupVm::inviteTile()
{
    GroupMemberInfoEntity tile;
    tile.user_uid = QStringLiteral("invite");
    tile.nickname = S::current()->contact_info_invite();
    tile.userAvatarFileName = QString::fromLatin1(kInviteTileAvatar);
    return tile;
}

GroupMemberInfoEntity GroupVm::removeTile()
{
    GroupMemberInfoEntity tile;
    tile.user_uid = QStringLiteral("remove");
    tile.nickname = S::current()->contact_info_remove();
    tile.userAvatarFileName = QString::fromLatin1(kRemoveTileAvatar);
    return tile;
}

QCoro::Task<void> GroupVm::getGroupList(std::function<void()> callback)
{
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    auto request = ApiGroup::instance().queryGroupList();
    const BaseResponse response = co_await std::move(request);
    if (!stillFor(uid, generation) || !response.isSuccess())
        co_return;
    const auto groups = readGroups(response.getData());
    if (!groups)
        co_return;
    for (const GroupInfoEntity &group : *groups) {
        // A record without an id is skipped because it has no key to be stored under; the other
        // records of the reply are still stored.
        if (group.hasId())
            m_groupMap.insert(group.gid(), group);
    }
    // Runs after the cache is filled and before changed is emitted, so the callback can already
    // read the new records.
    if (callback)
        callback();
    emit changed();
}

void GroupVm::updateGroupInfoByGroupInfoEntity(const GroupInfoEntity &record)
{
    if (!record.hasId())
        return;
    m_groupMap.insert(record.gid(), record);
    // The open group has a second copy in m_groupInfo, which must follow the cache. Derived state
    // such as the mute and admin flags is not recomputed here.
    if (isCurrentGroup(record.gid()))
        m_groupInfo = record;
    emit changed();
}

// Nothing is awaited here; co_return makes this a coroutine, and since a QCoro task starts at
// once, the removal is done by the time the call returns.
QCoro::Task<void> GroupVm::removeGroup(QString gId)
{
    m_groupMap.remove(gId);
    m_roles.remove(gId);
    if (isCurrentGroup(gId))
        m_hasGroup = false;
    emit changed();
    co_return;
}

QString GroupVm::getMyNickNameInGroup(const QString &gId) const
{
    // A cached nickname that is present but empty is returned as it is; the fallback applies when
    // the field is absent or the group is not cached.
    if (const GroupInfoEntity *cached = m_groupMap.find(gId); cached && cached->nickname_ingroup)
        return *cached->nickname_ingroup;
    return UserInfoVm::instance().currentUser().nickname.value_or(QString());
}

GroupInfoEntity GroupVm::getGroupInfoEntity(const QString &gId) const
{
    // The id of m_groupInfo is compared as well, because after ChatVM switches groups it can still
    // hold the previous group's record until prepareCurrentGroupState replaces it.
    if (isCurrentGroup(gId) && m_groupInfo && m_groupInfo->g_id == gId)
        return *m_groupInfo;
    return queryGroupInfoEntity(gId);
}

GroupInfoEntity GroupVm::queryGroupInfoEntity(const QString &gId) const
{
    const GroupInfoEntity *cached = m_groupMap.find(gId);
    return cached ? *cached : GroupInfoEntity();
}

QString GroupVm::queryGroupAvatarUpdateTime(const QString &gId) const
{
    const GroupInfoEntity *cached = m_groupMap.find(gId);
    return cached ? cached->avatarUpdateTime.value_or(QString()) : QString();
}

void GroupVm::updateGroupAvatarUpdateTime(const QString &gId, const QString &stamp)
{
    GroupInfoEntity *cached = m_groupMap.find(gId);
    if (!cached)
        return;
    // Compared before the assignment, which would otherwise hide the difference. A record without
    // a stamp differs from any given stamp, so the first one also evicts the picture.
    const bool changedStamp = cached->avatarUpdateTime != stamp;
    cached->avatarUpdateTime = stamp;
    // The avatar's address does not carry the stamp, so the old picture has to leave the image cache.
    if (changedStamp)
        startDetached(ServerResourceAccessHelp::updateGroupAvatarCache(gId),
                      "GroupVm.updateGroupAvatarCache");
    emit changed();
}

bool GroupVm::isGroupOwner(const QString &gId) const
{
    const QString me = myUidText();
    // With nobody signed in, an empty uid could otherwise equal an owner field that is present but
    // empty.
    if (me.isEmpty())
        return false;
    const GroupInfoEntity *cached = m_groupMap.find(gId);
    return cached && cached->g_owner_user_uid == me;
}

// An unknown standing counts as no. Use memberRole where the service should be asked first.
bool GroupVm::isGroupOwnerOrAdmin(const QString &gId, const QString &uid) const
{
    const std::optional<int> role = knownRole(gId, uid);
    return role && *role != kMember;
}

std::optional<int> GroupVm::knownRole(const QString &gId, const QString &uid) const
{
    if (gId.isEmpty() || uid.isEmpty())
        return std::nullopt;
    // The owner is sought in the cached record, then in the open group's record, then in what
    // memberRole learnt; the first one found wins.
    std::optional<QString> owner;
    if (const GroupInfoEntity *cached = m_groupMap.find(gId); cached && cached->g_owner_user_uid)
        owner = cached->g_owner_user_uid;
    else if (isCurrentGroup(gId) && m_groupInfo && m_groupInfo->g_id == gId && m_groupInfo->g_owner_user_uid)
        owner = m_groupInfo->g_owner_user_uid;
    const auto learnt = m_roles.constFind(gId);
    if (!owner && learnt != m_roles.constEnd())
        owner = learnt->owner;
    if (owner && *owner == uid)
        return kOwner;
    // Without a loaded admin list, someone who is not the known owner could still be an admin, so
    // the answer stays unknown.
    if (learnt == m_roles.constEnd() || !learnt->admins)
        return std::nullopt;
    if (learnt->admins->contains(uid))
        return kAdmin;
    // Plain membership needs both facts. If u7 is not in the admin list but the owner is unknown,
    // u7 might be the owner, so the answer is none and not kMember.
    return owner ? std::optional<int>(kMember) : std::nullopt;
}

// The ids are taken by value because the coroutine can outlive the caller's strings while it is
// suspended.
QCoro::Task<int> GroupVm::memberRole(QString gId, QString uid)
{
    if (const std::optional<int> known = knownRole(gId, uid))
        co_return *known;
    if (gId.isEmpty() || uid.isEmpty())
        co_return kMember;
    const QString me = myUidText();
    const quint64 generation = m_generation;
    const GroupInfoEntity *cached = m_groupMap.find(gId);
    // Reduced to a bool before any co_await, so the pointer into the cache is not used after a
    // suspension. QHash::value also avoids creating an empty Roles entry just by asking.
    const bool ownerKnown = (cached && cached->g_owner_user_uid) || m_roles.value(gId).owner.has_value();
    if (!ownerKnown) {
        auto asking = ApiGroup::instance().queryGroupInfo(gId);
        const BaseResponse response = co_await std::move(asking);
        if (!stillFor(me, generation))
            co_return kMember;
        if (response.isSuccess()) {
            const auto record = readGroup(response.getData());
            // The id is checked so that a reply about another group cannot supply the owner. The
            // owner goes into m_roles and not into m_groupMap, so asking about a group does not
            // add it to the user's groups.
            if (record && record->g_id == gId && record->g_owner_user_uid)
                m_roles[gId].owner = record->g_owner_user_uid;
        }
    }
    if (!m_roles.value(gId).admins) {
        auto asking = ApiGroup::instance().queryGroupMemberList(gId);
        const BaseResponse response = co_await std::move(asking);
        if (!stillFor(me, generation))
            co_return kMember;
        if (response.isSuccess()) {
            if (const auto members = readMembers(response.getData())) {
                m_roles[gId].admins = adminIdsOf(*members);
                m_roles[gId].names = namesOf(*members);
            }
        }
    }
    // Evaluated again from whatever was learnt. If the owner request succeeded and the member
    // request failed, the owner still gets kOwner, while others fall back to kMember.
    co_return knownRole(gId, uid).value_or(kMember);
}

std::optional<QString> GroupVm::knownMemberName(const QString &gId, const QString &uid) const
{
    const auto learnt = m_roles.constFind(gId);
    if (learnt == m_roles.constEnd() || !learnt->names.contains(uid))
        return std::nullopt;
    return learnt->names.value(uid);
}

// Drops the learnt names along with the owner and admins, so knownMemberName answers none for this
// group until its members are loaded again.
void GroupVm::forgetRoles(const QString &gId)
{
    m_roles.remove(gId);
}

QCoro::Task<void> GroupVm::updateGroupAvatar(QString groupId, QString filePath,
                                             std::function<void(QString)> onDone)
{
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    auto request = ApiGroup::instance().groupAvatarUploader(groupId, filePath);
    const BaseResponse response = co_await std::move(request);
    if (!stillFor(uid, generation) || !response.isSuccess())
        co_return;
    // Runs on success alone; after a failure or a change of user the task ends without calling it.
    if (onDone)
        onDone(QString());
}

void GroupVm::filterGroupListByGroupId(int tab)
{
    const QString me = myUidText();
    QList<GroupInfoEntity> list;
    for (const QString &gId : m_groupMap.keys()) {
        // Every listed id has a record, as GroupMap changes both containers together, so find does
        // not return null here.
        const GroupInfoEntity &group = *m_groupMap.find(gId);
        const bool mine = (!me.isEmpty() && group.g_owner_user_uid == me) || isOne(group.isAdmin);
        // Keeps the groups whose answer matches the tab: on tab 0 those with mine true, on tab 1
        // those with mine false, since false == false.
        if (mine == (tab == 0))
            list.append(group);
    }
    m_groupList = std::move(list);
    emit changed();
}

bool GroupVm::cachedMute(const QString &gId) const
{
    return !gId.isEmpty() && m_muteCache.value(gId, false);
}

QCoro::Task<void> GroupVm::saveGroupMuteCache(QString gId, bool value)
{
    if (gId.isEmpty())
        co_return;
    // The memory copy is updated before the write is awaited, so cachedMute answers with the new
    // value even while storage is still busy.
    m_muteCache.insert(gId, value);
    auto write = SpUtil::setGroupMute(gId, value);
    co_await std::move(write);
}

// The order decides: the owner and admins are not muted, then a whole-group mute applies, then
// `fallback`, the user's own flag. For a plain member of a muted group with an own flag of false,
// the result is true with `wholeGroup` and false without it.
bool GroupVm::resolveMuteState(const QString &gId, bool fallback, const GroupMemberInfoEntity *selfMember,
                               bool wholeGroup) const
{
    const bool isOpenRecord = m_groupInfo && m_groupInfo->g_id == gId;
    const GroupInfoEntity *record = isOpenRecord ? &*m_groupInfo : m_groupMap.find(gId);
    const QString me = myUidText();
    const bool owner = record && !me.isEmpty() && record->g_owner_user_uid == me;
    bool admin = false;
    // The fresh member entry comes first, then the record's own flag. m_amAdmin describes the open
    // group, so it is consulted just for that group's record.
    if (selfMember && selfMember->isAdmin == 1)
        admin = true;
    else if (record && isOne(record->isAdmin))
        admin = true;
    else if (isOpenRecord)
        admin = m_amAdmin;
    if (owner || admin)
        return false;
    if (wholeGroup && record && isOne(record->allPersonProhibitMsg))
        return true;
    return fallback;
}

void GroupVm::applyCurrentGroupInfo(const QString &gId, const std::optional<GroupInfoEntity> &info)
{
    std::optional<GroupInfoEntity> record = info;
    if (!record) {
        if (const GroupInfoEntity *cached = m_groupMap.find(gId))
            record = *cached;
    }
    // The order matters: resolveMuteState reads m_groupInfo and m_amAdmin, so both must be set
    // before m_amMuted is computed. With neither a given nor a cached record, hasGroup becomes
    // false and the status none.
    m_groupInfo = record;
    m_hasGroup = record && record->g_id.has_value();
    m_amAdmin = record && isOne(record->isAdmin);
    m_amMuted = resolveMuteState(gId, cachedMute(gId));
    m_groupStatus = record ? record->g_status : std::nullopt;
}

QCoro::Task<void> GroupVm::prepareCurrentGroupState(QString gId)
{
    if (!isCurrentGroup(gId))
        co_return;
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    // Reopening the same group keeps its lists on show during the reload. After
    // clearCurrentGroupRecord there is no record, so this branch runs and starts again from the
    // cache.
    if (!(m_groupInfo && m_groupInfo->g_id == gId)) {
        m_memberList.clear();
        m_adminList.clear();
        m_muteList.clear();
        m_previewList.clear();
        applyCurrentGroupInfo(gId);
    }
    auto local = applyLocalMuteCache(gId);
    co_await std::move(local);
    // Another chat may have been opened while the stored flag was read; in that case neither
    // request is started.
    if (!stillFor(uid, generation) || !isCurrentGroup(gId))
        co_return;
    // The record is awaited before the members because applyMemberListReply takes the owner from
    // m_groupInfo, both to leave the owner out of m_adminList and to decide on the remove tile.
    auto info = getGroupInfo(gId);
    co_await std::move(info);
    auto members = getGroupMemberList(gId);
    co_await std::move(members);
}

QCoro::Task<void> GroupVm::applyLocalMuteCache(QString gId)
{
    if (gId.isEmpty())
        co_return;
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    auto read = SpUtil::getGroupMute(gId);
    const bool flag = co_await std::move(read);
    if (!stillFor(uid, generation))
        co_return;
    // The flag is kept even when the group is no longer open, as the mute cache is held per group;
    // the visible state and the signal are for the open one.
    m_muteCache.insert(gId, flag);
    if (isCurrentGroup(gId)) {
        m_amMuted = resolveMuteState(gId, flag);
        emit changed();
    }
}

QCoro::Task<void> GroupVm::getGroupInfo(QString gId)
{
    if (gId.isEmpty())
        co_return;
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    auto request = ApiGroup::instance().queryGroupInfo(gId);
    const BaseResponse response = co_await std::move(request);
    if (!stillFor(uid, generation) || !isCurrentGroup(gId) || !response.isSuccess())
        co_return;
    const auto record = readGroup(response.getData());
    // A record without an id is accepted here, and applyCurrentGroupInfo then sets hasGroup to
    // false. A record that names another group is dropped.
    if (!record || (record->g_id && *record->g_id != gId))
        co_return;
    applyCurrentGroupInfo(gId, record);
    emit changed();
}

QCoro::Task<void> GroupVm::updateGroupInfo(QString gId)
{
    if (!isCurrentGroup(gId))
        co_return;
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    auto request = ApiGroup::instance().queryGroupInfo(gId);
    const BaseResponse response = co_await std::move(request);
    if (!stillFor(uid, generation) || !isCurrentGroup(gId))
        co_return;
    if (response.isSuccess()) {
        const auto record = readGroup(response.getData());
        // Stricter than getGroupInfo: a missing id is refused as well, because the record is about
        // to be cached under gId.
        if (!record || record->g_id != gId)
            co_return;
        m_groupInfo = record;
        m_groupStatus = QStringLiteral("1");
        // Either source is enough: the record's own flag or the admins of the last member list. It
        // is set before the mute state, which depends on it.
        m_amAdmin = isOne(record->isAdmin) ||
                    std::any_of(m_adminList.begin(), m_adminList.end(),
                                [&](const GroupMemberInfoEntity &m) { return m.user_uid == uid; });
        m_amMuted = resolveMuteState(gId, cachedMute(gId));
        m_groupMap.insert(gId, *record);
        // Stores the user's own flag without the whole-group mute. In a muted group a plain member
        // can have m_amMuted true while false is stored, so lifting the group mute leaves nothing
        // behind.
        auto save = saveGroupMuteCache(gId, resolveMuteState(gId, cachedMute(gId), nullptr, false));
        co_await std::move(save);
        if (isCurrentGroup(gId))
            emit changed();
        co_return;
    }
    // Other failures change nothing. A refusal is marked in the open state and in the cached
    // record, so it is still known when the group is opened again from the cache.
    if (response.status == kGroupRefused) {
        m_groupStatus = QStringLiteral("0");
        if (GroupInfoEntity *cached = m_groupMap.find(gId))
            cached->g_status = QStringLiteral("0");
        emit changed();
        if (const QString message = response.serviceMsg(); !message.isEmpty())
            startDetached(IMToast::showToast(message), "GroupVm.groupRefusedToast");
    }
}

QCoro::Task<void> GroupVm::getGroupMemberList(QString gId)
{
    if (!isCurrentGroup(gId))
        co_return;
    const QString uid = myUidText();
    const quint64 generation = m_generation;
    // Emptied before the request so that old entries are not shown during the wait. If the reply
    // fails or is dropped, both stay empty, while m_memberList keeps its content.
    m_adminList.clear();
    m_muteList.clear();
    auto request = ApiGroup::instance().queryGroupMemberList(gId);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess() || !stillFor(uid, generation) || !isCurrentGroup(gId))
        co_return;
    const std::optional<bool> ownMute = applyMemberListReply(gId, response.getData());
    if (!ownMute)
        co_return;
    auto save = saveGroupMuteCache(gId, *ownMute);
    co_await std::move(save);
    // Checked again because the user may have moved to another chat while the flag was being
    // written.
    if (isCurrentGroup(gId))
        emit changed();
}

std::optional<bool> GroupVm::applyMemberListReply(const QString &gId, const QString &decrypted)
{
    const QString me = myUidText();
    // Parsed into a local first, so an unreadable text returns before any list has been touched.
    auto members = readMembers(decrypted);
    if (!members)
        return std::nullopt;
    m_memberList = std::move(*members);
    m_adminList.clear();
    m_muteList.clear();
    m_roles[gId].admins = adminIdsOf(m_memberList);
    m_roles[gId].names = namesOf(m_memberList);

    const std::optional<QString> owner = m_groupInfo ? m_groupInfo->g_owner_user_uid : std::nullopt;
    std::optional<GroupMemberInfoEntity> self;
    for (const GroupMemberInfoEntity &member : m_memberList) {
        // The owner is left out of the admin list even when flagged as admin. With no open record
        // the owner is none, and flagged members with a uid are then listed.
        if (member.isAdmin == 1 && member.user_uid != owner)
            m_adminList.append(member);
        if (member.user_uid == me)
            self = member;
    }
    // Must come before resolveMuteState below, which reads m_amAdmin. An owner is not counted here
    // and is recognised separately through the record.
    m_amAdmin = std::any_of(m_adminList.begin(), m_adminList.end(),
                            [&](const GroupMemberInfoEntity &m) { return m.user_uid == me; });

    // At most three members are shown. With 5 members the owner gets 3 + invite + remove = 5 tiles
    // and a plain member 4; with 2 members a plain member gets 3.
    QList<GroupMemberInfoEntity> preview = m_memberList.size() > 3 ? m_memberList.mid(0, 3) : m_memberList;
    preview.append(inviteTile());
    const bool ownerIsMe = !me.isEmpty() && owner == me;
    if (ownerIsMe || m_amAdmin)
        preview.append(removeTile());
    m_previewList = std::move(preview);

    for (const GroupMemberInfoEntity &member : m_memberList) {
        if (isOne(member.prohibitMsg))
            m_muteList.append(member);
    }

    const bool selfMuted = self && isOne(self->prohibitMsg);
    // If the user is not in the list, the own flag counts as false. The state in effect is kept
    // here, and the line below returns the variant without the whole-group mute for storage.
    m_amMuted = resolveMuteState(gId, selfMuted, self ? &*self : nullptr);
    return resolveMuteState(gId, selfMuted, self ? &*self : nullptr, false);
}

void GroupVm::clearCurrentGroupRecord()
{
    // Only the record goes; the member lists and flags remain until prepareCurrentGroupState finds
    // no matching record and resets them.
    m_groupInfo.reset();
    emit changed();
}

void GroupVm::clearAll()
{
    m_hasGroup = true;
    m_amMuted = false;
    m_amAdmin = false;
    m_groupStatus = QStringLiteral("1");
    m_groupMap.clear();
    m_groupList.clear();
    m_groupInfo.reset();
    m_memberList.clear();
    m_adminList.clear();
    m_muteList.clear();
    m_muteCache.clear();
    m_previewList.clear();
    m_roles.clear();
    // Raised before changed is emitted, so a request that a listener starts in response notes the
    // new number and its reply is kept.
    ++m_generation;
    emit changed();
}

void GroupVm::applyOpenGroupMembers(QString gId, QList<GroupMemberInfoEntity> members)
{
    // The target is set first so that gId already counts as the open group when listeners react to
    // changed. The admin, mute and preview lists and the group record are left as they were.
    ChatVM::instance().setTargetId(gId, kGroupChat);
    m_memberList = std::move(members);
    m_roles[gId].admins = adminIdsOf(m_memberList);
    m_roles[gId].names = namesOf(m_memberList);
    emit changed();
}
