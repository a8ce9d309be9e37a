/*
 * Keeps users, friendships, pending requests and black lists in memory and changes them from two
 * sides: friend frames arriving through onDataFrame and HTTP requests arriving through handle. A
 * friendship is stored once per side, each with its own relation keys, and friendRecord lays those
 * keys over the user's record when answering. A request filed by one frame waits in the asked
 * user's list until another frame accepts or drops it. storeJson and loadStore turn this state
 * into one JSON document and back; handle changes memory only, and flush writes the document out.
 */
#include "devservice/contact_endpoints.h"

#include <QDateTime>
#include <QScopeGuard>

#include "devservice/account_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/page_window.h"
#include "devservice/private_file.h"

namespace {

// An array, not a pointer, because handle takes the prefix length from its sizeof.
const char kFriendsPrefix[] = "io-im/api/friends/";
const QString kNotFound = QStringLiteral("用户不存在");
const QString kNotFriend = QStringLiteral("对方不是您的好友");

// Uids from frames, requests and user records are read through this one conversion, so that they
// compare as the same kind of text.
QString contactText(const Json &params, const char *key)
{
    return json_util::idText(params, key);
}

} // namespace

ContactEndpoints &ContactEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<ContactEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ContactEndpoints(dev);
}

ContactEndpoints::ContactEndpoints(DevService &dev)
    : QObject(&dev), m_dev(dev), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Frames that arrive before this connection is made are not seen, so the instance has to exist
    // before the first friend frame.
    connect(&dev.im(), &ImService::dataFrameReceived, this, &ContactEndpoints::onDataFrame);
}

QStringList ContactEndpoints::pendingRequestsFor(const QString &owner) const
{
    QStringList out;
    // Each stored request wraps the asking user's record in "friends", hence the two steps to the
    // uid. value() yields an empty list for an unknown owner and adds no entry.
    for (const Json &request : m_requests.value(owner))
        out << contactText(request.value("friends", Json::object()), "user_uid");
    return out;
}

void ContactEndpoints::onDataFrame(int connection, const Protocol &frame)
{
    // A frame without a type becomes -1 and is ignored like the other types that are not handled
    // here.
    const std::int64_t typeu = frame.typeu.value_or(-1);
    if (typeu != 5 && typeu != 8 && typeu != 9)
        return;
    // A request or an answer is kept before anyone hears of it, as the HTTP side's changes are.
    const auto keep = qScopeGuard([this] { flush(); });
    MessageEndpoints &messages = MessageEndpoints::of(m_dev);
    const QString sender = messages.userOf(connection);
    const std::optional<Json> body = json_util::parse(frame.dataContent.value_or(QString()));
    if (!body || !body->is_object()) {
        refuseFrame(QStringLiteral("typeu %1: the body is no JSON object").arg(typeu));
        return;
    }
    // A frame speaks only for the user whose session sent it.
    const QString own = contactText(*body, "localUserUid");
    // The empty test matters on its own: with no user behind the connection, a body with an empty
    // localUserUid would otherwise equal the empty sender and pass.
    if (sender.isEmpty() || own != sender) {
        refuseFrame(QStringLiteral("typeu %1: localUserUid is not the sending session's user").arg(typeu));
        return;
    }
    if (typeu == 5) {
        const QString asked = contactText(*body, "friendUserUid");
        // Refuses an unknown user, a request to oneself and one to somebody already in the
        // sender's friend list; the friendship is looked up from the sender's side.
        if (!m_users.contains(asked) || asked == own || isFriend(own, asked)) {
            refuseFrame(QStringLiteral("typeu 5: nobody to ask"));
            return;
        }
        // addFriendRequest just appends, so the earlier request of the same sender is dropped
        // first. Asking twice leaves one request, with the newer text and time, at the end of the
        // list.
        m_requests[asked].removeIf([&own](const Json &r) {
            return contactText(r.value("friends", Json::object()), "user_uid") == own;
        });
        addFriendRequest(asked, own, contactText(*body, "desc"), m_clock());
        messages.sendNotice(asked, 7, frame.dataContent.value_or(QString()));
        return;
    }
    // For an answer the roles turn round: the sender is the one who was asked, so the request is
    // looked for in the sender's own list.
    const QString asking = contactText(*body, "srcUserUid");
    QList<Json> &pending = m_requests[own];
    // Removing and checking are one step: the count tells whether a request existed, and a second
    // answer to the same request removes 0 and is refused.
    const qsizetype removed = pending.removeIf([&asking](const Json &r) {
        return contactText(r.value("friends", Json::object()), "user_uid") == asking;
    });
    if (removed == 0) {
        refuseFrame(QStringLiteral("typeu %1: no pending request of srcUserUid").arg(typeu));
        return;
    }
    // A type 9 answer is complete once the request is gone; what follows is for acceptance only.
    if (typeu == 9)
        return;
    // addFriend fills one side only, so it is called for both. Each side starts with an empty
    // relation.
    addFriend(own, asking);
    addFriend(asking, own);
    messages.sendNotice(asking, 8, frame.dataContent.value_or(QString()));
    messages.sendNotice(own, 8, frame.dataContent.value_or(QString()));
}

