/*
 * Keeps the records of waiting calls and passes call signals between users' IM connections. Over
 * HTTP a caller creates a record, the callee finds it through latest and answers it, and either
 * party deletes it; handle picks the step by path. These steps compare what callerOf proves with
 * the ids in the request or the record before they change or show one. keep fills m_records and
 * m_parties together, but a deletion touches m_records alone. Signals go a separate way through
 * onDataFrame, which checks and relays them without reading the records.
 */
#include "devservice/call_endpoints.h"

#include "devservice/account_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/json_params.h"
#include "devservice/media_rights.h"
#include "devservice/message_endpoints.h"

namespace {

const QString kWaitingCreate = QStringLiteral("io-im/api/call/waiting/create");
const QString kWaitingAnswer = QStringLiteral("io-im/api/call/waiting/answer");
const QString kWaitingDelete = QStringLiteral("io-im/api/call/waiting/delete");
const QString kWaitingLatest = QStringLiteral("io-im/api/call/waiting/latest");
const QString kWaitingControl = QStringLiteral("devservice/calls/waiting");
constexpr std::int64_t kWaitingOk = 10000;
constexpr std::int64_t kWaitingRefused = 10001;

QString waitingField(const Json &record, const char *key)
{
    return DevService::paramText(record, key);
}

DevService::Reply waitingRefused(const QString &msg)
{
    return DevService::plainReply(kWaitingRefused, nullptr, msg);
}

} // namespace

CallEndpoints &CallEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<CallEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new CallEndpoints(dev);
}

CallEndpoints::CallEndpoints(DevService &dev) : QObject(&dev), m_dev(dev)
{
    connect(&dev.im(), &ImService::dataFrameReceived, this, &CallEndpoints::onDataFrame);
}

// Appends without looking for an earlier record of the same channel: create checks that itself,
// the control route does not. Parties are noted only for an object with a chanId, and a later
// record of the channel replaces them.
void CallEndpoints::keep(const Json &record, bool asText)
{
    m_records.append({record, false, asText});
    const QString chanId = record.is_object() ? waitingField(record, "chanId") : QString();
    if (!chanId.isEmpty())
        m_parties.insert(chanId, {waitingField(record, "fromUserId"), waitingField(record, "toUserId")});
}

std::optional<QPair<QString, QString>> CallEndpoints::partiesOf(const QString &chanId) const
{
    const auto it = m_parties.constFind(chanId);
    if (it == m_parties.constEnd())
        return std::nullopt;
    return *it;
}

// Searches from the oldest, so of two records on one channel, which the control route can bring
// about, the older is found. An empty id matches nothing, so a record without a chanId cannot be
// reached this way.
int CallEndpoints::indexOf(const QString &chanId) const
{
    if (chanId.isEmpty())
        return -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (waitingField(m_records[i].record, "chanId") == chanId)
            return i;
    }
    return -1;
}

// The dump wrapped in Json makes data a JSON string that holds JSON text, which the reader has to
// parse a second time.
Json CallEndpoints::replyData(const Waiting &w) const
{
    return w.asText ? Json(json_util::dump(w.record).toStdString()) : w.record;
}

std::optional<DevService::Reply> CallEndpoints::handle(const DevService::Request &request)
{
    if (request.path == kWaitingControl)
        return control(request);
    if (request.path != kWaitingCreate && request.path != kWaitingAnswer && request.path != kWaitingDelete &&
        request.path != kWaitingLatest)
        return std::nullopt;
    const Json params = request.params();
    if (request.path == kWaitingCreate)
        return create(request, params);
    if (request.path == kWaitingAnswer)
        return answer(request, params);
    if (request.path == kWaitingDelete)
        return remove(request, params);
    return latest(request, params);
}

DevService::Reply CallEndpoints::create(const DevService::Request &request, const Json &params)
{
    const QString chanId = waitingField(params, "chanId");
    const QString from = waitingField(params, "fromUserId");
    if (chanId.isEmpty() || from.isEmpty() || waitingField(params, "toUserId").isEmpty())
        return waitingRefused(QStringLiteral("参数错误"));
    if (AccountEndpoints::of(m_dev).callerOf(request, from) != from)
        return waitingRefused(QStringLiteral("无权操作"));
    // A channel is placed by one caller: not over a record still there, nor on a channel (or its media room)
    // another caller holds.
    const QString holder = MediaRights::of(m_dev).claimant(chanId);
    const auto parties = partiesOf(chanId);
    // Example: A calls B on c1 and the record is deleted. indexOf now gives -1, but the kept
    // parties still name A first, so B is refused on c1, while A may place a call there again
    // unless MediaRights names another claimant.
    if (indexOf(chanId) >= 0 || (parties && parties->first != from) || (!holder.isEmpty() && holder != from))
        return waitingRefused(QStringLiteral("通话已存在"));
    // Built key by key, so extra parameters are dropped. A mode that integerParam cannot read is
    // stored as null and does not refuse the call.
    Json record = Json::object();
    for (const char *key : {"chanId", "fromUserId", "fromUserName", "toUserId", "toUserName"})
        record[key] = waitingField(params, key).toStdString();
    const std::optional<std::int64_t> mode = devservice_json::integerParam(params, "mode");
    record["mode"] = mode ? Json(*mode) : Json(nullptr);
    record["callData"] = waitingField(params, "callData").toStdString();
    keep(record);
    return DevService::plainReply(kWaitingOk, nullptr);
}

