/*
 * Keeps the loaded history per conversation id, newest first, together with the fingerprints
 * already in it. getMessageList asks the service for a page and passes it to acceptPage, which
 * orders it, sets time marks and ticks, drops records already held and inserts the rest between
 * two signals. selectMessage flips ticks in the stored records, and getForwardMsgEntity collects
 * the ticked ones. setTargetId picks the conversation these calls work on, so it has to come
 * before the first request.
 */
#include "app/views/chat/chat_look_record_vm.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

#include "app/api/api_chat.h"
#include "app/provider/user_info_vm.h"
#include "app/views/chat/chat_history_window.h"
#include "app/views/chat/entity/records_msg_entity.h"

namespace {

const ChatLookRecordVm::MessageList &emptyLookRecordList()
{
    static const ChatLookRecordVm::MessageList empty;
    return empty;
}

QString lookRecordFp(const ChatRecord &record)
{
    return record.fingerPrintOfProtocal.value_or(QString());
}

} // namespace

ChatLookRecordVm::ChatLookRecordVm(QObject *parent) : QObject(parent) {}

void ChatLookRecordVm::setTargetId(const QString &id, int chatType)
{
    m_targetId = id;
    m_chatType = chatType;
}

const ChatLookRecordVm::MessageList &ChatLookRecordVm::messages() const
{
    // A conversation without an entry gives one shared empty list, so callers get a valid
    // reference and need no null check.
    const MessageList *list = messagesOf(m_targetId);
    return list ? *list : emptyLookRecordList();
}

const ChatLookRecordVm::MessageList *ChatLookRecordVm::messagesOf(const QString &id) const
{
    const auto found = m_messages.find(id);
    return found == m_messages.end() ? nullptr : &found->second.records;
}

// The arguments come by value because the coroutine can resume after its caller's own strings are
// gone.
QCoro::Task<void> ChatLookRecordVm::getMessageList(std::optional<QString> startFp, int queryStatus,
                                                   QString evidence)
{
    QPointer<ChatLookRecordVm> self(this);
    // Remembered for the comparison after the wait, so a page asked for one conversation is not
    // filed under another.
    const QString target = m_targetId;
    const int chatType = m_chatType;
    auto request =
        ApiChat::instance().loadChatList(target, chatType, startFp.value_or(QString()), queryStatus);
    const BaseResponse response = co_await std::move(request);
    // The page may have closed meanwhile, or (never in practice) shown another conversation.
    if (!self || m_targetId != target || m_chatType != chatType || !response.isSuccess())
        co_return;
    std::vector<ChatRecord> page;
    // A successful answer without data counts as an empty page, for which acceptPage adds nothing
    // and signals nothing.
    if (!response.data.is_null()) {
        QString error;
        std::optional<RecordsMsgEntity> read = RecordsMsgEntity::fromJson(response.data, &error);
        if (!read) {
            qWarning("ChatLookRecordVm: a history page that does not read: %s", qPrintable(error));
            co_return;
        }
        page = std::move(read->records).value_or(std::vector<ChatRecord>{});
    }
    acceptPage(std::move(page), queryStatus, evidence);
}

