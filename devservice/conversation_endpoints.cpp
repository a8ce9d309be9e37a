/*
 * Keeps a list of conversations per user in memory and serves the requests that page through,
 * mute, delete, pin, mark read and create them. Changing a record gives it the next number of one
 * shared counter, and syncPage() pages by that number, so a client asking for what lies after its
 * last number receives just the records changed since. Changes also go through changed(), which
 * queues one write when useDataFile() has named a file; the destructor writes what is still
 * pending. The announcement and clean-up answers come from separate members that are not part of
 * that file.
 */
#include "devservice/conversation_endpoints.h"
#include "devservice/private_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace {

const QLatin1String kSync("io-im/api/cloudMessages/syncConversations");
const QLatin1String kNoDisturb("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus");
const QLatin1String kDeleted("io-im/api/cloudMessagesRecord/setMessagesDeletedStatus");
const QLatin1String kTopping("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
const QLatin1String kClearUnread("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
const QLatin1String kCreate("io-im/api/cloudMessagesRecord/createCloudMessage");
// The final "/1" belongs to the compared path, so the same path with another number is not
// answered here.
const QLatin1String kAnnouncement("io-user/api/appTopAnnouncement/queryInfo/1");
const QLatin1String kCleanup("io-user/api/messageCleanup/pending");

const QString kConversationBadParams = QStringLiteral("参数错误");
const QString kNoConversation = QStringLiteral("会话不存在");

// The keys of a conversation on the wire, in their order.
const char *const kWireKeys[] = {
    "chatType",        "cloudId",  "id",       "lastNickName", "message",       "msgTime2",
    "msgType",         "nickName", "recordId", "topping",      "unreadEntries", "nodisturb",
    "joinVerifyCount", "at",       "fp",       "lastUid",      "deleted",       "clearTime2"};

// An integer given as a number or as decimal text (blanks around it allowed). None when absent or null;
// `bad` is set when present but not an integer.
std::optional<std::int64_t> integerOf(const Json &value, bool *bad)
{
    // Null is treated like a missing key, so it does not set `bad`.
    if (value.is_null())
        return std::nullopt;
    // Has to come before the is_number_integer() test, which is true for unsigned numbers too:
    // 9223372036854775808 would be converted there and come out negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        if (bad)
            *bad = true;
        return std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        bool ok = false;
        // Base 10 is fixed, so " 12 " gives 12, while "0x10", an empty text and a number too large
        // for 64 bits leave `ok` false and count as bad. A number with a fraction part misses both
        // branches and is bad too.
        const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    // The flag is only ever set, never cleared, so a caller can read several parameters with one
    // flag and test it once at the end.
    if (bad)
        *bad = true;
    return std::nullopt;
}

std::optional<std::int64_t> integerParam(const Json &params, const char *key, bool *bad)
{
    // The key must be known to exist before it is read: operator[] on a const JSON object has no
    // defined result for a missing key.
    if (!params.is_object() || !params.contains(key))
        return std::nullopt;
    return integerOf(params[key], bad);
}

QString conversationText(const Json &params, const char *key)
{
    return json_util::idText(params, key).trimmed();
}

QString idOf(const Json &record)
{
    return json_util::idText(record, "id");
}

// A missing, null or unreadable chat type counts as 0, so a record without one matches a request
// for chat type 0. The `bad` result is dropped on purpose of that rule.
std::int64_t chatTypeOf(const Json &record)
{
    bool bad = false;
    return integerParam(record, "chatType", &bad).value_or(0);
}

DevService::Reply conversationOk(const Json &data = nullptr)
{
    return DevService::plainReply(10000, data, QString());
}

DevService::Reply refuse(const QString &message)
{
    return DevService::plainReply(10001, nullptr, message);
}

} // namespace

ConversationEndpoints &ConversationEndpoints::of(DevService &dev)
{
    // The instance lives as a direct child of the DevService, which also owns it; a second call
    // finds the first object again.
    auto *existing = dev.findChild<ConversationEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ConversationEndpoints(dev);
}

ConversationEndpoints::ConversationEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

ConversationEndpoints::~ConversationEndpoints()
{
    // The last changes of a service that stops before the event loop came round again.
    flush();
}

// The counter is shared by all owners and only grows, so a changed record moves to the end of its
// owner's sync order: with 41 as the last number, the record becomes 42. Callers follow up with
// changed() to have it saved.
void ConversationEndpoints::stamp(Json &record)
{
    record["recordId"] = ++m_lastRecordId;
}

std::int64_t ConversationEndpoints::putConversation(const QString &owner, const Json &given)
{
    Json record = Json::object();
    // Each wire key is present in the stored record, as null when not given, so readers need not
    // test for it.
    for (const char *key : kWireKeys)
        record[key] = given.is_object() && given.contains(key) ? given[key] : Json(nullptr);
    if (given.is_object()) {
        for (auto it = given.begin(); it != given.end(); ++it) {
            // Keys outside the wire list are kept as given, but never replace one already copied.
            if (!record.contains(it.key()))
                record[it.key()] = it.value();
        }
    }
    // These also replace a null that was given explicitly. The JSON types matter: topping is the
    // text "0" and nodisturb the number 0, matching what the handlers store, and "0" and 0 would
    // compare as different.
    const std::pair<const char *, Json> defaults[] = {
        {"topping", "0"}, {"nodisturb", 0}, {"unreadEntries", 0}, {"deleted", false}};
    for (const auto &[key, value] : defaults) {
        if (record[key].is_null())
            record[key] = value;
    }
    if (record["cloudId"].is_null())
        record["cloudId"] = ++m_lastCloudId;
    // Comes after the copying, so a recordId in `given` is overwritten and cannot upset the order.
    stamp(record);

    QList<Json> &list = m_conversations[owner];
    // A conversation is identified by id and chat type together: the same id may appear once with
    // type 0 and once with type 1.
    const auto same = std::find_if(list.begin(), list.end(), [&](const Json &existing) {
        return idOf(existing) == idOf(record) && chatTypeOf(existing) == chatTypeOf(record);
    });
    // The old record is replaced whole, not merged, so keys missing from `given` do not survive.
    // It keeps its place in the list, which decides what find() returns for an id alone.
    if (same != list.end())
        *same = record;
    else
        list.append(record);
    changed();
    return m_lastRecordId;
}

// The pointer leads into the stored list, so it must not be kept across a change to that list or
// to m_conversations. Without a chat type the first record with the id wins, in stored order.
Json *ConversationEndpoints::find(const QString &owner, const QString &id,
                                  std::optional<std::int64_t> chatType)
{
    // Uses find() and not operator[], which would create an empty list for an unknown owner.
    auto it = m_conversations.find(owner);
    if (it == m_conversations.end())
        return nullptr;
    for (Json &record : *it) {
        if (idOf(record) == id && (!chatType || chatTypeOf(record) == *chatType))
            return &record;
    }
    return nullptr;
}

std::optional<std::int64_t> ConversationEndpoints::changeConversation(const QString &owner, const QString &id,
                                                                      const Json &changes,
                                                                      std::optional<std::int64_t> chatType)
{
    Json *record = find(owner, id, chatType);
    if (!record)
        return std::nullopt;
    // Merges key by key and leaves the others alone. Unlike the HTTP handlers, this stamps the
    // record even when no value differs, so empty changes are enough to make it appear in the next
    // sync.
    if (changes.is_object()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            (*record)[it.key()] = it.value();
    }
    stamp(*record);
    changed();
    return m_lastRecordId;
}

std::optional<Json> ConversationEndpoints::conversation(const QString &owner, const QString &id,
                                                        std::optional<std::int64_t> chatType) const
{
    // find() is not const because it hands out a writable pointer; here the record is only copied,
    // so dropping const changes nothing.
    Json *record = const_cast<ConversationEndpoints *>(this)->find(owner, id, chatType);
    if (!record)
        return std::nullopt;
    return *record;
}

QList<Json> ConversationEndpoints::conversations(const QString &owner) const
{
    QList<Json> list = m_conversations.value(owner);
    // Sorts a copy, leaving the stored order as it is. Reading recordId without a check relies on
    // stamp() and load(), which between them ensure that a stored record has an integer there.
    std::sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
        return a["recordId"].get<std::int64_t>() < b["recordId"].get<std::int64_t>();
    });
    return list;
}

