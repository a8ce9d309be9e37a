/*
 * Takes the chat frames that the IM service reports, keeps accepted messages in an SQLite history,
 * relays them to the receivers' sessions and answers the history, search, clear, delete, revoke
 * and collection routes. A chat frame goes through onDataFrame() in a fixed order: session user,
 * body, sender and membership tests, storing, conversation lists, acknowledgement, relay; storing
 * comes first because a failed insert is also how a resend is recognised. The routes read the same
 * table. No statement here removes a message row: revoking sets a flag on it, while deletes and
 * clears are rows per user that the queries subtract. Collections, recorded deliveries and the
 * failure switches live in memory beside the database.
 */
#include "devservice/message_endpoints.h"
#include "devservice/json_params.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include "app/im/im_client_platform.h"
#include "devservice/account_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/page_window.h"
#include "engine/settings.h"

namespace {

// handle() compares these with request.path for equality, so no prefix or variant of a path is
// served.
const QLatin1String kGetPage("io-im/api/cloudMessages/getPage");
const QLatin1String kSearch("io-im/api/cloudMessages/getEsMessagesQuery");
const QLatin1String kClear("io-im/api/cloudMessagesRecord/clearMessages");
const QLatin1String kDelete("io-im/api/cloudMessages/deleteMessage");
const QLatin1String kRevoke("io-im/api/messages/revokeMessage");
const QLatin1String kCollectAdd("io-im/api/cloudMessagesCollect/add");
const QLatin1String kCollectQuery("io-im/api/cloudMessagesCollect/query");
const QLatin1String kCollectDelete("io-im/api/cloudMessagesCollect/delete");

const QString kBadParams = QStringLiteral("参数错误");
const QString kNoMessage = QStringLiteral("消息不存在");
const QString kNotAllowed = QStringLiteral("无权撤回该消息");
const QString kNotGroupMember = QStringLiteral("你不在该群中");

// Qt's connection names are shared by the whole process, and adding a name already in use replaces
// the earlier connection. The counter gives each instance a name of its own, so two services in
// one process keep separate histories.
std::atomic<int> g_connectionSerial{0};

DevService::Reply ok(const Json &data = nullptr)
{
    return DevService::plainReply(MessageEndpoints::kStatusOk, data, QString());
}

DevService::Reply refusal(const QString &message)
{
    return DevService::plainReply(MessageEndpoints::kStatusRefused, nullptr, message);
}

// Integer parameters: a number or decimal text.
const auto intParam = devservice_json::integerParam;

// Trimmed so that a value made of spaces counts as missing in the isEmpty() tests of the routes,
// and so that ids compare equal to the stored ones.
QString textParam(const Json &params, const char *key)
{
    return json_util::idText(params, key).trimmed();
}

// One-to-one conversations are filed under the pair of users, groups under the group id; the two kinds
// never share a key.
QString pairKey(const QString &a, const QString &b)
{
    // The smaller text goes first, so both directions share one key. The comparison is of text,
    // not of numbers: users 7 and 12 give "u:12|7" whichever of them sends.
    return a < b ? QStringLiteral("u:%1|%2").arg(a, b) : QStringLiteral("u:%1|%2").arg(b, a);
}

QString groupKey(const QString &gid)
{
    return QStringLiteral("g:") + gid;
}

// For a group message targetId is the group and the sender plays no part in the key; otherwise
// targetId is the receiving user.
QString keyOf(const MessageEndpoints::Message &m)
{
    return m.chatType == 2 ? groupKey(m.targetId) : pairKey(m.senderId, m.targetId);
}

// Minutes in the service's local time zone, for display. Ordering and paging use the milliseconds
// of "date" instead.
QString localTime(std::int64_t date)
{
    return QDateTime::fromMSecsSinceEpoch(date).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// readRow() takes these by position. A column added or moved here needs the indices there changed,
// and also the index 13 that search() uses for the value it selects after them.
const char kColumns[] =
    "id, fp, chatType, senderId, targetId, senderDisplayName, msgType, text, date, bubble, "
    "parentFp, readState, revoked";

// The query must stand on a row and have kColumns as its first columns; more may follow them.
MessageEndpoints::Message readRow(const QSqlQuery &q)
{
    MessageEndpoints::Message m;
    m.id = q.value(0).toLongLong();
    m.fp = q.value(1).toString();
    m.chatType = q.value(2).toInt();
    m.senderId = q.value(3).toString();
    m.targetId = q.value(4).toString();
    m.senderDisplayName = q.value(5).toString();
    m.msgType = q.value(6).toInt();
    m.text = q.value(7).toString();
    m.date = q.value(8).toLongLong();
    m.bubble = q.value(9).toInt();
    m.parentFp = q.value(10).toString();
    m.readState = q.value(11).toInt();
    m.revoked = q.value(12).toInt() != 0;
    return m;
}

// A history record as the client's record reader takes it: date, id, msgType, chatType, bubble and
// readState integers, the rest texts.
Json recordOf(const MessageEndpoints::Message &m)
{
    Json r = Json::object();
    r["bubble"] = m.bubble;
    r["chatType"] = m.chatType;
    r["date"] = m.date;
    // destUid and gId exclude each other: a group message fills gId and leaves destUid empty, a
    // one-to-one message the reverse.
    r["destUid"] = m.chatType == 2 ? QString() : m.targetId;
    r["fingerPrintOfProtocal"] = m.fp;
    r["id"] = m.id;
    r["msgType"] = m.msgType;
    r["readState"] = m.readState;
    r["senderDisplayName"] = m.senderDisplayName;
    r["senderId"] = m.senderId;
    r["text"] = m.text;
    r["time"] = localTime(m.date);
    r["fingerPrintOfParent"] = m.parentFp;
    r["gId"] = m.chatType == 2 ? m.targetId : QString();
    return r;
}

// The body of a chat frame, read leniently: cy and ty may be numbers or decimal texts.
struct Body {
    // The whole body is kept beside the extracted fields because a group relay sends it on with
    // just parentFp replaced, so members not read here still reach the receivers.
    Json json;
    // onDataFrame() requires f to be the session's user and t to name a receiver or group; m
    // becomes the stored text.
    QString f, t, m, nickName, parentFp;
    int cy = 0;
    int ty = 0;
    int bubble = -1;
};

// None when the text is not a JSON object. Integers that are missing or do not read take the
// defaults given here, and testing f and t is left to the caller.
std::optional<Body> readBody(const QString &text)
{
    std::optional<Json> json = json_util::parse(text);
    if (!json || !json->is_object())
        return std::nullopt;
    Body b;
    b.json = *json;
    b.f = json_util::idText(*json, "f");
    b.t = json_util::idText(*json, "t");
    b.m = json_util::text(*json, "m");
    b.nickName = json_util::text(*json, "nickName");
    b.parentFp = json_util::text(*json, "parentFp");
    b.cy = int(intParam(*json, "cy").value_or(0));
    b.ty = int(intParam(*json, "ty").value_or(0));
    b.bubble = int(intParam(*json, "airbubblesType").value_or(-1));
    return b;
}

} // namespace

// The key under which keep() files a message, for callers outside this class. For a group the user
// is ignored.
QString MessageEndpoints::conversationKey(int chatType, const QString &user, const QString &peerOrGroup)
{
    return chatType == 2 ? groupKey(peerOrGroup) : pairKey(user, peerOrGroup);
}

// The constructor makes the new object a child of dev, which is how the next call finds it and why
// it is destroyed along with the service. Direct children alone are searched, so an instance
// deeper in the object tree is not picked up.
MessageEndpoints &MessageEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<MessageEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MessageEndpoints(dev);
}

