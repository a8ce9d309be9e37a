#include "app/views/message/session_vm.h"

#include <QDebug>

#include <algorithm>
#include <vector>

#include "app/api/api_message.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/sp_util.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_cache.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

const QString kPinned = QStringLiteral("1");
const QString kNotPinned = QStringLiteral("0");

bool isSuccess(const BaseResponse &response)
{
    return response.isSuccess();
}

QString failureToastText()
{
    return S::current()->session_operate_failed();
}

void showFailureToast()
{
    startDetached(IMToast::showError(failureToastText()), "SessionVm.failureToast");
}

// A conversation needs an id: a row without one could never be opened, updated or deleted again.
bool refuseBlankId(const QString &id, const char *operation)
{
    if (!id.trimmed().isEmpty())
        return false;
    DesktopDiagnostics::instance().record(QStringLiteral("session.update.refused"),
                                          QStringLiteral("%1.noId").arg(QLatin1String(operation)));
    return true;
}

// The page values the contract reads: a text (or any value by its text form) holding a decimal integer.
std::optional<std::int64_t> pageNumber(const Json &value)
{
    const QString text = value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                                           : QString::fromStdString(value.dump());
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

} // namespace

SessionVm &SessionVm::instance()
{
    static SessionVm *vm = new SessionVm;
    static const bool reset = process_state::registerReset("SessionVm", [] { vm->resetForTest(); });
    (void)reset;
    return *vm;
}

SessionVm::SessionVm() : m_cache(std::make_unique<SessionCache>()) {}

SessionVm::~SessionVm() = default;

void SessionVm::resetForTest()
{
    clearAll();
    m_uidProvider = nullptr;
    m_pageFetcher = nullptr;
    m_chatHooks = ChatStoreHooks();
    // A fresh cache: the next opening follows the database folder the test has now.
    m_cache = std::make_unique<SessionCache>();
}

void SessionVm::setUidProviderForTest(UidProvider provider)
{
    m_uidProvider = std::move(provider);
}

void SessionVm::setPageFetcherForTest(PageFetcher fetcher)
{
    m_pageFetcher = std::move(fetcher);
}

void SessionVm::setChatStoreHooksForTest(ChatStoreHooks hooks)
{
    m_chatHooks = std::move(hooks);
}

QString SessionVm::currentUid() const
{
    if (m_uidProvider)
        return m_uidProvider();
    return UserInfoVm::instance().currentUser().user_uid.value_or(QString());
}

bool SessionVm::isCurrent(const QString &uid, quint64 epoch) const
{
    return m_owner == uid && currentUid() == uid && m_epoch == epoch;
}

int SessionVm::indexOf(const QString &id, int chatType) const
{
    return m_sessionList.indexOf(id, chatType);
}

bool SessionVm::isReadOnScreen(const SessionEntity &record) const
{
    const QString id = record.idText();
    const int chatType = int(record.chatType.value_or(0));
    if (m_chatHooks.isReadOnScreen)
        return m_chatHooks.isReadOnScreen(id, chatType);
    return ChatVM::instance().isDesktopConversationVisible(id, chatType);
}

void SessionVm::recordChange(const SessionEntity &record)
{
    recordChange(record, record.cacheKey());
}

void SessionVm::recordChange(const SessionEntity &record, const QString &cacheKey)
{
    const QString uid = currentUid();
    if (uid.isEmpty() || uid != m_owner)
        return;
    ++m_version;
    m_localVersions.insert(cacheKey, m_version);
    m_cache->queue(m_owner, cacheKey, record);
}

void SessionVm::updateRow(int row)
{
    if (row >= 0 && row < m_sessionList.size())
        emit rowsUpdated(row, row);
}

void SessionVm::clearAll()
{
    // The leaving owner's rows still waiting for the cache's coalescing window are written now: the next
    // restore (the same user signing in again, an account switch back) reads only after every queued row
    // is written, and must not wait on the window's timer for it.
    if (!m_owner.isEmpty())
        m_cache->flushNow();
    ++m_epoch;
    m_owner.clear();
    m_restore.reset();
    m_sync.reset();
    m_lastSyncStartedAt.reset();
    m_version = 0;
    m_localVersions.clear();
    m_syncedAt.clear();
    m_unreadOverlap.clear();
    m_unreadVersions.clear();
    m_followUpSync = false;
    m_migrationPending = false;
    emit listEditing(ListEdit::reset, -1, -1);
    m_sessionList.clear();
    emit listEdited(ListEdit::reset, -1, -1);
    m_totalFlagNum = 0;
    emit changed();
}

