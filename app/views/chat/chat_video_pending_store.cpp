/*
 * Keeps each user's unfinished media messages as one JSON list in the settings, so they can be
 * shown and resumed after a restart. Every change reads the whole list, edits it and writes it
 * back, so changes to one key are queued: _modify registers a change behind the last one,
 * runChange waits for that one and then runs it. getRecords waits for the queue's end before it
 * reads. The queue table has no lock and belongs to one thread. Failures surface as false or as a
 * log line, and an unreadable list is left as it is.
 */
#include "app/views/chat/chat_video_pending_store.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/off_thread.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "engine/process_state.h"

namespace {

// Has to match the name ChatRecord::toJson writes, since rows are found by it.
const char kFingerprintKey[] = "fingerPrintOfProtocal";

// The stored value is not a JSON list.
class PendingFormatError : public std::runtime_error {
public:
    // Thrown while a change reads the list, it ends that change before the write, so the stored
    // text survives.
    PendingFormatError() : std::runtime_error("待发媒体记录格式无效") {}
};

// The last change queued for a key: its result to wait for, and its number to tell whether it is
// still the last.
struct Tail {
    SharedOutcome<bool> outcome;
    quint64 sequence = 0;
};

// A key has an entry only while a change is pending. The numbers run across all keys, so none
// repeats.
struct Chains {
    std::unordered_map<QString, Tail> tails;
    quint64 nextSequence = 0;
};

// Allocated once and not deleted, so coroutines still running at exit find it alive. The reset
// empties it in place, which keeps references to it valid.
Chains &chains()
{
    static Chains *held = new Chains;
    static const bool reset = process_state::registerReset("ChatVideoPendingStore", [] {
        held->tails.clear();
        held->nextSequence = 0;
    });
    (void)reset;
    return *held;
}

void debugLine(const char *text)
{
    qDebug().noquote() << QString::fromUtf8(text);
}

// Anything but a JSON string gives an empty text, so callers need only one test.
QString jsonTextOf(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>()) : QString();
}

// Runs one change after the tail it was queued behind, settles `into` with its result and drops the key's
// entry when no later change was queued meanwhile.
QCoro::Task<void> runChange(QString key, std::function<QCoro::Task<bool>()> step,
                            std::optional<SharedOutcome<bool>> previous, SharedOutcome<bool> into,
                            quint64 sequence)
{
    if (previous) {
        const SharedOutcome<bool> before = *previous;
        try {
            co_await before;
        } catch (...) {
            // Each change settles with false instead of failing; a failure of an earlier one is its own.
        }
    }
    bool result = false;
    try {
        // `step` is a lambda coroutine whose captures live in the closure. As a parameter of this
        // coroutine the closure stays alive until the step has finished.
        auto running = step();
        result = co_await std::move(running);
    } catch (...) {
        debugLine("无法更新待发媒体，保留现有记录");
        result = false;
    }
    into.complete(result);
    // Looked up again because the table may have changed during the awaits. With changes 1 and 2
    // queued, change 1 finds number 2 in the entry and leaves it; change 2 finds its own number
    // and erases it.
    Chains &held = chains();
    const auto it = held.tails.find(key);
    if (it != held.tails.end() && it->second.sequence == sequence)
        held.tails.erase(it);
}

} // namespace

// No id means the current user; an empty id is not replaced. User "u1" gets "u1_" followed by the
// suffix, an empty id the bare suffix.
QString ChatVideoPendingStore::_userKey(const std::optional<QString> &userId)
{
    const QString user = userId ? *userId : UserInfoVm::instance().currentUser().uid();
    if (user.isEmpty())
        return QString::fromLatin1(kKeySuffix);
    return user + QLatin1Char('_') + QString::fromLatin1(kKeySuffix);
}

// Counts keys, not changes: three changes waiting for one user count as 1.
int ChatVideoPendingStore::pendingChains()
{
    return static_cast<int>(chains().tails.size());
}

// Throws instead of answering an empty list, because a change would otherwise write its result
// over text it could not read.
Json ChatVideoPendingStore::_decodeRows(const QString &text)
{
    std::optional<Json> parsed = json_util::parse(text);
    if (!parsed || !parsed->is_array())
        throw PendingFormatError();
    return std::move(*parsed);
}

QCoro::Task<Json> ChatVideoPendingStore::_readRows(QString key)
{
    // The settings are read on the calling thread; only decoding a long text moves to a worker,
    // with its own copy. A missing key and an empty text both mean an empty list.
    const QVariant stored = SpUtil::store().value(key);
    const QString text = stored.isValid() ? stored.toString() : QString();
    if (text.isEmpty())
        co_return Json::array();
    if (text.size() < kBackgroundDecodeLength)
        co_return _decodeRows(text);
    auto decoding = off_thread::run([text] { return _decodeRows(text); });
    co_return co_await std::move(decoding);
}