MessageEndpoints::MessageEndpoints(DevService &dev)
    : QObject(&dev), m_dev(dev),
      m_connection(QStringLiteral("devservice-history-%1").arg(++g_connectionSerial)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Starts with a history in memory, so that storing and querying work before any
    // setHistoryPath().
    open(QString());
    // All live traffic enters through this signal. Frames that arrive before the first of() has
    // built the instance are not stored or relayed by it.
    connect(&dev.im(), &ImService::dataFrameReceived, this, &MessageEndpoints::onDataFrame);
}

MessageEndpoints::~MessageEndpoints()
{
    close();
}

// ---- History store -----------------------------------------------------------------------------------

void MessageEndpoints::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle sits in an inner block because removeDatabase() needs every copy of the
        // connection gone first; Qt warns otherwise. The false keeps database() from opening a
        // closed connection again just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Replaces whatever was open; an empty path means a database in memory. When a file opens but its
// tables cannot be made, the store falls back to memory and false is returned; the nested call has
// an empty path, so it cannot recurse further. When the file does not open at all, the connection
// stays closed and setHistoryPath() does the fallback.
bool MessageEndpoints::open(const QString &path)
{
    close();
    m_path = path;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // A database in memory belongs to this one connection and vanishes with it, so messages stored
    // before a switch to a file are not carried over.
    db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    // IF NOT EXISTS lets a file from an earlier run be opened with its contents. The unique fp is
    // what keep() relies on to notice a resend. AUTOINCREMENT never gives out an id twice, so the
    // upToId marks and hidden ids cannot come to mean a later message. The index matches the
    // paging queries: one conversation, ordered by date and then id.
    const char *const schema[] = {
        "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY AUTOINCREMENT, fp TEXT NOT NULL UNIQUE, "
        "conversation TEXT NOT NULL, chatType INTEGER NOT NULL, senderId TEXT NOT NULL, targetId TEXT NOT "
        "NULL, "
        "senderDisplayName TEXT, msgType INTEGER NOT NULL, text TEXT, date INTEGER NOT NULL, bubble INTEGER, "
        "parentFp TEXT, readState INTEGER NOT NULL DEFAULT 0, revoked INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS messages_page ON messages (conversation, date, id)",
        // What one user no longer sees: messages deleted by them, and everything up to a clear.
        "CREATE TABLE IF NOT EXISTS hidden (owner TEXT NOT NULL, messageId INTEGER NOT NULL, "
        "PRIMARY KEY (owner, messageId))",
        "CREATE TABLE IF NOT EXISTS cleared (owner TEXT NOT NULL, conversation TEXT NOT NULL, "
        "upToId INTEGER NOT NULL, PRIMARY KEY (owner, conversation))",
        // Group read receipts: the reader has read the group's messages up to this id.
        "CREATE TABLE IF NOT EXISTS groupReads (reader TEXT NOT NULL, gid TEXT NOT NULL, "
        "upToId INTEGER NOT NULL, PRIMARY KEY (reader, gid))",
    };
    for (const char *statement : schema) {
        if (!q.exec(QString::fromLatin1(statement))) {
            if (!path.isEmpty())
                open(QString());
            return false;
        }
    }
    // Everyone's messages: for the service's own user only, like the other data files (SQLite gives its
    // journal the file's permissions).
    if (!path.isEmpty())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// After a failure the store is an empty history in memory, so later calls still have a database;
// the false result is what tells the caller that nothing will outlast the process.
bool MessageEndpoints::setHistoryPath(const QString &path)
{
    if (open(path))
        return true;
    open(QString());
    return false;
}

// True when a row was added. OR IGNORE passes over a fingerprint already held without an error, so
// false may mean a duplicate or a failed insert; onDataFrame() looks the fingerprint up to tell
// them apart.
bool MessageEndpoints::keep(const Message &m)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(
        QStringLiteral("INSERT OR IGNORE INTO messages (fp, conversation, chatType, senderId, targetId, "
                       "senderDisplayName, msgType, text, date, bubble, parentFp, readState, revoked) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(m.fp);
    // The key is computed once and stored with the row. Changing the format of pairKey() or
    // groupKey() would leave the rows of existing files under keys that no query asks for.
    q.addBindValue(keyOf(m));
    q.addBindValue(m.chatType);
    q.addBindValue(m.senderId);
    q.addBindValue(m.targetId);
    q.addBindValue(m.senderDisplayName);
    q.addBindValue(m.msgType);
    q.addBindValue(m.text);
    // The cast matters where std::int64_t is long: QVariant has a constructor for qint64 but none
    // for long, and the call would be ambiguous.
    q.addBindValue(qint64(m.date));
    q.addBindValue(m.bubble);
    q.addBindValue(m.parentFp);
    q.addBindValue(m.readState);
    q.addBindValue(m.revoked ? 1 : 0);
    return q.exec() && q.numRowsAffected() == 1;
}

// Adds a batch in one transaction, which saves a commit per message. Fingerprints already held are
// passed over without stopping the rest: five messages of which two are known return 3. Nothing is
// relayed, no conversation is updated and messageStored is not emitted.
int MessageEndpoints::storeMessages(const QList<Message> &messages)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    db.transaction();
    int added = 0;
    for (const Message &m : messages)
        added += keep(m) ? 1 : 0;
    db.commit();
    return added;
}

// Looks through the whole table, whoever asks: revoked messages and those a user has hidden or
// cleared are found too, so callers test `revoked` and ownership themselves.
std::optional<MessageEndpoints::Message> MessageEndpoints::message(const QString &fp) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT %1 FROM messages WHERE fp = ?").arg(QLatin1String(kColumns)));
    q.addBindValue(fp);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readRow(q);
}