QCoro::Task<void> SessionVm::restoreForUser(std::optional<QString> userId)
{
    if (!userId || userId->isEmpty()) {
        clearAll();
        co_return;
    }
    if (*userId != m_owner) {
        clearAll();
        m_owner = *userId;
        m_restore = SharedOutcome<void>::start(restoreCache(*userId, m_epoch));
    }
    if (m_restore) {
        SharedOutcome<void> restoring = *m_restore;
        co_await restoring;
    }
}

QCoro::Task<void> SessionVm::restoreCache(QString uid, quint64 epoch)
{
    const std::int64_t version = m_version;
    try {
        auto reading = m_cache->read(uid);
        QList<SessionEntity> cached = co_await std::move(reading);
        if (!isCurrent(uid, epoch))
            co_return;
        auto migratedQuery = SpUtil::hasMigratedSessionPreferences(uid);
        const bool migrated = co_await std::move(migratedQuery);
        if (!isCurrent(uid, epoch))
            co_return;
        m_migrationPending = !migrated;
        merge(std::move(cached), version, false);
        qDebug().noquote() << QStringLiteral("会话缓存恢复：") + QString::number(m_sessionList.size()) +
                                  QStringLiteral(" 个");
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("会话本地缓存暂不可用，继续云端同步") << e.what();
    }
}

QList<SessionEntity> SessionVm::merge(QList<SessionEntity> incoming, std::int64_t version, bool fromService)
{
    // The list as an insertion-ordered map by cache key; removed keys leave an empty entry.
    std::vector<std::optional<SessionEntity>> entries;
    entries.reserve(m_sessionList.size() + incoming.size());
    QHash<QString, size_t> slotOf;
    for (const SessionEntity &record : std::as_const(m_sessionList)) {
        const QString key = record.cacheKey();
        const auto found = slotOf.constFind(key);
        if (found != slotOf.cend()) {
            entries[*found] = record;
        } else {
            slotOf.insert(key, entries.size());
            entries.push_back(record);
        }
    }

    QList<SessionEntity> applied;
    bool askAgain = false;
    ChatVM &chat = ChatVM::instance();
    for (SessionEntity &record : incoming) {
        if (record.idText().isEmpty())
            continue;
        const QString key = record.cacheKey();
        const auto local = m_localVersions.constFind(key);
        if (local != m_localVersions.cend() && *local > version) {
            // A message counted after the sync asked may be in the service's count or not: the local count
            // stands for now, and a sync asked after it settles it.
            if (fromService && m_unreadVersions.value(key, 0) > version)
                askAgain = true;
            continue;
        }
        std::optional<SessionEntity> old;
        const auto found = slotOf.constFind(key);
        if (found != slotOf.cend())
            old = entries[*found];
        // A chat on screen has read what the service still counts (the count is cleared only when a chat
        // opens): the row stays read, and the service is told again.
        if (fromService && !record.deleted &&
            (record.unreadEntries.value_or(0) != 0 || record.at.value_or(0) != 0) && isReadOnScreen(record)) {
            record.unreadEntries = 0;
            record.at = 0;
            startDetached(
                ApiMessage::instance().clearUnreadCount(record.idText(), int(record.chatType.value_or(0))),
                "ApiMessage.clearUnreadCount");
        }
        if (record.deleted) {
            if (found != slotOf.cend()) {
                entries[*found].reset();
                slotOf.remove(key);
            }
        } else {
            if (record.chatType == 0) {
                const auto remark = FriendVm::instance().getFriendRemarkName(record.idText());
                if (remark && !remark->isEmpty())
                    record.nickName = *remark;
            }
            if (found != slotOf.cend()) {
                entries[*found] = record;
            } else {
                slotOf.insert(key, entries.size());
                entries.push_back(record);
            }
        }
        if (fromService) {
            m_syncedAt.insert(key, app_clock::nowMs());
            // What the frames account for so far: the count of an overlap still open (the row may show the
            // service's larger count), else the row's count.
            const std::int64_t service = record.unreadEntries.value_or(0);
            const auto open = m_unreadOverlap.constFind(key);
            const std::int64_t before = open != m_unreadOverlap.cend() ? open->counted
                                        : old                          ? old->unreadEntries.value_or(0)
                                                                       : 0;
            m_unreadOverlap.insert(key, UnreadOverlap{service, std::min(before, service)});
        } else {
            m_unreadOverlap.remove(key);
        }
        if (old && record.clearTime2.value_or(0) > old->clearTime2.value_or(0)) {
            // Cleared on the service: the loaded messages go, and the open chat shows its newest page again.
            const QString id = record.idText();
            const int chatType = int(record.chatType.value_or(0));
            if (m_chatHooks.clearMessages)
                m_chatHooks.clearMessages(id, chatType);
            else
                chat.clearMessageList(id, chatType, true);
            const QString open =
                m_chatHooks.openConversationId ? m_chatHooks.openConversationId() : chat.targetId();
            const bool openHere = m_chatHooks.openConversationId || chat.targetChatType() == chatType;
            if (open == id && openHere) {
                if (m_chatHooks.reloadNewestPage)
                    m_chatHooks.reloadNewestPage();
                else
                    startDetached(chat.getMessageList(QString(), 2), "ChatVM.getMessageList");
            }
        }
        applied.append(record);
    }

    QList<SessionEntity> list;
    list.reserve(static_cast<qsizetype>(slotOf.size()));
    for (auto &entry : entries) {
        if (entry)
            list.append(std::move(*entry));
    }
    replaceListSorted(std::move(list));
    getTotalFlagNum();
    emit changed();
    if (askAgain)
        requestFollowUpSync();
    return applied;
}

