/*
 * Holds the chats' messages in memory, newest record first, one list per conversation key, each
 * with a count of its fingerprints and a ChatHistoryWindow that says how far paging has come.
 * Records enter singly through addMessage() or by page through loadPage(), which skips those
 * already held, merges the rest and trims the end away from the page. Paging, read receipts and
 * deletion act on the open target, so setTargetId() has to come before them. Signals such as
 * recordsInserted go out whether or not a screen is attached, while changed() mostly depends on a
 * live Attachment. Paging and catch-up check target and window again after waiting, since both may
 * change meanwhile.
 */
#include "app/views/chat/chat_vm.h"

#include <algorithm>
#include <iterator>

#include "app/api/api_chat.h"
#include "app/event/black_refresh_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "app/views/chat/entity/chat_card_body.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/records_msg_entity.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_help.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "engine/process_state.h"
#include "engine/services/audio_playback_service.h"
#include "l10n/s.h"

namespace {

// Asked for at each use instead of being kept in a constant, so the text is what S::current()
// gives at that moment.
QString kRevokedQuote()
{
    return S::current()->chat_revoked_quote();
}


// An empty string stands for "no fingerprint"; the index leaves such records out, so they can't be
// recognised as duplicates.
QString fingerprintOf(const ChatRecord &record)
{
    return record.fingerPrintOfProtocal.value_or(QString());
}

// Callers that compare it with a sender check for empty first, so that having no user doesn't
// match a record with an empty sender.
QString signedInUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

void toast(const QString &text)
{
    // The toast is a notice only; without an overlay host (no app root yet) it has nowhere to show.
    IMToast::showDetached(text);
}

// A linear scan, because the saved search lists it is used on carry no fingerprint index.
bool containsSame(const ChatVM::MessageList &list, const ChatRecord &record)
{
    return std::any_of(list.begin(), list.end(),
                       [&record](const ChatRecord &held) { return held.isSameMessage(record); });
}

// For lists without an index, such as the saved ones: it leaves fingerprint counts alone, so a
// live conversation must go through removeFromList() instead. Records without a fingerprint stay.
void eraseFingerprints(ChatVM::MessageList &list, const QSet<QString> &fingerprints)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&fingerprints](const ChatRecord &r) {
                                  return r.fingerPrintOfProtocal &&
                                         fingerprints.contains(*r.fingerPrintOfProtocal);
                              }),
               list.end());
}

} // namespace

// --- Attachment ---

ChatVM::Attachment &ChatVM::Attachment::operator=(Attachment &&other) noexcept
{
    // Moving onto itself would otherwise release the count and leave the attachment empty.
    if (this != &other) {
        // The count held so far is given back first. The other's count is then taken over by
        // clearing its pointer, so m_listeners doesn't change for the move itself.
        release();
        m_vm = other.m_vm;
        other.m_vm = nullptr;
    }
    return *this;
}

// Can be called repeatedly, since the pointer is cleared the first time. The floor at 0 matters
// after resetState(): with two attachments alive the counter is set to 0, and their later releases
// would otherwise take it to -2.
void ChatVM::Attachment::release()
{
    if (m_vm) {
        m_vm->m_listeners = std::max(0, m_vm->m_listeners - 1);
        m_vm = nullptr;
    }
}

// The returned object owns the count: the screen stays a listener for as long as it keeps the
// attachment.
ChatVM::Attachment ChatVM::attach()
{
    ++m_listeners;
    return Attachment(this);
}

// --- Conversation index ---

bool ChatVM::Conversation::contains(const ChatRecord &record) const
{
    // A record without fingerprint is reported as not held, so addMessage() accepts it each time.
    const QString fp = fingerprintOf(record);
    return !fp.isEmpty() && fingerprints.value(fp) > 0;
}

// Counts instead of merely noting presence: if two held records share a fingerprint the count is
// 2, and taking one away leaves 1, so contains() stays true for the other.
void ChatVM::Conversation::index(const ChatRecord &record)
{
    const QString fp = fingerprintOf(record);
    if (!fp.isEmpty())
        ++fingerprints[fp];
}

// Has to run before the record is moved away, while its fingerprint can still be read. An entry
// that falls to 0 is erased because other methods ask fingerprints.contains() directly and would
// take a leftover 0 for a held message.
void ChatVM::Conversation::unindex(const ChatRecord &record)
{
    const QString fp = fingerprintOf(record);
    if (fp.isEmpty())
        return;
    auto it = fingerprints.find(fp);
    if (it != fingerprints.end() && --it.value() <= 0)
        fingerprints.erase(it);
}

// For when the records have been replaced as a whole, as in restoreSearchConversation(), and the
// old counts describe another list.
void ChatVM::Conversation::reindex()
{
    fingerprints.clear();
    for (const ChatRecord &record : records)
        index(record);
}

// --- Set-up ---

ChatVM &ChatVM::instance()
{
    static ChatVM *vm = new ChatVM;
    // A static initialiser, so the reset is registered once, at the first call, however often
    // instance() is used.
    static const bool reset = process_state::registerReset("ChatVM", [] { vm->resetState(); });
    (void)reset;
    return *vm;
}

ChatVM::ChatVM()
{
    app_main::eventBus().on<BlackRefreshEvent>(this, [this](const BlackRefreshEvent &event) {
        updateBlackStatusFromEvent(event.friendUserUid, event.isBlackmail, event.localUserUid);
    });
}

