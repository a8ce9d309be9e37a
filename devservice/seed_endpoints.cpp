/*
 * Fills the service's stores with conversations and message histories in bulk, over HTTP or by
 * direct calls. handle checks prefix, loopback and method in that order, turns the parameters into
 * records or a History, and hands them to seedConversations or seedHistory. These write through
 * the conversation and message endpoints and keep nothing themselves. Nicknames and group members
 * are read at the moment of seeding, so users and groups must be set up first for their names and
 * members to appear. seedHistory stores the messages before it updates the conversations that show
 * the newest one.
 */
#include "devservice/seed_endpoints.h"
#include "devservice/json_params.h"

#include <QDateTime>
#include <QUuid>

#include "devservice/account_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/message_endpoints.h"

namespace {

const QLatin1String kSeedPrefix("devservice/seed/");

DevService::Reply seedOk(const Json &data)
{
    return DevService::plainReply(10000, data, QString());
}

DevService::Reply seedBad(const QString &message)
{
    return DevService::plainReply(10001, nullptr, message);
}

// Integer parameters: a number or decimal text.
const auto seedInteger = devservice_json::integerParam;

// The record with the short names turned into the wire's.
Json wireRecord(const Json &given)
{
    Json record = given;
    const std::pair<const char *, const char *> aliases[] = {
        {"lastMessage", "message"}, {"unread", "unreadEntries"}, {"time", "msgTime2"}};
    for (const auto &[alias, wire] : aliases) {
        if (!record.contains(alias))
            continue;
        // The wire name wins when both are given: {"unread": 3, "unreadEntries": 5} keeps 5. The
        // short name is erased either way, so it does not reach the stored record.
        if (!record.contains(wire))
            record[wire] = record[alias];
        record.erase(alias);
    }
    return record;
}

} // namespace

SeedEndpoints &SeedEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<SeedEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new SeedEndpoints(dev);
}

SeedEndpoints::SeedEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

// Looks in the user record first, then in the account, and falls back to the uid, so a message
// sender or a one-to-one conversation has a name to show even for an unknown user.
QString SeedEndpoints::nicknameOf(const QString &uid) const
{
    if (auto record = m_dev.userRecord(uid)) {
        const QString name = json_util::text(*record, "nickname");
        if (!name.isEmpty())
            return name;
    }
    if (auto account = AccountEndpoints::of(m_dev).account(uid); account && !account->nickname.isEmpty())
        return account->nickname;
    return uid;
}

int SeedEndpoints::seedConversations(const QString &owner, const QList<Json> &conversations)
{
    ConversationEndpoints &store = ConversationEndpoints::of(m_dev);
    int seeded = 0;
    for (const Json &given : conversations) {
        // A record that is no object or has a blank id is passed over without stopping the rest,
        // so the count returned can be lower than the number given.
        if (!given.is_object() || json_util::idText(given, "id").trimmed().isEmpty())
            continue;
        store.putConversation(owner, wireRecord(given));
        ++seeded;
    }
    return seeded;
}