// ---- Data file ---------------------------------------------------------------------------------

bool ConversationEndpoints::useDataFile(const QString &file, QString *error)
{
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("no conversation file named");
        return false;
    }
    // A missing file is no error: the current conversations are then written to it. An existing
    // file that cannot be loaded stops here, before m_dataFile is set, so it is not overwritten.
    if (QFileInfo::exists(file) && !load(file, error))
        return false;
    m_dataFile = file;
    // The file exists from here on, also before the first change.
    m_dirty = true;
    // This first write also proves that the file can be written. On failure the name is cleared
    // again, so later changes stay in memory only.
    if (!flush()) {
        m_dataFile.clear();
        if (error)
            *error = QStringLiteral("cannot write %1").arg(file);
        return false;
    }
    return true;
}

bool ConversationEndpoints::load(const QString &file, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(file));
    const std::optional<Json> root = json_util::parse(in.readAll());
    // Reads through `root`, so it may be called only after the `!root` test; the order of the
    // conditions below ensures that.
    const auto counter = [&](const char *key) { return json_util::strictInteger(*root, key); };
    if (!root || !root->is_object() ||
        json_util::strictInteger(*root, "version").valueOr(0) != kFileVersion ||
        !counter("lastRecordId").present() || !counter("lastCloudId").present() ||
        !root->contains("owners") || !root->at("owners").is_array())
        return fail(QStringLiteral("%1 is not a conversation file").arg(file));

    const auto malformed = [&] {
        return fail(QStringLiteral("%1 holds a malformed conversation").arg(file));
    };
    // Everything is collected in locals and moved into the members at the very end, so a file that
    // fails halfway leaves the present state untouched.
    QHash<QString, QList<Json>> conversations;
    std::int64_t lastRecordId = std::max<std::int64_t>(0, *counter("lastRecordId").value);
    std::int64_t lastCloudId = std::max<std::int64_t>(0, *counter("lastCloudId").value);
    for (const Json &owner : root->at("owners")) {
        // An owner listed twice makes the whole file malformed, as does one without a uid or
        // without a conversation array.
        const QString uid = json_util::strictText(owner, "uid").valueOr(QString());
        if (!owner.is_object() || uid.isEmpty() || !owner.contains("conversations") ||
            !owner.at("conversations").is_array() || conversations.contains(uid))
            return malformed();
        QList<Json> &list = conversations[uid];
        for (const Json &record : owner.at("conversations")) {
            const json_util::Strict<std::int64_t> recordId = json_util::strictInteger(record, "recordId");
            if (!record.is_object() || idOf(record).isEmpty() || !recordId.present() || *recordId.value <= 0)
                return malformed();
            // The counter must not lie below a number in use. With 5 in the file's counter and a
            // record numbered 9, counting resumes at 10; resuming at 6 would hide new changes from
            // a client that already holds 9.
            lastRecordId = std::max(lastRecordId, *recordId.value);
            // A cloudId that is no integer counts as 0 here and does not make the file malformed,
            // unlike a bad recordId.
            lastCloudId = std::max(lastCloudId, json_util::strictInteger(record, "cloudId").valueOr(0));
            list.append(record);
        }
    }
    m_conversations = std::move(conversations);
    m_lastRecordId = lastRecordId;
    m_lastCloudId = lastCloudId;
    return true;
}