// Back to the state of a new object without emitting anything. Unlike clearAll() it also drops the
// injected loader and sender, the listener count and a changed window capacity. A page still under
// way finds its window gone and is discarded.
void ChatVM::resetState()
{
    voicePlayers.clear();
    m_historyLoader = nullptr;
    m_readReceiptSender = nullptr;
    m_messageMap.clear();
    m_historyWindows.clear();
    m_saved.clear();
    m_catchUpAfterLoad.clear();
    m_gapAnchors.clear();
    m_targetId.clear();
    m_targetChatType = 0;
    m_blockedByMe = false;
    m_blockedByPeer = false;
    m_listeners = 0;
    m_windowCapacity = kWindowCapacity;
}

// Empties the messages and the target but keeps attachments, loader, sender and capacity, so
// screens that stay attached still hear of the change. The keys are copied first because the map
// is already empty when the signals go out.
void ChatVM::clearAll()
{
    stopVoicePlayers();
    voicePlayers.clear();
    std::vector<Key> keys;
    keys.reserve(m_messageMap.size());
    for (const auto &[key, conversation] : m_messageMap)
        keys.push_back(key);
    m_messageMap.clear();
    m_historyWindows.clear();
    m_saved.clear();
    m_catchUpAfterLoad.clear();
    m_gapAnchors.clear();
    m_targetId.clear();
    m_targetChatType = 0;
    m_blockedByMe = false;
    m_blockedByPeer = false;
    // Emitted after all the state is gone, so a slot that reads back finds nothing held, and one
    // that adds a conversation doesn't disturb this loop.
    for (const Key &key : keys)
        emit cleared(key.id, key.chatType);
    notifyIfListening();
}

ChatVM::HistoryLoader ChatVM::defaultHistoryLoader()
{
    return [](QString targetId, int chatType, QString fingerprint, int queryStatus) {
        return ApiChat::instance().loadChatList(std::move(targetId), chatType, std::move(fingerprint),
                                                queryStatus);
    };
}

void ChatVM::setHistoryLoader(HistoryLoader loader)
{
    // An empty function is allowed: loadPage() then falls back to defaultHistoryLoader().
    m_historyLoader = std::move(loader);
}

void ChatVM::setReadReceiptSender(ReadReceiptSender sender)
{
    // An empty function is allowed: sendReadMessage() then goes through MessageHelp.
    m_readReceiptSender = std::move(sender);
}

void ChatVM::notifyIfListening()
{
    if (hasListeners())
        emit changed();
}

// Creates the conversation when it isn't held yet. Code that must not leave an empty entry behind
// uses findConversation().
ChatVM::Conversation &ChatVM::conversation(const Key &key)
{
    return m_messageMap[key];
}

ChatVM::Conversation *ChatVM::findConversation(const Key &key)
{
    const auto it = m_messageMap.find(key);
    return it == m_messageMap.end() ? nullptr : &it->second;
}

const ChatVM::Conversation *ChatVM::findConversation(const Key &key) const
{
    const auto it = m_messageMap.find(key);
    return it == m_messageMap.end() ? nullptr : &it->second;
}

// Creates the window on first use. It is shared so that a page under way can keep its window alive
// after the map has dropped or replaced it.
std::shared_ptr<ChatHistoryWindow> &ChatVM::windowFor(const Key &key)
{
    std::shared_ptr<ChatHistoryWindow> &window = m_historyWindows[key];
    if (!window)
        window = std::make_shared<ChatHistoryWindow>();
    return window;
}

// Looks up without creating. loadPage() compares the result with the window it began with to learn
// whether the conversation was cleared meanwhile.
std::shared_ptr<ChatHistoryWindow> ChatVM::heldWindow(const Key &key) const
{
    const auto it = m_historyWindows.find(key);
    return it == m_historyWindows.end() ? nullptr : it->second;
}

// Null means the conversation isn't held, which differs from an empty list after a clear. The
// pointer must not be kept past releaseMessageList() or clearAll(), which destroy the list.
const ChatVM::MessageList *ChatVM::messageList(const QString &id, int chatType) const
{
    const Conversation *c = findConversation(Key{id, chatType});
    return c ? &c->records : nullptr;
}

// The map keeps the window alive after the temporary pointer here is gone, but a clear replaces
// it, so callers should ask again instead of keeping the result.
const ChatHistoryWindow *ChatVM::historyWindow(const QString &id, int chatType) const
{
    return heldWindow(Key{id, chatType}).get();
}

// --- Voice players, target ---

void ChatVM::stopVoicePlayers()
{
    for (const auto &player : std::as_const(voicePlayers)) {
        if (player)
            player->stop();
    }
}

bool ChatVM::hasOpenConversationMessages() const
{
    const Conversation *c = findConversation(targetKey());
    return c && !c->records.empty();
}

// With nothing held there is no message to catch up from, so a newly opened, still empty chat is
// left to its ordinary first page.
void ChatVM::reAddMessage()
{
    if (!hasOpenConversationMessages())
        return;
    startDetached(catchUp(m_targetId, m_targetChatType), "ChatVM: catch up after connecting");
}

// Notes the newest delivered message at the moment of the loss. Taken later, the anchor could be a
// message that arrived on the new link, and those missed in between would be skipped.
void ChatVM::linkLost()
{
    const Conversation *c = findConversation(targetKey());
    if (!c)
        return;
    const QString anchor = newestDeliveredFingerprint(c->records);
    if (!anchor.isEmpty())
        m_gapAnchors.try_emplace(targetKey(), anchor); // an earlier loss not caught up yet keeps its anchor
}