// Counts rows, revoked ones included; 0 also stands for a query that failed.
int MessageEndpoints::messageCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM messages")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// One page of a conversation as loginId sees it, newest first. With a fingerprint as anchor,
// queryStatus 2 gives the messages older than it, 3 the newer ones, and other values a page around
// it. The anchor itself appears just in the last case.
Json MessageEndpoints::page(const QString &loginId, const QString &fromId, int chatType,
                            const QString &fingerprint, int queryStatus, int pageSize) const
{
    // A size out of range is replaced by the default rather than cut to the nearest bound: 0 and
    // kMaxPageSize + 1 both give kPageSize.
    if (pageSize < 1 || pageSize > kMaxPageSize)
        pageSize = kPageSize;
    Json records = Json::array();
    const QString conversation = chatType == 2 ? groupKey(fromId) : pairKey(loginId, fromId);
    QSqlDatabase db = QSqlDatabase::database(m_connection);

    // What the user sees of the conversation: not revoked, after their last clear, not deleted by them.
    const QString visible = QStringLiteral(
        "conversation = :c AND revoked = 0 AND id > COALESCE((SELECT upToId FROM cleared WHERE owner = :o "
        "AND conversation = :c), 0) AND NOT EXISTS (SELECT 1 FROM hidden WHERE owner = :o AND messageId = "
        "messages.id)");
    // Runs one ordered, limited query over the visible messages. The date and id of the anchor are
    // bound when the condition mentions them; the condition "1" of a page without an anchor
    // ignores both.
    auto run = [&](const QString &condition, bool ascending, int limit, std::int64_t date, std::int64_t id) {
        QList<Message> out;
        // A page of one message around an anchor asks for 0 on both sides (1 / 2, then 1 - 1 - 0),
        // which needs no query.
        if (limit <= 0)
            return out;
        QSqlQuery q(db);
        const QString order = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
        // The condition and the column list are put into the SQL as text, so they must come from
        // constants in this method; the ids from the request go in as bound values.
        q.prepare(QStringLiteral("SELECT %1 FROM messages WHERE %2 AND %3 ORDER BY date %4, id %4 LIMIT %5")
                      .arg(QLatin1String(kColumns), visible, condition, order)
                      .arg(limit));
        q.bindValue(QStringLiteral(":c"), conversation);
        q.bindValue(QStringLiteral(":o"), loginId);
        if (condition.contains(QLatin1String(":d"))) {
            q.bindValue(QStringLiteral(":d"), qint64(date));
            q.bindValue(QStringLiteral(":i"), qint64(id));
        }
        if (q.exec()) {
            while (q.next())
                out.append(readRow(q));
        }
        return out;
    };

    // The id settles the order of messages with the same millisecond, here and in ORDER BY alike,
    // so that successive pages neither repeat nor skip one. With an anchor of date 1000 and id 5,
    // the message with date 1000 and id 4 is older and the one with id 6 newer.
    const QString older = QStringLiteral("(date < :d OR (date = :d AND id < :i))");
    const QString newer = QStringLiteral("(date > :d OR (date = :d AND id > :i))");
    QList<Message> rows; // newest first
    if (fingerprint.isEmpty()) {
        // No anchor: 1 and 2 give the newest page; nothing is newer than nothing.
        if (queryStatus != 3)
            rows = run(QStringLiteral("1"), false, pageSize, 0, 0);
    } else {
        // The anchor must be visible to the user in this very conversation. One that is unknown,
        // revoked, cleared, deleted by them or from elsewhere leaves the page empty instead of
        // falling back to the newest messages.
        QSqlQuery a(db);
        a.prepare(QStringLiteral("SELECT date, id FROM messages WHERE %1 AND fp = :f").arg(visible));
        a.bindValue(QStringLiteral(":c"), conversation);
        a.bindValue(QStringLiteral(":o"), loginId);
        a.bindValue(QStringLiteral(":f"), fingerprint);
        if (a.exec() && a.next()) {
            const std::int64_t date = a.value(0).toLongLong();
            const std::int64_t id = a.value(1).toLongLong();
            if (queryStatus == 2) {
                rows = run(older, false, pageSize, date, id);
            } else if (queryStatus == 3) {
                // Ascending order with a limit picks the messages next to the anchor; descending
                // would pick the newest of the conversation and leave a gap between. With 30 newer
                // messages and a page of 20, the nearest 20 are taken and then turned round to
                // newest first.
                rows = run(newer, true, pageSize, date, id);
                std::reverse(rows.begin(), rows.end());
            } else {
                // Around: up to half the page newer, the anchor, the rest older.
                QList<Message> after = run(newer, true, pageSize / 2, date, id);
                std::reverse(after.begin(), after.end());
                // Places the newer side could not fill go to the older one. For a page of 20, ten
                // newer messages leave 20 - 1 - 10 = 9 older, and three newer leave 16.
                QList<Message> before = run(older, false, pageSize - 1 - int(after.size()), date, id);
                rows = after;
                // The query above fetched just the anchor's date and id, so the full row is read
                // here.
                if (auto anchor = message(fingerprint))
                    rows.append(*anchor);
                rows.append(before);
            }
        }
    }
    for (const Message &m : std::as_const(rows))
        records.push_back(recordOf(m));
    return Json{{"records", std::move(records)}};
}

