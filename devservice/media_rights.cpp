/*
 * Decides who may enter and speak in a room by asking, in a fixed order, the meetings, the lives,
 * the call records, the rooms opened by the control route and the claims made by token requests.
 * tokenRefusal binds a free room name to its first asker, and accessOf honours that claim until a
 * call record takes precedence. Grants come in through a loopback-only handler and are announced
 * through changed, so that listeners can ask again.
 */
#include "devservice/media_rights.h"

#include "devservice/call_endpoints.h"
#include "devservice/live_endpoints.h"
#include "devservice/meeting_endpoints.h"

namespace {

const QString kGrantsRoute = QStringLiteral("devservice/media/grants");
const QString kNotAdmitted = QStringLiteral("无权进入该房间");
constexpr std::int64_t kRightsOk = 10000;
constexpr std::int64_t kRightsRefused = 10001;

} // namespace

// Finds the instance among dev's direct children or makes it; dev is its parent and so owns it.
// The first use also registers the grants route.
MediaRights &MediaRights::of(DevService &dev)
{
    auto *existing = dev.findChild<MediaRights *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MediaRights(dev);
}

MediaRights::MediaRights(DevService &dev) : QObject(&dev), m_dev(dev)
{
    dev.setHandler(kGrantsRoute, [this](const DevService::Request &request) { return control(request); });
}

MediaRights::Access MediaRights::accessOf(const QString &room, const QString &identity) const
{
    // A meeting or a live answers in full, with its own publish and ended values. The sources
    // below know only admission, and there whoever is admitted may also publish.
    if (const auto access = MeetingEndpoints::of(m_dev).mediaAccess(room, identity))
        return *access;
    if (const auto access = LiveEndpoints::of(m_dev).mediaAccess(room, identity))
        return *access;
    const auto party = [&identity](const QString &id) { return !identity.isEmpty() && identity == id; };
    Access access;
    // The call record is asked before the claim, so once it exists the claim no longer counts: a
    // claimant whom the record does not name loses the room.
    if (const auto parties = CallEndpoints::of(m_dev).partiesOf(room))
        access.admitted = party(parties->first) || party(parties->second);
    else if (const auto granted = m_granted.constFind(room); granted != m_granted.constEnd())
        access.admitted = granted->contains(identity);
    else if (const auto claimed = m_claims.constFind(room); claimed != m_claims.constEnd())
        access.admitted = party(*claimed);
    else
        access.admitted = true;
    access.publish = access.admitted;
    return access;
}

bool MediaRights::knows(const QString &room) const
{
    return MeetingEndpoints::of(m_dev).hasRoom(room) || LiveEndpoints::of(m_dev).mediaAccess(room, {}) ||
           CallEndpoints::of(m_dev).partiesOf(room) || m_granted.contains(room) || m_claims.contains(room);
}

std::optional<QString> MediaRights::tokenRefusal(const QString &room, const QString &user)
{
    if (user.isEmpty())
        return kNotAdmitted;
    if (!knows(room)) {
        // A caller asks for its channel's token before the call's record exists: the channel is its own
        // from now on, and the record must name it as the caller.
        m_claims.insert(room, user);
        return std::nullopt;
    }
    // The claimant's own repeated request passes here; another user is refused while only the
    // claim binds the room.
    if (!accessOf(room, user).admitted)
        return kNotAdmitted;
    return std::nullopt;
}

void MediaRights::grant(const QString &room, const QSet<QString> &identities)
{
    // Adds to the room's earlier grants and takes none away.
    m_granted[room].unite(identities);
    changed(room);
}

std::optional<DevService::Reply> MediaRights::control(const DevService::Request &request)
{
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    if (request.method != "POST")
        return std::nullopt;
    const Json body = request.params();
    const QString room = DevService::paramText(body, "room");
    const Json identities = body.is_object() ? body.value("identities", Json()) : Json();
    QSet<QString> named;
    if (identities.is_array()) {
        for (const Json &identity : identities) {
            if (identity.is_string() && !identity.get<std::string>().empty())
                named.insert(QString::fromStdString(identity.get<std::string>()));
        }
    }
    // The set drops duplicates, and empty or non-text entries were skipped above, so a size unlike
    // the list's means a bad entry. A list naming the same identity twice gives 1 against 2 and is
    // refused whole.
    if (room.isEmpty() || named.isEmpty() || named.size() != qsizetype(identities.size()))
        return DevService::plainReply(kRightsRefused, nullptr,
                                      QStringLiteral("room and identities (a list of identities) are needed"));
    // accessOf asks these three first, so a grant for such a room would have no effect.
    if (MeetingEndpoints::of(m_dev).hasRoom(room) || LiveEndpoints::of(m_dev).mediaAccess(room, {}) ||
        CallEndpoints::of(m_dev).partiesOf(room))
        return DevService::plainReply(kRightsRefused, nullptr,
                                      QStringLiteral("the room is a meeting's, a live's or a call's"));
    grant(room, named);
    return DevService::plainReply(kRightsOk, nullptr);
}