// The list is newest first, so the first fitting record is the answer. Own records with status 0,
// 2 or 3 are passed over because the service may not know them; a missing status counts as
// delivered. With own "c" at status 0, own "b" at status 1 and a peer's "a", the result is "b".
QString ChatVM::newestDeliveredFingerprint(const MessageList &list)
{
    for (const ChatRecord &record : list) {
        const std::int64_t status = record.sendStatus.value_or(-1);
        if (record.isSelf() && (status == 0 || status == 2 || status == 3))
            continue;
        const QString fp = fingerprintOf(record);
        if (!fp.isEmpty())
            return fp;
    }
    return QString();
}

// Loads pages of newer messages until one comes back short, the chat is left, a page isn't
// accepted or the page limit is reached. Except after a short page, the gap anchor stays for the
// next attempt. The id is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> ChatVM::catchUp(QString id, int chatType)
{
    const Key key{id, chatType};
    // From where the link went down when it did (messages that came on the new link before this runs are
    // newer than the gap); else from the newest delivered message. Each further page from the newest
    // record of the page before.
    QString anchor;
    for (int page = 0; page < kMaxCatchUpPages; ++page) {
        // loadPage() works on the open target, not on this key, so going on after a switch would
        // page another chat.
        if (!isTarget(key))
            co_return;
        if (page == 0) {
            const auto gap = m_gapAnchors.find(key);
            const Conversation *c = findConversation(key);
            anchor = gap != m_gapAnchors.end() ? gap->second
                     : c                       ? newestDeliveredFingerprint(c->records)
                                               : QString();
        }
        if (anchor.isEmpty())
            co_return;
        if (windowFor(key)->loading) {
            // A page of the screen is under way (its first page after opening, say): catch up after it.
            m_catchUpAfterLoad.insert(key);
            co_return;
        }
        // Query status 3 asks for messages newer than the anchor, 2 for older ones.
        auto loading = loadPage(anchor, 3);
        const int count = co_await std::move(loading);
        if (count < 0 || !isTarget(key))
            co_return; // not accepted: the gap stays for the next catch-up
        if (count < ApiChat::kChatPageSize) { // a short page is the last
            m_gapAnchors.erase(key);
            co_return;
        }
        // Looked up again after the wait, since the window may have been dropped; the empty anchor
        // then ends the loop at its next turn.
        const std::shared_ptr<ChatHistoryWindow> window = heldWindow(key);
        anchor = window ? window->newestFp : QString();
    }
}

// An empty id closes the chat and resets both block flags. Another id leaves them as they were
// until getBlackStatus() or an event sets them.
void ChatVM::setTargetId(const QString &id, int chatType)
{
    m_targetId = id;
    m_targetChatType = chatType;
    if (id.isEmpty()) {
        m_blockedByMe = false;
        m_blockedByPeer = false;
    }
}

// --- Paging ---

void ChatVM::clearMessageList(const QString &id, int chatType, bool notify)
{
    const Key key{id, chatType};
    // A new window instead of a reset of the old one: a page under way still holds the old
    // pointer, sees that it no longer matches and is discarded. A window put aside by
    // saveSearchConversation() also stays as it was.
    m_historyWindows[key] = std::make_shared<ChatHistoryWindow>();
    m_gapAnchors.erase(key);
    Conversation &c = conversation(key);
    // The entry remains with no records, so messageList() gives an empty list and not null.
    c.records.clear();
    c.fingerprints.clear();
    emit cleared(id, chatType);
    if (notify)
        notifyIfListening();
}

void ChatVM::releaseMessageList(const QString &id, int chatType)
{
    const Key key{id, chatType};
    const auto found = m_messageMap.find(key);
    const bool held = found != m_messageMap.end() && !found->second.records.empty();
    // Erased, not cleared: a cleared deque and hash keep their storage.
    if (found != m_messageMap.end())
        m_messageMap.erase(found);
    // Without its window a page still under way isn't accepted when it arrives, so it can't fill
    // the released conversation again.
    m_historyWindows.erase(key);
    m_catchUpAfterLoad.erase(key);
    m_gapAnchors.erase(key);
    if (held)
        emit cleared(id, chatType);
}

// True for any accepted page, even an empty one; false when loadPage() refused it with -1.
QCoro::Task<bool> ChatVM::getMessageList(QString fingerprint, int queryStatus)
{
    auto loading = loadPage(std::move(fingerprint), queryStatus);
    co_return co_await std::move(loading) >= 0;
}