// Finds messages of type msgType whose text contains content, in conversations the user takes part
// in. With fromId every match is a hit of its own. Without it there is one hit per conversation:
// its newest match, with the number of matches in resultCount.
Json MessageEndpoints::search(const QString &loginId, const QString &content, const QString &fromId,
                              int msgType, int pageNum, int pageSize) const
{
    Json hits = Json::array();
    if (loginId.isEmpty())
        return hits;
    if (pageSize < 1 || pageSize > kMaxPageSize)
        pageSize = kSearchPageSize;
    pageNum = std::max(1, pageNum);

    // The groups whose history the user may read, each bound as a parameter of its own.
    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    QStringList memberOf;
    for (const QString &gid : groups.groupIds()) {
        if (groups.isMember(gid, loginId))
            memberOf << gid;
    }
    // One numbered placeholder per group, filled from memberOf at the same index further down; the
    // two lists must keep the same length and order.
    QStringList groupSlots;
    for (qsizetype i = 0; i < memberOf.size(); ++i)
        groupSlots << QStringLiteral(":g%1").arg(i);
    // With no groups the condition becomes the constant 0, which is false, so group messages drop
    // out while one-to-one messages still match.
    const QString inGroups = groupSlots.isEmpty()
                                 ? QStringLiteral("0")
                                 : QStringLiteral("targetId IN (%1)").arg(groupSlots.join(u','));

    // instr() compares exactly: case counts, and % or _ in the search text are ordinary
    // characters, unlike with LIKE. The clear mark is looked up by each row's own conversation,
    // since the rows may come from many.
    QString where =
        QStringLiteral("revoked = 0 AND msgType = :t AND (:q = '' OR instr(text, :q) > 0) "
                       "AND ((chatType = 0 AND (senderId = :o OR targetId = :o)) OR (chatType = 2 AND %1)) "
                       "AND id > COALESCE((SELECT upToId FROM cleared WHERE owner = :o AND conversation = "
                       "messages.conversation), 0) "
                       "AND NOT EXISTS (SELECT 1 FROM hidden WHERE owner = :o AND messageId = messages.id)")
            .arg(inGroups);
    // fromId may name a user or a group, so both keys are accepted. The membership condition still
    // holds, and a group the user is not in gives no hits.
    const bool oneConversation = !fromId.isEmpty();
    if (oneConversation)
        where += QStringLiteral(" AND conversation IN (:p, :gk)");

    // Both forms put the hit count right after kColumns: the constant 1 for single messages, or a
    // window count per conversation. The inner query counts and ranks before the outer one keeps
    // rank 1, so three matches in one chat and two in another give two rows with 3 and 2. LIMIT
    // and OFFSET therefore page over conversations, not messages.
    const QString sql =
        oneConversation
            ? QStringLiteral(
                  "SELECT %1, 1 FROM messages WHERE %2 ORDER BY date DESC, id DESC LIMIT :l OFFSET :f")
                  .arg(QLatin1String(kColumns), where)
            : QStringLiteral(
                  "SELECT %1, hits FROM (SELECT %1, COUNT(*) OVER (PARTITION BY conversation) AS hits, "
                  "ROW_NUMBER() OVER (PARTITION BY conversation ORDER BY date DESC, id DESC) AS newest "
                  "FROM messages WHERE %2) WHERE newest = 1 ORDER BY date DESC, id DESC LIMIT :l "
                  "OFFSET :f")
                  .arg(QLatin1String(kColumns), where);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return hits;
    q.bindValue(QStringLiteral(":t"), msgType);
    // A null text would bind as SQL NULL, which matches nothing; no text matches everything.
    q.bindValue(QStringLiteral(":q"), content.isEmpty() ? QStringLiteral("") : content);
    q.bindValue(QStringLiteral(":o"), loginId);
    for (qsizetype i = 0; i < memberOf.size(); ++i)
        q.bindValue(groupSlots[i], memberOf[i]);
    if (oneConversation) {
        q.bindValue(QStringLiteral(":p"), pairKey(loginId, fromId));
        q.bindValue(QStringLiteral(":gk"), groupKey(fromId));
    }
    q.bindValue(QStringLiteral(":l"), pageSize);
    // Widened before the multiplication so that a large page number cannot overflow int. Page 3
    // with 20 hits a page starts at offset 40.
    q.bindValue(QStringLiteral(":f"), qint64(pageNum - 1) * pageSize);
    if (!q.exec())
        return hits;
    while (q.next()) {
        const Message m = readRow(q);
        Json hit = Json::object();
        hit["chatType"] = m.chatType;
        hit["msgType"] = m.msgType;
        hit["resultCount"] = q.value(13).toLongLong();
        // Names the conversation from the searcher's side: the group, or the other person,
        // whichever of the two sent the message.
        hit["dataId"] = m.chatType == 2 ? m.targetId : (m.senderId == loginId ? m.targetId : m.senderId);
        hit["date"] = m.date;
        hit["text"] = m.text;
        hit["fp"] = m.fp;
        hit["senderId"] = m.senderId;
        hit["senderDisplayName"] = m.senderDisplayName;
        hits.push_back(std::move(hit));
    }
    return hits;
}

// Whether `reader` has read the message. Its sender always counts as a reader; an unknown
// fingerprint is unread.
bool MessageEndpoints::readBy(const QString &fp, const QString &reader) const
{
    const std::optional<Message> m = message(fp);
    if (!m)
        return false;
    if (m->senderId == reader)
        return true;
    // One-to-one messages carry the state in their own row, and it speaks for the receiver alone,
    // so for a third user the answer is false.
    if (m->chatType != 2)
        return m->targetId == reader && m->readState != 0;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT upToId FROM groupReads WHERE reader = ? AND gid = ?"));
    q.addBindValue(reader);
    q.addBindValue(m->targetId);
    // A group mark covers everything up to its id: with a mark at 40, message 40 is read and 41 is
    // not. No mark yet means unread.
    return q.exec() && q.next() && q.value(0).toLongLong() >= m->id;
}

// A group id takes precedence and peer is then ignored. For a group one mark per reader moves to
// the highest message id, or 0 when there is none; otherwise the messages themselves are flagged.
void MessageEndpoints::markRead(const QString &reader, const QString &peer, const QString &gid)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!gid.isEmpty()) {
        q.prepare(QStringLiteral(
            "INSERT INTO groupReads (reader, gid, upToId) VALUES (:r, :g, COALESCE((SELECT MAX(id) FROM "
            "messages WHERE conversation = :c), 0)) ON CONFLICT (reader, gid) DO UPDATE SET upToId = "
            "excluded.upToId"));
        q.bindValue(QStringLiteral(":r"), reader);
        q.bindValue(QStringLiteral(":g"), gid);
        q.bindValue(QStringLiteral(":c"), groupKey(gid));
        q.exec();
        return;
    }
    // Just what the peer sent to the reader is flagged. The reader's own messages share the
    // conversation, but their state tells whether the peer has read them.
    q.prepare(QStringLiteral("UPDATE messages SET readState = 1 WHERE conversation = ? AND senderId = ? AND "
                             "targetId = ? AND chatType = 0 AND readState = 0"));
    q.addBindValue(pairKey(reader, peer));
    q.addBindValue(peer);
    q.addBindValue(reader);
    q.exec();
}

// ---- Sessions and delivery ------------------------------------------------------------------------------

QString MessageEndpoints::userOf(int connection) const
{
    // A session counts once its login was accepted (a refused token leaves it nobody's).
    const QString session = m_dev.im().sessionOf(connection);
    if (session.isEmpty() || !m_dev.im().loginAccepted(connection))
        return QString();
    // The desktop session id made for an empty user serves as the prefix. Cutting it off maps a
    // user's desktop session and their other sessions to the same id, so both receive that user's
    // messages. A session that is nothing but the prefix is returned unchanged.
    const QString prefix = ImClientPlatform::desktop.sessionIdFor(QString());
    if (session.startsWith(prefix) && session.size() > prefix.size())
        return session.mid(prefix.size());
    return session;
}