void SessionVm::replaceListSorted(QList<SessionEntity> list)
{
    emit listEditing(ListEdit::layout, -1, -1);
    m_sessionList.assign(sortSessionList(std::move(list)));
    emit listEdited(ListEdit::layout, -1, -1);
}

QList<SessionEntity> SessionVm::sortSessionList(QList<SessionEntity> list)
{
    std::stable_sort(list.begin(), list.end(), [](const SessionEntity &a, const SessionEntity &b) {
        const bool pa = a.isPinned();
        const bool pb = b.isPinned();
        if (pa != pb)
            return pa;
        const auto ta = a.msgTime2.value_or(0);
        const auto tb = b.msgTime2.value_or(0);
        if (ta != tb)
            return ta > tb;
        return a.recordId.value_or(0) > b.recordId.value_or(0);
    });
    return list;
}

int SessionVm::getTopSessionIndex(const QString &topping) const
{
    if (topping == kPinned)
        return 0;
    return m_sessionList.pinnedEnd();
}

void SessionVm::updateSessions(const QString &id, int chatType, const SessionUpdate &values)
{
    if (refuseBlankId(id, "updateSessions"))
        return;
    const int from = indexOf(id, chatType);
    SessionEntity record;
    if (from >= 0) {
        record = m_sessionList.at(from);
    } else {
        record.deleted = false;
        record.topping = kNotPinned;
    }
    if (values.msgType)
        record.msgType = *values.msgType;
    if (!Utils::isEmpty(values.messageContent))
        record.message = *values.messageContent;
    // After the content, so that cleaning wins over a content given in the same call.
    if (values.cleanMsg) {
        record.message = QString();
        record.msgType = 0;
    }
    // The sender's name and id describe one person: a new name brings its id along (or none), and a new
    // id drops a name that belonged to somebody else.
    const bool senderNamed = !Utils::isEmpty(values.lastMsgNickname);
    const bool senderIdentified = !Utils::isEmpty(values.lastMsgUid);
    if (senderNamed) {
        record.lastNickName = *values.lastMsgNickname;
        record.lastUid = senderIdentified ? values.lastMsgUid : std::nullopt;
    } else if (senderIdentified && record.lastUid != values.lastMsgUid) {
        record.lastNickName.reset();
        record.lastUid = values.lastMsgUid;
    }
    if (values.joinVerifyCount)
        record.joinVerifyCount =
            *values.joinVerifyCount == 0 ? 0 : record.joinVerifyCount.value_or(0) + *values.joinVerifyCount;
    if (values.at)
        record.at = *values.at;
    if (!Utils::isEmpty(values.nickname))
        record.nickName = *values.nickname;
    record.chatType = chatType;
    record.id = id;
    const QString key = record.cacheKey();
    // Within the overlap of a sync that brought this conversation, a frame may be one of the messages that
    // the sync's count holds already: it counts on the frames' side, and the row shows the larger count.
    bool overlapping = false;
    if (values.flagNumToAdd > 0) {
        const auto synced = m_syncedAt.constFind(key);
        overlapping = synced != m_syncedAt.cend() &&
                      app_clock::nowMs() - *synced < std::chrono::milliseconds(kSyncOverlap).count();
    }
    const auto overlap = m_unreadOverlap.find(key);
    if (overlapping && overlap != m_unreadOverlap.end()) {
        overlap->counted += values.flagNumToAdd;
        record.unreadEntries = std::max(overlap->service, overlap->counted);
    } else {
        if (overlap != m_unreadOverlap.end() && values.flagNumToAdd > 0)
            m_unreadOverlap.erase(overlap);
        record.unreadEntries = record.unreadEntries.value_or(0) + values.flagNumToAdd;
    }
    if (values.time)
        record.msgTime2 = *values.time;
    else if (!values.cleanMsg)
        record.msgTime2 = app_clock::nowMs();
    record.refreshTimeText();
    record.deleted = false;

    // The index among the other rows: where the record goes once it is out of the list. The upsert keeps
    // the pin, so an unpinned record is not the last pinned row itself.
    int to = 0;
    if (!record.isPinned()) {
        const int pinnedEnd = m_sessionList.pinnedEnd();
        to = from >= 0 && from < pinnedEnd ? pinnedEnd - 1 : pinnedEnd;
    }
    if (from < 0) {
        emit listEditing(ListEdit::insertion, to, to);
        m_sessionList.insert(to, record);
        emit listEdited(ListEdit::insertion, to, to);
    } else if (from == to) {
        m_sessionList.replace(from, record);
        updateRow(from);
    } else {
        emit listEditing(ListEdit::move, from, to);
        m_sessionList.move(from, to);
        m_sessionList.replace(to, record);
        emit listEdited(ListEdit::move, from, to);
        updateRow(to);
    }
    recordChange(record, key);
    if (values.flagNumToAdd > 0 && m_localVersions.contains(key))
        m_unreadVersions.insert(key, m_localVersions.value(key));
    getTotalFlagNum();
    emit changed();
    // After the change is recorded, so that the service's answer is newer than it. Every such message
    // asks: one that arrives while the follow-up runs makes that run's record older than the local one, so
    // the run after it is the one that counts.
    if (overlapping)
        requestFollowUpSync();
}