bool ConversationEndpoints::save() const
{
    QStringList owners = m_conversations.keys();
    // A QHash has no fixed key order; sorting gives the same file for the same content.
    owners.sort();
    Json list = Json::array();
    for (const QString &uid : std::as_const(owners)) {
        Json records = Json::array();
        // Written in stored order, not by recordId, so a lookup by id alone finds the same record
        // after a reload.
        for (const Json &record : m_conversations[uid])
            records.push_back(record);
        list.push_back(Json{{"uid", uid}, {"conversations", std::move(records)}});
    }
    Json root = Json::object();
    root["version"] = kFileVersion;
    root["lastRecordId"] = m_lastRecordId;
    root["lastCloudId"] = m_lastCloudId;
    root["owners"] = std::move(list);

    // Message previews are the users' own: not for other accounts on the machine.
    return private_file::write(m_dataFile, json_util::dumpUtf8(root));
}

void ConversationEndpoints::changed()
{
    if (m_dataFile.isEmpty())
        return;
    m_dirty = true;
    // One queued write covers the changes made before it runs: three changes in one turn of the
    // event loop cause a single write.
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // Qt drops the queued call if this object is destroyed first, so the lambda never runs on a
    // dead object; the destructor's flush() takes its place.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the write, so a later change can queue the next one even if this
            // write fails.
            m_saveQueued = false;
            flush();
        },
        Qt::QueuedConnection);
}