// Checks the request, works out who sends, builds all messages in memory, stores them in one call
// and then updates each side's conversation. Nothing is written before the checks have passed, and
// a count of at least 1 is what makes first() and last() valid further down.
std::optional<SeedEndpoints::Seeded> SeedEndpoints::seedHistory(const History &history)
{
    if ((history.chatType != 0 && history.chatType != 2) || history.from.isEmpty() || history.to.isEmpty() ||
        history.count < 1 || history.count > kMaxHistory || history.stepMs < 0)
        return std::nullopt;

    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    QStringList senders;
    if (history.chatType == 2) {
        for (const Json &member : groups.members(history.to)) {
            const QString uid = json_util::idText(member, "user_uid");
            if (!uid.isEmpty())
                senders.append(uid);
        }
        // Keeps the list from being empty, which the modulo in the message loop relies on.
        if (senders.isEmpty())
            senders.append(history.from);
    } else {
        senders = {history.from, history.to};
    }
    // Each name is looked up once here and reused, since a history can run to kMaxHistory
    // messages.
    QHash<QString, QString> names;
    for (const QString &uid : std::as_const(senders))
        names.insert(uid, nicknameOf(uid));

    // The random part gives each call its own fingerprints. A caller that passes a prefix gets
    // predictable ones, and repeating the call with it produces the same fingerprints again.
    const QString prefix = history.fpPrefix.isEmpty()
                               ? QStringLiteral("seed-%1-").arg(QUuid::createUuid().toString(QUuid::Id128))
                               : history.fpPrefix;
    // Counts back from now so that the last message lands on it: with count 3 and stepMs 1000 the
    // dates are now - 2000, now - 1000 and now.
    const std::int64_t start = history.startDate.value_or(QDateTime::currentMSecsSinceEpoch() -
                                                          std::int64_t(history.count - 1) * history.stepMs);
    QList<MessageEndpoints::Message> messages;
    messages.reserve(history.count);
    for (int i = 0; i < history.count; ++i) {
        MessageEndpoints::Message m;
        m.fp = prefix + QString::number(i + 1);
        m.chatType = history.chatType;
        // Senders rotate by index: between a and b, messages 1, 2 and 3 come from a, b and a.
        m.senderId = senders.at(i % senders.size());
        // One-to-one: the receiver is whoever of the two did not send.
        m.targetId =
            history.chatType == 2 ? history.to : (m.senderId == history.from ? history.to : history.from);
        m.senderDisplayName = names.value(m.senderId);
        m.msgType = 0;
        m.text = history.text + QLatin1Char(' ') + QString::number(i + 1);
        m.date = start + std::int64_t(i) * history.stepMs;
        messages.append(std::move(m));
    }
    Seeded seeded;
    // The count reported is what storeMessages answers, not history.count.
    seeded.seeded = MessageEndpoints::of(m_dev).storeMessages(messages);
    seeded.firstFp = messages.first().fp;
    seeded.lastFp = messages.last().fp;

    // Every side's conversation shows the newest message, as after a real exchange that was read.
    const MessageEndpoints::Message &newest = messages.last();
    ConversationEndpoints &conversations = ConversationEndpoints::of(m_dev);
    // Updates one owner's conversation or creates it when there is none. The changes leave out the
    // unread count, and id and nickName are added for a new record alone, so an existing
    // conversation keeps its own name.
    auto show = [&](const QString &owner, const QString &id, const QString &name) {
        Json changes = Json::object();
        changes["chatType"] = newest.chatType;
        changes["message"] = newest.text;
        changes["msgType"] = newest.msgType;
        changes["msgTime2"] = newest.date;
        changes["lastUid"] = newest.senderId;
        changes["lastNickName"] = newest.senderDisplayName;
        changes["fp"] = newest.fp;
        changes["deleted"] = false;
        if (conversations.conversation(owner, id, newest.chatType)) {
            conversations.changeConversation(owner, id, changes, newest.chatType);
            return;
        }
        changes["id"] = id;
        changes["nickName"] = name;
        conversations.putConversation(owner, changes);
    };
    if (history.chatType == 2) {
        const std::optional<Json> group = groups.group(history.to);
        const QString name = group ? json_util::text(*group, "g_name") : QString();
        // Goes over the senders, so a group without members still shows the conversation to from.
        // The group's id stands in when it has no name.
        for (const QString &member : std::as_const(senders))
            show(member, history.to, name.isEmpty() ? history.to : name);
    } else {
        show(history.from, history.to, nicknameOf(history.to));
        // Each side's conversation is named after the other one. For a user writing to themselves
        // both would be the same record, so it is shown once.
        if (history.to != history.from)
            show(history.to, history.from, nicknameOf(history.from));
    }
    return seeded;
}

std::optional<DevService::Reply> SeedEndpoints::handle(const DevService::Request &request)
{
    if (!request.path.startsWith(kSeedPrefix))
        return std::nullopt;
    // Seeding writes into any user's conversations and history: never for another machine.
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    const QString op = request.path.mid(kSeedPrefix.size());
    if (request.method != "POST")
        return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}},
                                     404);
    const Json params = request.params();

    if (op == QLatin1String("conversations")) {
        const QString owner = json_util::idText(params, "owner").trimmed();
        if (owner.isEmpty())
            return seedBad(QStringLiteral("owner missing"));
        if (!params.contains("conversations") || !params["conversations"].is_array())
            return seedBad(QStringLiteral("conversations missing"));
        QList<Json> records;
        for (const Json &record : params["conversations"])
            records.append(record);
        const int seeded = seedConversations(owner, records);
        return seedOk(
            Json{{"seeded", seeded}, {"lastRecordId", ConversationEndpoints::of(m_dev).lastRecordId()}});
    }
    if (op == QLatin1String("history")) {
        History history;
        history.chatType = int(seedInteger(params, "chatType").value_or(0));
        history.from = json_util::idText(params, "from").trimmed();
        history.to = json_util::idText(params, "to").trimmed();
        const std::int64_t count = seedInteger(params, "count").value_or(0);
        // Brings the count into int range without making a bad value look good: anything above the
        // limit becomes 100001 and a negative one becomes 0, both of which seedHistory refuses. A
        // plain cast could turn 4294967297 into 1.
        history.count = count > kMaxHistory ? kMaxHistory + 1 : int(std::max<std::int64_t>(count, 0));
        // An empty or missing text keeps the default that History starts with.
        if (const QString text = json_util::text(params, "text"); !text.isEmpty())
            history.text = text;
        // Stays unset when missing, which tells seedHistory to work the start out from the current
        // time.
        history.startDate = seedInteger(params, "startDate");
        history.stepMs = seedInteger(params, "stepMs").value_or(1000);
        history.fpPrefix = json_util::text(params, "fpPrefix");
        const std::optional<Seeded> seeded = seedHistory(history);
        if (!seeded)
            return seedBad(
                QStringLiteral("chatType 0 or 2, from, to and a count of 1 to %1 needed").arg(kMaxHistory));
        return seedOk(
            Json{{"seeded", seeded->seeded}, {"firstFp", seeded->firstFp}, {"lastFp", seeded->lastFp}});
    }
    return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}}, 404);
}
