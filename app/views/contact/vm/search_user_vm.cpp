/*
 * Fills and serves the one list of selectable people. A builder first empties the model and takes
 * a new build number, then appends entries from the caches or a service reply; those that wait
 * compare their number after the wait and drop a stale reply. Ticks live in the entries
 * themselves, with an index of rows beside them that is rebuilt on demand, so code that changes
 * the list's rows must mark that index invalid. Searching filters the same entry objects.
 */
#include "app/views/contact/vm/search_user_vm.h"

#include <QSet>

#include <algorithm>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/user_info_list_entity.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/group_member_info_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/letter_offsets.h"
#include "app/views/message/session_vm.h"
#include "engine/process_state.h"

namespace {

// The follow list is read as one page this large.
constexpr int kFollowPageSize = 1000;

// Makes a fresh entry per build, so a tick never writes to the cached friend and does not carry
// over to the next picker.
SearchUserRecord friendEntry(const AuthedInfo &record, bool check)
{
    auto entry = std::make_shared<SearchUserEntity>();
    entry->fakeUid = record.uid();
    entry->nickname = record.nickname.value_or(QString());
    entry->phone = record.phone;
    entry->indexLetter = record.firstLetter;
    entry->check = check;
    return entry;
}

} // namespace

SearchUserVm &SearchUserVm::instance()
{
    // The object is created once and never deleted. The reset hook is registered once too; it
    // raises the build number so that a reply still on its way cannot fill the emptied model, and
    // it emits no signal.
    static SearchUserVm *vm = new SearchUserVm;
    static const bool reset = process_state::registerReset("SearchUserVm", [] {
        vm->m_userList.clear();
        vm->m_ticks.valid = false;
        vm->m_searchList.clear();
        vm->m_letterOffsets.clear();
        ++vm->m_build;
    });
    (void)reset;
    return *vm;
}

quint64 SearchUserVm::beginBuild()
{
    m_userList.clear();
    m_ticks.valid = false;
    m_searchList.clear();
    m_letterOffsets.clear();
    return ++m_build;
}

// Adds friends in cache order, feeding each appended row to the offsets so that skipped members
// take up no height. With letters A, A, B the groups start at 0 and 130: 80 for the first row, 50
// for the second.
void SearchUserVm::appendFriends(bool skipMembers, const std::optional<QString> &selectId,
                                 LetterOffsets &offsets)
{
    QSet<QString> members;
    if (skipMembers) {
        for (const GroupMemberInfoEntity &member : GroupVm::instance().memberList())
            members.insert(member.uid());
    }
    for (const FriendRecord &record : FriendVm::instance().friendList()) {
        const QString uid = record->uid();
        if (skipMembers && members.contains(uid))
            continue;
        const bool check = selectId && record->user_uid == *selectId;
        m_userList.append(friendEntry(*record, check));
        m_ticks.valid = false;
        offsets.add(record->firstLetter);
    }
}

void SearchUserVm::getSearchUserList(std::optional<QString> selectId)
{
    beginBuild();
    LetterOffsets offsets;
    appendFriends(false, selectId, offsets);
    m_letterOffsets = offsets.take();
    emit changed();
}

void SearchUserVm::getInviteFriendList()
{
    beginBuild();
    LetterOffsets offsets;
    appendFriends(true, std::nullopt, offsets);
    m_letterOffsets = offsets.take();
}

QCoro::Task<void> SearchUserVm::getGroupMemberList(QString gId, bool isHaveAdmin, bool isHaveSelf)
{
    const quint64 build = beginBuild();
    auto request = ApiGroup::instance().queryGroupMemberList(gId, true);
    const BaseResponse response = co_await std::move(request);
    // A newer build owns the list now, so this one leaves without touching or announcing anything.
    if (build != m_build)
        co_return; // another picker has opened since
    if (response.isSuccess()) {
        const auto decoded = json_util::parse(AesUtil::decrypt(BaseResponse::textOf(response.data)));
        if (decoded && decoded->is_array()) {
            const QString own = UserInfoVm::instance().currentUser().uid();
            LetterOffsets offsets;
            for (const Json &element : *decoded) {
                const auto member = GroupMemberInfoEntity::fromJson(element);
                // An unreadable member is skipped and the rest still load. The filters run before
                // the offsets are fed, keeping the offsets in step with the rows really shown.
                if (!member)
                    continue;
                if (!isHaveSelf && member->uid() == own)
                    continue;
                if (!isHaveAdmin && member->isAdmin == 1)
                    continue;
                auto entry = std::make_shared<SearchUserEntity>();
                entry->avatar = member->userAvatarFileName;
                entry->fakeUid = member->uid();
                entry->nickname = member->nickname.value_or(QString());
                entry->indexLetter = member->indexLetter;
                m_userList.append(std::move(entry));
                m_ticks.valid = false;
                offsets.add(member->indexLetter);
            }
            m_letterOffsets = offsets.take();
        }
    }
    emit changed();
}

void SearchUserVm::getSessionList()
{
    beginBuild();
    for (const SessionEntity &session : SessionVm::instance().sessionList()) {
        if (Utils::isEmpty(session.nickName))
            continue;
        auto entry = std::make_shared<SearchUserEntity>();
        entry->fakeUid = session.idText();
        entry->nickname = *session.nickName;
        // Only chat type 2 fills groupId, with the same id as the entry; other conversations leave
        // it empty, which tells the two kinds apart.
        entry->groupId = session.chatType == 2 ? entry->fakeUid : QString();
        m_userList.append(std::move(entry));
        m_ticks.valid = false;
    }
    emit changed();
}