bool ConversationEndpoints::flush()
{
    // True means that nothing is left to write, which includes having no file at all.
    if (!m_dirty || m_dataFile.isEmpty())
        return true;
    // m_dirty stays set after a failed write, so the next change or the destructor tries again.
    if (!save())
        return false;
    m_dirty = false;
    return true;
}

std::optional<DevService::Reply> ConversationEndpoints::syncPage(const DevService::Request &request,
                                                                 const Json &params)
{
    const QString uid = conversationText(params, "uid");
    bool bad = false;
    // Without afterId the sync starts from 0, below the first number stamp() gives out, so it
    // covers the whole list.
    const std::int64_t after = integerParam(params, "afterId", &bad).value_or(0);
    const std::optional<std::int64_t> givenUpper = integerParam(params, "upperId", &bad);
    const std::int64_t pageSize = integerParam(params, "pageSize", &bad).value_or(kPageSize);
    if (uid.isEmpty() || bad || after < 0)
        return refuse(kConversationBadParams);
    // The upper bound is fixed on the first page and returned for the client to send along with
    // the next ones. A record changed in the meantime gets a number above it and waits for the
    // next sync, so the pages of one run do not shift. The max() keeps the default from falling
    // below afterId.
    const std::int64_t upper = givenUpper.value_or(std::max(m_lastRecordId, after));
    // A page size of 0 or less becomes 1 and a large one is cut to kPageSize; neither is refused.
    const std::int64_t limit = std::clamp<std::int64_t>(pageSize, 1, kPageSize);

    Json records = Json::array();
    std::int64_t next = after;
    bool hasMore = false;
    // Relies on conversations() sorting by recordId: `next` is then the highest number sent. With
    // numbers 3, 5, 8, 9, afterId 3, upperId 8 and page size 1, the page holds 5, nextId is 5 and
    // hasMore is true because 8 still fits.
    for (const Json &record : conversations(uid)) {
        const std::int64_t id = record["recordId"].get<std::int64_t>();
        if (id <= after || id > upper)
            continue;
        // Tested on the record after a full page, so hasMore is true only when another matching
        // record exists, not merely because the page is full.
        if (std::int64_t(records.size()) == limit) {
            hasMore = true;
            break;
        }
        records.push_back(record);
        next = id;
    }
    Json data = Json::object();
    data["records"] = std::move(records);
    data["upperId"] = upper;
    data["nextId"] = next;
    data["hasMore"] = hasMore;
    // Runs last, on the finished page, so an editor can alter the bounds and flags as well as the
    // records.
    if (m_pageEditor)
        m_pageEditor(request, data);
    return conversationOk(data);
}

DevService::Reply ConversationEndpoints::cleanupPage(const Json &params) const
{
    bool bad = false;
    const std::int64_t after = integerParam(params, "afterId", &bad).value_or(0);
    if (bad)
        return refuse(kConversationBadParams);
    Json page = Json::array();
    // Starting past the end means that an afterId with nothing beyond it gives an empty page.
    qsizetype start = m_cleanup.size();
    for (qsizetype i = 0; i < m_cleanup.size(); ++i) {
        bool malformed = false;
        // An entry without a readable id cannot be the starting point, but it is no error either.
        const auto id = m_cleanup[i].is_object() && m_cleanup[i].contains("id")
                            ? integerOf(m_cleanup[i]["id"], &malformed)
                            : std::nullopt;
        if (id && *id > after) {
            start = i;
            break;
        }
    }
    // From the start on, entries are taken as they stand, with no further look at their ids: for
    // ids 1, 4, "x", 6 with afterId 1 and a limit of 2, the page holds 4 and "x".
    for (qsizetype i = start; i < m_cleanup.size() && std::int64_t(page.size()) < m_cleanupLimit; ++i)
        page.push_back(m_cleanup[i]);
    return conversationOk(page);
}

