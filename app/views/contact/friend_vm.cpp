/*
 * Holds the friend list, the number of open friend requests, the interaction counters and the
 * current friend for the pages to share. Loaded replies, events and local changes are written into
 * this state, and changed tells the pages to read it again. Records are shared pointers, so an
 * edit in place is seen by everyone holding the same object, while a reload puts new objects in
 * the list. clearAll() raises m_generation; the loading methods note it before they wait and drop
 * their reply if it has moved on.
 */
#include "app/views/contact/friend_vm.h"

#include <algorithm>
#include <stdexcept>

#include "app/api/api_contact.h"
#include "app/dynamics/api_dynamics.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/contact/entity/add_friend_entity.h"
#include "app/views/contact/vm/letter_offsets.h"
#include "engine/process_state.h"

namespace {

// The service's own account: it appears only in its own friend list.
const QString kServiceAccount = QStringLiteral("10001");
const QString kLastLetter = QStringLiteral("#");

// A missing key counts as empty, so callers need no separate test for it.
bool keyIsEmpty(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || Utils::isEmpty(*it);
}

// Letters in text order, "#" after every other.
bool letterBefore(const FriendRecord &a, const FriendRecord &b)
{
    // This test must come first. For two "#" records it returns false both ways, so they rank as
    // equal; with the tests swapped each would sort before the other, which breaks the strict
    // ordering std::stable_sort requires.
    if (a->firstLetter == kLastLetter)
        return false;
    if (b->firstLetter == kLastLetter)
        return true;
    return a->firstLetter < b->firstLetter;
}

} // namespace

// m_currentFriend is not null from here on: "no friend" is an empty record, and
// removeFriendFromDeleteEvent() dereferences it unchecked.
FriendVm::FriendVm() : m_currentFriend(std::make_shared<AuthedInfo>()) {}

// The object is not deleted, so code running at exit does not meet a destroyed one. The static
// flag registers clearAll() with the process-wide reset once, on the first call.
FriendVm &FriendVm::instance()
{
    static FriendVm *vm = new FriendVm;
    static const bool reset = process_state::registerReset("FriendVm", [] { vm->clearAll(); });
    (void)reset;
    return *vm;
}

QString FriendVm::ownUid() const
{
    return UserInfoVm::instance().currentUser().uid();
}

// Null is replaced by an empty record to keep the pointer valid. The change is silent: changed is
// not emitted.
void FriendVm::setCurrentFriend(FriendRecord record)
{
    m_currentFriend = record ? std::move(record) : std::make_shared<AuthedInfo>();
}

void FriendVm::clearAll()
{
    m_friendList.clear();
    m_letterOffsets.clear();
    m_unhandledCount = 0;
    m_interactionCounts.reset();
    m_interactionTotal = 0;
    m_currentFriend = std::make_shared<AuthedInfo>();
    // A request still under way returns early after a clear and does not touch the guard again, so
    // it is released here. The next account can then load at once.
    m_isLoading = false;
    m_reloadAgain = false;
    ++m_generation;
}

// Works on its arguments alone, so a throw leaves the cache as it was. Entries without an id, or
// without both nickname and remark, are skipped; an entry that passes this test but cannot be read
// rejects the whole list.
FriendVm::FriendListReply FriendVm::readFriendList(const QString &plain, const QString &ownUid)
{
    const auto decoded = json_util::parse(plain);
    if (!decoded || !decoded->is_array())
        throw std::runtime_error("friend list: the reply data is not a JSON list");
    FriendListReply reply;
    for (const Json &element : *decoded) {
        if (!element.is_object() || keyIsEmpty(element, "user_uid") ||
            (keyIsEmpty(element, "nickname") && keyIsEmpty(element, "friendRemark")))
            continue;
        QString error;
        auto record = AuthedInfo::fromJson(element, &error);
        if (!record)
            throw std::runtime_error("friend list: a record does not read: " + error.toStdString());
        if (ownUid != kServiceAccount && record->user_uid == kServiceAccount)
            continue;
        reply.friends.append(std::make_shared<AuthedInfo>(std::move(*record)));
    }
    // The stable sort keeps the service's order within one letter. The offsets are collected
    // afterwards because they describe the sorted list.
    std::stable_sort(reply.friends.begin(), reply.friends.end(), letterBefore);
    LetterOffsets offsets;
    for (const FriendRecord &record : reply.friends)
        offsets.add(record->firstLetter);
    reply.letterOffsets = offsets.take();
    return reply;
}

