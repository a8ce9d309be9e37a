#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The access tokens of the devservice's media room: JWTs signed with HS256, in the claims the media client
// expects. The signing secret is random per service instance and never leaves the process.
namespace media_token {

struct Grant {
    QString identity; // "sub"
    QString name;
    QString room;
    bool roomJoin = true;
    qint64 notBefore = 0; // seconds since the epoch
    qint64 expires = 0;
};

// How long a token of the token route lasts, and how far its times may be off at a join.
inline constexpr qint64 kLifetimeSeconds = 6 * 60 * 60;
inline constexpr qint64 kLeewaySeconds = 60;

// 32 random bytes from the system's generator.
QByteArray newSecret();

// The token of `grant`: header {"alg":"HS256","typ":"JWT"}, claims {iss "devkey", sub, name, video {room,
// roomJoin, canPublish, canSubscribe, canPublishData}, nbf, exp}. An empty room or a false roomJoin are
// written as they are (tests make refused tokens this way).
QByteArray sign(const QByteArray &secret, const Grant &grant);

// The grant of a token signed with `secret`, checked at `now` (seconds since the epoch); otherwise the
// reason it is refused, as the join's refusal says it ("invalid token: <why>" is written by the caller).
struct Checked {
    std::optional<Grant> grant;
    QString refusal;
};
Checked verify(const QByteArray &secret, const QByteArray &token, qint64 now);

} // namespace media_token