// Fetches one page for the open target and merges it. Gives the number of records the service
// sent, or -1 when the page wasn't accepted: another one is under way, the chat was left or
// cleared, or the request failed. An exception from the loader or from reading the page is passed
// on after the loading flag is lowered.
QCoro::Task<int> ChatVM::loadPage(QString fingerprint, int queryStatus)
{
    // Copied before the wait, because setTargetId() may run while the request is out.
    const QString id = m_targetId;
    const int chatType = m_targetChatType;
    const Key key{id, chatType};
    const std::shared_ptr<ChatHistoryWindow> window = windowFor(key);
    if (window->loading)
        co_return -1;
    // Every way out from here has to lower the flag again, or the conversation would refuse all
    // further pages.
    window->loading = true;
    // A catch-up that waited for this page runs once it is done, whatever became of the page.
    const auto followUp = [this, key] {
        // Erasing both asks whether a catch-up was waiting and takes it off the list, so one wait
        // leads to at most one run.
        if (m_catchUpAfterLoad.erase(key) > 0 && isTarget(key))
            startDetached(catchUp(key.id, key.chatType), "ChatVM: catch up after a page");
    };

    std::vector<ChatRecord> page;
    try {
        // Kept in the coroutine across the wait, so replacing the loader meanwhile doesn't destroy
        // the function this request came from.
        const HistoryLoader loader = m_historyLoader ? m_historyLoader : defaultHistoryLoader();
        auto request = loader(id, chatType, fingerprint, queryStatus);
        const BaseResponse response = co_await std::move(request);
        // The target alone isn't enough: a chat released and opened again is the same target with
        // a different window, and the old answer must not land in it.
        if (!isTarget(key) || heldWindow(key) != window || !response.isSuccess()) {
            // Lowered before followUp(), because catchUp() merely queues itself again when it
            // finds the window loading.
            window->loading = false;
            followUp();
            co_return -1;
        }
        if (!response.data.is_null())
            page = RecordsMsgEntity::fromJson(response.data).records.value_or(std::vector<ChatRecord>{});
    } catch (...) {
        window->loading = false;
        followUp();
        throw;
    }
    // Taken before duplicates are dropped, because catchUp() judges by it whether the page was
    // full. A page of 20 with 5 already held still counts as 20.
    const int pageCount = static_cast<int>(page.size());

    // The window is given the sorted page whole, duplicates included, and before its records are
    // moved out below.
    ChatHistoryWindow::sort(page);
    window->accept(page, queryStatus);
    if (!page.empty()) {
        // Both ends of the page show their time; with a single record the two lines set the same
        // one.
        page.front().showTopTime = true;
        page.back().showTopTime = true;
        if (chatType == 2) {
            for (ChatRecord &record : page)
                record.gId = id;
        }
    }

    const Conversation *existing = findConversation(key);
    // Catches a fingerprint repeated within the page, while the conversation's index catches those
    // already held. With "b" held, a page of a, b, a leaves a single a. Records without
    // fingerprint pass unchecked.
    QSet<QString> taken;
    std::vector<ChatRecord> fresh;
    fresh.reserve(page.size());
    for (ChatRecord &record : page) {
        const QString fp = fingerprintOf(record);
        if (!fp.isEmpty()) {
            if ((existing && existing->fingerprints.contains(fp)) || taken.contains(fp))
                continue;
            taken.insert(fp);
        }
        fresh.push_back(std::move(record));
    }
    if (!fresh.empty()) {
        // Merged first and trimmed second, since the excess is measured on the grown list; one
        // changed() then covers both.
        mergePage(key, std::move(fresh));
        trimWindow(key, *window, queryStatus);
        notifyIfListening();
    }
    window->loading = false;
    followUp();
    co_return pageCount;
}

void ChatVM::setWindowCapacity(int records)
{
    // At least 1, because trimWindow() reads a record behind the kept newest ones as its new
    // anchor and one has to remain there.
    m_windowCapacity = std::max(1, records);
}

// Keeps a conversation from growing without end while the user scrolls. The newest kNewestKept
// records stay in either direction, and pages with a query status other than 2 or 3 don't trim.
void ChatVM::trimWindow(const Key &key, ChatHistoryWindow &window, int queryStatus)
{
    Conversation *c = findConversation(key);
    if (!c || (queryStatus != 2 && queryStatus != 3))
        return;
    MessageList &list = c->records;
    const int size = static_cast<int>(list.size());
    // Say kNewestKept were 50, the capacity 200 and the list had grown to 270: the excess is 20.
    // After an older page positions 50 to 69 go, after a newer one positions 250 to 269.
    const int excess = size - kNewestKept - m_windowCapacity;
    if (excess <= 0)
        return;
    // Store positions [from, to): the end away from the page that came in.
    const int from = queryStatus == 2 ? kNewestKept : size - excess;
    const int to = from + excess;
    // An own message the service has not confirmed (uploading, waiting for its acknowledgement, failed) is
    // not on the service: dropped here, no page would bring it back and its retry would be lost. The window
    // then stays wider until it is confirmed and a later page trims it.
    for (int i = from; i < to; ++i) {
        const ChatRecord::Integer &status = list[std::size_t(i)].sendStatus;
        if (status && *status != 1)
            return;
    }
    // Taken out of the index before the erase, or loadPage() would regard these messages as held
    // and skip them when scrolling brings them back.
    for (int i = from; i < to; ++i)
        c->unindex(list[std::size_t(i)]);
    list.erase(list.begin() + from, list.begin() + to);
    if (queryStatus == 2) {
        // After the erase this position holds the newest record behind the hole, from which the
        // next page of newer messages has to start to fill it.
        window.newestFp = list[std::size_t(from)].fingerPrintOfProtocal.value_or(QString());
        window.reachedNewest = false;
        window.newerDropped = true;
    } else {
        // The list now ends earlier, so the next older page starts from its new last record, and
        // the end of the history counts as not reached again.
        window.oldestFp = list.back().fingerPrintOfProtocal.value_or(QString());
        window.reachedOldest = false;
    }
    // Ascending positions as they were before the erase, although the signal goes out after it.
    QList<int> rows;
    rows.reserve(excess);
    for (int i = from; i < to; ++i)
        rows.push_back(i);
    emit recordsRemoved(key.id, key.chatType, rows);
}