// Lets one request run at a time. A call made meanwhile returns at once, without waiting for the
// new list.
QCoro::Task<void> FriendVm::getFriendList()
{
    if (m_isLoading) {
        // The running request may have been answered before this change: one more follows it.
        m_reloadAgain = true;
        co_return;
    }
    m_isLoading = true;
    const quint64 generation = m_generation;
    auto request = ApiContact::instance().friendList();
    const BaseResponse response = co_await std::move(request);
    if (generation != m_generation)
        co_return; // cleared meanwhile: the guard is already released and the reply is another account's

    // A successful reply without data means no friends. It is handled apart because
    // readFriendList() would throw on empty text.
    if (response.isSuccess() && Utils::isEmpty(response.data)) {
        m_friendList.clear();
        m_letterOffsets.clear();
    } else if (response.isSuccess()) {
        FriendListReply read;
        try {
            read = readFriendList(response.getData(), ownUid());
        } catch (...) {
            // Without this release, one unreadable reply would block loading: later calls would
            // merely set m_reloadAgain. The old list survives, as it is replaced only after a
            // complete read.
            m_isLoading = false;
            throw;
        }
        m_friendList = std::move(read.friends);
        m_letterOffsets = std::move(read.letterOffsets);
    }
    // A refused or lost request keeps the cache: one failed reply must not wipe the contacts.
    emit changed();
    // Released after changed was emitted, so a listener that asks for a reload is noted in
    // m_reloadAgain and does not start a second request in the middle of this one.
    m_isLoading = false;
    if (m_reloadAgain) {
        // Three calls during one request lead to a single further request, not three.
        m_reloadAgain = false;
        startDetached(getFriendList(), "FriendVm.getFriendList: the change announced meanwhile");
    }
}

QCoro::Task<void> FriendVm::getUnhandledFriendRequestCount()
{
    const quint64 generation = m_generation;
    auto request = ApiContact::instance().unhandledFriendRequestCount();
    const BaseResponse response = co_await std::move(request);
    if (generation != m_generation)
        co_return;
    if (response.isSuccess()) {
        const QString plain = response.getData();
        if (!Utils::isEmpty(plain)) {
            const auto decoded = json_util::parse(plain);
            if (!decoded || !decoded->is_array())
                throw std::runtime_error("friend requests: the reply data is not a JSON list");
            // The entries are read only as a check: one bad request rejects the reply before the
            // count changes.
            for (const Json &element : *decoded) {
                QString error;
                if (!AddFriendEntity::fromJson(element, &error))
                    throw std::runtime_error("friend requests: a request does not read: " +
                                             error.toStdString());
            }
            m_unhandledCount = static_cast<int>(decoded->size());
            emit changed();
        }
    }
    // Also reached when the service refused the request above, so the interaction counters are
    // refreshed regardless.
    startDetached(updateInteractionMsgCount(true), "FriendVm.updateInteractionMsgCount");
}

// With refresh the counters come from the service and change is ignored. Otherwise only the fields
// set in change are overwritten: a change with just comment = 0 keeps likes and point.
QCoro::Task<void> FriendVm::updateInteractionMsgCount(bool refresh, CounterChange change)
{
    if (refresh) {
        const quint64 generation = m_generation;
        auto request = ApiDynamics::instance().getInteractionMsgCount();
        const BaseResponse response = co_await std::move(request);
        if (generation != m_generation || !response.isSuccess())
            co_return;
        QString error;
        auto counts = InteractionMsgCount::fromJson(response.data, &error);
        if (!counts)
            throw std::runtime_error("interaction counters: " + error.toStdString());
        m_interactionCounts = *counts;
        m_interactionTotal = counts->total();
        emit changed();
        co_return;
    }
    // Before the counters have been loaded once there is nothing to apply a change to, and the
    // total stays 0.
    if (m_interactionCounts) {
        if (change.like)
            m_interactionCounts->likes = *change.like;
        if (change.comment)
            m_interactionCounts->comment = *change.comment;
        if (change.point)
            m_interactionCounts->point = *change.point;
    }
    m_interactionTotal = m_interactionCounts ? m_interactionCounts->total() : 0;
    emit changed();
}

void FriendVm::resetUnhandledFriendRequestCount(int count)
{
    m_unhandledCount = count;
    emit changed();
}

