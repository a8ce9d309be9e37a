/*
 * Turns control calls into changes of the service's state and reads back what it recorded. A
 * request enters at handle(), which checks path prefix and client, cuts the prefix off to get the
 * operation, reads the parameters and passes them to the in-process methods above it. Those keep
 * no state here: they look up the account, contact, group, message and IM objects belonging to the
 * same DevService and work on them. The listing methods copy the recorded frames, deliveries and
 * requests into JSON arrays, with an empty filter meaning no filter.
 */
#include "devservice/control_endpoints.h"
#include "devservice/json_params.h"

#include "devservice/contact_endpoints.h"

#include <QUuid>

#include "devservice/account_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/map_places.h"
#include "devservice/message_endpoints.h"
#include "engine/settings.h"

namespace {

// Request paths are compared without a leading slash. handle() uses this prefix to claim a path,
// and requests() uses it to leave the control traffic out of its listing.
const QLatin1String kControlPrefix("devservice/");

DevService::Reply controlOk(const Json &data = nullptr)
{
    return DevService::plainReply(10000, data, QString());
}

// Used for bad parameters. A wrong client or an unknown operation is answered in handle() with
// jsonReply and an explicit HTTP status instead.
DevService::Reply controlBad(const QString &message)
{
    return DevService::plainReply(10001, nullptr, message);
}

// The trim makes an id of blanks only count as missing in the isEmpty() checks below. Passwords,
// nicknames and frame contents are read with json_util::text instead, without this trim.
QString text(const Json &params, const char *key)
{
    return json_util::idText(params, key).trimmed();
}

// Integer parameters: a number or decimal text.
const auto integer = devservice_json::integerParam;

// `value` with every secret as the request log hides it, looking into texts that hold JSON too (a frame's
// "dataContent" is a JSON text, and the login frame's carries the token). Sets `changed` when anything was
// hidden; what holds no secret stays exactly as it was.
Json withSecretsHidden(const Json &value, bool *changed)
{
    if (value.is_string()) {
        const std::string &inner = value.get_ref<const std::string &>();
        // A cheap look at the first character, so that plain text such as "hello" never reaches
        // the parser.
        if (inner.empty() || (inner.front() != '{' && inner.front() != '['))
            return value;
        const std::optional<Json> parsed = json_util::parse(QByteArray::fromStdString(inner));
        if (!parsed || !parsed->is_structured())
            return value;
        // A flag of its own, because `changed` may already be true from a neighbouring value. With
        // the shared flag, a text holding no secret would be written anew, and lose its spacing,
        // just because a key beside it was hidden.
        bool innerChanged = false;
        const Json hidden = withSecretsHidden(*parsed, &innerChanged);
        if (!innerChanged)
            return value;
        *changed = true;
        // Goes back in as a string, not as an object, so the field keeps the type it had in the
        // frame.
        return Json(json_util::dump(hidden).toStdString());
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(withSecretsHidden(item, changed));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        // A secret key's value is replaced whole, whatever its type, without looking inside it.
        // Null stays null, so the listing still shows that no value was given.
        if (DevService::isSecretKey(QString::fromStdString(it.key())) && !it.value().is_null()) {
            out[it.key()] = DevService::kRedacted;
            *changed = true;
        } else {
            out[it.key()] = withSecretsHidden(it.value(), changed);
        }
    }
    return out;
}

// A received frame's text as the control side shows it: secrets hidden as in the request log. A text with
// no secret in it, or that is no JSON at all, is shown as it came.
QString shownFrameText(const QString &text)
{
    const std::optional<Json> parsed = json_util::parse(text);
    if (!parsed || !parsed->is_structured())
        return text;
    bool changed = false;
    const Json hidden = withSecretsHidden(*parsed, &changed);
    // The original text is preferred because a parse and dump can alter spacing and key order even
    // where nothing was hidden.
    return changed ? json_util::dump(hidden) : text;
}

} // namespace

ControlEndpoints &ControlEndpoints::of(DevService &dev)
{
    // The instance is stored nowhere but among the DevService's direct children, so this lookup is
    // what keeps it to one per service.
    auto *existing = dev.findChild<ControlEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new ControlEndpoints(dev);
}

// Passing &dev as the parent lets of() find this object again and makes the DevService its owner,
// which is why of() can use a bare new.
ControlEndpoints::ControlEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

