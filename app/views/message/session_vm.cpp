#include "app/views/message/session_vm.h"

#include <QDateTime>

#include <algorithm>

#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "engine/process_state.h"

SessionVm &SessionVm::instance()
{
    static SessionVm *vm = new SessionVm;
    static const bool reset = process_state::registerReset("SessionVm", [] { vm->clearAll(); });
    (void)reset;
    return *vm;
}

void SessionVm::clearAll()
{
    m_owner.clear();
    m_sessionList.clear();
    ++m_generation;
    m_syncRunning = false;
    m_lastSyncStart.reset();
    m_totalFlagNum = 0;
    emit changed();
}

QCoro::Task<bool> SessionVm::getNewSessionList(bool leading, bool quiet)
{
    Q_UNUSED(leading);
    Q_UNUSED(quiet);
    // No signed-in owner, or no cloud sync yet (the messaging core adds it): nothing completed.
    co_return false;
}

QCoro::Task<void> SessionVm::restoreForUser(std::optional<QString> userId)
{
    if (!userId || userId->isEmpty()) {
        clearAll();
        co_return;
    }
    if (*userId == m_owner)
        co_return;
    clearAll();
    m_owner = *userId;
    // The local conversation cache arrives with the messaging core; an unreadable cache is skipped, so
    // the list waits for the cloud sync.
    emit changed();
}

void SessionVm::syncIfDue()
{
    if (m_syncRunning || m_owner.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_lastSyncStart && now - *m_lastSyncStart < kSyncInterval)
        return;
    m_lastSyncStart = now;
    startDetached(
        [](SessionVm *vm) -> QCoro::Task<void> {
            vm->m_syncRunning = true;
            co_await vm->getNewSessionList(false, true);
            vm->m_syncRunning = false;
        }(this),
        "SessionVm::syncIfDue");
}

void SessionVm::updateSessions(const QString &id, const SessionUpdate &values)
{
    Json record;
    const auto found = std::find_if(m_sessionList.begin(), m_sessionList.end(),
                                    [&id](const Json &r) { return json_util::idText(r, "id") == id; });
    if (found != m_sessionList.end()) {
        record = std::move(*found);
        m_sessionList.erase(found);
    } else {
        record = Json::object();
        record["deleted"] = false;
        record["topping"] = "0";
    }
    if (values.msgType)
        record["msgType"] = *values.msgType;
    if (!Utils::isEmpty(values.messageContent))
        record["message"] = *values.messageContent;
    // After the content, so that cleaning wins over a content given in the same call.
    if (values.cleanMsg) {
        record["message"] = "";
        record["msgType"] = 0;
    }
    if (!Utils::isEmpty(values.lastMsgNickname))
        record["lastNickName"] = *values.lastMsgNickname;
    if (values.joinVerifyCount) {
        record["joinVerifyCount"] =
            *values.joinVerifyCount == 0
                ? 0
                : json_util::integer(record, "joinVerifyCount") + *values.joinVerifyCount;
    }
    if (values.at)
        record["at"] = *values.at;
    if (!Utils::isEmpty(values.nickname))
        record["nickName"] = *values.nickname;
    if (values.chatType)
        record["chatType"] = *values.chatType;
    record["id"] = id;
    record["unreadEntries"] = json_util::integer(record, "unreadEntries") + values.flagNumToAdd;
    if (values.time)
        record["msgTime2"] = *values.time;
    else if (!values.cleanMsg)
        record["msgTime2"] = QDateTime::currentMSecsSinceEpoch();
    record["deleted"] = false;
    // The conversation cache is not written yet: it arrives with the local message store.
    const int at = getTopSessionIndex(json_util::text(record, "topping"));
    m_sessionList.insert(at, std::move(record));
    getTotalFlagNum();
    emit changed();
}

void SessionVm::getTotalFlagNum()
{
    qint64 total = 0;
    for (const Json &record : m_sessionList)
        total += json_util::integer(record, "unreadEntries");
    m_totalFlagNum = static_cast<int>(total);
}

int SessionVm::getTopSessionIndex(const QString &topping) const
{
    if (topping == QLatin1String("1"))
        return 0;
    int index = 0;
    for (int i = 0; i < m_sessionList.size(); ++i) {
        if (json_util::text(m_sessionList.at(i), "topping") == QLatin1String("1"))
            index = i + 1;
    }
    return index;
}