void SessionVm::updateOrAddSession(const SessionEntity &record)
{
    if (refuseBlankId(record.idText(), "updateOrAddSession"))
        return;
    const int at = indexOf(record.idText(), int(record.chatType.value_or(0)));
    m_unreadOverlap.remove(record.cacheKey());
    if (at >= 0) {
        m_sessionList.replace(at, record);
        updateRow(at);
    } else {
        emit listEditing(ListEdit::insertion, 0, 0);
        m_sessionList.prepend(record);
        emit listEdited(ListEdit::insertion, 0, 0);
    }
    recordChange(record);
}

std::optional<SessionEntity> SessionVm::getSessionByToUid(const QString &id, int chatType) const
{
    const int at = indexOf(id, chatType);
    if (at < 0)
        return std::nullopt;
    return m_sessionList.at(at);
}

QCoro::Task<void> SessionVm::deleteSession(QString id, int chatType)
{
    const QString uid = currentUid();
    const quint64 epoch = m_epoch;
    auto request = ApiMessage::instance().deleteSession(id, chatType);
    const BaseResponse response = co_await std::move(request);
    if (uid.isEmpty() || !isCurrent(uid, epoch) || !isSuccess(response))
        co_return;
    const int at = indexOf(id, chatType);
    if (at >= 0) {
        emit listEditing(ListEdit::removal, at, at);
        SessionEntity removed = m_sessionList.takeAt(at);
        emit listEdited(ListEdit::removal, at, at);
        removed.deleted = true;
        m_unreadOverlap.remove(removed.cacheKey());
        recordChange(removed);
    }
    getTotalFlagNum();
    emit changed();
}