// Tells two cases apart: no value means the user is not a friend, an empty string means a friend
// without remark and nickname.
std::optional<QString> FriendVm::getFriendRemarkName(const QString &userId) const
{
    const FriendRecord record = getFriendInfoByUid(userId);
    if (!record)
        return std::nullopt;
    // An empty remark is no remark: the service sends "" (or "null") for friends without one.
    if (!Utils::isEmpty(record->friendRemark))
        return *record->friendRemark;
    return record->nickname.value_or(QString());
}

// Returns the cache's own object or null, so writing to the result changes the list entry.
FriendRecord FriendVm::getFriendInfoByUid(const QString &userId) const
{
    for (const FriendRecord &record : m_friendList) {
        if (record->user_uid == userId)
            return record;
    }
    return nullptr;
}

// Unlike getFriendInfoByUid(), a hit also becomes the current friend. A miss leaves the current
// friend alone.
FriendRecord FriendVm::getFriendInfoByFakeUid(const QString &userId)
{
    FriendRecord record = getFriendInfoByUid(userId);
    if (record)
        m_currentFriend = record;
    return record;
}

bool FriendVm::isFriend(const QString &userId) const
{
    return getFriendInfoByUid(userId) != nullptr;
}

QList<FriendRecord> FriendVm::getStarList() const
{
    QList<FriendRecord> stars;
    for (const FriendRecord &record : m_friendList) {
        if (record->isStar == QLatin1String("1"))
            stars.append(record);
    }
    return stars;
}

// The caller has already edited the record in place. This makes it the current friend if its id is
// in the list, and notifies in either case.
void FriendVm::updateFriendInfo(const FriendRecord &record)
{
    if (record && record->user_uid && isFriend(*record->user_uid))
        m_currentFriend = record;
    emit changed();
}

// The event names both sides, and the own id decides which one to remove. For own id "7", the
// pairs "7", "9" and "9", "7" both remove "9"; a pair without "7" changes nothing.
void FriendVm::removeFriendFromDeleteEvent(const QString &friendUserUid, const QString &localUserUid)
{
    const QString own = ownUid();
    if (own.isEmpty())
        return;
    QString other;
    if (own == friendUserUid)
        other = localUserUid;
    else if (own == localUserUid)
        other = friendUserUid;
    if (other.isEmpty())
        return;
    m_friendList.removeIf([&](const FriendRecord &record) { return record->user_uid == other; });
    if (m_currentFriend->user_uid == other)
        m_currentFriend = std::make_shared<AuthedInfo>();
    emit changed();
}

// The own id's place tells who blocked whom. As friendUserUid, the other side's action is stored
// in oppositeBlackmail; as localUserUid, it is the own block and goes to isBlackmail. Users
// outside the list are ignored.
void FriendVm::updateBlackStatusFromEvent(const QString &friendUserUid, const QString &isBlackmail,
                                          const QString &localUserUid)
{
    const QString own = ownUid();
    if (own.isEmpty())
        return;
    FriendRecord record;
    if (own == friendUserUid) {
        record = getFriendInfoByFakeUid(localUserUid);
        if (record)
            record->oppositeBlackmail = isBlackmail;
    } else if (own == localUserUid) {
        record = getFriendInfoByFakeUid(friendUserUid);
        if (record)
            record->isBlackmail = isBlackmail;
    }
    if (record)
        updateFriendInfo(record);
}

// userId is taken by value because the coroutine outlives the caller's argument. A user outside
// the list is still sent to the service, just without a record to mark. done runs only on success,
// after the cached record has been updated.
QCoro::Task<void> FriendVm::setBlack(QString userId, bool add, std::function<void()> done)
{
    const FriendRecord record = getFriendInfoByFakeUid(userId);
    const QString flag = add ? QStringLiteral("1") : QStringLiteral("2");
    auto request = ApiContact::instance().addBlackList(userId, flag);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess())
        co_return;
    if (record) {
        record->isBlackmail = flag;
        updateFriendInfo(record);
    }
    if (done)
        done();
}

// Writes the new flag before asking the service, so the page can show it immediately. before holds
// the old value for a refusal, which restores it and emits changed so that switches go back.
QCoro::Task<bool> FriendVm::setStar(FriendRecord record, bool star)
{
    if (!record)
        co_return false;
    const AuthedInfo::Text before = record->isStar;
    record->isStar = star ? QStringLiteral("1") : QStringLiteral("0");
    const QString uid = record->uid();
    auto request = star ? ApiContact::instance().markStar(uid) : ApiContact::instance().cancelMarkStar(uid);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess()) {
        record->isStar = before;
        emit changed();
        co_return false;
    }
    updateFriendInfo(record);
    emit changed();
    co_return true;
}