// ---- In process -------------------------------------------------------------------------------------

QString ControlEndpoints::addUser(const QString &uid, const QString &phone, const QString &password,
                                  const QString &nickname)
{
    // A contact record that already exists is left as it is, nickname included. The account step
    // below runs in both cases, and the token comes from there.
    if (!m_dev.userRecord(uid)) {
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        record["user_phone"] = phone;
        // Known to the contacts too, so the user's friend list (empty) and offline requests answer.
        ContactEndpoints::of(m_dev).addUser(record);
    }
    return AccountEndpoints::of(m_dev).addUser(uid, phone, password, nickname);
}

void ControlEndpoints::addGroup(const QString &gid, const QString &name, const QString &owner,
                                const QString &ownerNickname, const QList<Member> &members)
{
    // The group has to be made before its members are added, and the owner goes in ahead of the
    // others to stand first.
    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    Json fields = Json::object();
    fields["g_name"] = name;
    fields["g_owner_user_uid"] = owner;
    fields["g_owner_name"] = ownerNickname;
    groups.addGroup(gid, fields);
    if (!owner.isEmpty())
        groups.addMember(gid, owner, ownerNickname, true);
    for (const Member &m : members) {
        // An owner who is also listed as a member is skipped, otherwise the entry would be added
        // twice and its own admin value would compete with the owner's. With owner "7" and members
        // "7" and "8", the calls are "7" as admin, then "8".
        if (m.uid != owner)
            groups.addMember(gid, m.uid, m.nickname, m.admin);
    }
}

int ControlEndpoints::injectFrame(const QString &uid, std::int64_t typeu, const QString &dataContent,
                                  const QString &from, const QString &fp)
{
    Protocol frame;
    QString sender = from;
    // Falls back in two steps: the configured service identity, then "0" when none is configured,
    // so the frame never leaves with an empty sender.
    if (sender.isEmpty())
        sender = Settings::imServiceId().isEmpty() ? QStringLiteral("0") : Settings::imServiceId();
    frame.from = sender;
    // A fixed fp lets a caller name the frame later, for example in redeliver(). A generated one
    // is a UUID in its 36-character form without braces.
    frame.fp = fp.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : fp;
    frame.type = Protocol::kData;
    frame.typeu = typeu;
    frame.QoS = false;
    frame.dataContent = dataContent;
    return MessageEndpoints::of(m_dev).inject(uid, frame);
}

int ControlEndpoints::redeliver(const QString &fp, const QString &uid)
{
    return MessageEndpoints::of(m_dev).redeliver(fp, uid);
}

int ControlEndpoints::sendNotice(const QString &uid, std::int64_t typeu, const QString &dataContent)
{
    return MessageEndpoints::of(m_dev).sendNotice(uid, typeu, dataContent);
}

bool ControlEndpoints::addCollection(const QString &uid, const Json &record)
{
    // An empty uid is refused as well as a record that is no object. Nothing inside the record is
    // checked.
    if (uid.isEmpty() || !record.is_object())
        return false;
    MessageEndpoints::of(m_dev).addCollectionRecord(uid, record);
    return true;
}