QList<int> MessageEndpoints::sessionsOf(const QString &uid) const
{
    QList<int> out;
    // userOf() gives an empty id for connections without an accepted login, so an empty uid would
    // match all of those.
    if (uid.isEmpty())
        return out;
    for (int connection : m_dev.im().openConnections()) {
        if (userOf(connection) == uid)
            out.append(connection);
    }
    return out;
}

// Sends a data frame to the user's open sessions and returns how many took it; 0 means nothing was
// recorded either. The frame comes by value because its type and QoS are set here. With ownFps
// each session gets a new fingerprint, so their acknowledgements can be told apart.
int MessageEndpoints::deliver(const QString &uid, Protocol frame, bool qos, int skipConnection, bool ownFps)
{
    // While relays are dropped, the message is still stored and acknowledged by onDataFrame(); it
    // just does not reach anyone live.
    if (m_dropRelays)
        return 0;
    ImService &im = m_dev.im();
    frame.type = Protocol::kData;
    if (qos)
        frame.QoS = true;
    int sent = 0;
    for (int connection : sessionsOf(uid)) {
        if (connection == skipConnection)
            continue;
        Protocol out = frame;
        if (ownFps)
            out.fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString to = im.sessionOf(connection);
        // Both ways address the frame to the receiving session. Without qos the frame otherwise
        // goes out as it was passed in, its QoS field included.
        const bool written =
            qos ? im.sendData(connection, to, out.from.value_or(QString()), out.fp.value_or(QString()),
                              out.typeu, true, out.dataContent.value_or(QString()))
                : im.sendFrame(connection, [&] {
                      Protocol addressed = out;
                      addressed.to = to;
                      return addressed;
                  }());
        if (!written)
            continue;
        ++sent;
        // With own fingerprints each session's frame is a record of its own, since redeliver()
        // looks records up by fingerprint. Otherwise a single record after the loop stands for all
        // the user's sessions.
        if (ownFps)
            m_deliveries.append({uid, out});
    }
    if (sent > 0 && !ownFps)
        m_deliveries.append({uid, frame});
    return sent;
}

QList<MessageEndpoints::Delivery> MessageEndpoints::deliveriesTo(const QString &uid) const
{
    QList<Delivery> out;
    for (const Delivery &d : m_deliveries) {
        if (d.uid == uid)
            out.append(d);
    }
    return out;
}

// Sends a frame of the service's own, with "0" as its sender when the settings name no service id.
// The sessions of the user share one fingerprint.
int MessageEndpoints::sendNotice(const QString &uid, std::int64_t typeu, const QString &dataContent)
{
    QString from = Settings::imServiceId();
    if (from.isEmpty())
        from = QStringLiteral("0");
    Protocol frame;
    frame.from = from;
    frame.fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
    frame.typeu = typeu;
    frame.dataContent = dataContent;
    return deliver(uid, frame, true);
}

// Sends the frame as given, without forcing type or QoS as deliver() does and regardless of
// dropped relays. An empty `to` is filled with the session, while one already set is kept, which
// allows frames addressed to someone else.
int MessageEndpoints::inject(const QString &uid, const Protocol &frame)
{
    ImService &im = m_dev.im();
    int sent = 0;
    for (int connection : sessionsOf(uid)) {
        Protocol out = frame;
        if (out.to.value_or(QString()).isEmpty())
            out.to = im.sessionOf(connection);
        sent += im.sendFrame(connection, out) ? 1 : 0;
    }
    if (sent > 0)
        m_deliveries.append({uid, frame});
    return sent;
}

// Repeats recorded frames under their old fingerprint, as a network resend would look. They go to
// the sessions open now, not to those of the first delivery. An empty uid repeats the frame for
// each user who has a record of it.
int MessageEndpoints::redeliver(const QString &fp, const QString &uid)
{
    ImService &im = m_dev.im();
    const QList<Delivery> recorded = m_deliveries; // sending records nothing new
    int sent = 0;
    for (const Delivery &d : recorded) {
        // The recorded fingerprint is optional, and one that is unset compares unequal to any fp,
        // so such frames are passed over.
        if (d.frame.fp != fp || (!uid.isEmpty() && d.uid != uid))
            continue;
        for (int connection : sessionsOf(d.uid)) {
            Protocol out = d.frame;
            out.to = im.sessionOf(connection);
            sent += im.sendFrame(connection, out) ? 1 : 0;
        }
    }
    return sent;
}

// ---- Frames from the clients --------------------------------------------------------------------------

void MessageEndpoints::refuse(int connection, const Protocol &frame, const QString &reason)
{
    // The client gets no answer to a refused frame: it is recorded and signalled here, and the
    // callers return without acknowledging it.
    m_refusals.append({connection, frame, reason});
    emit frameRefused(reason);
}

void MessageEndpoints::acknowledge(int connection, const Protocol &frame)
{
    // QoS is optional, so an unset value is treated like false. The counter grows when the
    // acknowledgement was really written.
    if (frame.QoS != true || m_holdAcks)
        return;
    if (m_dev.im().sendFrame(connection, Protocol::acknowledgementOf(frame)))
        ++m_acksSent;
}