QCoro::Task<void> SessionVm::topSession(SessionEntity record)
{
    const QString uid = currentUid();
    const quint64 epoch = m_epoch;
    const QString id = record.idText();
    const int chatType = int(record.chatType.value_or(0));
    const QString wanted = record.topping.value_or(kNotPinned);
    // Only the pin of the row listed at each step changes, and the cache follows that row: the caller's
    // record is a copy, and a message that arrives while the request runs moves the row's preview, time
    // and unread count on.
    const auto setPin = [this, &id, chatType](const std::optional<QString> &topping) {
        const int at = indexOf(id, chatType);
        if (at < 0)
            return -1;
        m_sessionList[at].topping = topping;
        updateRow(at);
        recordChange(m_sessionList.at(at));
        return at;
    };
    const int shown = indexOf(id, chatType);
    // What the row showed before, to put back when the service refuses.
    const std::optional<QString> previous =
        shown >= 0 ? m_sessionList.at(shown).topping
                   : std::optional<QString>(wanted == kPinned ? kNotPinned : kPinned);
    // A message arriving while the request runs moves the time on.
    const std::optional<std::int64_t> timeBefore =
        shown >= 0 ? m_sessionList.at(shown).msgTime2 : std::nullopt;
    setPin(wanted);
    auto request = ApiMessage::instance().topSession(id, wanted, chatType);
    const BaseResponse response = co_await std::move(request);
    if (!isCurrent(uid, epoch))
        co_return;
    if (isSuccess(response)) {
        if (setPin(wanted) < 0)
            co_return;
        replaceListSorted(m_sessionList);
        emit changed();
        co_return;
    }
    if (const int at = setPin(previous); at >= 0) {
        // A message that arrived meanwhile put the row where the refused pin would have it. It goes to the
        // top of the rows of its own pin, where that message would have put it; without one it stays where it
        // stands (unless it stands among the other pin's rows).
        const SessionEntity &row = m_sessionList.at(at);
        const bool pinned = row.isPinned();
        bool misplaced = false;
        int pinnedOthers = 0;
        for (int i = 0; i < int(m_sessionList.size()); ++i) {
            if (i == at)
                continue;
            const bool otherPinned = m_sessionList.at(i).isPinned();
            pinnedOthers += otherPinned ? 1 : 0;
            if (pinned ? i < at && !otherPinned : i > at && otherPinned)
                misplaced = true;
        }
        const int to = pinned ? 0 : pinnedOthers;
        if ((misplaced || row.msgTime2 != timeBefore) && to != at) {
            emit listEditing(ListEdit::move, at, to);
            m_sessionList.move(at, to);
            emit listEdited(ListEdit::move, at, to);
        }
    }
    emit changed();
    showFailureToast();
}

void SessionVm::resetUnReadCount(const QString &id, int chatType)
{
    startDetached(ApiMessage::instance().clearUnreadCount(id, chatType), "ApiMessage.clearUnreadCount");
    const int at = indexOf(id, chatType);
    if (at >= 0) {
        SessionEntity &record = m_sessionList[at];
        record.unreadEntries = 0;
        record.at = 0;
        // Read: a frame from now on is a new message.
        m_unreadOverlap.remove(record.cacheKey());
        updateRow(at);
        recordChange(record);
    }
    getTotalFlagNum();
    emit changed();
}