// Answers the position of the first match or -1. Unusable elements are skipped but still counted,
// so the position fits the list itself: in [5, {"a"}, {"b"}], "b" is at 2.
int ChatVideoPendingStore::_findFingerprint(const Json &list, const QString &fingerprint)
{
    const std::string wanted = fingerprint.toStdString();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json &element = list[i];
        if (!element.is_object())
            continue;
        const auto fp = element.find(kFingerprintKey);
        if (fp != element.end() && fp->is_string() && fp->get_ref<const std::string &>() == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

// Queues one change and answers its result. No await comes before the entry in the table, and
// QCoro tasks start when called, so the changes run in call order and no two share a predecessor.
QCoro::Task<bool> ChatVideoPendingStore::_modify(QString key, Change change)
{
    Chains &held = chains();
    std::optional<SharedOutcome<bool>> previous;
    if (const auto it = held.tails.find(key); it != held.tails.end())
        previous = it->second.outcome;
    const SharedOutcome<bool> mine;
    const quint64 sequence = ++held.nextSequence;
    held.tails[key] = Tail{mine, sequence};

    // Reads only when its turn has come, so it sees what the earlier changes wrote. A change that
    // answers false writes nothing and still counts as success.
    auto step = [key, change = std::move(change)]() -> QCoro::Task<bool> {
        auto reading = _readRows(key);
        Json list = co_await std::move(reading);
        if (!change(list))
            co_return true;
        QSettings &store = SpUtil::store();
        store.setValue(key, json_util::dump(list));
        // sync() forces the write now, so that status() can report a failure of it.
        store.sync();
        co_return store.status() == QSettings::NoError;
    };
    startDetached(runChange(key, std::move(step), std::move(previous), mine, sequence),
                  "ChatVideoPendingStore: change");
    const SharedOutcome<bool> waiting = mine;
    co_return co_await waiting;
}

// Replaces the row in its place or appends it, so a fingerprint is not stored twice. Without a
// fingerprint the row could not be found again and is refused.
QCoro::Task<bool> ChatVideoPendingStore::upsert(ChatRecord record)
{
    const QString fingerprint = record.fingerPrintOfProtocal.value_or(QString());
    if (fingerprint.isEmpty())
        co_return false;
    const Json map = record.toJson();
    // Filed under the sender, not under whoever is signed in now.
    auto changing = _modify(_userKey(record.senderId), [map, fingerprint](Json &list) {
        const int at = _findFingerprint(list, fingerprint);
        if (at >= 0)
            list[static_cast<std::size_t>(at)] = map;
        else
            list.push_back(map);
        return true;
    });
    co_return co_await std::move(changing);
}

// A fingerprint that is not in the list causes no write.
QCoro::Task<void> ChatVideoPendingStore::remove(QString fingerprint, std::optional<QString> userId)
{
    if (fingerprint.isEmpty())
        co_return;
    auto changing = _modify(_userKey(userId), [fingerprint](Json &list) {
        const int at = _findFingerprint(list, fingerprint);
        if (at < 0)
            return false;
        list.erase(list.begin() + at);
        return true;
    });
    co_await std::move(changing);
}

// Overwrites just the given fields of an existing row. It never creates one, so a progress report
// arriving after remove() does not bring the record back.
QCoro::Task<void> ChatVideoPendingStore::_update(QString fingerprint, std::optional<QString> userId,
                                                 Json fields)
{
    if (fingerprint.isEmpty())
        co_return;
    auto changing = _modify(_userKey(userId), [fingerprint, fields](Json &list) {
        const int at = _findFingerprint(list, fingerprint);
        if (at < 0)
            return false;
        Json &element = list[static_cast<std::size_t>(at)];
        for (const auto &[name, value] : fields.items())
            element[name] = value;
        return true;
    });
    co_await std::move(changing);
}

// Leaves the stored progress as it was.
QCoro::Task<void> ChatVideoPendingStore::markFail(QString fingerprint, std::optional<QString> userId)
{
    auto updating = _update(std::move(fingerprint), std::move(userId), Json{{"sendStatus", 2}});
    co_await std::move(updating);
}

// Also sets the status back to 0, which clears an earlier failure when a new attempt starts.
// Progress is limited to 0..100: 130 is stored as 100.
QCoro::Task<void> ChatVideoPendingStore::updateProgress(QString fingerprint, int progress,
                                                        std::optional<QString> userId)
{
    Json fields = Json::object();
    fields["sendStatus"] = 0;
    fields["uploadProgress"] = std::clamp(progress, 0, 100);
    auto updating = _update(std::move(fingerprint), std::move(userId), std::move(fields));
    co_await std::move(updating);
}

// Answers the pending records of one conversation, oldest first. A failed read gives an empty
// result instead of an exception.
QCoro::Task<std::vector<ChatRecord>> ChatVideoPendingStore::getRecords(std::optional<QString> targetId,
                                                                       int chatType,
                                                                       std::optional<QString> userId)
{
    std::vector<ChatRecord> records;
    if (!targetId || targetId->isEmpty())
        co_return records;
    const QString key = _userKey(userId);
    const std::string target = targetId->toStdString();
    try {
        Chains &held = chains();
        // The outcome is copied before the wait, because runChange may erase the entry meanwhile.
        if (const auto it = held.tails.find(key); it != held.tails.end()) {
            const SharedOutcome<bool> before = it->second.outcome;
            co_await before;
        }
        auto reading = _readRows(key);
        const Json list = co_await std::move(reading);
        for (const Json &element : list) {
            if (!element.is_object())
                continue;
            const Json type = element.value("chatType", Json());
            // Only the number 2 means group; a row without a chat type counts as one-to-one.
            const bool group = type.is_number() && type == 2;
            if (group != (chatType == 2))
                continue;
            const Json owner = element.value(chatType == 2 ? "gId" : "destUid", Json());
            if (!owner.is_string() || owner.get_ref<const std::string &>() != target)
                continue;
            if (jsonTextOf(element.value(kFingerprintKey, Json())).isEmpty())
                continue;
            try {
                // A row that cannot be converted is skipped alone; the others are still returned.
                records.push_back(ChatRecord::fromJson(element));
            } catch (const ChatJsonError &) {
                debugLine("跳过一条无法读取的待发媒体");
            }
        }
    } catch (...) {
        debugLine("待发媒体暂不可读取");
    }
    // A missing date counts as 0 and sorts first; equal dates keep their stored order.
    std::stable_sort(records.begin(), records.end(), [](const ChatRecord &a, const ChatRecord &b) {
        return a.date.value_or(0) < b.date.value_or(0);
    });
    co_return records;
}