// Entry point for data frames from clients. Two-way clears are passed on, read receipts change the
// store, and chat frames are checked, stored, acknowledged and relayed. The identity comes from
// the session; ids inside a frame are compared with it before they are used.
void MessageEndpoints::onDataFrame(int connection, const Protocol &frame)
{
    // A frame without a type counts as kNoData. Types other than these four are left alone and are
    // not recorded as refusals.
    const std::int64_t typeu = frame.typeu.value_or(Protocol::kNoData);
    if (typeu != kChat && typeu != kGroupChatOut && typeu != kTwoWayClear && typeu != kReadReceipt)
        return;
    const QString user = userOf(connection);
    if (user.isEmpty()) {
        refuse(connection, frame, QStringLiteral("not logged in"));
        return;
    }
    const QString session = m_dev.im().sessionOf(connection);
    const QString content = frame.dataContent.value_or(QString());

    if (typeu == kTwoWayClear) {
        // The receiver clears the conversation named by the content: only the sender's own.
        const QString peer = frame.to.value_or(QString());
        // The receiver knows the conversation by the sender's id, so that is what the content must
        // hold: user 7 clearing with user 12 sends "7" to 12. Any other id would make the receiver
        // clear a chat with somebody else.
        if (content != user || peer.isEmpty()) {
            refuse(connection, frame, QStringLiteral("clear of another conversation"));
            return;
        }
        Protocol out = frame;
        // The session id replaces whatever sender the client wrote into the frame.
        out.from = session;
        deliver(peer, out, false);
        return;
    }
    if (typeu == kReadReceipt) {
        const std::optional<Json> body = json_util::parse(content);
        if (!body || !body->is_object()) {
            refuse(connection, frame, QStringLiteral("unreadable receipt"));
            return;
        }
        const QString fromUid = json_util::idText(*body, "fromUid");
        // fromUid may be missing; when present it must be the session's user. markRead() is given
        // the session's user in either case.
        if (!fromUid.isEmpty() && fromUid != user) {
            refuse(connection, frame, QStringLiteral("receipt for another user"));
            return;
        }
        markRead(user, json_util::idText(*body, "toUid"), json_util::idText(*body, "groupId"));
        return;
    }

    const std::optional<Body> body = readBody(content);
    if (!body) {
        refuse(connection, frame, QStringLiteral("unreadable body"));
        return;
    }
    if (body->f != user) {
        refuse(connection, frame, QStringLiteral("sender is not the session's user"));
        return;
    }
    const QString fp = frame.fp.value_or(QString());
    // The fingerprint is the unique key of the history and the means of recognising a resend, so a
    // message without one cannot be kept.
    if (fp.isEmpty() || body->t.isEmpty()) {
        refuse(connection, frame, QStringLiteral("no fingerprint or receiver"));
        return;
    }
    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    const bool group = typeu == kGroupChatOut;
    // Checked before storing, because a stored group message is at once visible to the members
    // through page() and search().
    if (group && !groups.isMember(body->t, user)) {
        refuse(connection, frame, QStringLiteral("sender is not a member"));
        return;
    }

    Message m;
    m.fp = fp;
    m.chatType = group ? 2 : 0;
    m.senderId = user;
    m.targetId = body->t;
    m.senderDisplayName = body->nickName;
    m.msgType = body->ty;
    m.text = body->m;
    // The service's clock decides, not a time from the client, so differing device clocks do not
    // disturb the order of the history.
    m.date = m_clock();
    m.bubble = body->bubble;
    // A group record points to its own fingerprint, matching the parentFp put into the relayed
    // bodies below. One-to-one messages keep what the client sent.
    m.parentFp = group ? fp : body->parentFp;
    if (!keep(m)) {
        // A fingerprint already kept is a resend of a frame that did arrive (its acknowledgement was lost):
        // acknowledged again, delivered once only. Another sender's fingerprint is not theirs to confirm.
        const std::optional<Message> held = message(fp);
        if (held && held->senderId == user)
            acknowledge(connection, frame);
        else
            refuse(connection, frame,
                   held ? QStringLiteral("fingerprint of another sender's message")
                        : QStringLiteral("not stored"));
        return;
    }
    // Must stay behind keep(): a resend returns above, so it cannot raise the unread count a
    // second time.
    updateConversations(m);
    emit messageStored(fp);
    // Only what is stored is confirmed.
    acknowledge(connection, frame);

    if (!group) {
        Protocol out;
        out.from = session;
        out.fp = fp;
        out.typeu = kChat;
        out.dataContent = content;
        // The sender's other sessions get a copy and the sending connection is left out. A message
        // to oneself is complete with this call, hence the test before the next one.
        deliver(user, out, true, connection);
        if (body->t != user)
            deliver(body->t, out, true);
        return;
    }
    // Group deliveries carry the record's fingerprint in parentFp; each frame has its own fp so that the
    // acknowledgements of the members stay apart.
    Json relayed = body->json;
    relayed["parentFp"] = fp;
    const QString relayedText = json_util::dump(relayed);
    // The sender is a member too and is served like the rest. Here the sending connection is not
    // passed as the one to skip, unlike in the one-to-one branch.
    for (const Json &member : groups.members(body->t)) {
        Protocol out;
        out.from = session;
        out.typeu = kGroupChatIn;
        out.dataContent = relayedText;
        deliver(json_util::idText(member, "user_uid"), out, true, 0, true);
    }
}

// Brings the conversation list of each party up to date with a message just stored, making the
// entry when there is none. One-to-one entries are filed under the other person's id, group
// entries under the group id.
void MessageEndpoints::updateConversations(const Message &m)
{
    ConversationEndpoints &conversations = ConversationEndpoints::of(m_dev);
    // The nickname of the user record comes first, then that of the account, then empty text, for
    // which update() has its own fallback.
    auto nicknameOf = [&](const QString &uid) {
        if (auto record = m_dev.userRecord(uid)) {
            const QString name = json_util::text(*record, "nickname");
            if (!name.isEmpty())
                return name;
        }
        if (auto account = AccountEndpoints::of(m_dev).account(uid))
            return account->nickname;
        return QString();
    };
    auto update = [&](const QString &owner, const QString &id, const QString &name, bool unread) {
        Json changes = Json::object();
        changes["chatType"] = m.chatType;
        changes["message"] = m.text;
        changes["msgType"] = m.msgType;
        changes["msgTime2"] = m.date;
        changes["lastUid"] = m.senderId;
        changes["lastNickName"] = m.senderDisplayName;
        // A new message brings back a conversation that its owner had removed from the list.
        changes["deleted"] = false;
        // The group with the id of a friend is another conversation.
        const std::optional<Json> existing = conversations.conversation(owner, id, m.chatType);
        const std::int64_t before = existing ? json_util::integer(*existing, "unreadEntries") : 0;
        // The count is read and written back as a whole: 4 unread become 5 for a receiver and stay
        // 4 for the sender.
        changes["unreadEntries"] = before + (unread ? 1 : 0);
        if (m.chatType == 2 && m.msgType == 10 && owner != m.senderId) {
            // A mention of the owner (or of everyone) marks the conversation.
            const std::optional<Json> at = json_util::parse(m.text);
            // isAll equal to 1 names everyone. Without a mention "at" is left out of the changes,
            // rather than set to 0, so the mark of an earlier message is not overwritten here.
            bool named = at && at->is_object() && json_util::integer(*at, "isAll") == 1;
            if (at && at->is_object() && (*at).contains("userIds") && (*at)["userIds"].is_array()) {
                // Ids in the list count when they are texts; an entry given as a number does not
                // match.
                for (const Json &u : (*at)["userIds"])
                    named = named || (u.is_string() && QString::fromStdString(u.get<std::string>()) == owner);
            }
            if (named)
                changes["at"] = 1;
        }
        // An existing entry keeps its name when no better one is known, while a new one needs
        // something to show and falls back to the id.
        if (existing) {
            if (!name.isEmpty())
                changes["nickName"] = name;
            conversations.changeConversation(owner, id, changes, m.chatType);
        } else {
            changes["id"] = id;
            changes["nickName"] = name.isEmpty() ? id : name;
            conversations.putConversation(owner, changes);
        }
    };

    if (m.chatType == 2) {
        const std::optional<Json> group = GroupEndpoints::of(m_dev).group(m.targetId);
        const QString name = group ? json_util::text(*group, "g_name") : QString();
        for (const Json &member : GroupEndpoints::of(m_dev).members(m.targetId)) {
            const QString uid = json_util::idText(member, "user_uid");
            update(uid, m.targetId, name, uid != m.senderId);
        }
        return;
    }
    update(m.senderId, m.targetId, nicknameOf(m.targetId), false);
    // A message to oneself has one entry, already updated above without an unread mark; a second
    // pass would count it as unread.
    if (m.targetId != m.senderId) {
        // The name sent with the message wins over the stored nickname, which is looked up just
        // when the message has none.
        const QString senderName =
            m.senderDisplayName.isEmpty() ? nicknameOf(m.senderId) : m.senderDisplayName;
        update(m.targetId, m.senderId, senderName, true);
    }
}