std::optional<DevService::Reply> ConversationEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    const Json params = request.params();

    if (path == kSync)
        return syncPage(request, params);
    if (path == kAnnouncement)
        return conversationOk(m_announcement);
    if (path == kCleanup)
        return cleanupPage(params);

    // Shared by the reads below and captured by `apply`, so an unreadable chatType is refused
    // there even when the other fields are fine.
    bool bad = false;
    // The conversation's chat type when the request names it; without, the first conversation of the id.
    const std::optional<std::int64_t> chatType = integerParam(params, "chatType", &bad);

    // Sets `changes` on owner's conversation; a new recordId only when something changed.
    auto apply = [&](const QString &owner, const QString &id, const Json &changes) -> DevService::Reply {
        if (owner.isEmpty() || id.isEmpty() || bad)
            return refuse(kConversationBadParams);
        Json *record = find(owner, id, chatType);
        if (!record)
            return refuse(kNoConversation);
        bool changed = false;
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Values compare with their JSON type, so the text "1" and the number 1 count as
            // different.
            if ((*record)[it.key()] != it.value()) {
                (*record)[it.key()] = it.value();
                changed = true;
            }
        }
        // Muting a conversation that is already muted therefore succeeds without a new number, and
        // clients are not sent the same record again.
        if (changed) {
            stamp(*record);
            // The local bool `changed` hides the member function, hence `this->`.
            this->changed();
        }
        return conversationOk();
    };

    // Mute, delete and pin name the conversation in srcUid and the user in destUid.
    if (path == kNoDisturb) {
        const auto nodisturb = integerParam(params, "nodisturb", &bad);
        if (!nodisturb || (*nodisturb != 0 && *nodisturb != 1))
            return refuse(kConversationBadParams);
        return apply(conversationText(params, "destUid"), conversationText(params, "srcUid"),
                     Json{{"nodisturb", *nodisturb}});
    }
    if (path == kDeleted) {
        const auto deleted = integerParam(params, "deleted", &bad);
        // An empty optional is unequal to 1, so a missing value is refused along with 0. Deletion
        // only sets a flag: the record stays and is still sent by the sync.
        if (deleted != 1)
            return refuse(kConversationBadParams);
        return apply(conversationText(params, "destUid"), conversationText(params, "srcUid"),
                     Json{{"deleted", true}});
    }
    if (path == kTopping) {
        // Handled as text throughout, since the record stores topping as "0" or "1".
        const QString topping = conversationText(params, "topping");
        if (topping != QLatin1String("1") && topping != QLatin1String("0"))
            return refuse(kConversationBadParams);
        return apply(conversationText(params, "destUid"), conversationText(params, "srcUid"),
                     Json{{"topping", topping}});
    }
    if (path == kClearUnread) {
        const QString owner = conversationText(params, "loginId");
        const QString id = conversationText(params, "fromId");
        // Checked here as well as in `apply`, because the lookup below answers success for an
        // unknown conversation and would let an empty id pass as one.
        if (owner.isEmpty() || id.isEmpty() || bad)
            return refuse(kConversationBadParams);
        if (!find(owner, id, chatType))
            return conversationOk(); // nothing unread in a conversation the service does not hold
        // A new record holds null in "at" unless one was given, so its first clearing counts as a
        // change even when unreadEntries is already 0.
        return apply(owner, id, Json{{"unreadEntries", 0}, {"at", 0}});
    }
    // Creation names the user in srcUid and the conversation in destUid.
    if (path == kCreate) {
        const QString owner = conversationText(params, "srcUid");
        const QString id = conversationText(params, "destUid");
        if (owner.isEmpty() || id.isEmpty() || bad)
            return refuse(kConversationBadParams);
        if (find(owner, id, chatType.value_or(0)))
            return apply(owner, id, Json{{"deleted", false}}); // a deleted conversation comes back
        // Only the identity is set here; putConversation() fills in the remaining keys and
        // defaults, numbers the record and queues the save.
        Json record = Json::object();
        record["chatType"] = chatType.value_or(0);
        record["id"] = id;
        putConversation(owner, record);
        return conversationOk();
    }
    // No value tells the caller that the path is not one of these, as opposed to a refusal.
    return std::nullopt;
}