// Needs a page that isn't empty, is sorted newest first and holds no record already in the list. A
// page that fits wholly at one end is reported as inserted rows; an overlapping one resets the
// list, since its rows land in scattered places.
void ChatVM::mergePage(const Key &key, std::vector<ChatRecord> fresh)
{
    Conversation &c = conversation(key);
    MessageList &list = c.records;
    for (ChatRecord &record : fresh) {
        chat_card_body::settle(record);
        c.index(record);
    }
    const int oldSize = static_cast<int>(list.size());
    const int count = static_cast<int>(fresh.size());

    // A page of older history lands after the oldest record: no existing row moves.
    if (list.empty() || !ChatHistoryWindow::newerThan(fresh.front(), list.back())) {
        std::move(fresh.begin(), fresh.end(), std::back_inserter(list));
        emit recordsInserted(key.id, key.chatType, oldSize, count);
        return;
    }
    // A page of newer history lands above the newest record (equal keys keep the held record first).
    if (ChatHistoryWindow::newerThan(fresh.back(), list.front())) {
        list.insert(list.begin(), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
        emit recordsInserted(key.id, key.chatType, 0, count);
        return;
    }
    // Overlapping ranges: merge only from the first held record that the page's newest goes before.
    const auto from = std::upper_bound(list.begin(), list.end(), fresh.front(),
                                       [](const ChatRecord &value, const ChatRecord &held) {
                                           return ChatHistoryWindow::newerThan(value, held);
                                       });
    // Offsets, not iterators: appending to the deque invalidates its iterators.
    const auto start = from - list.begin();
    const auto mid = static_cast<MessageList::difference_type>(list.size());
    std::move(fresh.begin(), fresh.end(), std::back_inserter(list));
    // Held 9, 7, 3 and a page 8, 4 (larger is newer): 8 goes before 7, so start is 1. Appending
    // gives 9, 7, 3, 8, 4 with mid at 3, and the merge yields 9, 8, 7, 4, 3. The merge is stable,
    // so of equal records the held one comes first.
    std::inplace_merge(list.begin() + start, list.begin() + mid, list.end(), &ChatHistoryWindow::newerThan);
    emit listReset(key.id, key.chatType);
}

// Extends the held range at one end: 2 from the oldest anchor, 3 from the newest. Does nothing
// without a window, during another load, at an end already reached or without an anchor.
QCoro::Task<void> ChatVM::loadHistoryPage(int queryStatus)
{
    const std::shared_ptr<ChatHistoryWindow> window = heldWindow(targetKey());
    if (!window || window->loading)
        co_return;
    if ((queryStatus == 2 && window->reachedOldest) || (queryStatus == 3 && window->reachedNewest))
        co_return;
    const QString anchor = queryStatus == 2 ? window->oldestFp : window->newestFp;
    if (anchor.isEmpty())
        co_return;
    auto loading = getMessageList(anchor, queryStatus);
    co_await std::move(loading);
}

// --- Inserting ---

void ChatVM::addMessage(ChatRecord record, const QString &id, int chatType)
{
    // A card is read here, once, into the form its row shows.
    chat_card_body::settle(record);
    const Key key{id, chatType};
    const auto saved = m_saved.find(key);
    if (saved != m_saved.end()) {
        // While a search shows another list, a new message also goes into the lists put aside, so
        // it is there after restoreSearchConversation(). This comes before the duplicate check
        // below, because the live list may hold a message that a saved one lacks.
        for (MessageList &list : saved->second.lists) {
            if (!containsSame(list, record))
                list.push_front(record);
        }
    }
    Conversation &c = conversation(key);
    // A message delivered twice stops here, without a signal or a second read receipt.
    if (c.contains(record))
        return;
    // Has to precede the push, while front() is still the message before this one.
    MessageDateUtils::setMessageShowTopTime(record, c.records.empty() ? nullptr : &c.records.front());
    // Worked out here because the record is moved into the list below and its sender can't be read
    // afterwards.
    const bool ownMessage = !signedInUid().isEmpty() && record.senderId == signedInUid();
    c.index(record);
    c.records.push_front(std::move(record));
    emit newestMessageAdded(id, chatType);

    if (!hasListeners() || !isTarget(key))
        return;
    // A message from someone else that arrives in the visible chat is reported as read at once; an
    // own message needs no receipt.
    if (isDesktopConversationVisible(id, chatType) && !ownMessage)
        sendReadMessage(m_targetChatType);
    emit changed();
}

bool ChatVM::isDesktopConversationVisible(const QString &id, int chatType) const
{
    // The empty id is refused explicitly, since with no chat open the target is empty too and
    // would match it.
    return app_state::lifecycleState() == AppLifecycleState::resumed && !id.isEmpty() && hasListeners() &&
           id == m_targetId && chatType == m_targetChatType;
}

// Always speaks for the open target. Type 0 fills the user id and type 2 the group id, and the
// other one stays empty.
bool ChatVM::sendReadMessage(int chatType)
{
    const QString toUid = chatType == 0 ? m_targetId : QString();
    const QString groupId = chatType == 2 ? m_targetId : QString();
    if (m_readReceiptSender)
        return m_readReceiptSender(toUid, groupId);
    return MessageHelp::sendReadMessage(toUid, groupId);
}

// --- Removing ---

std::vector<std::pair<int, ChatRecord>> ChatVM::removeFromList(const Key &key,
                                                               const QSet<QString> &fingerprints)
{
    // Takes the records out and hands them back with their former rows, so deleteMessage() can
    // restore them. The conversation itself stays, even when it becomes empty.
    std::vector<std::pair<int, ChatRecord>> removed;
    Conversation *c = findConversation(key);
    if (!c || fingerprints.isEmpty())
        return removed;
    // Asks the index first, so the list isn't rebuilt and no signal is sent when none of the
    // messages is held.
    bool any = false;
    for (const QString &fp : fingerprints)
        any = any || c->fingerprints.contains(fp);
    if (!any)
        return removed;
    MessageList kept;
    QList<int> rows;
    int row = 0;
    for (ChatRecord &record : c->records) {
        if (record.fingerPrintOfProtocal && fingerprints.contains(*record.fingerPrintOfProtocal)) {
            rows.push_back(row);
            // Before the move in the next line, which takes the fingerprint along with the record.
            c->unindex(record);
            removed.emplace_back(row, std::move(record));
        } else {
            kept.push_back(std::move(record));
        }
        // Counts removed records too, so the rows refer to the old list: taking the second and
        // fourth of five reports 1 and 3.
        ++row;
    }
    c->records = std::move(kept);
    emit recordsRemoved(key.id, key.chatType, rows);
    return removed;
}

// Without this a message removed during a search would come back when the saved list is restored.
void ChatVM::removeFromSaved(const Key &key, const QSet<QString> &fingerprints)
{
    const auto saved = m_saved.find(key);
    if (saved == m_saved.end())
        return;
    for (MessageList &list : saved->second.lists)
        eraseFingerprints(list, fingerprints);
}

// Takes the message out and replaces its quotation in the replies that are held. The conversation
// pointer stays good across removeFromList(), and rows are counted after the removal, so they
// match the shortened list.
QCoro::Task<void> ChatVM::revokeMessage(QString id, int chatType, QString fingerprint)
{
    const Key key{id, chatType};
    const QSet<QString> revoked{fingerprint};
    removeFromSaved(key, revoked);
    if (Conversation *c = findConversation(key)) {
        removeFromList(key, revoked);
        int row = 0;
        for (ChatRecord &record : c->records) {
            if (record.msgType.value_or(-1) == MessageType::reply) {
                // A reply whose body cannot be read keeps its text; the later replies are still marked.
                const auto body = json_util::parse(record.text.value_or(QString()));
                try {
                    if (!body)
                        throw ChatJsonError(QStringLiteral("a reply body that is not JSON"));
                    ReplyEntity reply = ReplyEntity::fromJson(*body);
                    if (record.fingerPrintOfParent == fingerprint) {
                        reply.reply = kRevokedQuote();
                        reply.replyType = 0;
                    }
                    const QString written = json_util::dump(reply.toJson());
                    // Each readable reply passes through ReplyEntity, including those that quote
                    // another message, so a row is reported only when its written text really
                    // differs.
                    if (record.text != written) {
                        record.text = written;
                        emit recordChanged(id, chatType, row);
                    }
                } catch (const ChatJsonError &) {
                }
            }
            ++row;
        }
    }
    if (isTarget(key))
        notifyIfListening();
    co_return;
}

// Removes the messages on screen first and asks the service afterwards; a refusal puts them back.
// The session's preview is taken from the newest record left.
QCoro::Task<void> ChatVM::deleteMessage(QStringList fingerprints)
{
    // Fixed before the wait, so the result is applied to the chat the deletion began in, even if
    // another is open by then.
    const QString id = m_targetId;
    const int chatType = m_targetChatType;
    const Key key{id, chatType};
    const QSet<QString> chosen(fingerprints.begin(), fingerprints.end());
    std::vector<std::pair<int, ChatRecord>> removed = removeFromList(key, chosen);

    QString lastText, lastName, lastUid;
    std::optional<std::int64_t> lastDate;
    int lastType = 0;
    const Conversation *c = findConversation(key);
    const bool anyLeft = c && !c->records.empty();
    if (anyLeft) {
        const ChatRecord &top = c->records.front();
        lastText = top.text.value_or(QString());
        lastDate = top.date;
        lastType = static_cast<int>(top.msgType.value_or(0));
        // The sender goes along for groups only; in other chats both fields stay empty.
        if (chatType == 2) {
            lastUid = top.senderId.value_or(QString());
            lastName = top.senderDisplayName.value_or(QString());
        }
    }
    auto request = ApiChat::instance().deleteMessage(
        id, fingerprints.join(QLatin1Char(',')), lastText, lastName,
        lastDate ? QString::number(*lastDate) : QStringLiteral("null"), lastUid, lastType);
    const BaseResponse response = co_await std::move(request);

    if (!response.isSuccess()) {
        // The service kept them: put them back where they were, unless they came back meanwhile.
        Conversation &back = conversation(key);
        bool restored = false;
        for (auto &[row, record] : removed) {
            Q_UNUSED(row);
            if (back.contains(record))
                continue;
            // Sought by order and not by the old row, since messages may have come or gone during
            // the wait.
            const auto at = std::upper_bound(back.records.begin(), back.records.end(), record,
                                             &ChatHistoryWindow::newerThan);
            back.index(record);
            back.records.insert(at, std::move(record));
            restored = true;
        }
        if (restored) {
            emit listReset(id, chatType);
            if (isTarget(key))
                notifyIfListening();
        }
        co_return;
    }

    toast(S::current()->contact_group_operate_success());
    // Left until the service has agreed, because the failure path above restores the live list
    // alone.
    removeFromSaved(key, chosen);
    // A second time, because a page or a repeated delivery may have brought the messages back
    // while the request was out.
    removeFromList(key, chosen);
    if (SessionVm::instance().getSessionByToUid(id, chatType)) {
        SessionVm::SessionUpdate update;
        if (anyLeft) {
            update.messageContent = lastText;
            update.msgType = lastType;
            update.lastMsgNickname = lastName;
            update.lastMsgUid = lastUid; // the sender's id moves with the name
            update.time = lastDate;
        } else {
            update.cleanMsg = true;
        }
        SessionVm::instance().updateSessions(id, chatType, update);
    }
    notifyIfListening();
}

// Asks the service first and empties the list only on success, so a refusal leaves everything as
// it was and nothing has to be put back.
QCoro::Task<void> ChatVM::clearHistoryMessage(QString id, int chatType)
{
    if (id.trimmed().isEmpty())
        co_return;
    auto request = ApiChat::instance().clearMessage(id);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess())
        co_return;
    clearMessageList(id, chatType, true);
    SessionVm::SessionUpdate update;
    update.cleanMsg = true;
    SessionVm::instance().updateSessions(id, chatType, update);
    toast(S::current()->contact_group_operate_success());
}

