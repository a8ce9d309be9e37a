#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

class GroupEndpoints;

// The administration side of the stand-in's groups: the join-request list and its approval, the approval and
// friend-adding switches, dissolution, admins, muting and ownership transfer. Every change is made as the
// caller (GroupEndpoints::callerWithRole) and refused with 10001 and a message unless the caller's role
// allows it; the events go to the members as service-made group messages. It keeps no state of its own:
// everything lives in GroupEndpoints.
class GroupAdminEndpoints {
public:
    GroupAdminEndpoints(GroupEndpoints &groups, DevService &dev) : m_groups(groups), m_dev(dev) {}

    // The reply for `endpoint` (the path after "io-im/api/group/"), none for an endpoint of another kind.
    std::optional<DevService::Reply> handle(const QString &endpoint, const DevService::Request &request);

    static constexpr std::int64_t kAdminEvent = 95;
    static constexpr std::int64_t kMuteEvent = 96;
    static constexpr std::int64_t kTransferEvent = 97;
    static constexpr std::int64_t kDissolveEvent = 98;
    // cGroup of a type-96 event: whole-group mute on / off, members muted / unmuted.
    static constexpr std::int64_t kMuteAllOn = 8;
    static constexpr std::int64_t kMuteAllOff = 81;
    static constexpr std::int64_t kMuteMembers = 4;
    static constexpr std::int64_t kUnmuteMembers = 41;
    // Admins besides the owner.
    static constexpr int kMaxAdmins = 3;

private:
    std::optional<DevService::Reply> requestList(const DevService::Request &request);
    std::optional<DevService::Reply> agree(const DevService::Request &request);
    std::optional<DevService::Reply> setVerification(const DevService::Request &request);
    std::optional<DevService::Reply> setPrivacy(const DevService::Request &request);
    std::optional<DevService::Reply> dissolve(const DevService::Request &request);
    std::optional<DevService::Reply> setAdmins(const DevService::Request &request);
    std::optional<DevService::Reply> mute(const DevService::Request &request);
    std::optional<DevService::Reply> transfer(const DevService::Request &request);

    DevService::Reply refuse(const QString &message) const;
    DevService::Reply ok() const;
    // The member record of `uid` (null when not a member).
    Json memberOf(const QString &gid, const QString &uid) const;
    // The payload every event of these routes carries, without its members.
    Json payloadOf(const QString &gid, const QString &actor, std::int64_t isAdmin, std::int64_t cGroup) const;

    GroupEndpoints &m_groups;
    DevService &m_dev;
};