// ---- Endpoints ------------------------------------------------------------------------------------------

void MessageEndpoints::refusePath(const QString &path, const QString &msg, std::int64_t status)
{
    // A second call for the same path replaces its status and text.
    m_refused.insert(path, qMakePair(status, msg));
}

void MessageEndpoints::allowPath(const QString &path)
{
    m_refused.remove(path);
}

QStringList MessageEndpoints::refusedPaths() const
{
    QStringList paths = m_refused.keys();
    paths.sort();
    return paths;
}

// Turns off the path refusals, the dropped relays and the held acknowledgements. Recorded
// deliveries and refusals stay.
void MessageEndpoints::resetFailures()
{
    m_refused.clear();
    m_dropRelays = false;
    m_holdAcks = false;
}

// handle() does not consult this, so a caller that wants the switches honoured has to ask here
// first.
std::optional<DevService::Reply> MessageEndpoints::refusedReply(const DevService::Request &request) const
{
    if (auto it = m_refused.constFind(request.path); it != m_refused.constEnd())
        return DevService::plainReply(it->first, nullptr, it->second);
    return std::nullopt;
}

// None means that the path is not one of the routes at the top, which leaves the request to other
// handlers. Known paths get a reply even when their parameters are refused.
std::optional<DevService::Reply> MessageEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    const Json params = request.params();
    if (path == kGetPage) {
        const QString loginId = textParam(params, "loginId");
        const QString fromId = textParam(params, "fromId");
        const std::optional<std::int64_t> queryStatus = intParam(params, "queryStatus");
        const int chatType = int(intParam(params, "chatType").value_or(0));
        // The range is tested on the wide integer, before the cast to int further down could fold
        // a huge value into 1 to 3.
        if (loginId.isEmpty() || fromId.isEmpty() || !queryStatus || *queryStatus < 1 || *queryStatus > 3)
            return refusal(kBadParams);
        GroupEndpoints &groups = GroupEndpoints::of(m_dev);
        if (chatType == 2 && groups.hasGroup(fromId) && !groups.isMember(fromId, loginId))
            return refusal(kNotGroupMember);
        return ok(page(loginId, fromId, chatType, json_util::text(params, "fingerPrintOfProtocal"),
                       int(*queryStatus), int(intParam(params, "pageSize").value_or(kPageSize))));
    }
    if (path == kSearch)
        return searchMessages(params);
    if (path == kClear)
        return clearMessages(params);
    if (path == kDelete)
        return deleteMessage(params);
    if (path == kRevoke)
        return revokeMessage(params);
    if (path == kCollectAdd)
        return addCollect(params);
    if (path == kCollectQuery)
        return queryCollect(params);
    if (path == kCollectDelete)
        return deleteCollect(params);
    return std::nullopt;
}

std::optional<DevService::Reply> MessageEndpoints::searchMessages(const Json &params) const
{
    const QString loginId = textParam(params, "loginId");
    const std::optional<std::int64_t> pageNum = devservice_page::pageNumber(params, "pageNum");
    // Outside 1..kMaxPageSize the search takes its own size; past the bound of every page it is refused.
    const std::int64_t pageSize = devservice_page::pageInteger(params, "pageSize").value_or(kSearchPageSize);
    if (loginId.isEmpty() || !pageNum || pageSize > devservice_page::kMaxPageSize)
        return refusal(kBadParams);
    // A negative size becomes 0 here, and search() replaces 0 with kSearchPageSize.
    return ok(search(loginId, json_util::text(params, "content"), textParam(params, "fromId"),
                     int(intParam(params, "msgType").value_or(0)), int(*pageNum),
                     int(std::max<std::int64_t>(pageSize, 0))));
}

// Hides the present history from this user alone: the rows stay for the other side. When the
// highest id is 57, the mark is 57 and message 58 shows again. Clearing once more moves the same
// mark forward, and an empty conversation gets mark 0.
std::optional<DevService::Reply> MessageEndpoints::clearMessages(const Json &params)
{
    const QString owner = textParam(params, "loginId");
    const QString fromId = textParam(params, "fromId");
    if (owner.isEmpty() || fromId.isEmpty())
        return refusal(kBadParams);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // The id is not known to be a user or a group: both conversations it could name are cleared.
    for (const QString &conversation : {pairKey(owner, fromId), groupKey(fromId)}) {
        q.prepare(QStringLiteral(
            "INSERT INTO cleared (owner, conversation, upToId) VALUES (:o, :c, COALESCE((SELECT MAX(id) FROM "
            "messages WHERE conversation = :c), 0)) ON CONFLICT (owner, conversation) DO UPDATE SET upToId = "
            "excluded.upToId"));
        q.bindValue(QStringLiteral(":o"), owner);
        q.bindValue(QStringLiteral(":c"), conversation);
        q.exec();
    }
    Json changes = Json::object();
    changes["clearTime2"] = m_clock();
    changes["message"] = "";
    ConversationEndpoints::of(m_dev).changeConversation(owner, fromId, changes);
    return ok();
}