bool ControlEndpoints::setFailures(const Json &switches)
{
    // The switches below are independent tests, not alternatives: one object may carry several,
    // and they are applied in the order of the code.
    if (!switches.is_object())
        return false;
    MessageEndpoints &messages = MessageEndpoints::of(m_dev);
    bool applied = false;
    // Runs before the other switches, so {"reset": true, "holdPath": "a"} clears the earlier state
    // and ends with "a" held.
    if (json_util::flag(switches, "reset")) {
        messages.resetFailures();
        for (const QString &path : m_dev.heldPaths()) {
            // The hold is lifted before the waiting replies go. The other way round, a reply made
            // between the two steps would be held with nothing left to let it go. The releasePath
            // switch keeps the same order.
            m_dev.unholdPath(path);
            m_dev.releaseHeld(path);
        }
        applied = true;
    }
    if (const QString path = text(switches, "refusePath"); !path.isEmpty()) {
        QString msg = json_util::text(switches, "msg");
        if (msg.isEmpty())
            msg = QStringLiteral("服务繁忙，请稍后再试");
        // A status that is absent or no integer falls back to kStatusRefused, just as an empty msg
        // falls back to the default text.
        messages.refusePath(path, msg,
                            integer(switches, "status").value_or(MessageEndpoints::kStatusRefused));
        applied = true;
    }
    if (const QString path = text(switches, "allowPath"); !path.isEmpty()) {
        messages.allowPath(path);
        applied = true;
    }
    // Replies of one path wait until released (a slow answer overtaken by a later request).
    if (const QString path = text(switches, "holdPath"); !path.isEmpty()) {
        m_dev.holdPath(path);
        applied = true;
    }
    if (const QString path = text(switches, "releasePath"); !path.isEmpty()) {
        m_dev.unholdPath(path);
        m_dev.releaseHeld(path);
        applied = true;
    }
    // Only a JSON boolean counts, since false is a real setting here and must be told apart from a
    // missing key. The text "true" or the number 1 is passed over and does not make the call
    // succeed.
    if (switches.contains("holdAcks") && switches["holdAcks"].is_boolean()) {
        messages.setHoldAcks(switches["holdAcks"].get<bool>());
        applied = true;
    }
    if (switches.contains("dropRelays") && switches["dropRelays"].is_boolean()) {
        messages.setDropRelays(switches["dropRelays"].get<bool>());
        applied = true;
    }
    return applied;
}

Json ControlEndpoints::frames(const QString &uid) const
{
    const MessageEndpoints &messages = MessageEndpoints::of(m_dev);
    ImService &im = m_dev.im();
    Json out = Json::array();
    for (const ImService::RecordedFrame &f : im.frames()) {
        // The user is looked up from the connection when the listing is made; it is not read from
        // the recorded frame.
        const QString user = messages.userOf(f.connection);
        if (!uid.isEmpty() && user != uid)
            continue;
        Json entry = Json::object();
        entry["connection"] = f.connection;
        entry["session"] = im.sessionOf(f.connection);
        entry["user"] = user;
        entry["text"] = shownFrameText(f.text);
        out.push_back(std::move(entry));
    }
    return out;
}

Json ControlEndpoints::deliveries(const QString &uid) const
{
    Json out = Json::array();
    for (const MessageEndpoints::Delivery &d : MessageEndpoints::of(m_dev).deliveries()) {
        if (!uid.isEmpty() && d.uid != uid)
            continue;
        // A braced list of pairs that each start with a text becomes a JSON object, not an array
        // of arrays. The replies below are built the same way.
        out.push_back(Json{{"uid", d.uid}, {"frame", d.frame.toJson()}});
    }
    return out;
}

Json ControlEndpoints::requests(const QString &path) const
{
    Json out = Json::array();
    for (const DevService::Request &r : m_dev.requests()) {
        // The prefix test comes first, so asking for a control path such as "devservice/frames"
        // gives an empty list. Other paths must match in full, not by their beginning.
        if (r.path.startsWith(kControlPrefix) || (!path.isEmpty() && r.path != path))
            continue;
        Json entry = Json::object();
        entry["method"] = QString::fromLatin1(r.method);
        entry["path"] = r.path;
        entry["params"] = r.loggedParams();
        out.push_back(std::move(entry));
    }
    return out;
}

// ---- Over HTTP ------------------------------------------------------------------------------------