// Sends the same request as clearHistoryMessage(), but for a one-to-one chat (type 0) and without
// the success toast.
QCoro::Task<void> ChatVM::doubleDeleteMessage(QString peerId)
{
    auto request = ApiChat::instance().clearMessage(peerId);
    const BaseResponse response = co_await std::move(request);
    if (!response.isSuccess())
        co_return;
    clearMessageList(peerId, 0, true);
    SessionVm::SessionUpdate update;
    update.cleanMsg = true;
    SessionVm::instance().updateSessions(peerId, 0, update);
}

// Removes the message from the open chat locally, with no request to the service, and from its
// saved lists so that ending a search doesn't bring it back.
void ChatVM::deleteIllegalMessage(const QString &fingerprint)
{
    const QSet<QString> illegal{fingerprint};
    removeFromSaved(targetKey(), illegal);
    removeFromList(targetKey(), illegal);
    toast(S::current()->error_30004());
    notifyIfListening();
}

// --- Black list ---

void ChatVM::getBlackStatus(const QString &peerId)
{
    // Someone who isn't found among the friends counts as not blocked in both directions, which
    // also clears flags left from the chat before.
    const FriendRecord peer = FriendVm::instance().getFriendInfoByUid(peerId);
    if (!peer) {
        m_blockedByPeer = false;
        m_blockedByMe = false;
    } else {
        m_blockedByPeer = peer->oppositeBlackmail == QStringLiteral("1");
        m_blockedByMe = peer->isBlackmail == QStringLiteral("1");
    }
    notifyIfListening();
}