std::optional<DevService::Reply> MessageEndpoints::deleteMessage(const Json &params)
{
    const QString owner = textParam(params, "userId");
    const QString destUid = textParam(params, "destUid");
    // Several fingerprints may come in one text. Empty pieces are dropped, so "a,,b" names two,
    // and a text of nothing but commas is refused.
    const QStringList fps = json_util::text(params, "fp").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (owner.isEmpty() || destUid.isEmpty() || fps.isEmpty())
        return refusal(kBadParams);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    for (const QString &fp : fps) {
        // Only a message of this conversation can be hidden from its owner.
        q.prepare(
            QStringLiteral("INSERT OR IGNORE INTO hidden (owner, messageId) SELECT :o, id FROM messages "
                           "WHERE fp = :f AND conversation IN (:p, :g)"));
        // INSERT with SELECT adds nothing when no message of the conversation matches, and OR
        // IGNORE lets a repeated delete pass. The reply is the same in these cases, so a client
        // may safely repeat the request.
        q.bindValue(QStringLiteral(":o"), owner);
        q.bindValue(QStringLiteral(":f"), fp.trimmed());
        q.bindValue(QStringLiteral(":p"), pairKey(owner, destUid));
        q.bindValue(QStringLiteral(":g"), groupKey(destUid));
        q.exec();
    }
    // The conversation now previews the newest message left, as the client describes it.
    Json changes = Json::object();
    changes["message"] = json_util::text(params, "lastMsg");
    changes["msgType"] = intParam(params, "msgType").value_or(0);
    // Without a readable lastTime the entry keeps its former time.
    if (auto time = intParam(params, "lastTime"))
        changes["msgTime2"] = *time;
    changes["lastUid"] = json_util::text(params, "lastUid");
    changes["lastNickName"] = json_util::text(params, "lastName");
    ConversationEndpoints::of(m_dev).changeConversation(owner, destUid, changes);
    return ok();
}

// Takes a message back for everyone. In a group its sender, the owner or an admin may do so;
// between two users, its sender alone.
std::optional<DevService::Reply> MessageEndpoints::revokeMessage(const Json &params)
{
    const QString uid = textParam(params, "uid");
    const QString fp = textParam(params, "fp");
    const QString groupId = textParam(params, "groupId");
    const QString toUid = textParam(params, "toUid");
    // Exactly one of groupId and toUid must be given: the comparison is true when both are empty
    // and when both are set.
    if (uid.isEmpty() || fp.isEmpty() || (groupId.isEmpty() == toUid.isEmpty()))
        return refusal(kBadParams);
    const std::optional<Message> m = message(fp);
    // A message already revoked is answered like one that does not exist, so a second revoke
    // reports failure.
    if (!m || m->revoked)
        return refusal(kNoMessage);
    bool allowed = false;
    if (!groupId.isEmpty()) {
        // The message must belong to the group named, otherwise an admin of one group could revoke
        // in another.
        if (m->chatType != 2 || m->targetId != groupId)
            return refusal(kNoMessage);
        allowed = m->senderId == uid;
        if (!allowed) {
            GroupEndpoints &groups = GroupEndpoints::of(m_dev);
            const std::optional<Json> group = groups.group(groupId);
            allowed = group && json_util::idText(*group, "g_owner_user_uid") == uid;
            for (const Json &member : groups.members(groupId)) {
                if (json_util::idText(member, "user_uid") == uid)
                    allowed = allowed || json_util::idText(member, "isAdmin") == QLatin1String("1");
            }
        }
    } else {
        // The pair key ignores direction, so the receiver passes this test as well and is refused
        // by the sender test below with its own reason.
        if (m->chatType != 0 || pairKey(m->senderId, m->targetId) != pairKey(uid, toUid))
            return refusal(kNoMessage);
        allowed = m->senderId == uid;
    }
    if (!allowed)
        return refusal(kNotAllowed);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // The row stays, so its fingerprint remains taken and a late resend of the frame cannot bring
    // the message back.
    q.prepare(QStringLiteral("UPDATE messages SET revoked = 1 WHERE id = ?"));
    q.addBindValue(qint64(m->id));
    q.exec();
    return ok();
}

std::optional<DevService::Reply> MessageEndpoints::addCollect(const Json &params)
{
    const QString uid = textParam(params, "uid");
    const QString fingerprint = json_util::text(params, "fingerprint");
    if (uid.isEmpty() || fingerprint.isEmpty())
        return refusal(kBadParams);
    Json record = Json::object();
    // Ids grow by one per record added here and are what deleteCollect() looks for. Collecting the
    // same fingerprint again makes a further record.
    record["id"] = m_nextCollectId++;
    record["uid"] = uid;
    record["content"] = json_util::text(params, "content");
    record["fingerprint"] = fingerprint;
    record["fromUid"] = json_util::idText(params, "fromUid");
    record["createTime"] =
        QDateTime::fromMSecsSinceEpoch(m_clock()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    record["type"] = QString::number(intParam(params, "type").value_or(0));
    record["fromName"] = json_util::text(params, "fromName");
    m_collections.append(record);
    return ok();
}

QList<Json> MessageEndpoints::collections(const QString &uid) const
{
    QList<Json> out;
    // Records are appended as they come in, so walking backwards gives the newest first.
    for (auto it = m_collections.crbegin(); it != m_collections.crend(); ++it) {
        if (json_util::idText(*it, "uid") == uid)
            out.append(*it);
    }
    return out;
}

// Files a ready-made record without checking its fields or giving it an id. A uid already in the
// record wins over the argument, and anything but a JSON object is dropped silently.
void MessageEndpoints::addCollectionRecord(const QString &uid, Json record)
{
    if (!record.is_object())
        return;
    if (!record.contains("uid"))
        record["uid"] = uid;
    m_collections.append(std::move(record));
}

std::optional<DevService::Reply> MessageEndpoints::queryCollect(const Json &params) const
{
    const QString uid = textParam(params, "uid");
    if (uid.isEmpty())
        return refusal(kBadParams);
    // Without a size in the request a page holds 1000 records, which is also the largest size
    // allowed.
    const auto window =
        devservice_page::pageOf(params, {.noKey = "pageNum", .defaultSize = 1000, .largestSize = 1000});
    if (!window)
        return refusal(kBadParams);
    return ok(Json{{"records", window->of(collections(uid))}});
}

std::optional<DevService::Reply> MessageEndpoints::deleteCollect(const Json &params)
{
    const std::optional<std::int64_t> id = intParam(params, "id");
    if (!id)
        return refusal(kBadParams);
    for (qsizetype i = 0; i < m_collections.size(); ++i) {
        if (json_util::integer(m_collections[i], "id") == *id) {
            // Returning right after the removal matters: the later elements have moved up by one,
            // and the loop index would skip the next of them.
            m_collections.removeAt(i);
            return ok();
        }
    }
    return refusal(QStringLiteral("收藏不存在"));
}