// The friends and their letter offsets are in place before the request starts, so a failed or
// unreadable reply still leaves a usable list. Followed users are appended afterwards and add no
// offsets.
QCoro::Task<void> SearchUserVm::getSearchUserAndFlooowList()
{
    const quint64 build = beginBuild();
    LetterOffsets offsets;
    appendFriends(false, std::nullopt, offsets);
    m_letterOffsets = offsets.take();

    const QString own = UserInfoVm::instance().currentUser().uid();
    auto request = ApiDynamics::instance().getFollowList(1, kFollowPageSize, own);
    const BaseResponse response = co_await std::move(request);
    if (build != m_build)
        co_return;
    if (response.isSuccess()) {
        // Plain data; some deployments send it enciphered, which decrypt turns back into JSON text.
        std::optional<Json> data = response.data;
        if (response.data.is_string())
            data = json_util::parse(response.getData());
        const auto page = data ? UserInfoListEntity::fromJson(*data) : std::nullopt;
        if (page) {
            for (const UserInfoListDetailEntity &user : page->lists) {
                auto entry = std::make_shared<SearchUserEntity>();
                entry->fakeUid = user.userId;
                entry->nickname = user.nickname;
                entry->phone = QString();
                entry->indexLetter = user.firstLetter;
                m_userList.append(std::move(entry));
                m_ticks.valid = false;
            }
            // Keeps the first entry of each id: friends A, B followed by follows B, C become A, B,
            // C, with B still the friend entry. The id is recorded before the entry is moved, as
            // the move leaves a null pointer behind.
            QSet<QString> seen;
            QList<SearchUserRecord> kept;
            for (SearchUserRecord &entry : m_userList) {
                if (seen.contains(entry->fakeUid))
                    continue;
                seen.insert(entry->fakeUid);
                kept.append(std::move(entry));
            }
            m_userList = std::move(kept);
            // Dropping duplicates shifts row numbers, so row indexes taken earlier no longer hold.
            m_ticks.valid = false;
        }
    }
    emit changed();
}

// Erases at most one entry per removed person, the first with that id; an id not in the list is
// ignored. The member reload runs detached, so changed is emitted without waiting for it.
void SearchUserVm::removeGroupMemberList(const QString &gId, const QList<CreateGroupEntity> &removed)
{
    for (const CreateGroupEntity &person : removed) {
        const auto it =
            std::find_if(m_userList.begin(), m_userList.end(),
                         [&](const SearchUserRecord &entry) { return entry->fakeUid == person.userId; });
        if (it != m_userList.end())
            m_userList.erase(it);
    }
    m_ticks.valid = false;
    startDetached(GroupVm::instance().getGroupMemberList(gId), "GroupVm.getGroupMemberList");
    emit changed();
}

// With ids a, b, a and b ticked, a single choice of a clears row 1 and ticks rows 0 and 2,
// reporting 0, 1, 2. Choosing a again in single mode changes nothing and reports an empty list.
void SearchUserVm::setSelectStatus(const QString &fakeUid, bool multi)
{
    indexTicks();
    // Only the tapped id's rows and, for a single choice, the rows ticked before are touched.
    QList<int> touched;
    const QList<int> rows = m_ticks.rowsOf.value(fakeUid);
    if (!multi) {
        // Iterates over a copy, because setTick removes rows from the ticked set during the loop.
        const QSet<int> ticked = m_ticks.ticked;
        for (int row : ticked) {
            if (!rows.contains(row))
                setTick(row, false, touched);
        }
    }
    for (int row : rows)
        setTick(row, multi ? !m_userList.at(row)->check : true, touched);
    // A QSet has no fixed order, so the rows are sorted to keep the signal's ascending promise.
    std::sort(touched.begin(), touched.end());
    emit ticksChanged(touched);
}

int SearchUserVm::tickedCount()
{
    indexTicks();
    return int(m_ticks.ticked.size());
}

// One walk serves all ticks until the list changes again. An id can own several rows, for which
// reason each maps to a list.
void SearchUserVm::indexTicks()
{
    if (m_ticks.valid)
        return;
    m_ticks.rowsOf.clear();
    m_ticks.ticked.clear();
    for (int row = 0; row < m_userList.size(); ++row) {
        const SearchUserRecord &entry = m_userList.at(row);
        m_ticks.rowsOf[entry->fakeUid].append(row);
        if (entry->check)
            m_ticks.ticked.insert(row);
    }
    m_ticks.valid = true;
}

// Updates the entry and the ticked set together, and records the row only on a real change. The
// index must be valid before the call.
void SearchUserVm::setTick(int row, bool check, QList<int> &touched)
{
    const SearchUserRecord &entry = m_userList.at(row);
    if (entry->check == check)
        return;
    entry->check = check;
    if (check)
        m_ticks.ticked.insert(row);
    else
        m_ticks.ticked.remove(row);
    touched.append(row);
}

// An empty keyword matches every entry, as any string contains the empty one. The returned
// reference is to the member list, which the next search or build overwrites.
const QList<SearchUserRecord> &SearchUserVm::searchUser(const QString &keyword)
{
    m_searchList.clear();
    for (const SearchUserRecord &entry : m_userList) {
        if (entry->nickname.contains(keyword, Qt::CaseSensitive) ||
            (entry->phone && entry->phone->contains(keyword, Qt::CaseSensitive)))
            m_searchList.append(entry);
    }
    return m_searchList;
}

void SearchUserVm::clearAll()
{
    beginBuild();
    emit changed();
}