void ChatVM::updateBlackStatusFromEvent(const QString &friendUserUid, const QString &isBlackmail,
                                        const QString &localUserUid)
{
    // The event names the blocking side as localUserUid and the other as friendUserUid. Signed in
    // as "7" with "9" open, friend "7" and local "9" set m_blockedByPeer; friend "9" and local "7"
    // set m_blockedByMe. Other pairs change nothing.
    const QString me = signedInUid();
    const bool on = isBlackmail == QStringLiteral("1");
    // The flags belong to the open one-to-one chat: a group sharing the peer's id has none.
    if (me.isEmpty() || m_targetChatType != 0)
        return;
    if (friendUserUid == me && localUserUid == m_targetId)
        m_blockedByPeer = on;
    else if (localUserUid == me && friendUserUid == m_targetId)
        m_blockedByMe = on;
    else
        return;
    notifyIfListening();
}

// --- Upload state ---

const ChatRecord *ChatVM::getMessageByFp(const QString &id, int chatType, const QString &fingerprint) const
{
    // The index answers for messages that aren't held, sparing a scan of the list. The pointer
    // leads into the list and must not be kept across a change to it.
    if (id.isEmpty() || fingerprint.isEmpty())
        return nullptr;
    const Conversation *c = findConversation(Key{id, chatType});
    if (!c || !c->fingerprints.contains(fingerprint))
        return nullptr;
    for (const ChatRecord &record : c->records) {
        if (record.fingerPrintOfProtocal == fingerprint)
            return &record;
    }
    return nullptr;
}

// The common way for changes to one record. A message no longer held is ignored, so late upload
// progress for a deleted one does no harm. The edit must not alter the fingerprint, because the
// index isn't updated here.
void ChatVM::editRecord(const Key &key, const QString &fingerprint,
                        const std::function<void(ChatRecord &)> &edit)
{
    if (!getMessageByFp(key.id, key.chatType, fingerprint))
        return;
    MessageList &list = findConversation(key)->records;
    const auto it = std::find_if(list.begin(), list.end(), [&fingerprint](const ChatRecord &r) {
        return r.fingerPrintOfProtocal == fingerprint;
    });
    // The lookup above has already found this fingerprint, so the iterator can't be the end.
    edit(*it);
    emit recordChanged(key.id, key.chatType, static_cast<int>(it - list.begin()));
    if (isTarget(key))
        notifyIfListening();
}

void ChatVM::markImageUploadSuccess(const QString &id, int chatType, const QString &fingerprint,
                                    const QString &imageAddress)
{
    // The address takes the place of the text. Status 1 also marks the record as confirmed, which
    // allows trimWindow() to drop it later.
    editRecord(Key{id, chatType}, fingerprint, [&imageAddress](ChatRecord &r) {
        r.text = imageAddress;
        r.sendStatus = 1;
        r.uploadProgress = 100;
        r.localImagePath = QString();
    });
}

void ChatVM::updateVideoUploadProgress(const QString &id, int chatType, const QString &fingerprint,
                                       int percent)
{
    // Also sets the status back to 0, so a failed upload that is tried again counts as under way.
    // A percentage of 130 is stored as 100, and -5 as 0.
    editRecord(Key{id, chatType}, fingerprint, [percent](ChatRecord &r) {
        r.sendStatus = 0;
        r.uploadProgress = std::clamp(percent, 0, 100);
    });
}

