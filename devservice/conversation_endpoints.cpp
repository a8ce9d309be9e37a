#include "devservice/conversation_endpoints.h"

#include <algorithm>
#include <cstdint>

namespace {

const QLatin1String kSync("io-im/api/cloudMessages/syncConversations");
const QLatin1String kNoDisturb("io-im/api/cloudMessagesRecord/setMessagesNoDisturbStatus");
const QLatin1String kDeleted("io-im/api/cloudMessagesRecord/setMessagesDeletedStatus");
const QLatin1String kTopping("io-im/api/cloudMessagesRecord/setMessagesToppingStatus");
const QLatin1String kClearUnread("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
const QLatin1String kCreate("io-im/api/cloudMessagesRecord/createCloudMessage");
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
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        if (bad)
            *bad = true;
        return std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        bool ok = false;
        const qlonglong n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    if (bad)
        *bad = true;
    return std::nullopt;
}

std::optional<std::int64_t> integerParam(const Json &params, const char *key, bool *bad)
{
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
    auto *existing = dev.findChild<ConversationEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ConversationEndpoints(dev);
}

ConversationEndpoints::ConversationEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

void ConversationEndpoints::stamp(Json &record)
{
    record["recordId"] = ++m_lastRecordId;
}

std::int64_t ConversationEndpoints::putConversation(const QString &owner, const Json &given)
{
    Json record = Json::object();
    for (const char *key : kWireKeys)
        record[key] = given.is_object() && given.contains(key) ? given[key] : Json(nullptr);
    if (given.is_object()) {
        for (auto it = given.begin(); it != given.end(); ++it) {
            if (!record.contains(it.key()))
                record[it.key()] = it.value();
        }
    }
    const std::pair<const char *, Json> defaults[] = {
        {"topping", "0"}, {"nodisturb", 0}, {"unreadEntries", 0}, {"deleted", false}};
    for (const auto &[key, value] : defaults) {
        if (record[key].is_null())
            record[key] = value;
    }
    if (record["cloudId"].is_null())
        record["cloudId"] = ++m_lastCloudId;
    stamp(record);

    QList<Json> &list = m_conversations[owner];
    for (Json &existing : list) {
        if (idOf(existing) == idOf(record) && chatTypeOf(existing) == chatTypeOf(record)) {
            existing = record;
            return m_lastRecordId;
        }
    }
    list.append(record);
    return m_lastRecordId;
}

Json *ConversationEndpoints::find(const QString &owner, const QString &id)
{
    auto it = m_conversations.find(owner);
    if (it == m_conversations.end())
        return nullptr;
    for (Json &record : *it) {
        if (idOf(record) == id)
            return &record;
    }
    return nullptr;
}

std::optional<std::int64_t> ConversationEndpoints::changeConversation(const QString &owner, const QString &id,
                                                                      const Json &changes)
{
    Json *record = find(owner, id);
    if (!record)
        return std::nullopt;
    if (changes.is_object()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            (*record)[it.key()] = it.value();
    }
    stamp(*record);
    return m_lastRecordId;
}

std::optional<Json> ConversationEndpoints::conversation(const QString &owner, const QString &id) const
{
    Json *record = const_cast<ConversationEndpoints *>(this)->find(owner, id);
    if (!record)
        return std::nullopt;
    return *record;
}

QList<Json> ConversationEndpoints::conversations(const QString &owner) const
{
    QList<Json> list = m_conversations.value(owner);
    std::sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
        return a["recordId"].get<std::int64_t>() < b["recordId"].get<std::int64_t>();
    });
    return list;
}

std::optional<DevService::Reply> ConversationEndpoints::syncPage(const DevService::Request &request,
                                                                 const Json &params)
{
    const QString uid = conversationText(params, "uid");
    bool bad = false;
    const std::int64_t after = integerParam(params, "afterId", &bad).value_or(0);
    const std::optional<std::int64_t> givenUpper = integerParam(params, "upperId", &bad);
    const std::int64_t pageSize = integerParam(params, "pageSize", &bad).value_or(kPageSize);
    if (uid.isEmpty() || bad || after < 0)
        return refuse(kConversationBadParams);
    const std::int64_t upper = givenUpper.value_or(std::max(m_lastRecordId, after));
    const std::int64_t limit = std::clamp<std::int64_t>(pageSize, 1, kPageSize);

    Json records = Json::array();
    std::int64_t next = after;
    bool hasMore = false;
    for (const Json &record : conversations(uid)) {
        const std::int64_t id = record["recordId"].get<std::int64_t>();
        if (id <= after || id > upper)
            continue;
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
    qsizetype start = m_cleanup.size();
    for (qsizetype i = 0; i < m_cleanup.size(); ++i) {
        bool malformed = false;
        const auto id = m_cleanup[i].is_object() && m_cleanup[i].contains("id")
                            ? integerOf(m_cleanup[i]["id"], &malformed)
                            : std::nullopt;
        if (id && *id > after) {
            start = i;
            break;
        }
    }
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

    // Sets `changes` on owner's conversation; a new recordId only when something changed.
    auto apply = [&](const QString &owner, const QString &id, const Json &changes) -> DevService::Reply {
        if (owner.isEmpty() || id.isEmpty())
            return refuse(kConversationBadParams);
        Json *record = find(owner, id);
        if (!record)
            return refuse(kNoConversation);
        bool changed = false;
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if ((*record)[it.key()] != it.value()) {
                (*record)[it.key()] = it.value();
                changed = true;
            }
        }
        if (changed)
            stamp(*record);
        return conversationOk();
    };

    bool bad = false;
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
        if (deleted != 1)
            return refuse(kConversationBadParams);
        return apply(conversationText(params, "destUid"), conversationText(params, "srcUid"),
                     Json{{"deleted", true}});
    }
    if (path == kTopping) {
        const QString topping = conversationText(params, "topping");
        if (topping != QLatin1String("1") && topping != QLatin1String("0"))
            return refuse(kConversationBadParams);
        return apply(conversationText(params, "destUid"), conversationText(params, "srcUid"),
                     Json{{"topping", topping}});
    }
    if (path == kClearUnread) {
        const QString owner = conversationText(params, "loginId");
        const QString id = conversationText(params, "fromId");
        if (owner.isEmpty() || id.isEmpty())
            return refuse(kConversationBadParams);
        if (!find(owner, id))
            return conversationOk(); // nothing unread in a conversation the service does not hold
        return apply(owner, id, Json{{"unreadEntries", 0}, {"at", 0}});
    }
    // Creation names the user in srcUid and the conversation in destUid.
    if (path == kCreate) {
        const QString owner = conversationText(params, "srcUid");
        const QString id = conversationText(params, "destUid");
        const auto chatType = integerParam(params, "chatType", &bad);
        if (owner.isEmpty() || id.isEmpty() || bad)
            return refuse(kConversationBadParams);
        if (find(owner, id))
            return apply(owner, id, Json{{"deleted", false}}); // a deleted conversation comes back
        Json record = Json::object();
        record["chatType"] = chatType.value_or(0);
        record["id"] = id;
        putConversation(owner, record);
        return conversationOk();
    }
    return std::nullopt;
}