QCoro::Task<void> SessionVm::setMessageNotify(QString id, int chatType, bool muted)
{
    const QString uid = currentUid();
    const quint64 epoch = m_epoch;
    if (uid.isEmpty() || !isCurrent(uid, epoch))
        co_return;
    const std::int64_t value = muted ? 1 : 0;
    std::optional<std::optional<std::int64_t>> previousRecord;
    int at = indexOf(id, chatType);
    if (at >= 0) {
        previousRecord.emplace(m_sessionList.at(at).nodisturb);
        m_sessionList[at].nodisturb = value;
        updateRow(at);
        recordChange(m_sessionList.at(at));
        emit changed();
    }
    auto previousQuery = SpUtil::getMessageNotify(id, chatType, uid);
    const bool previousPreference = co_await std::move(previousQuery);
    if (!isCurrent(uid, epoch))
        co_return;
    auto storing = SpUtil::setMessageNotify(id, chatType, muted, uid);
    co_await std::move(storing);
    if (!isCurrent(uid, epoch))
        co_return;
    auto request = ApiMessage::instance().setMessageDisturb(int(value), id, chatType);
    const BaseResponse response = co_await std::move(request);
    if (!isCurrent(uid, epoch))
        co_return;
    at = indexOf(id, chatType);
    if (!isSuccess(response)) {
        if (at >= 0 && previousRecord) {
            m_sessionList[at].nodisturb = *previousRecord;
            updateRow(at);
            recordChange(m_sessionList.at(at));
        }
        auto restoring = SpUtil::setMessageNotify(id, chatType, previousPreference, uid);
        co_await std::move(restoring);
        if (!isCurrent(uid, epoch))
            co_return;
        emit changed();
        showFailureToast();
        co_return;
    }
    if (at >= 0) {
        m_sessionList[at].nodisturb = value;
        updateRow(at);
        recordChange(m_sessionList.at(at));
        emit changed();
    }
}

void SessionVm::getTotalFlagNum()
{
    m_totalFlagNum = static_cast<int>(m_sessionList.unreadTotal());
}

QCoro::Task<bool> SessionVm::getNewSessionList(bool leading, bool quiet)
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return false;
    auto restoring = restoreForUser(uid);
    co_await std::move(restoring);
    const quint64 epoch = m_epoch;
    if (!isCurrent(uid, epoch))
        co_return false;
    if (m_sync) {
        SharedOutcome<bool> running = *m_sync;
        const bool joined = co_await running;
        co_return joined;
    }
    SharedOutcome<bool> run = SharedOutcome<bool>::start(loadAllPages(uid, epoch, leading, quiet));
    m_sync = run;
    const bool result = co_await run;
    if (m_sync && *m_sync == run) {
        m_sync.reset();
        if (m_followUpSync && isCurrent(uid, epoch)) {
            m_followUpSync = false;
            startDetached(getNewSessionList(false, true), "SessionVm: follow-up sync");
        }
    }
    co_return result;
}

void SessionVm::requestFollowUpSync()
{
    if (m_sync) {
        m_followUpSync = true;
        return;
    }
    if (!currentUid().isEmpty())
        startDetached(getNewSessionList(false, true), "SessionVm: follow-up sync");
}

void SessionVm::syncIfDue()
{
    if (m_sync || currentUid().isEmpty())
        return;
    if (m_lastSyncStartedAt &&
        app_clock::nowMs() - *m_lastSyncStartedAt < std::chrono::milliseconds(kSyncInterval).count())
        return;
    startDetached(getNewSessionList(false, true), "SessionVm::syncIfDue");
}