// ---- Keeping the users between runs --------------------------------------------------------------

Json ContactEndpoints::storeJson() const
{
    // Users are written as an array in the order they were added, because findUserBy returns the
    // first match and that order has to survive a reload.
    Json users = Json::array();
    // The service's own copy of a record is the one the profile endpoints change and answer: it is kept.
    for (const QString &uid : m_userOrder)
        users.push_back(m_dev.userRecord(uid).value_or(m_users.value(uid)));
    // Keys in a stable order, so that an unchanged store writes the same bytes.
    const auto sortedKeys = [](const auto &hash) {
        QStringList keys = hash.keys();
        keys.sort();
        return keys;
    };
    // Only the owners are sorted. Within one owner the friends keep their order, since that is the
    // order queryFriendsList answers in; requests and black lists below are treated the same way.
    Json friends = Json::object();
    for (const QString &owner : sortedKeys(m_friends)) {
        Json list = Json::array();
        for (const Friend &f : m_friends.value(owner))
            list.push_back(Json{{"uid", f.uid.toStdString()}, {"relation", f.relation}});
        friends[owner.toStdString()] = std::move(list);
    }
    Json requests = Json::object();
    for (const QString &to : sortedKeys(m_requests)) {
        Json list = Json::array();
        for (const Json &r : m_requests.value(to))
            list.push_back(r);
        requests[to.toStdString()] = std::move(list);
    }
    Json black = Json::object();
    for (const QString &owner : sortedKeys(m_black)) {
        Json list = Json::array();
        for (const QString &uid : m_black.value(owner))
            list.push_back(uid.toStdString());
        black[owner.toStdString()] = std::move(list);
    }
    // loadStore accepts exactly this version and needs all four sections, so a change of layout
    // has to be made in both methods.
    return Json{
        {"version", 1}, {"users", users}, {"friends", friends}, {"requests", requests}, {"black", black}};
}