int ChatLookRecordVm::acceptPage(std::vector<ChatRecord> page, int queryStatus, const QString &evidence)
{
    // The service's order is not relied on: the list is newest first, and so is every page put into it.
    if (!std::is_sorted(page.begin(), page.end(), &ChatHistoryWindow::newerThan))
        ChatHistoryWindow::sort(page);
    // Time marks read from the oldest record up, as the list shows them: the oldest, each one that follows
    // a gap, and the newest.
    std::optional<std::int64_t> previous;
    // Each page is marked by itself: `previous` starts empty, so a page's oldest record gets a
    // mark even when its stored neighbour is close in time. A gap of exactly kTimeGapMs gives
    // none.
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
        const std::int64_t date = it->date.value_or(0);
        it->showTopTime = !previous || date - *previous > kTimeGapMs;
        previous = date;
        // An empty string is contained in every string, so without the emptiness test a record
        // with an empty fingerprint would arrive ticked.
        if (!evidence.isEmpty() && it->fingerPrintOfProtocal && !it->fingerPrintOfProtocal->isEmpty() &&
            evidence.contains(*it->fingerPrintOfProtocal))
            it->check = true;
    }
    if (!page.empty())
        page.front().showTopTime = true;

    // The new records stay, in place; each fingerprint is counted as its record is taken, so a repeat later
    // in the page is dropped too.
    Stored &stored = m_messages[m_targetId];
    // Page A, B, C with B already stored: A keeps its slot, C moves into B's, and the resize cuts
    // the page to 2. Records without a fingerprint cannot be compared and stay.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::optional<QString> &fp = page[i].fingerPrintOfProtocal;
        if (fp && !fp->isEmpty()) {
            if (stored.fingerprints.contains(*fp))
                continue;
            stored.fingerprints.insert(*fp, 1);
        }
        if (kept != i)
            page[kept] = std::move(page[i]);
        ++kept;
    }
    page.resize(kept);
    if (page.empty())
        return 0;
    const int count = int(page.size());
    // Newer pages go in front, the others at the end. The first signal has to come before the list
    // changes and the second after it, because the model answers them with beginInsertRows and
    // endInsertRows.
    const int first = queryStatus == 3 ? 0 : int(stored.records.size());
    emit recordsAboutToBeInserted(first, count);
    const auto at = queryStatus == 3 ? stored.records.begin() : stored.records.end();
    stored.records.insert(at, std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    emit recordsInserted(first, count);
    emit changed();
    return count;
}

// `known` holds the fingerprints from before and `taken` those met in this page, so [A, A, B]
// against {B} gives [A].
std::vector<ChatRecord> ChatLookRecordVm::filterAgainst(const QHash<QString, int> &known,
                                                        std::vector<ChatRecord> page)
{
    std::vector<ChatRecord> kept;
    kept.reserve(page.size());
    QSet<QString> taken;
    for (ChatRecord &record : page) {
        const QString fp = lookRecordFp(record);
        if (!fp.isEmpty()) {
            if (known.contains(fp) || taken.contains(fp))
                continue;
            taken.insert(fp);
        }
        kept.push_back(std::move(record));
    }
    return kept;
}

std::vector<ChatRecord> ChatLookRecordVm::_filterNewMessages(const MessageList &stored,
                                                             std::vector<ChatRecord> page)
{
    QHash<QString, int> known;
    for (const ChatRecord &record : stored) {
        const QString fp = lookRecordFp(record);
        if (!fp.isEmpty())
            ++known[fp];
    }
    return filterAgainst(known, std::move(page));
}

void ChatLookRecordVm::selectMessage(const QString &fingerprint)
{
    const auto found = m_messages.find(m_targetId);
    if (found == m_messages.end())
        return;
    MessageList &records = found->second.records;
    // The loop goes on after a match, so each record with this fingerprint flips. The signal
    // carries the stored position, which the model mirrors into a row.
    for (int i = 0; i < int(records.size()); ++i) {
        ChatRecord &record = records[std::size_t(i)];
        if (lookRecordFp(record) != fingerprint)
            continue;
        record.check = !record.check;
        emit recordChanged(i);
    }
    emit changed();
}

std::vector<ChatRecord> ChatLookRecordVm::getForwardMsgEntity() const
{
    std::vector<ChatRecord> ticked;
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    for (const ChatRecord &record : messages()) {
        if (!record.check)
            continue;
        // A copy, so filling in the user's current nickname leaves the stored record as it was.
        ChatRecord chosen = record;
        if (chosen.isSelf())
            chosen.senderDisplayName = me.nickname;
        ticked.push_back(std::move(chosen));
    }
    return ticked;
}