QCoro::Task<bool> SessionVm::loadAllPages(QString uid, quint64 epoch, bool loading, bool quiet)
{
    try {
        m_lastSyncStartedAt = app_clock::nowMs();
        const std::int64_t version = m_version;
        std::optional<std::int64_t> upper;
        std::int64_t after = 0;
        int skipped = 0;
        while (true) {
            if (!isCurrent(uid, epoch))
                co_return false;
            auto fetching = m_pageFetcher ? m_pageFetcher(uid, after, upper, quiet, loading && after == 0)
                                          : ApiMessage::instance().syncConversationPage(
                                                uid, after, upper, quiet, loading && after == 0);
            const BaseResponse response = co_await std::move(fetching);
            if (!isCurrent(uid, epoch))
                co_return false;

            // The reply's shape.
            if (!response.isSuccess() || !response.data.is_object())
                co_return false;
            const Json &data = response.data;
            const auto records = data.find("records");
            const auto upperIt = data.find("upperId");
            const auto nextIt = data.find("nextId");
            const auto hasMoreIt = data.find("hasMore");
            if (records == data.end() || !records->is_array() || upperIt == data.end() ||
                nextIt == data.end() || hasMoreIt == data.end() || !hasMoreIt->is_boolean())
                co_return false;
            const auto pageUpper = pageNumber(*upperIt);
            const auto next = pageNumber(*nextIt);
            if (!pageUpper || !next)
                co_return false;
            const bool hasMore = hasMoreIt->get<bool>();
            const std::int64_t U = *pageUpper;
            const std::int64_t N = *next;
            const std::int64_t A = after;

            // The paging contract.
            if (U < A || N < A || N > U || (upper && U != *upper) || (hasMore && N <= A))
                co_return false;

            std::int64_t prev = A;
            int pageSkipped = 0;
            QList<SessionEntity> accepted;
            for (const Json &value : *records) {
                SessionEntity record;
                try {
                    record = SessionEntity::fromJson(value);
                } catch (const SessionFormatError &) {
                    ++pageSkipped;
                    continue;
                }
                if (!record.recordId) {
                    ++pageSkipped;
                    continue;
                }
                const std::int64_t recordId = *record.recordId;
                if (recordId <= prev || recordId > N)
                    co_return false;
                prev = recordId;
                if (record.idText().trimmed().isEmpty()) {
                    ++pageSkipped;
                    continue;
                }
                accepted.append(std::move(record));
            }
            if (records->empty()) {
                if (hasMore || N != A)
                    co_return false;
            } else if (pageSkipped == 0 && N != prev) {
                co_return false;
            }

            // Mutes kept only on this machine reach the service until one clean run is done.
            if (m_migrationPending) {
                for (SessionEntity &record : accepted) {
                    if (record.deleted || record.isMuted())
                        continue;
                    const auto local = m_localVersions.constFind(record.cacheKey());
                    if (local != m_localVersions.cend() && *local > version)
                        continue;
                    const int chatType = int(record.chatType.value_or(0));
                    auto query = SpUtil::getMessageNotify(record.idText(), chatType, uid);
                    const bool mutedHere = co_await std::move(query);
                    if (!isCurrent(uid, epoch))
                        co_return false;
                    if (!mutedHere)
                        continue;
                    auto push = ApiMessage::instance().setMessageDisturb(1, record.idText(), chatType);
                    const BaseResponse pushed = co_await std::move(push);
                    if (!isCurrent(uid, epoch) || !pushed.isSuccess())
                        co_return false;
                    record.nodisturb = 1;
                }
            }

            const QList<SessionEntity> applied = merge(std::move(accepted), version, true);
            auto caching = m_cache->write(uid, applied);
            co_await std::move(caching);
            if (!isCurrent(uid, epoch))
                co_return false;

            for (const SessionEntity &record : applied) {
                if (record.deleted)
                    continue;
                auto mirroring = SpUtil::setMessageNotify(record.idText(), int(record.chatType.value_or(0)),
                                                          record.isMuted(), uid);
                co_await std::move(mirroring);
            }
            skipped += pageSkipped;

            if (hasMore) {
                upper = U;
                after = N;
                continue;
            }
            if (skipped > 0) {
                qDebug().noquote() << QStringLiteral("会话同步跳过 ") + QString::number(skipped) +
                                          QStringLiteral(" 条异常记录，保留缓存并等待重试");
                co_return false;
            }
            auto marking = SpUtil::markSessionPreferencesMigrated(uid);
            co_await std::move(marking);
            if (!isCurrent(uid, epoch))
                co_return false;
            m_migrationPending = false;
            qDebug().noquote() << QStringLiteral("会话同步完成：") + QString::number(m_sessionList.size()) +
                                      QStringLiteral(" 个");
            co_return true;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("会话同步暂未完成，保留已加载会话，等待下次重试") << e.what();
        co_return false;
    }
}