// Reads the whole document into local containers and moves them into the members only when every
// part has passed. A false return therefore leaves the users, friendships, requests and black
// lists as they were.
bool ContactEndpoints::loadStore(const Json &store)
{
    // The object test comes first because value() throws on JSON that is not an object.
    if (!store.is_object() || store.value("version", Json()) != Json(1))
        return false;
    // A missing section becomes null, which fails the type tests below; an empty section has to be
    // present as [] or {}.
    const Json users = store.value("users", Json());
    const Json friends = store.value("friends", Json());
    const Json requests = store.value("requests", Json());
    const Json black = store.value("black", Json());
    if (!users.is_array() || !friends.is_object() || !requests.is_object() || !black.is_object())
        return false;
    QHash<QString, Json> loadedUsers;
    QList<QString> order;
    for (const Json &record : users) {
        const QString uid = record.is_object() ? contactText(record, "user_uid") : QString();
        // A record that is no object has an empty uid here and is refused with the rest.
        // Duplicates are refused because the order list must name each user once.
        if (uid.isEmpty() || loadedUsers.contains(uid))
            return false;
        loadedUsers.insert(uid, record);
        order.append(uid);
    }
    QHash<QString, QList<Friend>> loadedFriends;
    for (auto it = friends.begin(); it != friends.end(); ++it) {
        if (!it.value().is_array())
            return false;
        QList<Friend> &list = loadedFriends[QString::fromStdString(it.key())];
        for (const Json &f : it.value()) {
            // The object test must stay in front, as value() needs an object. The uid itself is
            // not looked up among the users: friendRecord has a fallback for a friend without a
            // record.
            if (!f.is_object() || !f.value("uid", Json()).is_string() ||
                !f.value("relation", Json()).is_object())
                return false;
            list.append(Friend{QString::fromStdString(f["uid"].get<std::string>()), f["relation"]});
        }
    }
    QHash<QString, QList<Json>> loadedRequests;
    for (auto it = requests.begin(); it != requests.end(); ++it) {
        if (!it.value().is_array())
            return false;
        QList<Json> &list = loadedRequests[QString::fromStdString(it.key())];
        for (const Json &r : it.value()) {
            if (!r.is_object())
                return false;
            list.append(r);
        }
    }
    QHash<QString, QStringList> loadedBlack;
    for (auto it = black.begin(); it != black.end(); ++it) {
        if (!it.value().is_array())
            return false;
        QStringList &list = loadedBlack[QString::fromStdString(it.key())];
        for (const Json &uid : it.value()) {
            if (!uid.is_string())
                return false;
            list.append(QString::fromStdString(uid.get<std::string>()));
        }
    }
    m_users = std::move(loadedUsers);
    m_userOrder = std::move(order);
    m_friends = std::move(loadedFriends);
    m_requests = std::move(loadedRequests);
    m_black = std::move(loadedBlack);
    // storeJson prefers the DevService's copy of a record, so the loaded ones are handed over
    // here; otherwise a record it already held would be written back in place of the loaded one.
    for (const QString &uid : std::as_const(m_userOrder))
        m_dev.setUserRecord(uid, m_users.value(uid));
    return true;
}

bool ContactEndpoints::useDataFile(const QString &file, QString *error)
{
    // The two callbacks are the two directions of the same store: loadStore takes in what the file
    // holds, storeJson produces what is to be written.
    return m_dataFile.use(
        file, QStringLiteral("users"), [this](const Json &store) { return loadStore(store); },
        [this] { return storeJson(); }, error);
}

// The test for a file comes first, so without one the store is not even turned into JSON and the
// call succeeds.
bool ContactEndpoints::flush()
{
    // Who is whose friend, and who blocked whom, is the users' own business: the file is the owner's only.
    return !m_dataFile.isSet() || m_dataFile.write(storeJson());
}

// Adding a known uid again replaces its record but keeps its place in the order. Both copies, here
// and in the DevService, are set together.
void ContactEndpoints::addUser(const Json &record)
{
    const QString uid = contactText(record, "user_uid");
    if (!m_users.contains(uid))
        m_userOrder.append(uid);
    m_users.insert(uid, record);
    m_dev.setUserRecord(uid, record);
}

// Changes this store's copy alone; unlike addUser it does not pass the record on to the
// DevService.
void ContactEndpoints::updateUser(const Json &record)
{
    const QString uid = contactText(record, "user_uid");
    if (m_users.contains(uid))
        m_users.insert(uid, record);
}