void ChatVM::markVideoUploadFail(const QString &id, int chatType, const QString &fingerprint)
{
    // The progress stays at the last value reported.
    editRecord(Key{id, chatType}, fingerprint, [](ChatRecord &r) { r.sendStatus = 2; });
}

void ChatVM::setSendStatus(const QString &id, int chatType, const QString &fingerprint,
                           ChatRecord::Integer status)
{
    // An unset status is possible; newestDeliveredFingerprint() and trimWindow() then treat the
    // record as confirmed.
    editRecord(Key{id, chatType}, fingerprint, [status](ChatRecord &r) { r.sendStatus = status; });
}

void ChatVM::setRecordText(const QString &id, int chatType, const QString &fingerprint, const QString &text)
{
    editRecord(Key{id, chatType}, fingerprint, [&text](ChatRecord &r) { r.text = text; });
}

QCoro::Task<std::vector<ChatRecord>> ChatVM::restorePendingVideoMessages(QString id, int chatType,
                                                                         std::function<bool()> stillCurrent)
{
    // Remembered across the wait: if someone else is signed in when the reading ends, the former
    // user's messages are not added.
    const QString user = signedInUid();
    auto reading = ChatVideoPendingStore::getRecords(id, chatType, user);
    std::vector<ChatRecord> records = co_await std::move(reading);
    if (signedInUid() != user || (stillCurrent && !stillCurrent()))
        co_return std::vector<ChatRecord>{};
    for (ChatRecord &record : records) {
        if (chatType == 2)
            record.gId = id;
        else
            record.destUid = id;
        record.chatType = chatType;
        // The store gives the oldest first and addMessage() puts each in front, so the newest ends
        // on top. A copy is passed, leaving the record whole for the result; one already held
        // isn't added again but is still returned.
        addMessage(record, id, chatType);
    }
    co_return records;
}

// --- Multi-select, collect ---

std::vector<ChatRecord> ChatVM::getForwardMsgEntity()
{
    // Copies the ticked records in list order, newest first. For own messages the current nickname
    // is written into the held record as well as the copy.
    std::vector<ChatRecord> chosen;
    Conversation *c = findConversation(targetKey());
    if (!c)
        return chosen;
    const QString me = signedInUid();
    for (ChatRecord &record : c->records) {
        if (!record.check)
            continue;
        if (!me.isEmpty() && record.senderId == me)
            record.senderDisplayName = UserInfoVm::instance().currentUser().nickname;
        chosen.push_back(record);
    }
    return chosen;
}

void ChatVM::resetMessageSelect()
{
    Conversation *c = findConversation(targetKey());
    if (!c)
        return;
    int row = 0;
    for (ChatRecord &record : c->records) {
        // No notice, but a list model still repaints the rows whose tick goes.
        if (record.check) {
            record.check = false;
            emit recordChanged(m_targetId, m_targetChatType, row);
        }
        ++row;
    }
}

void ChatVM::selectMessage(const QString &fingerprint)
{
    Conversation *c = findConversation(targetKey());
    if (!c || c->records.empty())
        return;
    int row = 0;
    for (ChatRecord &record : c->records) {
        if (record.fingerPrintOfProtocal == fingerprint) {
            // Toggles, so a second call for the same message takes the tick away.
            record.check = !record.check;
            emit recordChanged(m_targetId, m_targetChatType, row);
        }
        ++row;
    }
    notifyIfListening();
}

QCoro::Task<void> ChatVM::addMessageCollect(ChatRecord record)
{
    auto request = ApiChat::instance().addCollectMessage(
        record.fingerPrintOfProtocal.value_or(QString()), record.text.value_or(QString()),
        static_cast<int>(record.msgType.value_or(0)), record.senderId.value_or(QString()),
        record.senderDisplayName.value_or(QString()));
    // A refusal shows nothing here; the toast is for success alone.
    const BaseResponse response = co_await std::move(request);
    if (response.isSuccess())
        toast(S::current()->contact_group_operate_success());
}

// --- Search substitution ---

void ChatVM::saveSearchConversation(const QString &id, int chatType)
{
    const Key key{id, chatType};
    SavedState &saved = m_saved[key];
    const Conversation *c = findConversation(key);
    // Saves stack up, so nested ones are undone in reverse order. The list is copied and the live
    // one left as it is. A missing window is pushed as null to keep both stacks the same length.
    saved.lists.push_back(c ? c->records : MessageList{});
    saved.windows.push_back(heldWindow(key));
}

void ChatVM::restoreSearchConversation(const QString &id, int chatType)
{
    const Key key{id, chatType};
    const auto saved = m_saved.find(key);
    // Without an earlier save there is nothing to return to, and the live list stays.
    if (saved == m_saved.end() || saved->second.lists.empty())
        return;
    Conversation &c = conversation(key);
    c.records = std::move(saved->second.lists.back());
    // The counts still describe the search's list; without this, duplicates and lookups would be
    // judged by the wrong messages.
    c.reindex();
    saved->second.lists.pop_back();
    std::shared_ptr<ChatHistoryWindow> window =
        saved->second.windows.empty() ? nullptr : saved->second.windows.back();
    if (!saved->second.windows.empty())
        saved->second.windows.pop_back();
    // Bringing back the saved window also turns away a page still loading for the search, since
    // its window no longer matches. Where none was saved, paging starts anew.
    m_historyWindows[key] = window ? window : std::make_shared<ChatHistoryWindow>();
    // The last save is used up, so addMessage() has no put-aside lists to serve any more.
    if (saved->second.lists.empty())
        m_saved.erase(saved);
    emit listReset(id, chatType);
    notifyIfListening();
}