std::optional<DevService::Reply> ControlEndpoints::handle(const DevService::Request &request)
{
    // No value means the path belongs to someone else, which differs from an error reply: under
    // the prefix an answer is always given, if only a 404.
    if (!request.path.startsWith(kControlPrefix))
        return std::nullopt;
    // Control reaches into every user's sessions and history: never for another machine.
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    // "devservice/frames/inject" becomes "frames/inject".
    const QString op = request.path.mid(kControlPrefix.size());
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const Json params = request.params();
    // Takes the first query item called uid or path, and the three listings share the result. It
    // is fully decoded, so a path sent with %2F compares equal to the stored one. Without such an
    // item the filter is empty and the whole list is returned.
    const QString filter = [&] {
        for (const auto &[k, v] : request.query.queryItems(QUrl::FullyDecoded)) {
            if (k == QLatin1String("uid") || k == QLatin1String("path"))
                return v;
        }
        return QString();
    }();

    if (get && op == QLatin1String("frames"))
        return controlOk(frames(filter));
    if (get && op == QLatin1String("deliveries"))
        return controlOk(deliveries(filter));
    if (get && op == QLatin1String("requests"))
        return controlOk(requests(filter));
    // The readable operations are done, so what follows may assume POST. A GET of "users", an
    // unknown GET and other methods all end here.
    if (!post)
        return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}},
                                     404);

    if (op == QLatin1String("users")) {
        const QString uid = text(params, "uid");
        if (uid.isEmpty())
            return controlBad(QStringLiteral("uid missing"));
        const QString token = addUser(uid, text(params, "phone"), json_util::text(params, "password"),
                                      json_util::text(params, "nickname"));
        return controlOk(Json{{"token", token}});
    }
    if (op == QLatin1String("groups")) {
        const QString gid = text(params, "gid");
        if (gid.isEmpty())
            return controlBad(QStringLiteral("gid missing"));
        QList<Member> members;
        if (params.contains("members") && params["members"].is_array()) {
            for (const Json &m : params["members"]) {
                // Entries without a uid are dropped silently and the group is still made; a
                // "members" value that is no array counts as no members.
                const QString uid = text(m, "uid");
                if (!uid.isEmpty())
                    members.append({uid, json_util::text(m, "nickname"), json_util::flag(m, "admin")});
            }
        }
        addGroup(gid, json_util::text(params, "name"), text(params, "owner"),
                 json_util::text(params, "ownerNickname"), members);
        return controlOk(Json{{"gid", gid}});
    }
    if (op == QLatin1String("frames/inject")) {
        const QString uid = text(params, "uid");
        const std::optional<std::int64_t> typeu = integer(params, "typeu");
        // `!typeu` asks whether a value was given, not whether it is zero: a typeu of 0 passes.
        if (uid.isEmpty() || !typeu)
            return controlBad(QStringLiteral("uid or typeu missing"));
        return controlOk(Json{{"sent", injectFrame(uid, *typeu, json_util::text(params, "dataContent"),
                                                   text(params, "from"), text(params, "fp"))}});
    }
    if (op == QLatin1String("frames/redeliver")) {
        const QString fp = text(params, "fp");
        if (fp.isEmpty())
            return controlBad(QStringLiteral("fp missing"));
        return controlOk(Json{{"sent", redeliver(fp, text(params, "uid"))}});
    }
    if (op == QLatin1String("notices")) {
        const QString uid = text(params, "uid");
        const std::optional<std::int64_t> typeu = integer(params, "typeu");
        if (uid.isEmpty() || !typeu)
            return controlBad(QStringLiteral("uid or typeu missing"));
        return controlOk(Json{{"sent", sendNotice(uid, *typeu, json_util::text(params, "dataContent"))}});
    }
    if (op == QLatin1String("collections")) {
        const auto record = params.find("record");
        // find() gives end() for a missing key and also for JSON that is no object, so both are
        // refused before the iterator is read. An empty uid is caught inside addCollection(),
        // hence the shared message.
        if (record == params.end() || !addCollection(text(params, "uid"), *record))
            return controlBad(QStringLiteral("uid or record missing"));
        return controlOk(Json{{"kept", true}});
    }
    if (op == QLatin1String("places")) {
        const auto pois = params.find("pois");
        if (pois == params.end() || !pois->is_array())
            return controlBad(QStringLiteral("pois missing"));
        MapPlaces::of(m_dev).seed(*pois);
        // Counts the entries of the given array; they are not examined here.
        return controlOk(Json{{"kept", pois->size()}});
    }
    if (op == QLatin1String("failures")) {
        if (!setFailures(params))
            return controlBad(QStringLiteral("no switch given"));
        // The reply describes the state after the change, including switches set by earlier calls,
        // so a caller sees what is still in force.
        const MessageEndpoints &messages = MessageEndpoints::of(m_dev);
        Json refused = Json::array();
        for (const QString &path : messages.refusedPaths())
            refused.push_back(path);
        Json held = Json::array();
        for (const QString &path : m_dev.heldPaths())
            held.push_back(path);
        return controlOk(Json{{"dropRelays", messages.dropsRelays()},
                              {"holdAcks", messages.holdsAcks()},
                              {"refused", std::move(refused)},
                              {"held", std::move(held)}});
    }
    // Reached by a POST to an unknown name, and also by a POST to one of the three listings.
    return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}}, 404);
}