void ContactEndpoints::addFriend(const QString &owner, const QString &friendUid, const Json &relation)
{
    // For an existing friend the relation is replaced as a whole, not merged: a stored
    // friendRemark is lost when the new relation is an empty object.
    if (Friend *existing = findFriend(owner, friendUid)) {
        existing->relation = relation;
        return;
    }
    m_friends[owner].append(Friend{friendUid, relation});
    // queryFriendsList prefers a raw list over the stored friends, so a raw list left in place
    // would hide the friend just added.
    m_rawFriends.remove(owner);
}

// Overrides the answer of queryFriendsList only. The stored friends stay, and isFriend and
// relation still go by them.
void ContactEndpoints::setRawFriendList(const QString &owner, const Json &elements)
{
    m_rawFriends.insert(owner, elements);
}

void ContactEndpoints::addFriendRequest(const QString &to, const QString &from, const QString &message,
                                        qint64 timeMs)
{
    // The asker's record is copied as it stands now, so later profile changes do not show in a
    // waiting request. An unknown asker gets a minimal record with the uid as nickname.
    Json record = m_users.value(from, Json{{"user_uid", from}, {"nickname", from}});
    record["ex1"] = message;
    record["ex10"] = QString::number(timeMs);
    // The "friends" wrapper is what pendingRequestsFor and onDataFrame look into to find the
    // asker, so its shape must match theirs.
    m_requests[to].append(Json{{"friends", record}});
}

void ContactEndpoints::setGroupMembers(const QString &gId, const QList<Json> &members)
{
    GroupEndpoints::of(m_dev).setMemberRecords(gId, members);
}

void ContactEndpoints::setCheckCountRefusal(std::optional<std::pair<qint64, QString>> refusal)
{
    m_checkRefusal = std::move(refusal);
}

// Returns a pointer into the stored list so that callers can change the relation in place. It is
// good only until that list or the hash changes, so use it at once and do not keep it. Looking up
// with find() adds no entry for an unknown owner.
ContactEndpoints::Friend *ContactEndpoints::findFriend(const QString &owner, const QString &friendUid)
{
    auto it = m_friends.find(owner);
    if (it == m_friends.end())
        return nullptr;
    for (Friend &f : *it) {
        if (f.uid == friendUid)
            return &f;
    }
    return nullptr;
}

bool ContactEndpoints::isFriend(const QString &owner, const QString &friendUid) const
{
    // The cast lets a const method share findFriend, which does not change any friendship itself;
    // the result is only compared with null here.
    return const_cast<ContactEndpoints *>(this)->findFriend(owner, friendUid) != nullptr;
}

Json ContactEndpoints::relation(const QString &owner, const QString &friendUid) const
{
    const Friend *f = const_cast<ContactEndpoints *>(this)->findFriend(owner, friendUid);
    return f ? f->relation : Json::object();
}