DevService::Reply CallEndpoints::answer(const DevService::Request &request, const Json &params)
{
    const int at = indexOf(waitingField(params, "chanId"));
    if (at < 0)
        return DevService::plainReply(kWaitingOk, nullptr);
    Waiting &w = m_records[at];
    const QString callee = waitingField(w.record, "toUserId");
    // The callee is taken from the record, not from the request. Without the isEmpty test a record
    // with no callee would match whenever callerOf gives an empty id.
    if (callee.isEmpty() ||
        AccountEndpoints::of(m_dev).callerOf(request, waitingField(params, "toUserId")) != callee)
        return waitingRefused(QStringLiteral("无权操作"));
    w.answered = true;
    return DevService::plainReply(kWaitingOk, replyData(w));
}

DevService::Reply CallEndpoints::remove(const DevService::Request &request, const Json &params)
{
    const int at = indexOf(waitingField(params, "chanId"));
    // Deleting what is already gone succeeds, so when both parties delete, the second gets the
    // same reply as the first.
    if (at < 0)
        return DevService::plainReply(kWaitingOk, nullptr);
    const Json &record = m_records[at].record;
    const QString from = waitingField(record, "fromUserId");
    const QString to = waitingField(record, "toUserId");
    // Either party may name themselves; the headers must prove it.
    const AccountEndpoints &accounts = AccountEndpoints::of(m_dev);
    const bool party = (!from.isEmpty() && accounts.callerOf(request, from) == from) ||
                       (!to.isEmpty() && accounts.callerOf(request, to) == to);
    if (!party)
        return waitingRefused(QStringLiteral("无权操作"));
    // record refers into the list and must not be read after this step.
    m_records.removeAt(at);
    return DevService::plainReply(kWaitingOk, nullptr);
}

DevService::Reply CallEndpoints::latest(const DevService::Request &request, const Json &params) const
{
    const QString me = AccountEndpoints::of(m_dev).callerOf(request, waitingField(params, "toUserId"));
    if (me.isEmpty())
        return DevService::plainReply(kWaitingOk, nullptr);
    // Walks from the newest back: with records open for X, answered for X and open for Y, in that
    // order, X gets the first one. is_object is tested before the field is read because the
    // control route can keep any JSON value.
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
        if (!it->answered && it->record.is_object() && waitingField(it->record, "toUserId") == me)
            return DevService::plainReply(kWaitingOk, replyData(*it));
    }
    return DevService::plainReply(kWaitingOk, nullptr);
}

std::optional<DevService::Reply> CallEndpoints::control(const DevService::Request &request)
{
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    if (request.method == "GET") {
        Json list = Json::array();
        for (const Waiting &w : m_records)
            list.push_back(Json{{"record", w.record}, {"answered", w.answered}, {"asText", w.asText}});
        return DevService::plainReply(kWaitingOk, list);
    }
    if (request.method != "POST")
        return std::nullopt;
    const Json params = request.params();
    // params is const, and operator[] on a const Json needs the key to exist, so this test has to
    // come before the record is read below. A record that is null counts as present.
    if (!params.is_object() || !params.contains("record"))
        return waitingRefused(QStringLiteral("record missing"));
    const auto asText = params.find("asText");
    keep(params["record"], asText != params.end() && asText->is_boolean() && asText->get<bool>());
    return DevService::plainReply(kWaitingOk, nullptr);
}

void CallEndpoints::onDataFrame(int connection, const Protocol &frame)
{
    const std::int64_t typeu = frame.typeu.value_or(Protocol::kNoData);
    if (typeu != kInvite && typeu != kRefuse)
        return;
    MessageEndpoints &messages = MessageEndpoints::of(m_dev);
    const QString user = messages.userOf(connection);
    if (user.isEmpty()) {
        messages.refuse(connection, frame, QStringLiteral("not logged in"));
        return;
    }
    const QString to = frame.to.value_or(QString());
    if (to.isEmpty()) {
        messages.refuse(connection, frame, QStringLiteral("no receiver"));
        return;
    }
    // Only an invitation has call data to check; a refusal is relayed once its sender is logged in
    // and a receiver is named.
    if (typeu == kInvite) {
        const std::optional<Json> call = json_util::parse(frame.dataContent.value_or(QString()));
        if (!call || !call->is_object()) {
            messages.refuse(connection, frame, QStringLiteral("unreadable invitation"));
            return;
        }
        if (waitingField(*call, "fromUserId") != user) {
            messages.refuse(connection, frame, QStringLiteral("invitation from another user"));
            return;
        }
        if (waitingField(*call, "toUserId") != to) {
            messages.refuse(connection, frame, QStringLiteral("invitation for another receiver"));
            return;
        }
    }
    Protocol out = frame;
    // Replaces any from the client sent, so the receiver sees the session the service itself has
    // for this connection.
    out.from = m_dev.im().sessionOf(connection);
    messages.relay(to, out);
}