// The user's record as `owner` sees it: the friendship's keys over the user's own.
Json ContactEndpoints::friendRecord(const QString &owner, const QString &friendUid) const
{
    // A uid without a record still gives a usable entry, with the uid as nickname. When the two
    // are not friends the relation is empty and the user's plain record comes back, which is how
    // strangers and blocked users who are not friends are shown.
    Json record = m_users.value(friendUid, Json{{"user_uid", friendUid}, {"nickname", friendUid}});
    const Json rel = relation(owner, friendUid);
    for (auto it = rel.begin(); it != rel.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

std::optional<Json> ContactEndpoints::findUserBy(const QString &text) const
{
    // Without this, an empty search would match the first user whose phone or account number reads
    // as empty text.
    if (text.isEmpty())
        return std::nullopt;
    // A user who turned a way of being found off ("2") is not found that way.
    for (const QString &uid : m_userOrder) {
        const Json &record = m_users[uid];
        // Each way has its own switch: a user with allowPhoneSearch "2" is still found by account
        // number. An absent switch is not "2" and so leaves that way open.
        const bool byPhone = contactText(record, "phone") == text &&
                             contactText(record, "allowPhoneSearch") != QLatin1String("2");
        const bool byAccount = contactText(record, "accountNumber") == text &&
                               contactText(record, "allowNicknameSearch") != QLatin1String("2");
        if (byPhone || byAccount)
            return record;
    }
    return std::nullopt;
}

// Tries the two notes routes first, which answer with plain replies, then the endpoints under the
// friends prefix, which mostly answer in an envelope. No value means that the request is not
// answered here.
std::optional<DevService::Reply> ContactEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    const Json params = request.params();
    auto text = [&](const char *key) { return contactText(params, key); };
    auto ok = [&](const std::optional<Json> &data = std::nullopt) {
        return m_dev.envelopeReply(10000, data);
    };
    auto refuse = [&](const QString &msg) { return m_dev.envelopeReply(10001, std::nullopt, msg); };

    if (path == QLatin1String("io-note/api/post/getUnreadMessageNumber")) {
        if (m_interaction)
            return DevService::plainReply(10000, *m_interaction, QString());
        return DevService::plainReply(
            10000, NotesEndpoints::of(m_dev).unreadCounts(AccountEndpoints::of(m_dev).signedInCaller(request)),
            QString());
    }
    // Scripted follows answer for the users they were set for; the others' follows are the notes store's.
    if (path == QLatin1String("io-note/api/post/getMySubscribePageList") &&
        m_follows.contains(text("userId"))) {
        const QList<Json> users = m_follows.value(text("userId"));
        const auto window = devservice_page::pageOf(params, {.defaultSize = 1});
        if (!window)
            return DevService::plainReply(10001, nullptr, QStringLiteral("参数错误"));
        Json page = Json::object();
        // The size of the whole list, not of the page being answered.
        page["count"] = users.size();
        page["pageNo"] = window->no;
        page["pageSize"] = window->size;
        page["extend"] = nullptr;
        page["lists"] = window->of(users);
        return DevService::plainReply(10000, page, QString());
    }
    if (!path.startsWith(QLatin1String(kFriendsPrefix)))
        return std::nullopt;
    // sizeof counts the closing zero, hence the minus 1: the prefix has 18 characters and sizeof
    // is 19, so "io-im/api/friends/markStar" leaves "markStar".
    const QString endpoint = path.mid(int(sizeof(kFriendsPrefix)) - 1);
    // The bare-uid form: the deciphered newData is the uid itself.
    const QString bareUid = request.newDataPlain.value_or(QString());

    if (endpoint == QLatin1String("queryFriendsList")) {
        // The empty test also covers a request without newData, which was turned into an empty uid
        // above.
        if (bareUid.isEmpty() || !m_users.contains(bareUid))
            return refuse(kNotFound);
        if (m_rawFriends.contains(bareUid))
            return ok(m_rawFriends.value(bareUid));
        Json list = Json::array();
        for (const Friend &f : m_friends.value(bareUid))
            list.push_back(friendRecord(bareUid, f.uid));
        return ok(list);
    }
    if (endpoint == QLatin1String("getOfflineFriendsRequest")) {
        if (bareUid.isEmpty() || !m_users.contains(bareUid))
            return refuse(kNotFound);
        // Reading does not use the requests up: they are answered again on each call until an
        // accepting or refusing frame removes them.
        Json list = Json::array();
        for (const Json &r : m_requests.value(bareUid))
            list.push_back(r);
        return ok(list);
    }
    if (endpoint == QLatin1String("getFriendsInfo")) {
        const QString me = text("my_uid");
        // In this case friend_mail is compared with phone and account numbers by findUserBy.
        // Finding nobody is a success without data, not a refusal.
        if (text("use_mail") == QLatin1String("0")) {
            const auto found = findUserBy(text("friend_mail"));
            if (!found)
                return ok(std::nullopt);
            return ok(friendRecord(me, contactText(*found, "user_uid")));
        }
        const QString uid = text("friend_uid");
        if (!m_users.contains(uid))
            return std::nullopt; // the DevService's own user records answer
        return ok(friendRecord(me, uid));
    }
    if (endpoint == QLatin1String("updateFriendRemark")) {
        Friend *f = findFriend(text("user_uid"), text("friend_user_uid"));
        if (!f)
            return refuse(kNotFriend);
        // Remark and description belong to the side of user_uid; the friend's own entry for that
        // user is left alone.
        f->relation["friendRemark"] = text("remark");
        f->relation["friendMoreDesc"] = text("more_desc");
        return ok();
    }
    if (endpoint == QLatin1String("addFriendsCheckCount")) {
        // The scripted refusal goes first, so it applies even to users this store does not know.
        if (m_checkRefusal)
            return m_dev.envelopeReply(m_checkRefusal->first, std::nullopt, m_checkRefusal->second);
        if (!m_users.contains(text("userId")) || !m_users.contains(text("toUserId")))
            return refuse(kNotFound);
        return ok();
    }
    if (endpoint == QLatin1String("deleteFriend")) {
        const QString me = text("local_uid");
        const QString other = text("friend_uid");
        // Only the caller's side has to exist, but both sides are removed below. The black lists
        // are not touched, so a blocked friend stays blocked after the deletion.
        if (!findFriend(me, other))
            return refuse(kNotFriend);
        m_friends[me].removeIf([&](const Friend &f) { return f.uid == other; });
        m_friends[other].removeIf([&](const Friend &f) { return f.uid == me; });
        return ok();
    }
    if (endpoint == QLatin1String("blackmailFriends")) {
        const QString me = text("localUserUid");
        const QString other = text("friendUserUid");
        const QString flag = text("isBlackmail");
        if (!m_users.contains(me) || !m_users.contains(other) ||
            (flag != QLatin1String("1") && flag != QLatin1String("2")))
            return refuse(kNotFound);
        QStringList &black = m_black[me];
        // Removing before adding keeps one entry per user: blocking B in [B, C] gives [C, B]. With
        // flag "2" the removal alone is the unblocking.
        black.removeAll(other);
        if (flag == QLatin1String("1"))
            black.append(other);
        // Blocking works without a friendship too, in which case only the black list changes.
        // Where entries exist, each side records its own view: isBlackmail for the one who blocks,
        // oppositeBlackmail for the other.
        if (Friend *mine = findFriend(me, other))
            mine->relation["isBlackmail"] = flag;
        if (Friend *theirs = findFriend(other, me))
            theirs->relation["oppositeBlackmail"] = flag;
        return ok();
    }
    if (endpoint == QLatin1String("markStar") || endpoint == QLatin1String("unmarkStar")) {
        Friend *f = findFriend(text("uid"), text("friendUid"));
        if (!f)
            return refuse(kNotFriend);
        // Stored as text, "1" or "0", in the caller's entry only, and from there it reaches the
        // friend list through friendRecord.
        f->relation["isStar"] = endpoint == QLatin1String("markStar") ? "1" : "0";
        return ok();
    }
    if (endpoint == QLatin1String("queryBlackFriends")) {
        const QString me = text("userId");
        if (!m_users.contains(me))
            return refuse(kNotFound);
        // The black list travels plain.
        Json list = Json::array();
        for (const QString &uid : m_black.value(me)) {
            // The user record plus the entry keys the black list names (the blocked user is both the one
            // whose profile opens and the one an unblock names).
            Json entry = friendRecord(me, uid);
            // The same values under a second name, taken after the merge in friendRecord. A
            // missing one becomes null, so both keys are present in each entry.
            entry["account"] = entry.value("accountNumber", Json(nullptr));
            entry["avatar"] = entry.value("userAvatarFileName", Json(nullptr));
            entry["friendUserUid"] = uid;
            entry["toUid"] = uid;
            list.push_back(entry);
        }
        return DevService::plainReply(10000, list, QString());
    }
    // An endpoint under the friends prefix that matches none of the names above is left
    // unanswered, just as a foreign path is.
    return std::nullopt;
}
